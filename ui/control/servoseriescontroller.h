// One drive row of the torque plot: an enable box labelled with the drive's
// name and a "rev" box that inverts the sign of its torque.
#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QHBoxLayout;

class ServoSeriesController : public QWidget {
    Q_OBJECT
public:
    ServoSeriesController(const QString& name, QWidget* parent);

    // Ticks or unticks the enable box (its signal runs when the state
    // changes) and enables or disables "rev" with it.
    void set_state(bool on);
    bool is_enabled() const;
    bool is_reversed() const;
    // The drive's name.
    QString text() const;

    QCheckBox* cb_enable;
    QCheckBox* cb_reverse;
    QHBoxLayout* layout;

signals:
    void stateChanged(int state);
    void reverseStateChanged(int state);

public slots:
    // "rev" is usable while the row is ticked; then the state goes out.
    void state_changed(int state);
};
