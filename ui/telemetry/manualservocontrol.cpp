#include "manualservocontrol.h"
#include "ui_manualservocontrol.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <functional>
#include <locale.h>

#include <QMessageBox>
#include <QVBoxLayout>

#include "link/Device.h"
#include "link/LiveTables.h"
#include "link/ScpiClient.h"
#include "ui/telemetry/telemetrywidget.h"

namespace {

// What a distance field holds: a number to use, or text that must not move
// the drive.
struct Distance {
    bool refused = false;
    double value = 0.0;
};

// QString::toDouble, except that text which is a number but not a finite one
// ("inf", "nan", "1e999": Qt gives 0 for an overflow) is refused rather than
// read as 0 or passed on.
Distance read_distance(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok)
        return std::isfinite(v) ? Distance{false, v} : Distance{true, 0.0};
    // Qt said no: ask the C library, in the C locale, whether the text is
    // a number that does not fit.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty() || !c_locale)
        return {};
    char* end = nullptr;
    const double parsed = strtod_l(bytes.constData(), &end, c_locale);
    if (end == bytes.constData() + bytes.size() && !std::isfinite(parsed))
        return {true, 0.0};
    return {};
}

} // namespace

ManualServoControl::ManualServoControl(Device* dev, QWidget* parent)
    : QDialog(parent), ui(new Ui::ManualServoControl) {
    ui->setupUi(this);
    telemetry = new TelemetryDeviceWidget(dev, nullptr);
    telemetry->hide_manual_control_button();
    // The tile is never squeezed below what its labels and values need: the
    // slot's own least width would let the dialog's layout cut them.
    telemetry->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    ui->wdg_slot->setMinimumWidth(0);
    auto* slot = new QVBoxLayout;
    slot->addWidget(telemetry);
    ui->wdg_slot->setLayout(slot);

    connect(ui->forw, &QPushButton::clicked, this, &ManualServoControl::forw);
    connect(ui->back, &QPushButton::clicked, this, &ManualServoControl::back);
    connect(ui->stop, &QPushButton::clicked, this, &ManualServoControl::stop);
    connect(ui->move, &QPushButton::clicked, this, &ManualServoControl::move);
    connect(ui->setzer, &QPushButton::clicked, this, &ManualServoControl::setzer);

    if (dev && dev->client()) {
        _client = dev->client();
        _generation = _client->live_tables().generation();
        connect(_client, &ScpiClient::scpi_client_disconnected_signal, this,
                [this] { tables_changed(); });
        connect(_client, &ScpiClient::tables_inited, this, [this] { tables_changed(); });
    }
}

ManualServoControl::~ManualServoControl() {
    delete ui;
}

Device* ManualServoControl::dev() const {
    return telemetry->dev();
}

bool ManualServoControl::is_units() const {
    return ui->units->isChecked();
}

double ManualServoControl::absdist() const {
    return ui->absdist->text().toDouble();
}

double ManualServoControl::reldist() const {
    return ui->incdist->text().toDouble();
}

void ManualServoControl::tables_changed() {
    // An announcement queued before the dialog opened concerns older tables.
    if (_client && _client->live_tables().generation() != _generation)
        reject();
}

Device* ManualServoControl::live_device_or_report() {
    Device* d = dev();
    if (is_live_device(_client, d, _generation))
        return d;
    report("Device is no longer connected");
    return nullptr;
}

void ManualServoControl::report(const QString& message) {
    QMessageBox::critical(this, "Error", message, QMessageBox::Ok);
}

void ManualServoControl::run_move(const QString& text, bool negate, bool absolute) {
    Device* d = live_device_or_report();
    if (!d)
        return;
    const Distance distance = read_distance(text);
    if (distance.refused) {
        report("The distance is not a finite number");
        return;
    }
    const double value = negate ? -distance.value : distance.value;
    try {
        if (is_units()) {
            if (absolute)
                d->absolute_unit_move(value);
            else
                d->relative_unit_move(value);
            return;
        }
        // Converting a double outside the range of long long is undefined;
        // on x86 it gives the most negative count, a maximal move.
        const double pulses = std::trunc(value);
        if (!(pulses >= -9223372036854775808.0 && pulses < 9223372036854775808.0)) {
            report("The distance is outside the range of pulse counts");
            return;
        }
        if (absolute)
            d->absolute_move(static_cast<long long>(pulses));
        else
            d->relative_move(static_cast<long long>(pulses));
    } catch (const std::exception& e) {
        report(QString::fromStdString(e.what()));
    }
}

void ManualServoControl::forw() {
    run_move(ui->incdist->text(), false, false);
}

void ManualServoControl::back() {
    run_move(ui->incdist->text(), true, false);
}

void ManualServoControl::move() {
    run_move(ui->absdist->text(), false, true);
}

void ManualServoControl::stop() {
    Device* d = live_device_or_report();
    if (!d)
        return;
    try {
        d->stop();
    } catch (const std::exception& e) {
        report(QString::fromStdString(e.what()));
    }
}

void ManualServoControl::setzer() {
    if (!live_device_or_report())
        return;
    const auto answer = QMessageBox::question(
        this, "Set zero", "Are you sure you want to set zero?", QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The question ran an event loop: the link may have dropped meanwhile.
    Device* d = live_device_or_report();
    if (!d)
        return;
    try {
        d->setzer();
    } catch (const std::exception& e) {
        report(QString::fromStdString(e.what()));
    }
}
