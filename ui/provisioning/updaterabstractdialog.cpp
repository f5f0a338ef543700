/*
 * The base of the provisioning dialogs. It runs one job at a time on a worker thread it owns, and
 * reports from any thread to its log through queued signals. A DialogSink, created in the
 * constructor and shared with the jobs and the SSH library, forwards each report to the dialog
 * under a mutex until shut_down detaches it; after that, reports are dropped. run_job freezes the
 * buttons, runs the wiring and the job, then unfreezes through the sink; stop_job, called from
 * done and shut_down, signals the JobControl to stop and joins the worker.
 */
#include "updaterabstractdialog.h"

#include <QBrush>
#include <QLineEdit>
#include <QMetaObject>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <mutex>
#include <utility>

#include "ui/widgets/ipaddress_msgbox.h"
#include "model/settings.h"

// Forwards a job's reports to its dialog while the dialog lives.
class DialogSink : public JobSink {
public:
    explicit DialogSink(UpdaterAbstractDialog* dialog) : _dialog(dialog) {}

    void print(const std::string& text) override {
        // Each forward holds the mutex, so once detach returns, no call is still inside the
        // dialog.
        std::lock_guard<std::mutex> lock(_mutex);
        if (_dialog)
            _dialog->print(text);
    }
    void clear_log() override {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_dialog)
            _dialog->clear_log();
    }
    void set_percentage(float percentage) override {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_dialog)
            _dialog->set_percentage(percentage);
    }
    void freeze() override {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_dialog)
            _dialog->freeze();
    }
    void unfreeze() override {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_dialog)
            _dialog->unfreeze();
    }
    void detach() {
        std::lock_guard<std::mutex> lock(_mutex);
        _dialog = nullptr;
    }

private:
    std::mutex _mutex;
    UpdaterAbstractDialog* _dialog;
};

UpdaterAbstractDialog::UpdaterAbstractDialog(QWidget* parent)
    : QDialog(parent), _sink(std::make_shared<DialogSink>(this)) {}

UpdaterAbstractDialog::~UpdaterAbstractDialog() {
    // Repeats a subclass's call harmlessly: the sink stays detached and the worker is already
    // joined.
    shut_down();
}

std::string UpdaterAbstractDialog::connection_failed_message(const std::string& ip) {
    // The global scope operator calls the free function; without it, this member would call
    // itself.
    return ::connection_failed_message(ip);
}

void UpdaterAbstractDialog::set_sshlib_callbacks() {
    // true also passes progress through, unlike NetworkMaster's version.
    report_library_to(_sink, true);
}

void UpdaterAbstractDialog::reboot_routine(const JobLogin& login) {
    reboot_job(*_sink, login);
}

void UpdaterAbstractDialog::reboot_button_handle() {
    const JobLogin login = job_login(get_ip_address());
    start_detached([this, login] { reboot_routine(login); });
}

bool UpdaterAbstractDialog::run_job(std::function<void()> wiring, std::function<void()> job) {
    // Only the GUI thread starts jobs, so no second start can slip in between this check and
    // setting the flag.
    if (_running.load()) {
        println("Дождитесь окончания текущей операции.");
        return false;
    }
    // The previous worker has ended (it cleared the flag last); only its
    // thread object is left.
    if (_worker.joinable())
        _worker.join();
    // Clears a stop left over from an earlier job, so the new job does not see it and stop at
    // once.
    _control.reset();
    _running = true;
    freeze();
    _worker = std::thread([this, wiring = std::move(wiring), job = std::move(job)] {
        wiring();
        job();
        // Goes through the sink, so after shut_down the finished job no longer touches the dialog.
        _sink->unfreeze();
        _running = false;
    });
    return true;
}

void UpdaterAbstractDialog::stop_job() {
    // Blocks the GUI thread until the job returns, which the job should do at its next step.
    _control.stop();
    if (_worker.joinable())
        _worker.join();
}

void UpdaterAbstractDialog::done(int result) {
    // Accepting or rejecting the dialog stops and waits for the job before closing.
    stop_job();
    QDialog::done(result);
}

JobLogin UpdaterAbstractDialog::job_login(const std::string& address) {
    JobLogin login;
    login.address = address;
    login.password = Settings::instance()->sshPassword().toStdString();
    login.known_hosts = Settings::knownHostsFile().toStdString();
    // The job polls this control, which stop_job triggers; it lives as long as the dialog.
    login.control = &_control;
    return login;
}

std::shared_ptr<JobSink> UpdaterAbstractDialog::sink() const {
    return _sink;
}

void UpdaterAbstractDialog::shut_down() {
    _sink->detach();
    stop_job();
}

void UpdaterAbstractDialog::on_gui_thread(std::function<void()> f) {
    if (QThread::currentThread() == thread())
        f();
    else
        QMetaObject::invokeMethod(this, std::move(f), Qt::QueuedConnection);
}

void UpdaterAbstractDialog::attach_log(QTextEdit* log) {
    _log = log;
    // Queued even on the GUI thread, so a print made there appears only once the event loop runs.
    connect(this, &UpdaterAbstractDialog::print_callback_signal, this,
            &UpdaterAbstractDialog::print_impl, Qt::QueuedConnection);
    connect(this, &UpdaterAbstractDialog::clear_log_signal, this,
            &UpdaterAbstractDialog::clear_log_impl, Qt::QueuedConnection);
}

void UpdaterAbstractDialog::check_address(QLineEdit* field) {
    // Skips the re-entrant editingFinished that occurs when the message box takes the focus.
    if (_checkingAddress)
        return;
    _checkingAddress = true;
    if (!check_ipaddress_msgbox(field->text()))
        field->setText(Settings::instance()->ipaddress());
    _checkingAddress = false;
}

void UpdaterAbstractDialog::print(const std::string& text) {
    emit print_callback_signal(QString::fromStdString(text));
}

void UpdaterAbstractDialog::print(const QString& text) {
    emit print_callback_signal(text);
}

void UpdaterAbstractDialog::println(const std::string& text) {
    print(text + "\n");
}

void UpdaterAbstractDialog::clear_log() {
    emit clear_log_signal();
}

void UpdaterAbstractDialog::clear_log_impl() {
    if (_log)
        _log->clear();
}

// Appends text at the end of the log in the logs' green.
void UpdaterAbstractDialog::print_impl(QString text) {
    if (!_log)
        return;
    QTextEdit* log = _log;
    QTextCursor cursor = log->textCursor();
    // Moves to the end first, so text never lands at a spot the user clicked in the log.
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(QBrush(Qt::green));
    cursor.setCharFormat(format);
    log->setTextCursor(cursor);
    log->insertPlainText(text);
}
