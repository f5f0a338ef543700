// Helpers of the telemetry tests: a connected client (live/live_fixture.h)
// and the cells of a tile's grid.
#pragma once

#include <QColor>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPalette>
#include <QString>
#include <QWidget>

#include "live/live_fixture.h"
#include "ui/telemetry/telemetrywidget.h"
#include "ui/telemetry/tilelabel.h"

// The text of the label at (row, column) of a tile's grid; "<none>" when the
// cell is empty or holds no label.
inline QString cell(QWidget* tile, int row, int column) {
    auto* grid = qobject_cast<QGridLayout*>(tile->layout());
    if (!grid)
        return "<no grid>";
    QLayoutItem* item = grid->itemAtPosition(row, column);
    QWidget* w = item ? item->widget() : nullptr;
    if (auto* label = qobject_cast<TileLabel*>(w))
        return label->text();
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    return QString("<none>");
}

inline QWidget* cell_widget(QWidget* tile, int row, int column) {
    auto* grid = qobject_cast<QGridLayout*>(tile->layout());
    QLayoutItem* item = grid ? grid->itemAtPosition(row, column) : nullptr;
    return item ? item->widget() : nullptr;
}

inline QColor background(TelemetryWidget* tile) {
    return tile->background_color();
}

// A label of the tile found by its text.
template <typename Label = TileLabel> Label* label_with_text(QWidget* tile, const QString& text) {
    for (Label* l : tile->findChildren<Label*>())
        if (l->text() == text)
            return l;
    return nullptr;
}
