/*
 * Builds and updates the tiles: a shared base that paints the tile background, dims its labels and
 * watches the client for emptied or rebuilt tables, and one tile each for an axis, a device and a
 * group. Binding a tile records the client and its table generation through watch_tables, fills
 * the labels from the bound object and, for axes and devices, subscribes to observables whose
 * callbacks write straight into the value labels. When the client later signals a disconnect or
 * new tables and the generation has moved on, tables_changed calls the subclass's
 * drop_live_objects and then show_not_live. The device and group buttons check liveness again
 * themselves before opening their modal dialogs.
 */
#include "ui/telemetry/telemetrywidget.h"

#include <algorithm>
#include <memory>

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <vyrn/fprint/fprint.h>

#include "link/Axis.h"
#include "link/Device.h"
#include "link/Group.h"
#include "link/ScpiClient.h"
#include "ui/tools/groupcorrectiontable.h"
#include "manualservocontrol.h"
#include "ui/telemetry/tilelabel.h"
#include "ui/widgets/framepacer.h"

namespace {

const char* const kRedBox = "QLabel { border: 1px solid black; background-color : red; }";
const char* const kGreenBox = "QLabel { border: 1px solid black; background-color : green; }";
const char* const kGrayBox = "QLabel { border: 1px solid black; background-color : gray; }";

// Qt's red and green, as the limit-switch boxes have always shown them.
const QColor kSwitchActive(Qt::red);
const QColor kSwitchInactive(Qt::darkGreen);

// Room every value keeps whatever it shows, so that a changing number does
// not resize its tile: the widest usual position.
const QString kValueRoom = QStringLiteral("-000000.000000");

// Every value label reserves the width of kValueRoom, so a value that grows from "0" to a long
// negative position does not widen the tile.
TileLabel* value_label(const QString& text = QString()) {
    return new TileLabel(text, kValueRoom);
}

const char* const kNotConnected = "Not connected";

// Ends each subscription and then empties the vector, so a second call on the same vector does
// nothing; tiles call it before every rebinding and in their destructors.
void drop_all(std::vector<krx::subscription>& subscriptions) {
    for (krx::subscription& s : subscriptions)
        s.unsubscribe();
    subscriptions.clear();
}

} // namespace

// The generation test comes first and is cheap; only when it passes are the client's devices
// scanned, one address comparison per device, so the cost grows with the device table.
bool is_live_device(ScpiClient* client, const Device* dev, uint64_t generation) {
    if (!client || !dev || client->live_tables().generation() != generation)
        return false;
    const std::vector<Device>& devices = client->devices();
    return std::any_of(devices.begin(), devices.end(),
                       [dev](const Device& d) { return &d == dev; });
}

// ---------------------------------------------------------------- base

TelemetryWidget::TelemetryWidget(QWidget* parent) : QWidget(parent), _background(Qt::yellow) {}

// Cancels any request still queued with FramePacer for this tile, so none of them runs on a
// destroyed widget.
TelemetryWidget::~TelemetryWidget() {
    FramePacer::instance().cancel(this);
}

// The tile paints its own background: a palette change would reach every
// label of the tile, once per status line of a flood.
void TelemetryWidget::set_background_color(QColor color) {
    // An unchanged colour costs nothing: no repaint is requested, which matters when every status
    // update of a flood sets the same colour.
    if (color == _background)
        return;
    _background = color;
    FramePacer::instance().repaint(this);
}

// Only the background is filled here; the labels and buttons paint themselves on top.
void TelemetryWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _background);
}

void TelemetryWidget::set_good_color() {
    set_background_color(QColor(6, 200, 37));
}
void TelemetryWidget::set_worse_color() {
    set_background_color(QColor(242, 10, 10));
}
void TelemetryWidget::set_unknown_color() {
    set_background_color(Qt::yellow);
}
void TelemetryWidget::set_notconnected_color() {
    set_background_color(Qt::gray);
}

void TelemetryWidget::install_grid(QGridLayout* grid) {
    // Close rows: a page shows three rows of tiles and the message log.
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    setLayout(grid);
}

