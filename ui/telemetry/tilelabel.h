// The text of a tile: one line with a faint drop shadow, made to be rewritten
// many thousand times a second under a notification flood.
//
// A value costs little to set: the text is stored at once (text() gives it
// back), and the screen follows with the next frame of the application's
// FramePacer, which repaints all changed tile parts together at most about
// 30 times a second. The shadow is
// drawn from an image that is made again only when what the label shows has
// changed, instead of blurring the label on every paint. The label asks its
// layout for room only when a text is wider than any it has shown before, so
// a changing number does not lay out the tile again.
//
// Width: at least its `room` text (the widest usual form of a value) and
// whatever it has shown, up to kWidestChars average characters; a longer text
// is elided and its full text becomes the tool tip.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

class QFontMetrics;

class TileLabel : public QWidget {
    Q_OBJECT
public:
    // Texts up to this many average characters are never elided.
    static constexpr int kWidestChars = 26;

    explicit TileLabel(const QString& text = QString(), const QString& room = QString(),
                       QWidget* parent = nullptr);
    ~TileLabel() override;

    const QString& text() const { return _text; }
    void setText(const QString& text);
    // What the label shows at its present width: the text, or the text cut
    // with an ellipsis when it does not fit.
    QString shown_text() const;
    bool is_elided() const { return _text_width > text_room(); }

    // A coloured box behind the text, with a thin black border or none; an
    // invalid colour: no box.
    void set_box(const QColor& fill, bool border);
    QColor box_color() const { return _box; }
    bool has_border() const { return _border; }

    // Dimmed text: a value that no longer follows a live item.
    void set_dimmed(bool dimmed);
    bool is_dimmed() const { return _dimmed; }

    // How often the shadow image was made: once per change of what is shown.
    int shadow_renders() const { return _shadow_renders; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int text_room() const;
    int hint_width(const QFontMetrics& fm) const;
    void measure();
    void update_tool_tip();
    void paint_content(QPainter& p, const QColor& text, const QColor& border) const;
    void render_shadow();

    QString _text;
    QString _room;
    int _text_width = 0;
    // The widest text shown so far, bounded; the width the label asks for.
    int _widest = 0;
    QColor _box;
    bool _border = false;
    bool _dimmed = false;
    QImage _shadow;
    bool _shadow_valid = false;
    int _shadow_renders = 0;
};
