#include "ui/telemetry/telemetrymonitortab.h"
#include "ui_telemetrymonitortab.h"

#include <QHBoxLayout>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>

#include <vyrn/fprint/fprint.h>
#include <vyrn/print.h>

#include "link/ScpiClient.h"
#include "ui/telemetry/telemetrywidget.h"
#include "ui/telemetry/tilestrip.h"
#include "ui/widgets/framepacer.h"

namespace {
// The log keeps this many newest lines; at full notification rate an
// unbounded log would grow for the life of the program.
const int kMessageLines = 10000;
} // namespace

TelemetryMonitorTab::TelemetryMonitorTab(QWidget* parent, ScpiClient* scpiclient)
    : ApplicationTab(parent), ui(new Ui::TelemetryMonitorTab), axes_layout(new QHBoxLayout),
      devices_layout(new QHBoxLayout), groups_layout(new QHBoxLayout), scpiClient(scpiclient) {
    ui->setupUi(this);
    QPalette p = ui->message_bus_view->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, Qt::green);
    ui->message_bus_view->setPalette(p);
    ui->message_bus_view->setMaximumBlockCount(kMessageLines);
    // More tiles than the page is wide scroll sideways; the tiles keep the
    // width their texts need.
    TileStrip::wrap(ui->axes_monitor_widget);
    TileStrip::wrap(ui->devices_monitor_widget);
    groups_strip = TileStrip::wrap(ui->groups_monitor_widget);
    ui->groups_lbl->hide();
    groups_strip->hide();
    // Installed at once rather than on the first fill, so that no row's
    // layout is ever left without an owner.
    ui->axes_monitor_widget->setLayout(axes_layout);
    ui->devices_monitor_widget->setLayout(devices_layout);
    ui->groups_monitor_widget->setLayout(groups_layout);
    // The tiles' own margins set them apart; the rows add none in height.
    for (QHBoxLayout* row : {axes_layout, devices_layout, groups_layout})
        row->setContentsMargins(0, 0, 0, 0);

    if (scpiClient) {
        connect(scpiClient, &ScpiClient::tables_inited, this, &TelemetryMonitorTab::update_info);
        connect(scpiClient, &ScpiClient::scpi_client_connected_signal, this,
                &TelemetryMonitorTab::on_connect_to_tolvar);
        connect(scpiClient, &ScpiClient::scpi_client_disconnected_signal, this,
                &TelemetryMonitorTab::slot_disconnect_from_tolvar);
    }
}

TelemetryMonitorTab::~TelemetryMonitorTab() {
    FramePacer::instance().cancel(this);
    delete ui;
}

void TelemetryMonitorTab::setConfigEditControlsEnabled(bool) {}

void TelemetryMonitorTab::update_config() {
    ui->retranslateUi(this);
}

void TelemetryMonitorTab::tab_selected_event() {
    update_info();
}

void TelemetryMonitorTab::update_info() {
    if (!scpiClient || !scpiClient->isConnected()) {
        vyrn::println("TelemetryMonitorTab::update_info : not connected");
        return;
    }
    const size_t device_count = scpiClient->devices().size();
    const size_t axis_count = scpiClient->axes().size();
    const size_t group_count = scpiClient->groups().size();
    create_devices(device_count);
    create_axes(axis_count);
    if (scpiClient->api_version() > 515) {
        vyrn::println("TelemetryMonitorTab::update_info : api_version >= 516");
        create_groups(group_count);
    }
}

void TelemetryMonitorTab::empty_row(QLayout* row) {
    while (QLayoutItem* item = row->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

void TelemetryMonitorTab::create_devices(size_t count) {
    for (TelemetryDeviceWidget* tile : devices)
        tile->unsubscribe_from_notifications();
    empty_row(devices_layout);
    devices.clear();
    devices.resize(count);
    for (size_t i = 0; i < count; ++i) {
        devices[i] = new TelemetryDeviceWidget(scpiClient->device(i), nullptr);
        devices_layout->addWidget(devices[i]);
    }
}

void TelemetryMonitorTab::create_axes(size_t count) {
    for (TelemetryAxisWidget* tile : axes)
        tile->unsubscribe_from_notifications();
    empty_row(axes_layout);
    axes.clear();
    axes.resize(count);
    for (size_t i = 0; i < count; ++i) {
        axes[i] = new TelemetryAxisWidget(nullptr);
        axes_layout->addWidget(axes[i]);
        axes[i]->subscribe_to_notifications(scpiClient, static_cast<int>(i));
    }
}

void TelemetryMonitorTab::create_groups(size_t count) {
    vyrn::fprintln("TelemetryMonitorTab::create_groups : count = {}", count);
    for (TelemetryGroupWidget* tile : groups)
        tile->unsubscribe_from_notifications();
    empty_row(groups_layout);
    groups.clear();
    groups.resize(count);
    for (size_t i = 0; i < count; ++i) {
        groups[i] = new TelemetryGroupWidget(scpiClient->group(i), nullptr);
        groups_layout->addWidget(groups[i]);
        groups[i]->subscribe_to_notifications(scpiClient, static_cast<int>(i));
    }
    groups_strip->show();
    ui->groups_lbl->show();
}

void TelemetryMonitorTab::unsubscribe_from_all_subscriptions() {
    for (TelemetryAxisWidget* tile : axes)
        tile->unsubscribe_from_notifications();
    for (TelemetryDeviceWidget* tile : devices)
        tile->unsubscribe_from_notifications();
}

std::pair<bool, bool> TelemetryMonitorTab::limit_swich_status_to_boolean_pair(int status) {
    switch (status) {
    case 1:
        return {true, false};
    case 2:
        return {false, true};
    case 10:
        return {true, true};
    default:
        return {false, false};
    }
}

void TelemetryMonitorTab::on_connect_to_tolvar() {
    if (!scpiClient)
        return;
    // The client may outlive the page: the callback must not.
    QPointer<TelemetryMonitorTab> page = this;
    scpiClient->subscribe_notification("NOT:SYST:MSGCHAN 1", [page](QStringList words) {
        if (page)
            page->queue_message(words.join(' '));
    });
}

void TelemetryMonitorTab::queue_message(const QString& text) {
    // The log keeps no more than this anyway.
    if (pending_messages.size() >= kMessageLines)
        pending_messages.removeFirst();
    pending_messages.append(text);
    // Messages reach the log in batches, one per frame: a message each is a
    // repaint each under a flood.
    FramePacer::instance().request(this, [this] { flush_messages(); });
}

void TelemetryMonitorTab::flush_messages() {
    if (pending_messages.isEmpty())
        return;
    // Plain text: a message is never read as markup. Each line becomes a
    // paragraph of its own.
    ui->message_bus_view->appendPlainText(pending_messages.join('\n'));
    pending_messages.clear();
}

void TelemetryMonitorTab::slot_disconnect_from_tolvar() {
    unsubscribe_from_all_subscriptions();
    empty_row(axes_layout);
    axes.clear();
    empty_row(devices_layout);
    devices.clear();
    empty_row(groups_layout);
    groups.clear();
}
