#include "axiscontroltab.h"
#include "ui_axiscontroltab.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <tuple>

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <vyrn/fprint/fprint.h>

#include "link/Axis.h"
#include "link/Device.h"
#include "link/ScpiClient.h"
#include "ui/tools/oneaxiscorrectiontable.h"
#include "linkstatebanner.h"
#include "plotcontroller.h"
#include "link/reply_numbers.h"
#include "model/settings.h"
#include "ui/telemetry/telemetrywidget.h"
#include "ui/telemetry/tilestrip.h"
#include "ui/widgets/framepacer.h"
#include "ui/widgets/number_field.h"

namespace {

// The characters the engineer may type into a move field.
const int kTypedLength = 10;
const char* const kNumberPattern = R"(^-?\d+\.?\d*)";
// What a number looks like, including one too large for a double: such a
// text is refused rather than read as 0.
const QRegularExpression kNumeral(R"(^[+-]?((\d+\.?\d*|\.\d+)(e[+-]?\d+)?|inf(inity)?|nan)$)",
                                  QRegularExpression::CaseInsensitiveOption);

// The number pattern, and at most kTypedLength characters typed. A value the
// page wrote itself may be longer; it can still be shortened or replaced, but
// typing never lengthens the text beyond the limit. (A line edit's own
// maximum length would also cut the values the page writes.) The field holds
// the typed text already while it is checked: the text to compare with is
// the one the field last took.
class TypedNumberValidator : public QRegularExpressionValidator {
public:
    TypedNumberValidator(QLineEdit* field, QObject* parent)
        : QRegularExpressionValidator(QRegularExpression(kNumberPattern), parent),
          _taken(field->text()) {
        connect(field, &QLineEdit::textChanged, this,
                [this](const QString& text) { _taken = text; });
    }

    State validate(QString& input, int& pos) const override {
        if (input.size() > kTypedLength && input.size() > _taken.size())
            return Invalid;
        return QRegularExpressionValidator::validate(input, pos);
    }

private:
    QString _taken;
};

// "---" for a reply that is no number: the label must not show an old limit.
QString limit_text(const std::optional<double>& value) {
    return value ? QString::number(*value, 'f', 2) : QStringLiteral("---");
}

} // namespace

