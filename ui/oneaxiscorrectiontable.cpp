/*
 * Lays out a title, a summary label and a Send button, and stores the point list, the delta list
 * and the enabled flag exactly as given. The pairs the panel reports and counts always stop at the
 * shorter of the two lists.
 */
#include "oneaxiscorrectiontable.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

OneAxisCorrectionTable::OneAxisCorrectionTable(QWidget* parent)
    : QWidget(parent), _summary(new QLabel(this)), _send(new QPushButton("Send", this)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Correction table", this));
    layout->addWidget(_summary);
    layout->addStretch(1);
    layout->addWidget(_send);
    _send->setEnabled(false);
    // Starting from empty lists makes the summary read "0 points, disabled" before any table
    // arrives.
    update_table_with_relative_delta({}, {}, false);
}

std::vector<std::pair<double, double>> OneAxisCorrectionTable::get_table_as_vector_relative() const {
    std::vector<std::pair<double, double>> table;
    // With 3 points and 2 deltas, n is 2: the third point is kept in _points but never paired.
    const size_t n = std::min(_points.size(), _deltas.size());
    for (size_t i = 0; i < n; ++i)
        table.emplace_back(_points[i], _deltas[i]);
    return table;
}

void OneAxisCorrectionTable::update_table_with_relative_delta(const std::vector<double>& points,
                                                              const std::vector<double>& deltas,
                                                              bool enabled) {
    _points = points;
    _deltas = deltas;
    _enabled = enabled;
    _summary->setText(QString("%1 points, %2")
                          .arg(std::min(points.size(), deltas.size()))
                          .arg(enabled ? "enabled" : "disabled"));
}
