// The one-axis correction panel of the "Axis control" page: the (point, delta)
// table of the shown axis and its enabled flag.
//
// Until the table editor exists this panel only holds what it was given and
// says so. Its Send button stays disabled: sending the panel's table would
// replace the axis' correction on the controller with whatever the panel
// holds, and an editor that cannot show or change the table must not do that.
#pragma once

#include <utility>
#include <vector>

#include <QWidget>

class QLabel;
class QPushButton;

class OneAxisCorrectionTable : public QWidget {
    Q_OBJECT
public:
    explicit OneAxisCorrectionTable(QWidget* parent = nullptr);

    QPushButton* get_send_button() const { return _send; }
    // The table as (point, delta) pairs, in point order as received.
    std::vector<std::pair<double, double>> get_table_as_vector_relative() const;
    bool correction_is_enabled() const { return _enabled; }
    bool correction_is_disabled() const { return !_enabled; }
    // Replaces the table; pairs are formed up to the shorter of the lists.
    void update_table_with_relative_delta(const std::vector<double>& points,
                                          const std::vector<double>& deltas, bool enabled);

private:
    std::vector<double> _points;
    std::vector<double> _deltas;
    bool _enabled = false;
    QLabel* _summary;
    QPushButton* _send;
};