void TelemetryWidget::add_label(QGridLayout* layout, TileLabel* label, int row, int column) {
    layout->addWidget(label, row, column);
}

// Starts from a clean watch, so binding twice never doubles the connections. The generation
// captured here is what tables_changed and live_device later compare with.
void TelemetryWidget::watch_tables(ScpiClient* client) {
    unwatch_tables();
    _client = client;
    if (!client)
        return;
    _generation = client->live_tables().generation();
    // A tile that was shown as not live gets its texts back at full strength; its colour is left
    // to the subclass's binding.
    if (!_live) {
        _live = true;
        set_texts_dimmed(false);
    }
    // Both connections have this tile as context, so Qt drops them if the tile goes first; their
    // handles are kept for unwatch_tables.
    _watch.push_back(connect(client, &ScpiClient::scpi_client_disconnected_signal, this,
                             [this] { tables_changed(); }));
    _watch.push_back(
        connect(client, &ScpiClient::tables_inited, this, [this] { tables_changed(); }));
}

// Clearing _client is what later makes tables_changed and the group button treat the tile as
// unbound.
void TelemetryWidget::unwatch_tables() {
    for (const QMetaObject::Connection& c : _watch)
        disconnect(c);
    _watch.clear();
    _client = nullptr;
}

void TelemetryWidget::tables_changed() {
    // An announcement queued before this tile was bound to the current
    // tables must not unbind it.
    if (_client && _client->live_tables().generation() != _generation) {
        // After unwatch_tables _client is null and nothing happens here. Order matters: the
        // subclass first forgets its pointers, then show_not_live paints grey and dims.
        drop_live_objects();
        show_not_live();
    }
}

void TelemetryWidget::show_not_live() {
    _live = false;
    set_notconnected_color();
    set_texts_dimmed(true);
}

// findChildren reaches every TileLabel parented under the tile, captions and values alike; labels
// not yet placed in the grid have no parent and are skipped.
void TelemetryWidget::set_texts_dimmed(bool dimmed) {
    for (TileLabel* label : findChildren<TileLabel*>())
        label->set_dimmed(dimmed);
}

// ---------------------------------------------------------------- axis

TelemetryAxisWidget::TelemetryAxisWidget(QWidget* parent)
    : TelemetryWidget(parent), _layout(new QGridLayout), _type_lbl(new TileLabel("Type:")),
      _name_lbl(new TileLabel("Name:")), _status_lbl(new TileLabel("Alarm:")),
      _position_lbl(new TileLabel("Pos (corrected):")),
      _ncor_position_lbl(new TileLabel("Pos (not corrected):")),
      _index_lbl(new TileLabel("Index:")), _type_val(value_label()), _name_val(value_label()),
      _status_val(value_label()), _position_val(value_label()), _ncor_position_val(value_label()),
      _index_val(value_label()), _tandem_synced(new QLabel("Tandem Synced???")) {
    setup_ui();
    // The tandem label stays hidden until set_type finds a tandem axis with synchronization.
    _tandem_synced->hide();
}

TelemetryAxisWidget::~TelemetryAxisWidget() {
    unsubscribe_from_notifications();
}

void TelemetryAxisWidget::setup_ui() {
    add_label(_layout, _type_lbl, 0, 0);
    add_label(_layout, _type_val, 0, 1);
    add_label(_layout, _index_lbl, 1, 0);
    add_label(_layout, _index_val, 1, 1);
    add_label(_layout, _name_lbl, 2, 0);
    add_label(_layout, _name_val, 2, 1);
    add_label(_layout, _status_lbl, 3, 0);
    add_label(_layout, _status_val, 3, 1);
    add_label(_layout, _position_lbl, 4, 0);
    add_label(_layout, _position_val, 4, 1);
    add_label(_layout, _ncor_position_lbl, 5, 0);
    add_label(_layout, _ncor_position_val, 5, 1);
    _layout->addWidget(_tandem_synced, 6, 0);
    // Stretch on an empty row below the last used one keeps the rows packed at the top when the
    // tile is taller than its content.
    _layout->setRowStretch(10, 1);
    install_grid(_layout);
}