AxisControlTab::AxisControlTab(MainWindow* mw, RemoteStand* remoteStand, ScpiClient* scpiclient,
                               QWidget* parent)
    : ApplicationTab(parent), ui(new Ui::axis_control_tab), mainwindow(mw), stand(remoteStand),
      scpiClient(scpiclient) {
    ui->setupUi(this);
    setAxisControlsEnabled(false);
    link_state = new LinkStateBanner(scpiClient, this);

    // The tiles stand in a column at the right of the page, beside the plot
    // and the controls: a row of them below the controls would leave room
    // for little more than one tile on a 1280-pixel screen. Tiles that do
    // not fit scroll up and down rather than being squeezed.
    auto* tiles = new QVBoxLayout(ui->axis_monitor);
    tiles->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    row->setDirection(QBoxLayout::TopToBottom);
    tiles->addLayout(row);
    tiles->addStretch(1);
    axis_monitor = new TelemetryAxisWidget(nullptr);
    axis_monitor->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    row->addWidget(axis_monitor);
    devices_monitor_layout = new QHBoxLayout;
    devices_monitor_layout->setDirection(QBoxLayout::TopToBottom);
    row->addLayout(devices_monitor_layout);
    row->addStretch(1);
    ui->axis_monitor->setMinimumHeight(0);
    TileStrip::wrap(ui->axis_monitor, Qt::Vertical);

    // The plot takes what the page gains or loses in width; the correction
    // panel never gets smaller than its table and buttons need.
    ui->plot_splitter->setStretchFactor(0, 1);
    ui->one_axis_correction->setMinimumSize(ui->one_axis_correction->minimumSizeHint());
    ui->one_axis_correction->hide();
    ui->pb_servoOn->hide();
    ui->pb_servoOff->hide();
    ui->l_curAxisDeviceVal->setText(QString());
    ui->l_curAxisMaxLimVal->setText(QString());
    ui->l_curAxisMinLimVal->setText(QString());
    ui->l_curAxisPosVal->setText(QString());

    ui->le_moveToSpeed->setValidator(
        new QRegularExpressionValidator(QRegularExpression(kNumberPattern), this));
    ui->le_moveToPos->setMaxLength(32767);
    ui->le_moveToPos->setValidator(new TypedNumberValidator(ui->le_moveToPos, this));
    // Each field as wide as the longest number it takes: a target read
    // without its sign or its leading digits is another target.
    ui->le_moveToPos->setMaximumWidth(QWIDGETSIZE_MAX);
    fitNumberField(ui->le_moveToPos, kTypedLength);
    for (QLineEdit* field : {ui->le_moveInc, ui->le_moveToSpeed})
        fitNumberField(field, field->maxLength());
    fit_field_captions();
    show_limit_ranges();

    plotController = new PlotController(*scpiClient, this, this);
    if (auto* box = qobject_cast<QBoxLayout*>(ui->plot_container->layout()))
        box->insertWidget(0, plotController);

    connect(this, &AxisControlTab::setAxisPos, scpiClient, &ScpiClient::axisMove);
    connect(this, &AxisControlTab::moveAxis, scpiClient, &ScpiClient::axisMoveInc);
    connect(this, &AxisControlTab::setAxisSpeed, scpiClient, &ScpiClient::axisSetSpeed);
    connect(this, &AxisControlTab::homeAxis, scpiClient, &ScpiClient::axisHome);
    connect(this, &AxisControlTab::homeAllAxes, scpiClient, &ScpiClient::axisHomeAll);
    connect(this, &AxisControlTab::stopAxis, scpiClient, &ScpiClient::axisStop);
    connect(this, &AxisControlTab::stopAllAxes, scpiClient, &ScpiClient::axisStopAll);
    connect(this, &AxisControlTab::setAxisToZero, scpiClient, &ScpiClient::axisSetZero);
    connect(this, &AxisControlTab::setAxisReference, scpiClient, &ScpiClient::axisSetRef);
    connect(this, &AxisControlTab::scpiSetNotifications, scpiClient,
            &ScpiClient::setNotificatitons);
    connect(scpiClient, &ScpiClient::tables_inited, this, &AxisControlTab::on_tables_inited);
    connect(scpiClient, &ScpiClient::scpi_client_disconnected_signal, this,
            &AxisControlTab::on_scpi_disconnected);
    connect(ui->one_axis_correction->get_send_button(), &QPushButton::clicked, this,
            &AxisControlTab::send_correction_table_callback);

    using Handler = void (AxisControlTab::*)();
    const std::pair<QPushButton*, Handler> buttons[] = {
        {ui->pb_moveInc, &AxisControlTab::on_pb_moveInc_clicked_handler},
        {ui->pb_moveDec, &AxisControlTab::on_pb_moveDec_clicked_handler},
        {ui->pb_moveTo, &AxisControlTab::on_pb_moveTo_clicked_handler},
        {ui->pb_moveToWithInc, &AxisControlTab::on_pb_moveToWithInc_clicked_handler},
        {ui->pb_moveToWithDec, &AxisControlTab::on_pb_moveToWithDec_clicked_handler},
        {ui->pb_zeroAxis, &AxisControlTab::on_pb_zeroAxis_clicked_handler},
        {ui->pb_moveStop, &AxisControlTab::on_pb_moveStop_clicked_handler},
        {ui->pb_stopAll, &AxisControlTab::on_pb_stopAll_clicked_handler},
        {ui->pb_setMinLimit, &AxisControlTab::on_pb_setMinLimit_clicked_handler},
        {ui->pb_setMaxLimit, &AxisControlTab::on_pb_setMaxLimit_clicked_handler},
        {ui->pb_servoOn, &AxisControlTab::on_pb_servoOn_handler},
        {ui->pb_servoOff, &AxisControlTab::on_pb_servoOff_handler},
        {ui->pb_expander, &AxisControlTab::on_pb_expander_clicked_handler},
    };
    for (const auto& b : buttons)
        connect(b.first, &QPushButton::clicked, this, b.second);
    connect(ui->cb_axesList, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &AxisControlTab::on_cb_axesList_currentIndexChanged);
}

AxisControlTab::~AxisControlTab() {
    FramePacer::instance().cancel(this);
    unsubscribe_all();
    delete ui;
}

void AxisControlTab::setConfigEditControlsEnabled(bool) {}

