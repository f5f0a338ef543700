// A row of tiles that scrolls sideways when its tiles need more room than the
// page gives it, instead of squeezing them until their texts are cut. Its
// height follows the tallest tile, with room below for the scroll bar.
// Vertical, it is a column that scrolls up and down, as wide as its widest
// tile with room beside it for the scroll bar.
#pragma once

#include <QScrollArea>

class TileStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit TileStrip(QWidget* parent = nullptr, Qt::Orientation orientation = Qt::Horizontal);

    // Puts `area`, a widget placed in a layout of its parent, into a new
    // strip at the same place; the strip takes its size policy.
    static TileStrip* wrap(QWidget* area, Qt::Orientation orientation = Qt::Horizontal);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Tiles that grew while their page was hidden told nobody: the strip
    // takes their sizes when it shows again.
    void showEvent(QShowEvent* event) override;

private:
    // The tiles' sizes changed: the strip's hints and the row follow.
    void tiles_changed();
    int height_for(int content_height) const;
    int width_for(int content_width) const;

    Qt::Orientation _orientation;
    int _min_width = 0;
};