void TelemetryAxisWidget::set_idn(QString name) {
    _name_val->setText(name);
}

void TelemetryAxisWidget::set_type(QString type) {
    // The type row disappears for the text "UNKNOWN", but the value is still stored, so it reads
    // right if the row is shown again.
    const bool known = type != "UNKNOWN";
    _type_lbl->setVisible(known);
    _type_val->setVisible(known);
    _type_val->setText(type);
    // The tile may be rebound from a tandem axis to a plain one: the label
    // must not keep showing the previous axis' state.
    const bool tandem = _axis && _axis->moving_api_type() == CommonMovingApiType::HelixTandem &&
                        _axis->has_tandem_synchronization();
    _tandem_synced->setVisible(tandem);
}

void TelemetryAxisWidget::set_index(int index) {
    _index_val->setText(QString::number(index));
}

void TelemetryAxisWidget::set_status(int status) {
    _status_val->setText(QString::number(status));
    // Any nonzero status paints the tile red; only 0 paints it green.
    if (status == 0)
        set_good_color();
    else
        set_worse_color();
}

void TelemetryAxisWidget::set_position(double position) {
    _position_val->setText(QString::fromStdString(vyrn::format("{}", position)));
}

void TelemetryAxisWidget::set_ncor_position(double position) {
    _ncor_position_val->setText(QString::fromStdString(vyrn::format("{}", position)));
}

void TelemetryAxisWidget::set_tandem_synced(bool synced) {
    // A style sheet costs a new polish of the label: set only on a change.
    const QString style = synced ? kGreenBox : kRedBox;
    if (_tandem_synced->styleSheet() != style)
        _tandem_synced->setStyleSheet(style);
    _tandem_synced->setText(synced ? "Tandem Synced" : "Tandem Not Synced");
}

void TelemetryAxisWidget::subscribe_to_notifications(ScpiClient* client, int axis) {
    // The axis is looked up before anything is unsubscribed, so a lookup that throws leaves the
    // old binding and subscriptions intact.
    Axis* a = client->axis(axis).get();
    unsubscribe_from_notifications();
    _axis = a;
    // Watching before subscribing records the generation of the tables the axis was just taken
    // from.
    watch_tables(client);
    set_idn(a->name());
    set_type(QString::fromStdString(a->type_as_string()));
    set_index(axis);
    // Each callback captures this; the subscriptions are ended in unsubscribe_from_notifications,
    // which the destructor and drop_live_objects call.
    _subscriptions.push_back(
        a->position_observable().subscribe([this](double v) { set_position(v); }));
    _subscriptions.push_back(a->position_not_corrected_observable().subscribe(
        [this](double v) { set_ncor_position(v); }));
    _subscriptions.push_back(
        a->status_observable().subscribe([this](AxisStatus s) { set_status(int(s)); }));
    // Only axes with tandem synchronization publish this; for the others set_type has already
    // hidden the label.
    if (a->has_tandem_synchronization())
        _subscriptions.push_back(
            a->tandem_synced_observable().subscribe([this](bool s) { set_tandem_synced(s); }));
}

void TelemetryAxisWidget::unsubscribe_from_notifications() {
    drop_all(_subscriptions);
}

void TelemetryAxisWidget::drop_live_objects() {
    unsubscribe_from_notifications();
    // Unlike the device tile, the axis tile keeps no client or generation afterwards:
    // unwatch_tables clears _client.
    unwatch_tables();
    _axis = nullptr;
}

void TelemetryAxisWidget::show_not_live() {
    // The status text is set before the base call, which then dims it with every other label.
    _status_val->setText(kNotConnected);
    // Neither synced nor not: nothing is known of the axis now.
    _tandem_synced->setStyleSheet(kGrayBox);
    TelemetryWidget::show_not_live();
}

// ---------------------------------------------------------------- device

