// The settings of one network interface of the controller and the netplan
// text that the network wizard writes from them.
#pragma once

#include <string>

enum class Method {
    Manual = 0, // static address
    DHCP = 1,
    None = 2,
};

// Manual for 0, DHCP for 1, None for anything else (a combo box index).
Method number_to_method(int number);
// "static", "dhcp", otherwise "none".
std::string method_to_string(const Method& method);
// Manual for "static", "manual" and "Статический IP", DHCP for "dhcp" and
// "DHCP", None for anything else.
Method string_to_method(const std::string& text);

class NetworkSettings {
public:
    NetworkSettings(std::string display_name, std::string interface_mnemo, Method method,
                    std::string ip, std::string netmask, std::string gateway);

    std::string display_name() const { return _display_name; }
    std::string interface_mnemo() const { return _interface_mnemo; }
    Method method() const { return _method; }
    std::string ip() const { return _ip; }
    std::string netmask() const { return _netmask; }
    std::string gateway() const { return _gateway; }

    void set_method(Method method) { _method = method; }
    void set_ip(std::string ip) { _ip = std::move(ip); }
    void set_netmask(std::string netmask) { _netmask = std::move(netmask); }
    void set_gateway(std::string gateway) { _gateway = std::move(gateway); }

private:
    std::string _display_name;
    std::string _interface_mnemo;
    Method _method;
    std::string _ip;
    std::string _netmask;
    std::string _gateway;
};

// The two resolvers written into every divided-mode interface, in order.
inline const char* const netplan_nameservers[2] = {"1.1.1.1", "9.9.9.9"};

// The prefix length of a dotted netmask, 1 to 32; 0 for 0.0.0.0, for a mask
// with a 1 bit after a 0 bit, and for text that is not four dot-separated
// decimal numbers of 0 to 255. Never throws.
unsigned netmask_to_cidr(const std::string& netmask);

// The netplan text of the two Ethernet records (enp1s0, enp2s0), each with
// its own address (divided mode), or of the two joined as the bridge br0
// (bridged). Empty in divided mode when a record's netmask has no prefix
// length, whatever its method.
std::string generate_netplan_config(bool bridged, const NetworkSettings& lan1,
                                    const NetworkSettings& lan2, const NetworkSettings& bridge);

// Why the text of these settings must not be applied, or empty when it may
// be: the text is empty, or an address, netmask or gateway that it uses is
// not a dotted IPv4 address, or such a netmask is not contiguous or has no
// prefix length.
std::string netplan_apply_problem(bool bridged, const NetworkSettings& lan1,
                                  const NetworkSettings& lan2, const NetworkSettings& bridge);

// True for a dotted IPv4 address in its plain form (four decimal numbers of
// 0 to 255 without leading zeros), the form the controller reads.
bool is_dotted_ipv4(const std::string& text);
