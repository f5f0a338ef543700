#include "address_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

#include "ui/widgets/number_field.h"

namespace {

// Fits the field again after a change of font or style.
class AddressFieldFitter : public QObject {
public:
    AddressFieldFitter(QLineEdit* field, int minimum) : QObject(field), _minimum(minimum) {}

    void fit(QLineEdit* field) const {
        const int width = std::max(addressFieldWidth(*field), _minimum);
        field->setMinimumWidth(width);
        field->setMaximumWidth(width);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            if (auto* field = qobject_cast<QLineEdit*>(watched))
                fit(field);
        return false;
    }

private:
    int _minimum;
};

} // namespace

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
    auto* fitter = new AddressFieldFitter(field, minimum);
    field->installEventFilter(fitter);
    fitter->fit(field);
}