TelemetryDeviceWidget::TelemetryDeviceWidget(QWidget* parent)
    : TelemetryWidget(parent), _layout(new QGridLayout), _name_lbl(new TileLabel("Name:")),
      _status_lbl(new TileLabel("Status:")), _alarm_lbl(new TileLabel("Alarm:")),
      _type_lbl(new TileLabel("Type:")), _name_val(value_label()), _status_val(value_label()),
      _alarm_val(value_label()), _type_val(value_label()), _pos_lbl(new TileLabel("Pulse pos:")),
      _upos_lbl(new TileLabel("Unit pos:")), _pos_val(value_label()), _upos_val(value_label()),
      _manual_control_btn(new QPushButton("Manual control")) {
    setup_ui();
    connect(_manual_control_btn, &QPushButton::clicked, this,
            &TelemetryDeviceWidget::manual_control_btn_clicked);
}

TelemetryDeviceWidget::TelemetryDeviceWidget(Device* dev, QWidget* parent)
    : TelemetryDeviceWidget(parent) {
    // The plain constructor has already built the layout and button; a null dev leaves the tile
    // unbound with empty labels.
    subscribe_to_notifications(dev);
}

TelemetryDeviceWidget::~TelemetryDeviceWidget() {
    unsubscribe_from_notifications();
    // Never placed on a plain device: not a child of the tile then.
    if (!_pos_lbl->parent()) {
        delete _pos_lbl;
        delete _upos_lbl;
        delete _pos_val;
        delete _upos_val;
        delete _manual_control_btn;
    }
}

void TelemetryDeviceWidget::setup_ui() {
    add_label(_layout, _type_lbl, 0, 0);
    add_label(_layout, _type_val, 0, 1);
    add_label(_layout, _name_lbl, 1, 0);
    add_label(_layout, _name_val, 1, 1);
    add_label(_layout, _status_lbl, 2, 0);
    add_label(_layout, _status_val, 2, 1);
    add_label(_layout, _alarm_lbl, 3, 0);
    add_label(_layout, _alarm_val, 3, 1);
    _layout->setRowStretch(10, 1);
    install_grid(_layout);
}

void TelemetryDeviceWidget::subscribe_to_notifications(Device* dev) {
    if (!dev)
        return;
    // _dev is stored before the delegated overload runs, because set_type there may call
    // place_servo_rows, which reads _dev's limit-switch flags.
    _dev = dev;
    subscribe_to_notifications(dev->client(), dev->index());
}

void TelemetryDeviceWidget::subscribe_to_notifications(ScpiClient* client, int device) {
    Device* d = client->device(static_cast<size_t>(device));
    unsubscribe_from_notifications();
    watch_tables(client);
    // The current values are written first, so the tile is complete before any notification
    // arrives; only status is then followed for every device.
    set_name(d->name());
    set_type(d->type());
    set_status(int(d->status()));
    set_alarm(alarm_code_to_string(d->alarm()));
    _subscriptions.push_back(
        d->status_observable().subscribe([this](DeviceStatus s) { set_status(int(s)); }));
    if (!d->is_servo())
        return;
    _subscriptions.push_back(
        d->position_observable().subscribe([this](int64_t p) { set_position(p); }));
    _subscriptions.push_back(
        d->unit_position_observable().subscribe([this](double p) { set_unit_position(p); }));
    _subscriptions.push_back(
        d->left_limit_status_observable().subscribe([this](LimitSwitchStatus s) {
            set_left_limit_switch_status(s == LimitSwitchStatus::Backward ||
                                         s == LimitSwitchStatus::Both);
        }));
    _subscriptions.push_back(
        d->right_limit_status_observable().subscribe([this](LimitSwitchStatus s) {
            set_right_limit_switch_status(s == LimitSwitchStatus::Forward ||
                                          s == LimitSwitchStatus::Both);
        }));
    _subscriptions.push_back(d->alarm_observable().subscribe(
        [this](int code) { set_alarm(alarm_code_to_string(code)); }));
}

void TelemetryDeviceWidget::unsubscribe_from_notifications() {
    drop_all(_subscriptions);
}

