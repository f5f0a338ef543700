// The interface records and the netplan text the network wizard writes.
#include <doctest/doctest.h>

#include <string>

#include "provisioning/network_settings.h"

namespace {

// The wizard's records as it opens.
struct Defaults {
    // Lan1 and the bridge share one address and gateway. Lan2 sits on another subnet but uses the
    // same gateway.
    NetworkSettings lan1{"Lan1",          "enp1s0",        Method::Manual,
                         "192.168.1.208", "255.255.255.0", "192.168.1.1"};
    NetworkSettings lan2{"Lan2",          "enp2s0",        Method::Manual,
                         "192.168.0.209", "255.255.255.0", "192.168.1.1"};
    NetworkSettings bridge{"Bridge",        "br0",           Method::Manual,
                           "192.168.1.208", "255.255.255.0", "192.168.1.1"};

    // Builds the text from all three records; the flag chooses bridged or divided mode.
    std::string text(bool bridged) const {
        return generate_netplan_config(bridged, lan1, lan2, bridge);
    }
    // An empty string means the records can be applied in that mode.
    std::string problem(bool bridged) const {
        return netplan_apply_problem(bridged, lan1, lan2, bridge);
    }
};

const std::string head = "network:\n"
                         "  version: 2\n"
                         "  ethernets:\n";
// Divided mode writes these two resolvers under each Lan interface, whether it is static or uses
// DHCP. The bridged text holds none.
const std::string resolvers = "      nameservers:\n"
                              "        addresses:\n"
                              "          - 1.1.1.1\n"
                              "          - 9.9.9.9\n";

// The expected divided-mode block for one static interface: its address with prefix length, the
// resolvers, and the gateway as a default route. The blank before the line feed after default must
// match exactly.
std::string static_block(const std::string& name, const std::string& address,
                         const std::string& gateway) {
    return "    " + name + ":\n" + "      dhcp4: false\n" + "      addresses: [" + address + "]\n" +
           resolvers + "      routes:\n" + "        - to: default \n" +
           "          via: " + gateway + "\n";
}

} // namespace

TEST_CASE("netmask_to_cidr") {
    struct Row {
        const char* mask;
        unsigned cidr;
    };
    const Row rows[] = {
        {"255.255.255.0", 24},
        {"255.255.255.255", 32},
        {"0.0.0.0", 0},
        {"255.0.0.0", 8},
        {"255.255.254.0", 23},
        {"128.0.0.0", 1},
        // a 1 bit after a 0 bit
        {"255.255.0.255", 0},
        {"0.0.0.255", 0},
        {"255.254.255.0", 0},
        // what the field holds while the engineer types, and worse
        {"", 0},
        {"255.255.", 0},
        {"255.255.255", 0},
        {"255.255.255.0.", 0},
        {"255..255.255.0", 0},
        {"255.255.255.256", 0},
        {"255.255.255.-0", 0},
        {"a.b.c.d", 0},
        {" 255.255.255.0", 0},
        {"4294967295.0.0.0", 0},
        {"255.255.255.0.0", 0},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.mask));
        CHECK(netmask_to_cidr(r.mask) == r.cidr);
    }
}

// number_to_method maps only 0 and 1. string_to_method takes static, manual and the localized
// label as Manual, and dhcp in either case as DHCP; it treats capitalized Static and dhcp4 as
// None.
TEST_CASE("method names and numbers") {
    CHECK(number_to_method(0) == Method::Manual);
    CHECK(number_to_method(1) == Method::DHCP);
    CHECK(number_to_method(-1) == Method::None);
    CHECK(number_to_method(2) == Method::None);
    CHECK(method_to_string(Method::Manual) == "static");
    CHECK(method_to_string(Method::DHCP) == "dhcp");
    CHECK(method_to_string(Method::None) == "none");
    for (const char* text : {"static", "manual", "Статический IP"})
        CHECK(string_to_method(text) == Method::Manual);
    for (const char* text : {"dhcp", "DHCP"})
        CHECK(string_to_method(text) == Method::DHCP);
    for (const char* text : {"", "Static", "dhcp4"})
        CHECK(string_to_method(text) == Method::None);
}

TEST_CASE("divided mode text of the default records") {
    const Defaults d;
    CHECK(d.text(false) == head + static_block("enp1s0", "192.168.1.208/24", "192.168.1.1") +
                               static_block("enp2s0", "192.168.0.209/24", "192.168.1.1"));
    CHECK(d.problem(false).empty());
}

