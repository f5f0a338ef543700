#include "ui/telemetry/tilestrip.h"

#include <algorithm>

#include <QEvent>
#include <QLayout>
#include <QLayoutItem>
#include <QScrollBar>

TileStrip::TileStrip(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

TileStrip* TileStrip::wrap(QWidget* area) {
    QWidget* parent = area->parentWidget();
    auto* strip = new TileStrip(parent);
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

QSize TileStrip::sizeHint() const {
    const QWidget* w = widget();
    if (!w)
        return QScrollArea::sizeHint();
    const QSize content = w->sizeHint().expandedTo(w->minimumSizeHint());
    return QSize(content.width() + 2 * frameWidth(), height_for(content.height()));
}

QSize TileStrip::minimumSizeHint() const {
    const QWidget* w = widget();
    if (!w)
        return QScrollArea::minimumSizeHint();
    // As narrow as the area itself allows: the tiles scroll.
    return QSize(_min_width + 2 * frameWidth(),
                 height_for(std::max(w->minimumSizeHint().height(), w->minimumHeight())));
}

bool TileStrip::eventFilter(QObject* watched, QEvent* event) {
    // The tiles changed: the strip's own size hints follow.
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

bool TileStrip::viewportEvent(QEvent* event) {
    // A row filled while its page was hidden is laid out when it is first
    // shown, and then tells only the viewport.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::viewportEvent(event);
}