void TelemetryDeviceWidget::drop_live_objects() {
    unsubscribe_from_notifications();
    // The generation stays: live_device() needs the client to say no.
    ScpiClient* client = _client;
    const uint64_t generation = _generation;
    unwatch_tables();
    _client = client;
    _generation = generation;
    _dev = nullptr;
}

void TelemetryDeviceWidget::show_not_live() {
    _status_val->setText(kNotConnected);
    TelemetryWidget::show_not_live();
}

Device* TelemetryDeviceWidget::live_device() const {
    return is_live_device(_client, _dev, _generation) ? _dev : nullptr;
}

void TelemetryDeviceWidget::set_name(QString name) {
    _name_val->setText(name);
}

void TelemetryDeviceWidget::set_type(DeviceType type) {
    _type_val->setText(QString::fromStdString(deviceTypeToString(type)));
    // The null test on _left_limit_switch_widget adds the servo rows once per tile, so binding the
    // tile again does not add them twice.
    if (is_servo(type) && !_left_limit_switch_widget)
        place_servo_rows();
}

void TelemetryDeviceWidget::place_servo_rows() {
    _left_limit_switch_widget = new TileLabel("NEG_LS");
    add_label(_layout, _left_limit_switch_widget, 3, 0);
    // A switch the device reports having starts in the active colour until its first status
    // arrives; one it lacks stays hidden, as do both when no device is bound.
    if (_dev && _dev->has_left_limit_switch)
        _left_limit_switch_widget->set_box(kSwitchActive, false);
    else
        _left_limit_switch_widget->hide();
    _right_limit_switch_widget = new TileLabel("POS_LS");
    add_label(_layout, _right_limit_switch_widget, 3, 1);
    if (_dev && _dev->has_right_limit_switch)
        _right_limit_switch_widget->set_box(kSwitchActive, false);
    else
        _right_limit_switch_widget->hide();
    // The switches take row 3, so the alarm row moves down to 4, followed by pulse position at 5,
    // unit position at 6 and the button across both columns at 7.
    _layout->removeWidget(_alarm_lbl);
    _layout->removeWidget(_alarm_val);
    _layout->addWidget(_alarm_lbl, 4, 0);
    _layout->addWidget(_alarm_val, 4, 1);
    add_label(_layout, _pos_lbl, 5, 0);
    add_label(_layout, _pos_val, 5, 1);
    add_label(_layout, _upos_lbl, 6, 0);
    add_label(_layout, _upos_val, 6, 1);
    _layout->addWidget(_manual_control_btn, 7, 0, 1, 2);
}

void TelemetryDeviceWidget::set_status(const int& status) {
    // Example: 2 gives "Not connected" on grey, while an unlisted code such as 7 shows "7" on
    // yellow.
    switch (status) {
    case 0:
        _status_val->setText("Connected");
        set_good_color();
        break;
    case 1:
        _status_val->setText("Alarm");
        set_worse_color();
        break;
    case 2:
        _status_val->setText(kNotConnected);
        set_notconnected_color();
        break;
    default:
        _status_val->setText(QString::number(status));
        set_unknown_color();
        break;
    }
}

void TelemetryDeviceWidget::set_alarm(const std::string& alarm) {
    _alarm_val->setText(QString::fromStdString(alarm));
}

void TelemetryDeviceWidget::set_position(int64_t pulses) {
    _pos_val->setText(QString::fromStdString(vyrn::format("{}", static_cast<long long>(pulses))));
}

void TelemetryDeviceWidget::set_unit_position(double units) {
    _upos_val->setText(QString::fromStdString(vyrn::format("{}", units)));
}

void TelemetryDeviceWidget::set_left_limit_switch_status(bool active) {
    if (_left_limit_switch_widget)
        _left_limit_switch_widget->set_box(active ? kSwitchActive : kSwitchInactive, true);
}

void TelemetryDeviceWidget::set_right_limit_switch_status(bool active) {
    if (_right_limit_switch_widget)
        _right_limit_switch_widget->set_box(active ? kSwitchActive : kSwitchInactive, true);
}

std::string TelemetryDeviceWidget::alarm_code_to_string(int code) {
    if (code <= 0)
        return "---";
    // QString::number gives the lower-case hex digits; for example 26 gives "1a" and so "0x1a".
    return vyrn::format("0x{:x2}", QString::number(code, 16).toStdString());
}

