/*
 * Works out line-edit widths from the field's font metrics, margins and style, and keeps them
 * current. lineEditWidthForText adds the cursor pixel and the margins to a text width and lets the
 * style add its frame. numberFieldWidth feeds it a text width based on the widest glyph.
 * fitFieldOnFontChange installs a filter object, owned by the field, that runs a fit again on each
 * font or style change.
 */
#include "number_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <utility>

namespace {

// QLineEdit's own space between its text and its contents rectangle.
constexpr int kLineEditHorizontalMargin = 2;

// Runs a field's fit again after a change of its font or style.
class FieldFitter : public QObject {
public:
    // The filter is a child of the field, so it is deleted along with the field.
    FieldFitter(QLineEdit* field, std::function<void(QLineEdit*)> fit)
        : QObject(field), _fit(std::move(fit)) {}

    void fit(QLineEdit* field) const { _fit(field); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            if (auto* field = qobject_cast<QLineEdit*>(watched))
                fit(field);
        // Returns false so the field still handles the event itself.
        return false;
    }

private:
    std::function<void(QLineEdit*)> _fit;
};

} // namespace

int lineEditWidthForText(const QLineEdit& field, int textWidth) {
    // A pixel for the cursor standing after the last character.
    const QMargins text_margins = field.textMargins();
    const QMargins contents = field.contentsMargins();
    // Example: a text 60 pixels wide with zero text and contents margins gives 60 + 1 + 4 = 65
    // pixels before the frame.
    const int inner = textWidth + 1 + 2 * kLineEditHorizontalMargin + text_margins.left() +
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
    // The style is asked for the outer size of this inner width; the height comes from the current
    // size hint, and only the width is returned.
    const QSize hint(inner, field.sizeHint().height());
    return field.style()->sizeFromContents(QStyle::CT_LineEdit, &opt, hint, &field).width();
}

int numberFieldWidth(const QLineEdit& field, int characters) {
    const QFontMetrics fm(field.font());
    int widest = 0;
    for (const char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '-', '.'})
        widest = std::max(widest, fm.horizontalAdvance(QLatin1Char(c)));
    // The extra character gives half a character of room on each side; e.g. 6 characters with a
    // widest glyph of 8 pixels ask for 56 pixels of text.
    return lineEditWidthForText(field, (characters + 1) * widest);
}

void fitFieldOnFontChange(QLineEdit* field, std::function<void(QLineEdit*)> fit) {
    auto* fitter = new FieldFitter(field, std::move(fit));
    field->installEventFilter(fitter);
    // The fit runs once right away, so the width is set before any font change arrives.
    fitter->fit(field);
}

void fitNumberField(QLineEdit* field, int characters) {
    fitFieldOnFontChange(field, [characters](QLineEdit* f) {
        f->setMinimumWidth(numberFieldWidth(*f, characters));
    });
}
