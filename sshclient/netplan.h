// Reading the controller's netplan file: the ethernet interfaces it names,
// with their DHCP flag, addresses and IPv4 gateway. No connection is used.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct NetplanEthernets {
    std::string name;
    // The interface's "dhcp4" value; false when it is absent or not a boolean.
    bool dhcp4 = false;
    // The items of "addresses" in document order, as written.
    std::vector<std::string> addresses;
    // The "gateway4" value; empty when it is absent or not a scalar.
    std::string gateway4;
};

struct NetplanParseResult {
    int64_t version = 0;
    // In the order in which the interfaces stand in the file.
    std::vector<NetplanEthernets> ethernets;
};

// Reads content (UTF-8; bytes that are not become U+FFFD) as YAML and takes
// "network" / "version" and the entries of "network" / "ethernets" of the
// first document; every other key and document is ignored. Writes
// "yaml: ..." with the parsed documents to the console, or "Failed to parse
// yaml: ..." with the reader's description. Never throws: text that is not
// YAML or whose shape cannot be used (no "network" mapping, a version that
// is not an integer, "ethernets" that is not a mapping, an interface key or
// an address that is not a scalar) gives version 0 and no interfaces.
NetplanParseResult parse_netplan_yaml(std::string_view content);

// A fixed text, "Hello, world!", that shows the library answers.
const char* sshlib_probe_string();
