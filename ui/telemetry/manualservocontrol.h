// A modal dialog that drives one servo directly, past its axis: relative and
// absolute moves in axis units or drive pulses, stop, and set-zero, with a
// live tile of the device beside the buttons.
//
// The device is a live device of the server client, which may discard it at
// any moment the link drops or is rebuilt. The dialog closes itself when the
// client announces either, and every button first checks that the device is
// still live; a stale one gets the "Error" box and nothing is sent.
#pragma once

#include <cstdint>

#include <QDialog>

class Device;
class ScpiClient;
class TelemetryDeviceWidget;

namespace Ui {
class ManualServoControl;
}

class ManualServoControl : public QDialog {
    Q_OBJECT
public:
    ManualServoControl(Device* dev, QWidget* parent);
    ~ManualServoControl() override;

    // The device of the tile; null once it has been dropped.
    Device* dev() const;
    bool is_units() const;
    // The fields read as numbers; text that is not a number counts as 0.
    double absdist() const;
    double reldist() const;

public slots:
    void forw();
    void back();
    void move();
    void stop();
    void setzer();

private:
    // The device while it is still live; otherwise shows the "Error" box and
    // gives null.
    Device* live_device_or_report();
    // Moves by or to the distance text (negated when `negate`), in units or
    // in whole pulses as the box says; refuses a distance that is not a finite
    // number or, in pulses, outside the 64-bit range.
    void run_move(const QString& text, bool negate, bool absolute);
    void report(const QString& message);
    void tables_changed();

    TelemetryDeviceWidget* telemetry;
    Ui::ManualServoControl* ui;
    ScpiClient* _client = nullptr;
    uint64_t _generation = 0;
};
