// The update wizard: checks an update archive and installs it on the
// controller, runs its environment script, lists the installed programs,
// reboots the controller and opens the network wizard. Every remote step is
// a job of jobs.h run on the dialog's worker thread.
#pragma once

#include <QString>

#include <functional>
#include <string>

#include "updaterabstractdialog.h"

namespace Ui {
class UpdaterWidget;
}

class UpdaterWidget : public UpdaterAbstractDialog {
    Q_OBJECT
public:
    UpdaterWidget(const std::string& address, QWidget* parent);
    ~UpdaterWidget() override;
    UpdaterWidget(const UpdaterWidget&) = delete;
    UpdaterWidget& operator=(const UpdaterWidget&) = delete;

    void freeze() override;
    void unfreeze() override;
    void start_detached(std::function<void()> job) override;
    void set_percentage(float percentage) override;
    // The address field without leading zeros ("" when it is no address).
    std::string get_ip_address() override;

    void browse_button_handle();
    void upload_button_handle();
    void environment_button_handle();
    void network_master_handle();
    // A connection test; no button starts it.
    void check_button_handle();
    // Hands length bytes of UTF-8 text to the log.
    void print_sshlib_callback(const char* text, qint32 length);

    void enable_buttons(bool on);
    void disable_buttons();

signals:
    void set_percentage_signal(float percentage);

public slots:
    void set_percentage_impl(float percentage);
    void info_button_handle();

private:
    Ui::UpdaterWidget* ui;
};
