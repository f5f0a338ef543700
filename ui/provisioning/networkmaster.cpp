/*
 * Edits the settings of two Ethernet ports and of the bridge br0, held in three NetworkSettings
 * members, and previews the netplan text they produce. Two pointer vectors list which of them the
 * dialog shows, divided (two ports) or bridged (br0 alone). _current_visible_settings points at
 * one of the vectors, and each row of the interface list is the index into it. Loading a row fills
 * the fields with its signals blocked, and editing a field writes every field back into that row's
 * record and regenerates the preview. The apply and load buttons take their inputs on the GUI
 * thread and run the remote job on the base class's worker thread.
 */
#include "networkmaster.h"
#include "ui_networkmaster.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>
#include <QTextCursor>

#include "model/RaiiSignalBlocker.h"

// The two vectors point into this object's own members, so the object must not move or be copied,
// which is why copying is deleted.
NetworkMaster::NetworkMaster(const std::string& address, QWidget* parent)
    : UpdaterAbstractDialog(parent), ui(new Ui::NetworkMaster),
      interface_enp1s0("Lan1", "enp1s0", Method::Manual, "192.168.1.208", "255.255.255.0",
                       "192.168.1.1"),
      interface_enp2s0("Lan2", "enp2s0", Method::Manual, "192.168.0.209", "255.255.255.0",
                       "192.168.1.1"),
      interface_br0("Bridge", "br0", Method::Manual, "192.168.1.208", "255.255.255.0",
                    "192.168.1.1"),
      _visible_settings_divided_mode{&interface_enp1s0, &interface_enp2s0},
      _visible_settings_bridged_mode{&interface_br0} {
    ui->setupUi(this);
    // Each address field shows the widest address whole, with room for the
    // cursor and the field's own margins.
    for (QLineEdit* field : {ui->le_ip, ui->le_ip_setted, ui->le_netmask, ui->le_gateway})
        field->setMinimumWidth(
            field->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255/32")) +
            4 * field->fontMetrics().averageCharWidth());
    ui->le_ip->setText(QString::fromStdString(address));
    // Until set_default_settings below selects a row, the method combo and the fields stay
    // disabled.
    set_empty_mode();
    connect(ui->lw_interfaces, &QListWidget::currentRowChanged, this,
            &NetworkMaster::choise_interface_no_handle);
    // cb_method is connected twice, and both slots run on one index change in the order connected:
    // first the fields are enabled or disabled, then settings_changed_int stores the new method.
    connect(ui->cb_method, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NetworkMaster::choise_method_handle);
    connect(ui->cb_bridge, &QCheckBox::stateChanged, this,
            &NetworkMaster::bridge_checkbox_state_handle);
    connect(ui->le_ip_setted, &QLineEdit::textChanged, this, &NetworkMaster::settings_changed);
    connect(ui->le_netmask, &QLineEdit::textChanged, this, &NetworkMaster::settings_changed);
    connect(ui->le_gateway, &QLineEdit::textChanged, this, &NetworkMaster::settings_changed);
    connect(ui->cb_method, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NetworkMaster::settings_changed_int);
    connect(ui->pb_apply, &QPushButton::clicked, this, &NetworkMaster::apply_settings);
    // A capturing lambda, because check_address needs the field to check and put back.
    connect(ui->le_ip, &QLineEdit::editingFinished, this, [this] { check_address(ui->le_ip); });
    // te_log serves as the netplan preview and as the job log: print_config clears it, job output
    // included.
    attach_log(ui->te_log);
    connect(ui->pb_loadConf, &QPushButton::clicked, this,
            &NetworkMaster::load_configuration_handle);
    // Runs after the connections and attach_log; it fills the list with the divided view and loads
    // row 0 into the fields.
    set_default_settings();
    QPalette palette = ui->te_log->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::green);
    ui->te_log->setPalette(palette);
}

NetworkMaster::~NetworkMaster() {
    shut_down();
    delete ui;
}

// Both job buttons: jobs of one dialog run one at a time.
void NetworkMaster::freeze() {
    // Called from the worker thread through the sink, so the buttons are only touched on the GUI
    // thread.
    on_gui_thread([this] {
        ui->pb_apply->setEnabled(false);
        ui->pb_loadConf->setEnabled(false);
    });
}