bool TelemetryDeviceWidget::is_servo(DeviceType type) {
    return type == DeviceType::ServoTypeA || type == DeviceType::ServoTypeB ||
           type == DeviceType::Simulator || type == DeviceType::KollmServo;
}

void TelemetryDeviceWidget::hide_manual_control_button() {
    _manual_control_btn->hide();
}

void TelemetryDeviceWidget::manual_control_btn_clicked() {
    Device* dev = live_device();
    if (!dev) {
        QMessageBox::critical(this, "Error", "Device is no longer connected", QMessageBox::Ok);
        return;
    }
    // The page may delete this tile while the dialog runs: from exec() on,
    // nothing of the tile is touched.
    std::unique_ptr<ManualServoControl> dialog(new ManualServoControl(dev, nullptr));
    dialog->setWindowTitle("Manual control");
    dialog->exec();
}

// ---------------------------------------------------------------- group

TelemetryGroupWidget::TelemetryGroupWidget(Group* group, QWidget* parent)
    : TelemetryWidget(parent), _group(group),
      _correction_table_btn(new QPushButton("Correction table")), _type_lbl(new TileLabel("Type")),
      _type_val(value_label("Unknown")), _name_lbl(new TileLabel("Name")),
      _name_val(value_label("Unknown")), _layout(new QGridLayout) {
    add_label(_layout, _type_lbl, 0, 0);
    add_label(_layout, _type_val, 0, 1);
    add_label(_layout, _name_lbl, 1, 0);
    add_label(_layout, _name_val, 1, 1);
    _layout->addWidget(_correction_table_btn, 2, 0, 1, 2);
    _layout->setRowStretch(10, 1);
    install_grid(_layout);
    // Until subscribe_to_notifications binds the tile, _client stays null, so the button returns
    // without doing anything.
    connect(_correction_table_btn, &QPushButton::clicked, this,
            &TelemetryGroupWidget::correction_table_btn_clicked);
}

TelemetryGroupWidget::~TelemetryGroupWidget() = default;

void TelemetryGroupWidget::subscribe_to_notifications(ScpiClient* client, int group) {
    // The number is checked before anything changes, so a bad one keeps the previous binding and
    // watch.
    if (!client || group < 0 || static_cast<size_t>(group) >= client->groups().size()) {
        vyrn::fprintln("TelemetryGroupWidget::subscribe_to_notifications : no group {}", group);
        return;
    }
    watch_tables(client);
    _group = client->group(static_cast<size_t>(group));
    set_name(QString::fromStdString(_group->name()));
    // Groups publish no status, so the green set on binding stays until the tables go.
    set_good_color();
}

void TelemetryGroupWidget::set_name(QString name) {
    _name_val->setText(name);
}
void TelemetryGroupWidget::set_type(QString type) {
    _type_val->setText(type);
}

// _client is null before binding and after drop_live_objects, so an unbound or dropped tile
// ignores the click.
void TelemetryGroupWidget::correction_table_btn_clicked() {
    // An announcement of new tables may still be on its way: a group of
    // tables that are gone is not touched.
    if (!_group || !_client || _client->live_tables().generation() != _generation)
        return;
    // The page may delete this tile, and the dialog with it, while the
    // dialog runs: from exec() on, only the guarded pointer is used.
    QPointer<GroupCorrectionTable> dialog = new GroupCorrectionTable(_client, this);
    dialog->set_group(_group); // its download may show a box
    // The box set_group may show runs its own event loop, during which the page can delete the
    // tile, so the dialog is checked again before exec().
    if (!dialog)
        return;
    dialog->exec();
    // deleteLater rather than delete: the dialog is freed once control is back in the event loop.
    if (dialog)
        dialog->deleteLater();
}

void TelemetryGroupWidget::drop_live_objects() {
    unwatch_tables();
    // The group tile does not override show_not_live: the base greys and dims it, and it has no
    // status text to change.
    _group = nullptr;
}
