/*
 * Draws a one-line text label whose drop shadow is blurred once into a cached image and reused on
 * later paints. Text, box, resize and font changes clear _shadow_valid, and paintEvent rebuilds
 * the image through render_shadow only while it is stale. _widest only grows until measure()
 * restarts it, so updateGeometry runs only when the requested width changes. Repaints are asked of
 * FramePacer.
 */
#include "ui/telemetry/tilelabel.h"

#include "ui/widgets/framepacer.h"

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

// The shadow: offset 3 in both directions, blur radius 5, black with alpha 40.
const int kShadowOffset = 3;
// Halved with integer division in blur, giving a box radius of 2 (a window of 5 values). It is
// also the margin added on each side of the shadow image.
const int kBlurRadius = 5;
// Scales the blurred alpha: a fully covered pixel (255) ends at 255*40/255 = 40, a half covered
// one (128) at 5120/255 = 20.
const int kShadowAlpha = 40;
// Room around the text for a box and its border.
const int kPadX = 2;
const int kPadY = 1;

// One pass of a box blur of radius r along a line of n values `stride` apart;
// values outside the line count as 0.
void box_blur_line(const std::vector<int>& in, std::vector<int>& out, int start, int n, int stride,
                   int r) {
    // Window centred on index 0, whose left half counts 0: with r = 2 and n = 3, out[0] is
    // (in[0]+in[1]+in[2])/5.
    int sum = 0;
    for (int i = 0; i <= r && i < n; ++i)
        sum += in[size_t(start + i * stride)];
    for (int i = 0; i < n; ++i) {
        out[size_t(start + i * stride)] = sum / (2 * r + 1);
        // Slides the window one step, adding the entering value and dropping the leaving one only
        // inside the line; the divisor stays 2r+1, so edges fade.
        if (i + r + 1 < n)
            sum += in[size_t(start + (i + r + 1) * stride)];
        if (i - r >= 0)
            sum -= in[size_t(start + (i - r) * stride)];
    }
}

// Blurs the alpha of a w × h plane in place: two box passes each way, close
// to a Gaussian of the shadow's radius.
void blur(std::vector<int>& alpha, int w, int h) {
    // Holds the row pass; the column pass writes back into alpha, so each of the two rounds leaves
    // a full 2-D blur there.
    std::vector<int> tmp(alpha.size());
    const int r = kBlurRadius / 2;
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            box_blur_line(alpha, tmp, y * w, w, 1, r);
        }
        for (int x = 0; x < w; ++x)
            box_blur_line(tmp, alpha, x, h, w, r);
    }
}

} // namespace

// ---------------------------------------------------------------- label

TileLabel::TileLabel(const QString& text, const QString& room, QWidget* parent)
    : QWidget(parent), _text(text), _room(room) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    measure();
}

TileLabel::~TileLabel() {
    FramePacer::instance().cancel(this);
}

void TileLabel::setText(const QString& text) {
    if (text == _text)
        return;
    _text = text;
    // Each text's width is capped at kWidestChars average characters: at 7 px a character the cap
    // is 182, so a 250 px text gives 182, and a later 40 px text leaves _widest unchanged.
    const int before = _widest;
    const QFontMetrics fm = fontMetrics();
    _text_width = fm.horizontalAdvance(_text);
    _widest = std::max(_widest, std::min(_text_width, fm.averageCharWidth() * kWidestChars));
    if (_widest != before)
        updateGeometry();
    update_tool_tip();
    _shadow_valid = false;
    FramePacer::instance().repaint(this);
}

// From scratch, for a new font: the widest text seen starts again.
void TileLabel::measure() {
    const QFontMetrics fm = fontMetrics();
    _text_width = fm.horizontalAdvance(_text);
    // Restarts from the room text and the current text, since a new font makes every earlier width
    // wrong.
    _widest = std::min(std::max(_text_width, fm.horizontalAdvance(_room)),
                       fm.averageCharWidth() * kWidestChars);
    updateGeometry();
    update_tool_tip();
    _shadow_valid = false;
}

int TileLabel::text_room() const {
    return width() - 2 * kPadX;
}

QString TileLabel::shown_text() const {
    if (!is_elided())
        return _text;
    return fontMetrics().elidedText(_text, Qt::ElideRight, text_room());
}

void TileLabel::update_tool_tip() {
    const QString tip = is_elided() ? _text : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}

void TileLabel::set_box(const QColor& fill, bool border) {
    if (fill == _box && border == _border)
        return;
    _box = fill;
    _border = border;
    _shadow_valid = false;
    FramePacer::instance().repaint(this);
}

void TileLabel::set_dimmed(bool dimmed) {
    if (dimmed == _dimmed)
        return;
    _dimmed = dimmed;
    // The shadow is drawn in black whatever the text colour, so dimming leaves it valid.
    FramePacer::instance().repaint(this);
}

QSize TileLabel::sizeHint() const {
    return QSize(_widest + 2 * kPadX, fontMetrics().height() + 2 * kPadY);
}

QSize TileLabel::minimumSizeHint() const {
    return sizeHint();
}

void TileLabel::paint_content(QPainter& p, const QColor& text, const QColor& border) const {
    if (_box.isValid()) {
        p.fillRect(rect(), _box);
        if (_border) {
            p.setPen(border);
            // A one-pixel QPainter outline falls one pixel past the right and bottom edges, hence
            // the shrink.
            p.drawRect(rect().adjusted(0, 0, -1, -1));
        }
    }
    p.setPen(text);
    p.setFont(font());
    p.drawText(rect().adjusted(kPadX, 0, -kPadX, 0), Qt::AlignLeft | Qt::AlignVCenter,
               shown_text());
}

void TileLabel::render_shadow() {
    const int w = width() + 2 * kBlurRadius;
    const int h = height() + 2 * kBlurRadius;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter ends with this block, so its drawing is in the image before the pixels are
        // read.
        QPainter p(&image);
        p.translate(kBlurRadius, kBlurRadius);
        QColor black(Qt::black);
        if (_box.isValid()) {
            p.fillRect(rect(), black);
        } else {
            paint_content(p, black, black);
        }
    }
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y * w + x)] = qAlpha(line[x]);
    }
    blur(alpha, w, h);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Black, premultiplied: only the alpha is left.
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, alpha[size_t(y * w + x)] * kShadowAlpha / 255);
    }
    _shadow = image;
    _shadow_valid = true;
    ++_shadow_renders;
}

void TileLabel::paintEvent(QPaintEvent*) {
    if (!_shadow_valid)
        render_shadow();
    QPainter p(this);
    // The image starts kBlurRadius left of and above the content, so drawing it at (-2, -2) puts
    // the shadow 3 pixels right of and below the text.
    p.drawImage(QPoint(kShadowOffset - kBlurRadius, kShadowOffset - kBlurRadius), _shadow);
    QColor text = palette().color(foregroundRole());
    if (_dimmed)
        text.setAlpha(100);
    paint_content(p, text, Qt::black);
}

void TileLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update_tool_tip();
    // A new width changes elision, the tool tip and the shadow image's size.
    _shadow_valid = false;
}

void TileLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measure();
}
