// The netplan reader on the files in tests/fixtures/netplan, on the wizard's
// own text and on input it cannot use.
#include <doctest/doctest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sshclient/netplan.h"
#include "provisioning/network_settings.h"

#include "support/console_capture.h"
#include "support/stream_text.h"

namespace {

// Reads a fixture whole, as bytes, from the netplan folder under the fixture root macro; a missing
// file stops the case.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(KESTRUM_FIXTURES) + "/netplan/" + name, std::ios::binary);
    REQUIRE(in);
    return stream_text(in);
}

// The expected fields of one entry under ethernets.
struct Eth {
    std::string name;
    bool dhcp4;
    std::vector<std::string> addresses;
    std::string gateway4;
};

// Compares the version and then each interface in order. The REQUIRE on the count keeps the loop
// from indexing past the result.
void check_result(const NetplanParseResult& r, int64_t version, const std::vector<Eth>& expected) {
    CHECK(r.version == version);
    REQUIRE(r.ethernets.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        CAPTURE(i);
        CHECK(r.ethernets[i].name == expected[i].name);
        CHECK(r.ethernets[i].dhcp4 == expected[i].dhcp4);
        CHECK(r.ethernets[i].addresses == expected[i].addresses);
        CHECK(r.ethernets[i].gateway4 == expected[i].gateway4);
    }
}

} // namespace

TEST_CASE("netplan files") {
    struct Row {
        const char* file;
        int64_t version;
        std::vector<Eth> ethernets;
    };
    const Row rows[] = {
        {"static_one.yaml", 2, {{"enp1s0", false, {"192.168.1.208/24"}, "192.168.1.1"}}},
        {"dhcp_only.yaml", 2, {{"enp1s0", true, {}, ""}}},
        // document order, not sorted; "yes" is a boolean in netplan's YAML
        {"order_kept.yaml",
         2,
         {{"enp2s0", false, {"10.0.0.2/8", "10.0.0.3/8"}, ""}, {"enp1s0", true, {}, ""}}},
        // the bridge and its address are not interfaces of "ethernets"
        {"bridged.yaml", 2, {{"enp1s0", false, {}, ""}, {"enp2s0", false, {}, ""}}},
        {"quoted_values.yaml", 2, {{"enp1s0", false, {}, ""}}},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.file));
        ConsoleCapture console;
        check_result(parse_netplan_yaml(fixture(r.file)), r.version, r.ethernets);
        // A readable file leaves console output that begins with yaml: and not with the failure
        // prefix checked in the later case.
        CHECK(console.text.rfind("yaml: ", 0) == 0);
    }
}

TEST_CASE("the wizard's own text reads back") {
    const NetworkSettings lan1{"Lan1",          "enp1s0",        Method::Manual,
                               "192.168.1.208", "255.255.255.0", "192.168.1.1"};
    const NetworkSettings lan2{"Lan2",          "enp2s0",        Method::DHCP,
                               "192.168.0.209", "255.255.255.0", "192.168.1.1"};
    ConsoleCapture console;
    // The divided text gives the gateway as a route, which the reader does
    // not look at.
    check_result(parse_netplan_yaml(generate_netplan_config(false, lan1, lan2, lan1)), 2,
                 {{"enp1s0", false, {"192.168.1.208/24"}, ""}, {"enp2s0", true, {}, ""}});
}

TEST_CASE("input the reader cannot use gives version 0 and no interfaces") {
    struct Row {
        const char* what;
        std::string text;
        bool parse_error; // the reader's own message instead of the documents
    };
    // A quoted version is a string, not an integer, so it is refused just like two. Rows marked
    // false parse as YAML but lack the shape the reader needs.
    const Row rows[] = {
        {"empty", "", false},
        {"not YAML", "network: [1, 2\n", true},
        {"cat's answer for a missing file",
         "cat: /etc/netplan/01-netcfg.yaml: No such file or directory\n", true},
        {"a list at the top", "- network\n", false},
        {"network not a mapping", "network: 5\n", false},
        {"no version", "network:\n  ethernets:\n    eth0: {}\n", false},
        {"version not an integer", "network:\n  version: two\n  ethernets: {}\n", false},
        {"version quoted", "network:\n  version: \"2\"\n  ethernets: {}\n", false},
        {"ethernets a list", "network:\n  version: 2\n  ethernets: [eth0]\n", false},
        {"interface key a list", "network:\n  version: 2\n  ethernets:\n    ? [a]\n    : {}\n",
         false},
        {"address a mapping",
         "network:\n  version: 2\n  ethernets:\n    eth0:\n      addresses: [{a: 1}]\n", false},
        {"tab indentation", "network:\n\tversion: 2\n", true},
        {"unknown alias", "network: *nothing\n", true},
        // text on which the YAML library would otherwise never finish
        {"a flow entry where a block node belongs", ", x\n", true},
        {"the same after a document marker", "network:\n  version: 2\n---\n, *a0]\n", true},
    };
    // Every row must give version 0 and no interfaces, and the failure prefix must appear exactly
    // for the rows marked as parse errors.
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        ConsoleCapture console;
        check_result(parse_netplan_yaml(r.text), 0, {});
        CHECK((console.text.rfind("Failed to parse yaml: ", 0) == 0) == r.parse_error);
    }
}

TEST_CASE("bytes that are not UTF-8 become U+FFFD") {
    ConsoleCapture console;
    // Each byte here that is not valid UTF-8 becomes one U+FFFD, two in the interface name and
    // three after the gateway, and the valid text around them is kept.
    const NetplanParseResult r =
        parse_netplan_yaml("network:\n  version: 2\n  ethernets:\n    en\xff\xc3:\n"
                           "      gateway4: 10.0.0.1\xed\xa0\x80\n");
    check_result(r, 2,
                 {{"en\xEF\xBF\xBD\xEF\xBF\xBD",
                   false,
                   {},
                   "10.0.0.1\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}});
}

TEST_CASE("the probe") {
    // Pins the fixed text that sshlib_probe_string returns.
    CHECK(std::string(sshlib_probe_string()) == "Hello, world!");
}