void NetworkMaster::unfreeze() {
    on_gui_thread([this] {
        ui->pb_apply->setEnabled(true);
        ui->pb_loadConf->setEnabled(true);
    });
}

void NetworkMaster::start_detached(std::function<void()> job) {
    // Inside NetworkMaster, this call resolves to NetworkMaster's own set_sshlib_callbacks, which
    // hides the base's version, so the library's progress is not passed on.
    run_job([this] { set_sshlib_callbacks(); }, std::move(job));
}

void NetworkMaster::set_percentage(float) {}

std::string NetworkMaster::get_ip_address() {
    return get_ip();
}

std::string NetworkMaster::get_ip() {
    return ui->le_ip->text().toStdString();
}

void NetworkMaster::set_sshlib_callbacks() {
    report_library_to(sink(), false);
}

std::string NetworkMaster::generate_netplan_config_by_current_settings() {
    // The ports always come from the divided vector and the bridge from the bridged one, whichever
    // view is shown; these are the same objects as interface_enp1s0, interface_enp2s0 and
    // interface_br0.
    return generate_netplan_config(ui->cb_bridge->isChecked(), *_visible_settings_divided_mode[0],
                                   *_visible_settings_divided_mode[1],
                                   *_visible_settings_bridged_mode[0]);
}

void NetworkMaster::set_default_settings() {
    set_divided_ethernets_mode();
}

void NetworkMaster::set_divided_ethernets_mode() {
    set_network_settings(_visible_settings_divided_mode);
}

void NetworkMaster::set_bridged_ethernets_mode() {
    set_network_settings(_visible_settings_bridged_mode);
}

void NetworkMaster::set_network_settings(std::vector<NetworkSettings*>& list) {
    // Only a pointer is stored, so the list passed in must outlive the dialog; both callers pass
    // member vectors.
    _current_visible_settings = &list;
    update_interrfaces_list();
}

void NetworkMaster::update_interrfaces_list() {
    {
        // Filling the list must not store the half-filled fields anywhere.
        RaiiSignalBlocker block(ui->lw_interfaces);
        ui->lw_interfaces->clear();
        for (const NetworkSettings* s : *_current_visible_settings)
            ui->lw_interfaces->addItem(QString::fromStdString(s->display_name()));
        ui->lw_interfaces->setCurrentRow(0);
    }
    // The handler is called directly because the blocker hid currentRowChanged. For example, with
    // the bridge box checked the list holds only "Bridge", and row 0 loads br0's values.
    choise_interface_no_handle(0);
}

void NetworkMaster::set_interfaces(const std::vector<std::string>& names) {
    RaiiSignalBlocker block(ui->lw_interfaces);
    ui->lw_interfaces->clear();
    for (const std::string& name : names)
        ui->lw_interfaces->addItem(QString::fromStdString(name));
}

void NetworkMaster::set_empty_mode() {
    ui->cb_method->setEnabled(false);
    ui->le_ip_setted->setEnabled(false);
    ui->le_netmask->setEnabled(false);
    ui->le_gateway->setEnabled(false);
}

void NetworkMaster::set_manual_mode() {
    ui->cb_method->setEnabled(true);
    ui->le_ip_setted->setEnabled(true);
    ui->le_netmask->setEnabled(true);
    ui->le_gateway->setEnabled(true);
}

void NetworkMaster::set_dhcp_mode() {
    ui->cb_method->setEnabled(true);
    ui->le_ip_setted->setEnabled(false);
    ui->le_netmask->setEnabled(false);
    ui->le_gateway->setEnabled(false);
}

