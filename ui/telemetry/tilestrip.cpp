#include "ui/telemetry/tilestrip.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QLayoutItem>
#include <QScrollBar>

TileStrip::TileStrip(QWidget* parent, Qt::Orientation orientation)
    : QScrollArea(parent), _orientation(orientation) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    const bool across = orientation == Qt::Horizontal;
    setHorizontalScrollBarPolicy(across ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(across ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

TileStrip* TileStrip::wrap(QWidget* area, Qt::Orientation orientation) {
    QWidget* parent = area->parentWidget();
    auto* strip = new TileStrip(parent, orientation);
    strip->setObjectName(area->objectName() + QStringLiteral("_strip"));
    strip->setSizePolicy(area->sizePolicy());
    // The strip is as narrow as the area was allowed to be; the area itself
    // must not be squeezed below its tiles, or they would be cut.
    strip->_min_width = area->minimumWidth();
    area->setMinimumWidth(0);
    if (parent && parent->layout())
        delete parent->layout()->replaceWidget(area, strip);
    strip->setWidget(area);
    return strip;
}

// Room for the scroll bar is kept whether it shows or not: a height that
// followed the bar would change the width the row gets, and so the bar.
int TileStrip::height_for(int content_height) const {
    return content_height + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth();
}

// The same for the width of a column, beside its scroll bar.
int TileStrip::width_for(int content_width) const {
    return content_width + verticalScrollBar()->sizeHint().width() + 2 * frameWidth();
}

QSize TileStrip::sizeHint() const {
    const QWidget* w = widget();
    if (!w)
        return QScrollArea::sizeHint();
    const QSize content = w->sizeHint().expandedTo(w->minimumSizeHint());
    if (_orientation == Qt::Vertical)
        return QSize(width_for(content.width()), content.height() + 2 * frameWidth());
    return QSize(content.width() + 2 * frameWidth(), height_for(content.height()));
}

QSize TileStrip::minimumSizeHint() const {
    const QWidget* w = widget();
    if (!w)
        return QScrollArea::minimumSizeHint();
    // As narrow (or, a column, as low) as the area itself allows: the tiles
    // scroll.
    if (_orientation == Qt::Vertical)
        return QSize(width_for(std::max(w->minimumSizeHint().width(), w->minimumWidth())),
                     w->minimumHeight() + 2 * frameWidth());
    return QSize(_min_width + 2 * frameWidth(),
                 height_for(std::max(w->minimumSizeHint().height(), w->minimumHeight())));
}

bool TileStrip::eventFilter(QObject* watched, QEvent* event) {
    // The tiles changed: the strip's own size hints follow.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        tiles_changed();
    return QScrollArea::eventFilter(watched, event);
}

bool TileStrip::viewportEvent(QEvent* event) {
    // A row filled while its page was hidden is laid out when it is first
    // shown, and then tells only the viewport.
    if (event->type() == QEvent::LayoutRequest)
        tiles_changed();
    return QScrollArea::viewportEvent(event);
}

void TileStrip::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    tiles_changed();
}

void TileStrip::tiles_changed() {
    updateGeometry();
    // The row of tiles is made as large as its tiles need on a layout request
    // of the scroll area's own: when the strip keeps its size (a row across
    // the page), nothing else would, and tiles that grew would be squeezed.
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}