void AxisControlTab::update_config() {
    const QString unit = Settings::instance()->velocityUnitType();
    VelocityUnitType type = VelocityUnitType::RPM;
    if (unit == QLatin1String("rpm"))
        type = VelocityUnitType::RPM;
    else if (unit == QLatin1String("ups"))
        type = VelocityUnitType::UPS;
    else
        throw std::runtime_error("Unknown velocity unit type:" + unit.toStdString());
    const bool unit_changed = type != velocity_unit_type;
    velocity_unit_type = type;

    // The form's retranslation writes its own texts into the value labels,
    // the move fields and the expander. While an axis is shown, what the
    // engineer saw and typed is put back afterwards; a speed typed in the
    // other unit is not, the unit's default speed replaces it.
    QLabel* const labels[] = {ui->l_curAxisDeviceVal, ui->l_curAxisPosVal, ui->l_curAxisMinLimVal,
                              ui->l_curAxisMaxLimVal};
    QLineEdit* const fields[] = {ui->le_moveToPos, ui->le_moveInc, ui->le_moveToSpeed};
    QStringList label_texts;
    QStringList field_texts;
    for (const QLabel* l : labels)
        label_texts << l->text();
    for (const QLineEdit* f : fields)
        field_texts << f->text();
    const bool panel_open = !ui->one_axis_correction->isHidden();

    ui->retranslateUi(this);
    ui->lbl_velocity->setText(velocity_unit_type == VelocityUnitType::RPM
                                  ? QStringLiteral("Speed [rpm]:")
                                  : QStringLiteral("Speed [ups]:"));
    ui->pb_expander->setText(panel_open ? QStringLiteral(">>") : QStringLiteral("<<"));
    show_limit_ranges();
    fit_field_captions();
    if (connected_to_axis == -1)
        return;
    for (int i = 0; i < int(std::size(labels)); ++i)
        labels[i]->setText(label_texts[i]);
    for (int i = 0; i < int(std::size(fields)); ++i)
        if (fields[i] != ui->le_moveToSpeed || !unit_changed)
            fields[i]->setText(field_texts[i]);
    if (unit_changed)
        ask_readouts(connected_to_axis, false, true, false);
}

void AxisControlTab::fit_field_captions() {
    // On a narrow screen the captions of the move fields take a second line
    // rather than the room of the fields or of the tiles; never a third. The
    // room for the second line is kept at any width: a height that followed
    // the width would make the page's scroll area ask for its preferred
    // height, more than a screen 800 pixels high has.
    for (QLabel* caption : {ui->label_4, ui->label_8}) {
        caption->setWordWrap(true);
        QSizePolicy policy = caption->sizePolicy();
        policy.setHeightForWidth(false);
        caption->setSizePolicy(policy);
        const QFontMetrics fm(caption->font());
        caption->setMinimumHeight(fm.lineSpacing() + fm.height());
        const QString text = caption->text();
        int narrowest = fm.horizontalAdvance(text);
        for (int at = text.indexOf(QLatin1Char(' ')); at > 0;
             at = text.indexOf(QLatin1Char(' '), at + 1))
            narrowest = std::min(narrowest, std::max(fm.horizontalAdvance(text.left(at)),
                                                     fm.horizontalAdvance(text.mid(at + 1))));
        caption->setMinimumWidth(narrowest + 1);
    }
}

void AxisControlTab::show_limit_ranges() {
    // A keystroke beyond the range is dropped by the box: the range is said.
    for (QDoubleSpinBox* limit : {ui->sb_setMinLimit, ui->sb_setMaxLimit})
        limit->setToolTip(tr("From %1 to %2")
                              .arg(limit->textFromValue(limit->minimum()),
                                   limit->textFromValue(limit->maximum())));
}

void AxisControlTab::setAxisControlsEnabled(bool enabled) {
    QWidget* const controls[] = {
        ui->pb_moveTo,        ui->pb_moveInc,     ui->pb_moveDec,     ui->pb_moveToWithInc,
        ui->pb_moveToWithDec, ui->pb_moveStop,    ui->le_moveToPos,   ui->le_moveInc,
        ui->le_moveToSpeed,   ui->pb_zeroAxis,    ui->cb_axesList,    ui->pb_stopAll,
        ui->pb_servoOn,       ui->pb_servoOff,    ui->pb_setMaxLimit, ui->pb_setMinLimit,
        ui->sb_setMaxLimit,   ui->sb_setMinLimit,
    };
    for (QWidget* w : controls)
        w->setEnabled(enabled);
    // The panel follows its own rule too: enabling the page must not enable
    // a table that is not the shown axis' own.
    _controls_enabled = enabled;
    update_correction_enabled();
}

// ---- the axis list and the shown axis

void AxisControlTab::on_tables_inited() {
    {
        const QSignalBlocker block(ui->cb_axesList);
        ui->cb_axesList->clear();
    }
    setAxisControlsEnabled(true);
    // The plot learns the new drives first: the first name added below
    // becomes current and selects axis 0 at once, and that one selection
    // enables its graphs.
    std::vector<std::string> torque_drives;
    for (const Device& d : scpiClient->devices())
        if (d.is_torq_servo())
            torque_drives.push_back(d.name().toStdString());
    plotController->set_devices_list(torque_drives);
    for (const auto& axis : scpiClient->axes())
        ui->cb_axesList->addItem(axis->name());
}

