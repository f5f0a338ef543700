#include "address_field.h"

#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

#include "ui/widgets/number_field.h"

int addressFieldWidth(const QLineEdit& field) {
    const QFontMetrics fm(field.font());
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
    // Half a digit of air on each side: the first digit does not touch the
    // frame.
    return lineEditWidthForText(field, 13 * digit + 3 * fm.horizontalAdvance(QLatin1Char('.')));
}

void fitAddressField(QLineEdit* field, int minimum) {
    fitFieldOnFontChange(field, [minimum](QLineEdit* f) {
        const int width = std::max(addressFieldWidth(*f), minimum);
        f->setMinimumWidth(width);
        f->setMaximumWidth(width);
    });
}