// The row is -1 when the list is empty or has no current item, and any row outside the vector
// shows the disabled form.
void NetworkMaster::choise_interface_no_handle(int row) {
    if (!_current_visible_settings || row < 0 ||
        row >= static_cast<int>(_current_visible_settings->size())) {
        set_empty_mode();
        return;
    }
    const NetworkSettings& s = *(*_current_visible_settings)[static_cast<size_t>(row)];
    {
        // Without these blockers, setting the IP text would fire settings_changed while the other
        // fields still held the previous row's values. Switching from Lan1 to Lan2 would then
        // store Lan1's netmask and gateway into Lan2.
        RaiiSignalBlocker ip(ui->le_ip_setted);
        RaiiSignalBlocker netmask(ui->le_netmask);
        RaiiSignalBlocker gateway(ui->le_gateway);
        RaiiSignalBlocker method(ui->cb_method);
        ui->lbl_interface->setText(QString::fromStdString(s.display_name()));
        ui->cb_method->setEnabled(true);
        switch (s.method()) {
        case Method::Manual:
        case Method::DHCP:
            // Index 0 is Manual and 1 is DHCP, the same mapping that choise_method_handle reads.
            ui->cb_method->setCurrentIndex(s.method() == Method::Manual ? 0 : 1);
            ui->le_ip_setted->setText(QString::fromStdString(s.ip()));
            ui->le_netmask->setText(QString::fromStdString(s.netmask()));
            ui->le_gateway->setText(QString::fromStdString(s.gateway()));
            if (s.method() == Method::Manual)
                set_manual_mode();
            else
                set_dhcp_mode();
            break;
        case Method::None:
            // The texts of the previously shown row remain visible, and every control is disabled,
            // the method combo included.
            set_empty_mode();
            break;
        }
    }
    // Runs after the blockers are released, so the preview shows the row just loaded.
    print_config();
}

void NetworkMaster::choise_method_handle(int index) {
    // Any index other than 0 or 1, such as -1 for an empty combo, disables the fields.
    if (index == 0)
        set_manual_mode();
    else if (index == 1)
        set_dhcp_mode();
    else
        set_empty_mode();
}

void NetworkMaster::bridge_checkbox_state_handle(int state) {
    // Only a full check selects the bridged view; unchecked and partially checked both show the
    // divided ports.
    if (state == Qt::Checked)
        set_bridged_ethernets_mode();
    else
        set_divided_ethernets_mode();
}

void NetworkMaster::settings_changed() {
    const int row = ui->lw_interfaces->currentRow();
    if (row >= 0 && _current_visible_settings &&
        row < static_cast<int>(_current_visible_settings->size())) {
        NetworkSettings& s = *(*_current_visible_settings)[static_cast<size_t>(row)];
        // All four fields are copied on any single change, so the record always matches the form
        // as a whole.
        s.set_method(number_to_method(ui->cb_method->currentIndex()));
        s.set_ip(ui->le_ip_setted->text().toStdString());
        s.set_netmask(ui->le_netmask->text().toStdString());
        s.set_gateway(ui->le_gateway->text().toStdString());
    }
    print_config();
}

// Adapts the combo's int signal to the argument-less slot.
void NetworkMaster::settings_changed_int(int) {
    settings_changed();
}

void NetworkMaster::print_config() {
    ui->te_log->clear();
    const std::string text = generate_netplan_config_by_current_settings();
    // An empty text leaves the view blank after the clear.
    if (!text.empty())
        ui->te_log->append(QString::fromStdString(text));
}

void NetworkMaster::apply_settings() {
    // The text, the problem and the address as they are when the button is
    // pressed.
    const bool bridged = ui->cb_bridge->isChecked();
    const std::string text = generate_netplan_config_by_current_settings();
    // The check uses all three records together with the bridge flag, whichever of them the list
    // shows.
    const std::string problem =
        netplan_apply_problem(bridged, interface_enp1s0, interface_enp2s0, interface_br0);
    const JobLogin login = job_login(get_ip());
    // Everything is captured by value, so the worker thread never reads widgets. If a job is
    // already running, start_detached only logs a refusal.
    start_detached(
        [this, login, text, problem] { remote_netplan_script_execution(login, text, problem); });
}

void NetworkMaster::load_configuration_handle() {
    const JobLogin login = job_login(get_ip());
    start_detached([this, login] { get_netplan_config(login); });
}

void NetworkMaster::remote_netplan_script_execution(const JobLogin& login, const std::string& text,
                                                    const std::string& problem) {
    // Runs on the worker thread, and reports reach the dialog only through the sink.
    netplan_apply_job(*sink(), login, text, problem);
}

std::optional<std::string> NetworkMaster::get_netplan_config(const JobLogin& login) {
    return netplan_load_job(*sink(), login);
}