void AxisControlTab::updateAxesList(const QList<QString>& axes) {
    {
        const QSignalBlocker block(ui->cb_axesList);
        ui->cb_axesList->clear();
    }
    for (const QString& name : axes)
        ui->cb_axesList->addItem(name);
}

void AxisControlTab::on_cb_axesList_currentIndexChanged(int index) {
    if (index < 0 || index >= int(scpiClient->axes().size()))
        return;
    disconnect_from_current_axis();
    connect_to_axis_with_index(index);
}

void AxisControlTab::disconnect_from_current_axis() {
    connected_to_axis = -1;
    plotController->disable_all_graphs();
}

void AxisControlTab::connect_to_axis_with_index(int index) {
    vyrn::fprintln("connect_to_axis_with_index: {}", index);
    if (index < 0 || index >= int(scpiClient->axes().size()))
        return;
    if (connected_to_axis != -1)
        disconnect_from_current_axis();
    plotController->disable_all_graphs();
    const std::vector<Device*> servos = scpiClient->axis(index)->linked_servos();

    subscribe_for_axis_notifications(index);
    // What the last axis showed must not stay while this one's readouts are
    // on their way: "Go" would send another axis' target, at its speed.
    withdraw_axis_requests();
    ui->le_moveToPos->clear();
    ui->le_moveInc->setText(QStringLiteral("0"));
    ui->le_moveToSpeed->clear();
    ui->l_curAxisMaxLimVal->clear();
    ui->l_curAxisMinLimVal->clear();
    ask_readouts(index, true, true, true);
    update_device_names_string(servos);
    update_correction_table();
    connected_to_axis = index;

    std::string names;
    for (const Device* d : servos)
        names += (names.empty() ? "" : ", ") + d->name().toStdString();
    vyrn::fprintln("device names {}", names);
    for (const Device* d : servos)
        plotController->enable_graph_for_axis_with_name(d->name().toStdString());
}

void AxisControlTab::unsubscribe_all() {
    for (krx::subscription& s : _subscriptions)
        s.unsubscribe();
    _subscriptions.clear();
    if (axis_monitor)
        axis_monitor->unsubscribe_from_notifications();
}

