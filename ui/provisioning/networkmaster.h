// The network wizard: edits the settings of the controller's two Ethernet
// ports, separately or joined as the bridge br0, shows the netplan text they
// give as a live preview, writes it to the controller and reads the
// controller's file back to the console.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "provisioning/network_settings.h"

#include "updaterabstractdialog.h"

namespace Ui {
class NetworkMaster;
}

class NetworkMaster : public UpdaterAbstractDialog {
    Q_OBJECT
public:
    NetworkMaster(const std::string& address, QWidget* parent);
    ~NetworkMaster() override;
    NetworkMaster(const NetworkMaster&) = delete;
    NetworkMaster& operator=(const NetworkMaster&) = delete;

    void freeze() override;
    void unfreeze() override;
    void start_detached(std::function<void()> job) override;
    // The network wizard shows no progress.
    void set_percentage(float percentage) override;
    std::string get_ip_address() override;

    // Makes the SSH library's messages reach this dialog and drops its
    // progress.
    void set_sshlib_callbacks();
    // The address field as typed.
    std::string get_ip();

    std::string generate_netplan_config_by_current_settings();

    void set_default_settings();
    void set_divided_ethernets_mode();
    void set_bridged_ethernets_mode();
    void set_network_settings(std::vector<NetworkSettings*>& list);
    void update_interrfaces_list();
    void set_empty_mode();
    void set_manual_mode();
    void set_dhcp_mode();
    void set_interfaces(const std::vector<std::string>& names);

    void choise_interface_no_handle(int row);
    void choise_method_handle(int index);
    void bridge_checkbox_state_handle(int state);
    void settings_changed();
    void settings_changed_int(int);
    void print_config();
    void apply_settings();
    void load_configuration_handle();

    // The two remote jobs, on the worker thread.
    void remote_netplan_script_execution(const JobLogin& login, const std::string& text,
                                         const std::string& problem);
    std::optional<std::string> get_netplan_config(const JobLogin& login);

private:
    Ui::NetworkMaster* ui;
    NetworkSettings interface_enp1s0;
    NetworkSettings interface_enp2s0;
    NetworkSettings interface_br0;
    std::vector<NetworkSettings*> _visible_settings_divided_mode;
    std::vector<NetworkSettings*> _visible_settings_bridged_mode;
    std::vector<NetworkSettings*>* _current_visible_settings = nullptr;
};