TEST_CASE("bridged mode text of the default bridge") {
    const Defaults d;
    // In bridged mode the Lan interfaces only turn off DHCP and join br0. The bridge carries the
    // address and a gateway4 line instead of a route, and no resolvers are written.
    CHECK(d.text(true) == head + "    enp1s0:\n"
                                 "      dhcp4: false\n"
                                 "    enp2s0:\n"
                                 "      dhcp4: false\n"
                                 "  bridges:\n"
                                 "    br0:\n"
                                 "      interfaces: [enp1s0, enp2s0]\n"
                                 "      dhcp4: false\n"
                                 "      addresses: [192.168.1.208/24]\n"
                                 "      gateway4: 192.168.1.1\n");
    CHECK(d.problem(true).empty());
}

TEST_CASE("DHCP interfaces") {
    SUBCASE("Lan1 by DHCP keeps its resolvers and loses address and route") {
        Defaults d;
        d.lan1.set_method(Method::DHCP);
        // A DHCP interface gets dhcp4 true and the resolvers, but no address or route.
        CHECK(d.text(false) == head + "    enp1s0:\n      dhcp4: true\n" + resolvers +
                                   static_block("enp2s0", "192.168.0.209/24", "192.168.1.1"));
        CHECK(d.problem(false).empty());
    }
    SUBCASE("a DHCP interface's netmask still has to be a mask") {
        Defaults d;
        d.lan1.set_method(Method::DHCP);
        // The mask is still checked: a non-contiguous one blanks the text and yields a problem,
        // even though DHCP output never contains it.
        d.lan1.set_netmask("255.255.0.255");
        CHECK(d.text(false).empty());
        CHECK_FALSE(d.problem(false).empty());
    }
    SUBCASE("a DHCP bridge writes neither address nor gateway") {
        Defaults d;
        d.bridge.set_method(Method::DHCP);
        // The bridge's address is not used under DHCP, so garbage here leaves no problem.
        d.bridge.set_ip("garbage");
        const std::string text = d.text(true);
        CHECK(text.find("      dhcp4: true\n") != std::string::npos);
        CHECK(text.find("addresses") == std::string::npos);
        CHECK(text.find("gateway4") == std::string::npos);
        CHECK(d.problem(true).empty());
    }
}

TEST_CASE("settings that must not be applied") {
    struct Row {
        const char* what;
        bool bridged;
        void (*edit)(Defaults&);
        // text_empty says whether generate_netplan_config refuses outright. netplan_apply_problem
        // reports something in every row, so the problem text, not an empty output, tells whether
        // the records can be applied.
        bool text_empty;
    };
    const Row rows[] = {
        {"non-contiguous mask on Lan2", false,
         [](Defaults& d) { d.lan2.set_netmask("255.255.0.255"); }, true},
        {"garbage mask on Lan1", false, [](Defaults& d) { d.lan1.set_netmask("255.255."); }, true},
        {"zero mask on Lan1", false, [](Defaults& d) { d.lan1.set_netmask("0.0.0.0"); }, true},
        {"address not IPv4", false, [](Defaults& d) { d.lan1.set_ip("192.168.1"); }, false},
        {"address with leading zeros", false, [](Defaults& d) { d.lan2.set_ip("192.168.000.209"); },
         false},
        {"gateway with a blank", false, [](Defaults& d) { d.lan2.set_gateway("192.168.1.1 "); },
         false},
        {"gateway that injects YAML", false,
         [](Defaults& d) { d.lan1.set_gateway("1.1.1.1\n  bridges: {}"); }, false},
        // bridged mode writes "/0" for a mask without prefix length
        {"non-contiguous mask on the bridge", true,
         [](Defaults& d) { d.bridge.set_netmask("255.255.0.255"); }, false},
        {"zero mask on the bridge", true, [](Defaults& d) { d.bridge.set_netmask("0.0.0.0"); },
         false},
        {"bridge gateway not IPv4", true, [](Defaults& d) { d.bridge.set_gateway("gw"); }, false},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        Defaults d;
        r.edit(d);
        // Mask faults in divided mode blank the text. Address and gateway faults still produce
        // text, the YAML-injecting gateway among them.
        CHECK(d.text(r.bridged).empty() == r.text_empty);
        CHECK_FALSE(d.problem(r.bridged).empty());
    }
    SUBCASE("the bridge's mask writes /0, as the text's rules say") {
        Defaults d;
        d.bridge.set_netmask("255.255.0.255");
        CHECK(d.text(true).find("      addresses: [192.168.1.208/0]\n") != std::string::npos);
    }
    SUBCASE("records not in use are not looked at") {
        Defaults d;
        // The bridge is not used in divided mode, and Lan1's address is not used in bridged mode,
        // so garbage there raises no problem.
        d.bridge.set_ip("x");
        CHECK(d.problem(false).empty());
        Defaults e;
        e.lan1.set_ip("x");
        CHECK(e.problem(true).empty());
    }
}