void AxisControlTab::remove_device_tiles() {
    devices_monitor.clear();
    while (QLayoutItem* item = devices_monitor_layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
}

void AxisControlTab::subscribe_for_axis_notifications(int index) {
    unsubscribe_all();
    Axis* axis = scpiClient->axis(index).get();
    _subscriptions.push_back(
        axis->position_observable().subscribe([this](double v) { update_axis_position(v); }));
    axis_monitor->subscribe_to_notifications(scpiClient, index);

    remove_device_tiles();
    std::vector<Device>& all = scpiClient->devices();
    for (Device* dev : axis->linked_devices()) {
        for (size_t i = 0; i < all.size(); ++i) {
            if (&all[i] != dev)
                continue;
            auto* tile = new TelemetryDeviceWidget(dev, nullptr);
            devices_monitor.push_back(tile);
            devices_monitor_layout->addWidget(tile);
            tile->subscribe_to_notifications(scpiClient, int(i));
            break;
        }
    }
}

void AxisControlTab::on_scpi_disconnected() {
    // The client has emptied its tables: the axis and devices behind the
    // subscription and the tiles are gone. The answers asked for them end
    // cancelled (the link's session has ended), so none is shown.
    withdraw_axis_requests();
    _correction = Correction::None;
    update_correction_enabled();
    unsubscribe_all();
    remove_device_tiles();
    connected_to_axis = -1;
    plotController->disable_all_graphs();
}

void AxisControlTab::update_axis_position(double value) {
    // Kept now, shown with the next frame: under a flood the label would
    // otherwise repaint the page and lay it out for every line.
    _shown_position = value;
    FramePacer::instance().request(
        this, [this] { ui->l_curAxisPosVal->setText(QString::number(_shown_position, 'f', 5)); });
}

void AxisControlTab::ask_readouts(int index, bool limits, bool speed, bool position) {
    // In UPS the speed field takes the unit's default without asking.
    if (speed && velocity_unit_type == VelocityUnitType::UPS) {
        ui->le_moveToSpeed->setText(QString::number(0.1, 'g', 6));
        speed = false;
    }
    std::vector<std::string> queries;
    if (limits) {
        queries.push_back(AxisCommands::limit_query(index, AxisCommands::Limit::Forward));
        queries.push_back(AxisCommands::limit_query(index, AxisCommands::Limit::Backward));
    }
    if (speed)
        queries.push_back(AxisCommands::default_speed_query(index));
    if (position)
        queries.push_back(AxisCommands::position_query(index));
    if (queries.empty())
        return;
    ++_answers_pending;
    ScpiClient* client = scpiClient;
    using Answers = std::vector<ScpiClient::Answer>;
    _axis_requests.push_back(client->ask<Answers>(
        this,
        [client, queries](const request::Ticket& ticket) {
            return client->scpi_queries(queries, ticket);
        },
        [this, index, limits, speed, position, queries](const request::Outcome<Answers>& outcome) {
            answer_arrived();
            // Another axis is shown by now (withdrawn), or the link's session
            // ended: nothing to show.
            if (outcome.ok())
                show_readouts(index, limits, speed, position, queries, outcome.get());
        }));
}

void AxisControlTab::withdraw_axis_requests() {
    for (request::Handle& h : _axis_requests)
        h.cancel();
    _axis_requests.clear();
    _correction_request.cancel();
}

void AxisControlTab::show_readouts(int, bool limits, bool speed, bool position,
                                   const std::vector<std::string>& queries,
                                   const std::vector<ScpiClient::Answer>& answers) {
    if (answers.size() != queries.size())
        return;
    for (size_t i = 0; i < answers.size(); ++i)
        if (!answers[i].ok)
            vyrn::fprintln("AxisControlTab: {} failed: {}", queries[i], answers[i].text);
    size_t i = 0;
    if (limits) {
        show_limit(ui->l_curAxisMaxLimVal, answers[i]);
        show_limit(ui->l_curAxisMinLimVal, answers[i + 1]);
        i += 2;
    }
    if (speed)
        show_default_velocity(answers[i++]);
    if (position)
        show_current_position(answers[i++]);
}

void AxisControlTab::answer_arrived() {
    if (_answers_pending > 0)
        --_answers_pending;
}

void AxisControlTab::show_limit(QLabel* label, const ScpiClient::Answer& answer) {
    label->setText(limit_text(answer.ok ? live::leading_real(answer.text) : std::nullopt));
}

void AxisControlTab::show_default_velocity(const ScpiClient::Answer& answer) {
    if (answer.ok && live::leading_real(answer.text))
        ui->le_moveToSpeed->setText(QString::fromStdString(answer.text));
}

void AxisControlTab::show_current_position(const ScpiClient::Answer& answer) {
    const std::optional<double> position =
        answer.ok ? live::leading_real(answer.text) : std::nullopt;
    // Nothing is shown for an unknown position, and a target typed while it
    // was on its way stays.
    if (!position || !ui->le_moveToPos->text().isEmpty())
        return;
    double rounded = std::round(*position * 100) / 100;
    if (!std::isfinite(rounded))
        rounded = *position;
    write_target(rounded);
    ui->le_moveInc->setText(QStringLiteral("0"));
}

void AxisControlTab::update_device_names_string(const std::vector<Device*>& servos) {
    QStringList names;
    for (const Device* d : servos)
        names << d->name();
    ui->l_curAxisDeviceVal->setText(names.join(QStringLiteral(", ")));
}

void AxisControlTab::update_correction_table() {
    vyrn::fprintln("update_correction_table");
    OneAxisCorrectionTable* panel = ui->one_axis_correction;
    if (!scpiClient->has_one_axis_correction_table()) {
        vyrn::fprintln("correction table is not supported");
        _correction = Correction::Unsupported;
        panel->set_note(QString());
        open_or_close_by_table();
        return;
    }
    // The shown table belongs to the last axis: it may be neither edited nor
    // sent for this one until this one's has come.
    using Table = std::tuple<std::vector<double>, std::vector<double>, bool>;
    const std::string name = get_current_axis_name();
    _correction = Correction::Reading;
    _correction_axis = name;
    panel->show_no_table(
        QStringLiteral("Reading the table of axis %1...").arg(QString::fromStdString(name)));
    update_correction_enabled();
    ScpiClient* client = scpiClient;
    ++_answers_pending;
    _correction_request.cancel();
    _correction_request = client->ask<Table>(
        this,
        [client, name](const request::Ticket& ticket) {
            return client->read_one_axis_correction(name, ticket);
        },
        [this](const request::Outcome<Table>& outcome) {
            answer_arrived();
            // Withdrawn: another read is on its way for the axis shown now.
            if (!outcome.is_withdrawn())
                show_correction_table(outcome);
        });
}

void AxisControlTab::show_correction_table(
    const request::Outcome<std::tuple<std::vector<double>, std::vector<double>, bool>>& outcome) {
    OneAxisCorrectionTable* panel = ui->one_axis_correction;
    const QString axis = QString::fromStdString(_correction_axis);
    if (outcome.ok()) {
        vyrn::fprintln("update_correction_table: done");
        _correction = Correction::Fetched;
        panel->set_note(QString());
        panel->update_table_with_relative_delta(outcome.get());
        open_or_close_by_table();
        return;
    }
    if (outcome.is_cancelled()) {
        _correction = Correction::None;
        update_correction_enabled();
        return;
    }
    // Nothing of the last table may stay where Send could take it for
    // this axis' table; the panel opens to say so.
    vyrn::fprintln("update_correction_table: {}", outcome.text());
    _correction = Correction::Failed;
    panel->show_no_table(QStringLiteral("The table of axis %1 was not read (%2). Open the panel "
                                        "again to read it again.")
                             .arg(axis, QString::fromStdString(outcome.text())));
    open_correction_panel();
}

void AxisControlTab::open_or_close_by_table() {
    if (ui->one_axis_correction->correction_is_disabled())
        close_correction_panel();
    else
        open_correction_panel();
}

void AxisControlTab::update_correction_enabled() {
    OneAxisCorrectionTable* panel = ui->one_axis_correction;
    const bool usable =
        (_correction == Correction::Fetched || _correction == Correction::Unsupported) && !_sending;
    panel->setEnabled(_controls_enabled && usable && !panel->isHidden());
}

void AxisControlTab::open_correction_panel() {
    OneAxisCorrectionTable* panel = ui->one_axis_correction;
    const bool opening = panel->isHidden();
    panel->show();
    ui->pb_expander->setText(QStringLiteral(">>"));
    update_correction_enabled();
    if (opening) {
        vyrn::fprintln("correction panel: open");
        // The row's height must now make room for the panel's table and buttons.
        ui->plot_splitter->updateGeometry();
        // The panel opens as wide as its table and buttons need, taken from
        // the plot (the plot alone stretches); a width the engineer dragged
        // it to stays while it is open.
        const int width = std::min(panel->sizeHint().width(), panel->maximumWidth());
        ui->plot_splitter->setSizes({std::max(1, ui->plot_splitter->width() - width), width});
    }
}

void AxisControlTab::close_correction_panel() {
    if (!ui->one_axis_correction->isHidden())
        vyrn::fprintln("correction panel: closed");
    ui->one_axis_correction->hide();
    ui->one_axis_correction->setEnabled(false);
    ui->pb_expander->setText(QStringLiteral("<<"));
}

void AxisControlTab::on_pb_expander_clicked_handler() {
    if (ui->pb_expander->text() != QLatin1String("<<")) {
        close_correction_panel();
        return;
    }
    open_correction_panel();
    // A table that could not be read is asked for again.
    if (_correction == Correction::Failed && connected_to_axis != -1 &&
        _correction_axis == get_current_axis_name())
        update_correction_table();
}

void AxisControlTab::send_correction_table_callback() {
    if (!scpiClient->has_one_axis_correction_table())
        return;
    // Only the shown axis' own table, and one Send at a time (the panel is
    // disabled otherwise; a click queued before that is dropped here).
    if (_correction != Correction::Fetched || _sending ||
        _correction_axis != get_current_axis_name())
        return;
    OneAxisCorrectionTable* panel = ui->one_axis_correction;
    // A row with an empty or unreadable cell would go out as a correction
    // that nobody entered: the panel says which row, and nothing is sent.
    if (!panel->table_can_be_sent())
        return;
    auto table = panel->get_table_as_vector_relative();
    const bool enabled = panel->correction_is_enabled();
    const std::string name = _correction_axis;
    vyrn::fprintln("Current axis name: {}", name);
    // Written on the client's job thread: a dial or a full socket must not
    // hold the window.
    _sending = true;
    update_correction_enabled();
    ScpiClient* client = scpiClient;
    client->ask<request::Done>(
        this,
        [client, name, table = std::move(table), enabled](const request::Ticket& ticket) {
            client->send_axis_correction_table(name, table, enabled, ticket);
            return request::Done{};
        },
        [this, name](const request::Outcome<request::Done>& outcome) {
            _sending = false;
            update_correction_enabled();
            if (outcome.ok())
                return;
            const QString axis = QString::fromStdString(name);
            const QString why = QString::fromStdString(outcome.text());
            vyrn::fprintln("exception: {}", outcome.text());
            ui->one_axis_correction->show_send_failure(
                outcome.is_error()
                    ? QStringLiteral("The correction table of axis %1 was not sent (%2).")
                          .arg(axis, why)
                    : QStringLiteral("The correction table of axis %1 may not have been sent: "
                                     "the link to the motion server closed while it was on "
                                     "its way (%2).")
                          .arg(axis, why));
        });
}

int AxisControlTab::current_axis_index() const {
    return ui->cb_axesList->currentIndex();
}

std::string AxisControlTab::get_current_axis_name() const {
    return ui->cb_axesList->currentText().toStdString();
}

double AxisControlTab::get_current_position() const {
    // The position as the label shows it (or is about to, with the next
    // frame): five decimals.
    return QString::number(_shown_position, 'f', 5).toDouble();
}

OneAxisCorrectionTable& AxisControlTab::one_axis_correction() {
    return *ui->one_axis_correction;
}

void AxisControlTab::set_device_name(QString name) {
    ui->l_curAxisDeviceVal->setText(name);
}

void AxisControlTab::retranslateUi() {
    ui->retranslateUi(this);
    const int index = current_axis_index();
    if (index >= 0 && index < int(scpiClient->axes().size())) {
        const std::vector<Device*> devices = scpiClient->axis(index)->linked_devices();
        ui->l_curAxisDeviceVal->setText(devices.empty() ? QString() : devices.front()->name());
    } else {
        ui->l_curAxisDeviceVal->clear();
        ui->l_curAxisMaxLimVal->clear();
        ui->l_curAxisMinLimVal->clear();
        // No axis: no position, and none still on its way to the label.
        FramePacer::instance().cancel(this);
        _shown_position = 0;
        ui->l_curAxisPosVal->clear();
    }
}

// ---- motion commands

bool AxisControlTab::read_move_field(QLineEdit* field, const QString& name,
                                     bool text_counts_as_zero, double* value) {
    const QString text = field->text().trimmed();
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (ok && std::isfinite(v)) {
        *value = v;
        return true;
    }
    if (!ok && text_counts_as_zero && !kNumeral.match(text).hasMatch()) {
        *value = 0;
        return true;
    }
    QMessageBox box(QMessageBox::Critical, tr("Error"),
                    tr("%1: \"%2\" is not a finite number. Nothing was sent.").arg(name, text),
                    QMessageBox::Ok, this);
    box.exec();
    return false;
}

void AxisControlTab::set_axis_speed(int axis, double speed, VelocityUnitType type) {
    if (type == VelocityUnitType::RPM) {
        vyrn::fprintln("Setting axis speed to {} RPM", speed);
        AxisCommands(*scpiClient).set_speed(axis, speed, AxisCommands::SpeedUnit::Rpm);
    } else if (type == VelocityUnitType::UPS) {
        vyrn::fprintln("Setting axis speed to {} UPS", speed);
        AxisCommands(*scpiClient).set_speed(axis, speed, AxisCommands::SpeedUnit::Ups);
    }
}

void AxisControlTab::on_pb_moveInc_clicked_handler() {
    move_by_increment(1);
}

void AxisControlTab::on_pb_moveDec_clicked_handler() {
    move_by_increment(-1);
}

void AxisControlTab::move_by_increment(int direction) {
    const int index = current_axis_index();
    if (index == -1)
        return;
    double speed = 0;
    double increment = 0;
    if (!read_move_field(ui->le_moveToSpeed, tr("Speed"), true, &speed) ||
        !read_move_field(ui->le_moveInc, tr("Move inc"), true, &increment))
        return;
    set_axis_speed(index, speed, velocity_unit_type);
    emit moveAxis(index, direction * increment);
}

void AxisControlTab::on_pb_moveTo_clicked_handler() {
    const int index = current_axis_index();
    if (index == -1)
        return;
    double speed = 0;
    double target = 0;
    // An empty target is no target: reading it as 0 would move to zero.
    if (!read_move_field(ui->le_moveToSpeed, tr("Speed"), true, &speed) ||
        !read_move_field(ui->le_moveToPos, tr("Move to"), false, &target))
        return;
    set_axis_speed(index, speed, velocity_unit_type);
    emit setAxisPos(index, target);
}

void AxisControlTab::write_target(double value) {
    ui->le_moveToPos->setText(QString::number(value, 'g', 15));
}

void AxisControlTab::go_with_offset(double sign) {
    double target = 0;
    double increment = 0;
    if (!read_move_field(ui->le_moveToPos, tr("Move to"), false, &target) ||
        !read_move_field(ui->le_moveInc, tr("Move inc"), true, &increment))
        return;
    const double next = target + sign * increment;
    if (!std::isfinite(next)) {
        QMessageBox box(
            QMessageBox::Critical, tr("Error"),
            tr("%1: the new target is not a finite number. Nothing was sent.").arg(tr("Move to")),
            QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // Refuse a bad speed before the target changes, so that a refused move
    // leaves the fields as they were.
    double speed = 0;
    if (current_axis_index() != -1 &&
        !read_move_field(ui->le_moveToSpeed, tr("Speed"), true, &speed))
        return;
    write_target(next);
    on_pb_moveTo_clicked_handler();
}

void AxisControlTab::on_pb_moveToWithInc_clicked_handler() {
    go_with_offset(1);
}

void AxisControlTab::on_pb_moveToWithDec_clicked_handler() {
    go_with_offset(-1);
}

void AxisControlTab::on_pb_moveStop_clicked_handler() {
    emit stopAxis(current_axis_index());
}

void AxisControlTab::on_pb_stopAll_clicked_handler() {
    emit stopAllAxes();
}

void AxisControlTab::on_pb_zeroAxis_clicked_handler() {
    const int index = current_axis_index();
    const std::string name = get_current_axis_name();
    QMessageBox box(
        QMessageBox::Question, QString::fromUtf8("Обнуление координаты"),
        QString::fromStdString(vyrn::format(
            "Вы действительно хотите считать текущее положение нулём для оси {}?", name)),
        QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes)
        return;
    // The list may have been refilled while the box was open: zero only the
    // axis the engineer confirmed.
    if (current_axis_index() != index || get_current_axis_name() != name) {
        vyrn::fprintln("Set zero: the axis list changed, nothing sent");
        return;
    }
    emit setAxisToZero(index);
}

void AxisControlTab::set_limit(AxisCommands::Limit limit, double value) {
    if (!scpiClient->isConnected())
        return;
    const int index = current_axis_index();
    if (index < 0 || index >= int(scpiClient->axes().size()))
        return;
    // The line and the read-back on the query link, one behind the other: on
    // two links nothing would order them at the server, and the read-back
    // could show the limit the set was about to replace.
    ++_answers_pending;
    ScpiClient* client = scpiClient;
    using LimitSet = AxisCommands::LimitSet;
    const std::vector<std::string> queries = {
        AxisCommands::limit_query(index, AxisCommands::Limit::Forward),
        AxisCommands::limit_query(index, AxisCommands::Limit::Backward)};
    const std::string line = AxisCommands::limit_line(index, limit, value);
    // A write the engineer asked for: not kept with the axis' reads, which
    // another selection withdraws. It goes out, or the box says why not.
    // Whether its work began tells a line never written from one that may
    // have gone out when the link's session ends meanwhile.
    auto began = std::make_shared<std::atomic<bool>>(false);
    client->ask<LimitSet>(
        this,
        [client, index, limit, value, began](const request::Ticket& ticket) {
            began->store(true);
            return AxisCommands(*client).set_limit_and_read_back(index, limit, value, ticket);
        },
        [this, index, queries, line, began](const request::Outcome<LimitSet>& outcome) {
            answer_arrived();
            const QString why = QString::fromStdString(outcome.text());
            QString failure;
            if (outcome.is_error() || (outcome.is_cancelled() && !began->load()))
                failure = tr("The limit was not set: %1").arg(why);
            else if (outcome.is_cancelled())
                failure = tr("The limit may not have been set: the link to the motion server "
                             "closed while it was on its way (%1).")
                              .arg(why);
            else if (!outcome.get().sent)
                failure = tr("The limit was not set: %1")
                              .arg(QString::fromStdString(outcome.get().error));
            if (!failure.isEmpty()) {
                vyrn::fprintln("AxisControlTab: {} not sent: {}", line, failure.toStdString());
                QMessageBox box(QMessageBox::Critical, tr("Error"), failure, QMessageBox::Ok, this);
                box.setTextFormat(Qt::PlainText);
                box.exec();
                return;
            }
            // The labels show the axis shown now: another one's limits stay
            // out of them.
            if (index == connected_to_axis)
                show_readouts(index, true, false, false, queries, outcome.get().limits);
        });
}

void AxisControlTab::on_pb_setMinLimit_clicked_handler() {
    set_limit(AxisCommands::Limit::Backward, ui->sb_setMinLimit->value());
}

void AxisControlTab::on_pb_setMaxLimit_clicked_handler() {
    set_limit(AxisCommands::Limit::Forward, ui->sb_setMaxLimit->value());
}

void AxisControlTab::on_pb_servoOn_handler() {
    AxisCommands(*scpiClient).set_servo(current_axis_index(), true);
}

void AxisControlTab::on_pb_servoOff_handler() {
    AxisCommands(*scpiClient).set_servo(current_axis_index(), false);
}

void AxisControlTab::on_pb_home_clicked_handler() {
    QMessageBox box(QMessageBox::Question, QString(), tr("Do you want to move all axes to home?"),
                    QMessageBox::Yes | QMessageBox::No);
    if (box.exec() == QMessageBox::Yes)
        emit homeAllAxes();
}
