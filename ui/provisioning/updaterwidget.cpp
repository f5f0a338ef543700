/*
 * The update wizard's dialog. Each button reads the address and path on the GUI thread, then hands
 * a job from jobs.h to start_detached, which runs it on the base class's worker thread with the
 * SSH library reporting progress. Progress arrives from any thread through a queued signal to the
 * progress bar. While a job runs, freeze disables every job button and the expert box, and
 * unfreeze restores them, with the environment button enabled only when the expert box is checked.
 */
#include "updaterwidget.h"
#include "ui_updaterwidget.h"

#include <QFileDialog>
#include <QPalette>
#include <QTextCursor>

#include "networkmaster.h"
#include "ui/widgets/filedialogs.h"

UpdaterWidget::UpdaterWidget(const std::string& address, QWidget* parent)
    : UpdaterAbstractDialog(parent), ui(new Ui::UpdaterWidget) {
    ui->setupUi(this);
    connect(ui->pb_browse, &QPushButton::clicked, this, &UpdaterWidget::browse_button_handle);
    connect(ui->pb_upload, &QPushButton::clicked, this, &UpdaterWidget::upload_button_handle);
    connect(ui->pb_environment, &QPushButton::clicked, this,
            &UpdaterWidget::environment_button_handle);
    connect(ui->pb_network_master, &QPushButton::clicked, this,
            &UpdaterWidget::network_master_handle);
    connect(ui->le_ip, &QLineEdit::editingFinished, this, [this] { check_address(ui->le_ip); });
    connect(ui->pb_info, &QPushButton::clicked, this, &UpdaterWidget::info_button_handle);
    attach_log(ui->te_log);
    // Queued, so jobs on the worker thread can set the bar.
    connect(this, &UpdaterWidget::set_percentage_signal, this, &UpdaterWidget::set_percentage_impl,
            Qt::QueuedConnection);
    connect(ui->pb_reboot, &QPushButton::clicked, this, &UpdaterWidget::reboot_button_handle);
    // The environment button follows the expert box while it is checked or unchecked.
    connect(ui->expert_box, &QGroupBox::toggled, ui->pb_environment, &QWidget::setEnabled);

    ui->le_ip->setText(QString::fromStdString(address));
    ui->expert_box->setChecked(false);
    // Set explicitly because setChecked(false) on a box that is already unchecked emits no
    // toggled.
    ui->pb_environment->setEnabled(false);
    emit set_percentage_signal(0);
    ui->te_log->setReadOnly(true);
    QPalette palette = ui->te_log->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    ui->te_log->setPalette(palette);
    ui->progressBar->setValue(0);
}

UpdaterWidget::~UpdaterWidget() {
    shut_down();
    delete ui;
}

void UpdaterWidget::freeze() {
    on_gui_thread([this] { disable_buttons(); });
}

void UpdaterWidget::unfreeze() {
    on_gui_thread([this] { enable_buttons(true); });
}

void UpdaterWidget::start_detached(std::function<void()> job) {
    // Here the base's set_sshlib_callbacks runs, so library progress reaches the bar.
    run_job([this] { set_sshlib_callbacks(); }, std::move(job));
}

void UpdaterWidget::set_percentage(float percentage) {
    emit set_percentage_signal(percentage);
}

std::string UpdaterWidget::get_ip_address() {
    return normalize_ip_address(ui->le_ip->text().toStdString());
}

void UpdaterWidget::set_percentage_impl(float percentage) {
    // Truncates toward zero: 99.7 shows as 99.
    ui->progressBar->setValue(static_cast<int>(percentage));
}

void UpdaterWidget::browse_button_handle() {
    ui->le_path->setText(
        FileDialogs::get().getOpenFileName(this, tr("Open File"), "/home", tr("All Files (*)")));
}

void UpdaterWidget::upload_button_handle() {
    const JobLogin login = job_login(get_ip_address());
    const std::string path = ui->le_path->text().toStdString();
    start_detached([this, login, path] { update_job(*sink(), login, path); });
}

void UpdaterWidget::environment_button_handle() {
    const JobLogin login = job_login(get_ip_address());
    const std::string path = ui->le_path->text().toStdString();
    start_detached([this, login, path] { environment_job(*sink(), login, path); });
}

void UpdaterWidget::info_button_handle() {
    const JobLogin login = job_login(get_ip_address());
    start_detached([this, login] { info_job(*sink(), login); });
}

void UpdaterWidget::check_button_handle() {
    const JobLogin login = job_login(get_ip_address());
    start_detached([this, login] { connection_check_job(*sink(), login); });
}

void UpdaterWidget::print_sshlib_callback(const char* text, qint32 length) {
    // Uses exactly length bytes, so the text need not end in a NUL.
    emit print_callback_signal(QString::fromUtf8(text, length));
}

void UpdaterWidget::network_master_handle() {
    // Modal and local: it shares the address as typed, and its destructor waits for its own job
    // before this returns.
    NetworkMaster master(get_ip_address(), this);
    master.exec();
}

void UpdaterWidget::enable_buttons(bool on) {
    ui->pb_reboot->setEnabled(on);
    ui->pb_info->setEnabled(on);
    ui->pb_upload->setEnabled(on);
    ui->pb_network_master->setEnabled(on);
    ui->expert_box->setEnabled(on);
    // With on true and the expert box unchecked, the environment button stays disabled.
    ui->pb_environment->setEnabled(on && ui->expert_box->isChecked());
}

void UpdaterWidget::disable_buttons() {
    enable_buttons(false);
}
