#include "address_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// QLineEdit's own space between its text and its contents rectangle.
constexpr int kLineEditHorizontalMargin = 2;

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
    const int text = 13 * digit + 3 * fm.horizontalAdvance(QLatin1Char('.'));
    // A pixel for the cursor standing after the last character.
    const QMargins text_margins = field.textMargins();
    const QMargins contents = field.contentsMargins();
    const int inner = text + 1 + 2 * kLineEditHorizontalMargin + text_margins.left() +
                      text_margins.right() + contents.left() + contents.right();

    QStyleOptionFrame opt;
    opt.initFrom(&field);
    opt.rect = field.rect();
    opt.lineWidth = field.hasFrame()
                        ? field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &field)
                        : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    opt.features = QStyleOptionFrame::None;
    const QSize hint(inner, field.sizeHint().height());
    return field.style()->sizeFromContents(QStyle::CT_LineEdit, &opt, hint, &field).width();
}

void fitAddressField(QLineEdit* field, int minimum) {
    auto* fitter = new AddressFieldFitter(field, minimum);
    field->installEventFilter(fitter);
    fitter->fit(field);
}
