// The base of the provisioning dialogs (update wizard, network wizard): a log
// and a progress value that any thread may write, freezing of the controls
// that start remote jobs, the job runner, and the reboot job.
//
// Jobs run one at a time on a worker thread that the dialog owns: a second
// job is refused while one runs, and closing or destroying the dialog stops
// the job (JobControl: at its next step, its connection cut unless it is
// changing the controller) and waits for it. The job reports through
// a sink that reaches the dialog by queued signals only and falls silent once
// the dialog is gone, so the SSH library's callbacks, which follow the job
// that started last, may outlive it safely.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QTextEdit;

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "provisioning/jobs.h"

class DialogSink;

class UpdaterAbstractDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdaterAbstractDialog(QWidget* parent);
    ~UpdaterAbstractDialog() override;

    // Disable and enable again the controls that start remote jobs; callable
    // from any thread, taking effect on the GUI thread in call order.
    virtual void freeze() = 0;
    virtual void unfreeze() = 0;
    // Runs job on the dialog's worker thread, framed by the subclass's
    // callback wiring, freeze() and unfreeze(); returns at once.
    virtual void start_detached(std::function<void()> job) = 0;
    // Callable from any thread.
    virtual void clear_log();
    virtual void set_percentage(float percentage) = 0;
    // The controller address that jobs connect to; GUI thread only.
    virtual std::string get_ip_address() = 0;
    // Append to the log (println adds "\n"); callable from any thread.
    virtual void print(const std::string& text);
    virtual void print(const QString& text);
    virtual void println(const std::string& text);

    std::string connection_failed_message(const std::string& ip);
    // Makes the SSH library's messages and progress reach this dialog.
    void set_sshlib_callbacks();
    // The reboot job, on the worker thread.
    void reboot_routine(const JobLogin& login);
    // Reads the login on the GUI thread and starts the reboot job.
    void reboot_button_handle();

    // True while a job runs.
    bool job_running() const { return _running.load(); }
    // Asks the running job to stop at its next step, cuts its connection
    // unless it is changing the controller, and waits for it.
    void stop_job();

    void done(int result) override;

signals:
    void print_callback_signal(QString text);
    void clear_log_signal();

public slots:
    // The log's GUI-thread side of print and clear_log.
    void print_impl(QString text);
    void clear_log_impl();

protected:
    // The dialog's log view, which print and clear_log reach through queued
    // signals from any thread; subclasses attach it in their constructors.
    void attach_log(QTextEdit* log);
    // The address field's check when editing ends: a text that is no
    // address is refused in a message box and the stored address put back.
    void check_address(QLineEdit* field);
    // The frame of start_detached: refuses (with a log line) while a job
    // runs; otherwise freezes and runs wiring, then job, then unfreezes on
    // the worker thread.
    bool run_job(std::function<void()> wiring, std::function<void()> job);
    // How a job started now logs in: the address given and the account's
    // password from the preferences, read on the GUI thread.
    JobLogin job_login(const std::string& address);
    std::shared_ptr<JobSink> sink() const;
    // Silences the sink and waits for the job; subclasses call it first in
    // their destructors, before their widgets go.
    void shut_down();
    // Runs f on the GUI thread: at once when called there, else queued.
    void on_gui_thread(std::function<void()> f);

private:
    QTextEdit* _log = nullptr;
    // Set while the address message box is open: the box takes the focus
    // from the field, which would report the same address again.
    bool _checkingAddress = false;
    std::shared_ptr<DialogSink> _sink;
    std::thread _worker;
    std::atomic<bool> _running{false};
    JobControl _control;
};
