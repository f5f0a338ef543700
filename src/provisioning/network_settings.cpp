/*
 * Pure functions with no shared state turn combo-box indices and method names into Method values,
 * check dotted netmasks and addresses, and build the netplan YAML for two Ethernet records or the
 * bridge br0 joining them. netplan_apply_problem generates that text first, then checks each
 * record the text actually uses, so the dialog gets a readable reason before any job is started.
 */
#include "network_settings.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <vector>
#include <utility>

#include <vyrn/util/strings.h>

Method number_to_method(int number) {
    switch (number) {
    case 0:
        return Method::Manual;
    case 1:
        return Method::DHCP;
    default:
        return Method::None;
    }
}

std::string method_to_string(const Method& method) {
    switch (method) {
    case Method::Manual:
        return "static";
    case Method::DHCP:
        return "dhcp";
    default:
        return "none";
    }
}

// Both the file spellings and the text shown in the method combo box map to the same value, so
// either source can be read back.
Method string_to_method(const std::string& text) {
    if (text == "static" || text == "manual" || text == "Статический IP")
        return Method::Manual;
    if (text == "dhcp" || text == "DHCP")
        return Method::DHCP;
    return Method::None;
}

NetworkSettings::NetworkSettings(std::string display_name, std::string interface_mnemo,
                                 Method method, std::string ip, std::string netmask,
                                 std::string gateway)
    : _display_name(std::move(display_name)), _interface_mnemo(std::move(interface_mnemo)),
      _method(method), _ip(std::move(ip)), _netmask(std::move(netmask)),
      _gateway(std::move(gateway)) {}

namespace {

// A decimal number of 0 to 255 written with at most three digits.
bool read_octet(const std::string& part, uint32_t& value) {
    // Limiting the part to three digits keeps the value under 1000 before the range check, so it
    // cannot overflow.
    if (part.empty() || part.size() > 3)
        return false;
    value = 0;
    for (char c : part) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    return value <= 255;
}

} // namespace

unsigned netmask_to_cidr(const std::string& netmask) {
    // Every text typed into the netmask field reaches here, half-typed ones
    // too: anything but four numbers of 0 to 255 is no mask.
    const std::vector<std::string> parts = vyrn::split(netmask, '.');
    // The dots are counted on the text itself, so the result does not depend on how split treats
    // empty parts.
    if (parts.size() != 4 || std::count(netmask.begin(), netmask.end(), '.') != 3)
        return 0;
    uint32_t m = 0;
    for (const std::string& part : parts) {
        uint32_t octet = 0;
        if (!read_octet(part, octet))
            return 0;
        m = (m << 8) | octet;
    }
    unsigned count = 0;
    while (m != 0 && (m & 0x80000000u) != 0) {
        ++count;
        m <<= 1;
    }
    return m == 0 ? count : 0;
}

bool is_dotted_ipv4(const std::string& text) {
    in_addr a{};
    // inet_pton takes exactly four decimal numbers and refuses leading zeros.
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

std::string generate_netplan_config(bool bridged, const NetworkSettings& lan1,
                                    const NetworkSettings& lan2, const NetworkSettings& bridge) {
    std::string text = "network:\n"
                       "  version: 2\n"
                       "  ethernets:\n";
    const NetworkSettings* ethernets[] = {&lan1, &lan2};
    if (!bridged) {
        for (const NetworkSettings* eth : ethernets) {
            const unsigned cidr = netmask_to_cidr(eth->netmask());
            // Either record's mask failing empties the whole text, even for a DHCP record whose
            // mask goes unused.
            if (cidr == 0)
                return {};
            const bool manual = eth->method() == Method::Manual;
            text += "    " + eth->interface_mnemo() + ":\n";
            // Only DHCP turns dhcp4 on; Manual and None both write false, and only Manual adds an
            // address and a default route.
            text += std::string("      dhcp4: ") +
                    (eth->method() == Method::DHCP ? "true" : "false") + "\n";
            if (manual)
                text += "      addresses: [" + eth->ip() + "/" + std::to_string(cidr) + "]\n";
            text += "      nameservers:\n"
                    "        addresses:\n";
            for (const char* server : netplan_nameservers)
                text += std::string("          - ") + server + "\n";
            if (manual) {
                text += "      routes:\n"
                        "        - to: default \n";
                text += "          via: " + eth->gateway() + "\n";
            }
        }
        return text;
    }
    // In bridged mode the Ethernet records carry no address and their own settings are ignored.
    // The bridge's mask is not checked here, so a Manual bridge with an unreadable mask gets "/0".
    // netplan_apply_problem refuses that case.
    for (const NetworkSettings* eth : ethernets) {
        text += "    " + eth->interface_mnemo() + ":\n";
        text += "      dhcp4: false\n";
    }
    text += "  bridges:\n"
            "    br0:\n";
    text += "      interfaces: [" + lan1.interface_mnemo() + ", " + lan2.interface_mnemo() + "]\n";
    text += std::string("      dhcp4: ") + (bridge.method() == Method::Manual ? "false" : "true") +
            "\n";
    if (bridge.method() == Method::Manual) {
        text += "      addresses: [" + bridge.ip() + "/" +
                std::to_string(netmask_to_cidr(bridge.netmask())) + "]\n";
        text += "      gateway4: " + bridge.gateway() + "\n";
    }
    return text;
}

namespace {

// Only Manual records are checked. The address, netmask and gateway are tried in that order, and
// the first one that fails is named with its display name and value.
std::string record_problem(const NetworkSettings& s) {
    if (s.method() != Method::Manual)
        return {};
    const std::pair<const char*, std::string> fields[] = {
        {"address", s.ip()}, {"netmask", s.netmask()}, {"gateway", s.gateway()}};
    for (const auto& [what, value] : fields)
        if (!is_dotted_ipv4(value))
            return s.display_name() + ": " + what + " \"" + value +
                   "\" is not a dotted IPv4 address";
    if (netmask_to_cidr(s.netmask()) == 0)
        return s.display_name() + ": netmask " + s.netmask() + " is not a contiguous mask";
    return {};
}

} // namespace

std::string netplan_apply_problem(bool bridged, const NetworkSettings& lan1,
                                  const NetworkSettings& lan2, const NetworkSettings& bridge) {
    // Generation only returns empty in divided mode, so in bridged mode this check never fires.
    if (generate_netplan_config(bridged, lan1, lan2, bridge).empty())
        return "the network settings give no configuration (check the netmasks)";
    const NetworkSettings* used[] = {&lan1, &lan2};
    // In bridged mode only the bridge record's fields reach the text, so only that record is
    // checked.
    if (bridged)
        return record_problem(bridge);
    for (const NetworkSettings* s : used) {
        std::string problem = record_problem(*s);
        if (!problem.empty())
            return problem;
    }
    return {};
}
