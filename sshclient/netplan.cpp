#include "netplan.h"

#include <exception>
#include <optional>
#include <sstream>
#include <stdexcept>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include "ssh_console.h"

namespace {

// The length of the well-formed UTF-8 character at the start of s, or 0.
size_t utf8_char_length(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F))
            return 0; // overlong form or surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F))
            return 0; // overlong form or above U+10FFFF
        return 4;
    }
    return 0;
}

std::string replace_invalid_utf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    while (!in.empty()) {
        size_t n = utf8_char_length(in);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            n = 1;
        } else {
            out.append(in.data(), n);
        }
        in.remove_prefix(n);
    }
    return out;
}

// Looking up a missing key gives a node that throws on every question but
// this one.
bool is_scalar(const YAML::Node& node) {
    return node.IsDefined() && node.IsScalar();
}
bool is_map(const YAML::Node& node) {
    return node.IsDefined() && node.IsMap();
}

// A plain (unquoted) scalar that YAML reads as a boolean.
std::optional<bool> as_bool(const YAML::Node& node) {
    if (!is_scalar(node) || node.Tag() != "?")
        return std::nullopt;
    bool value = false;
    if (!YAML::convert<bool>::decode(node, value))
        return std::nullopt;
    return value;
}

std::optional<std::string> as_text(const YAML::Node& node) {
    if (!is_scalar(node))
        return std::nullopt;
    return node.Scalar();
}

// yaml-cpp 0.7 never finishes, taking memory all the while, on some texts
// that are not YAML (a flow entry "," where a block node belongs, such as
// ", x"). A first pass over the parser's events stops it once they outnumber
// what a text of that length can hold (at most about two per byte).
class EventBudget : public YAML::EventHandler {
public:
    explicit EventBudget(size_t text_size) : _left(4 * text_size + 64) {}

    void OnDocumentStart(const YAML::Mark&) override { spend(); }
    void OnDocumentEnd() override { spend(); }
    void OnNull(const YAML::Mark&, YAML::anchor_t) override { spend(); }
    void OnAlias(const YAML::Mark&, YAML::anchor_t) override { spend(); }
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t,
                  const std::string&) override {
        spend();
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                         YAML::EmitterStyle::value) override {
        spend();
    }
    void OnSequenceEnd() override { spend(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t,
                    YAML::EmitterStyle::value) override {
        spend();
    }
    void OnMapEnd() override { spend(); }

private:
    void spend() {
        if (_left == 0)
            throw std::runtime_error("the YAML reader does not come to an end on this text");
        --_left;
    }
    size_t _left;
};

void check_parser_ends(const std::string& text) {
    std::istringstream in(text);
    YAML::Parser parser(in);
    EventBudget budget(text.size());
    while (parser.HandleNextDocument(budget)) {
    }
}

// The shapes the reader cannot use end the reading with the empty result.
struct Unusable {};

NetplanParseResult read_network(const YAML::Node& document) {
    if (!is_map(document))
        throw Unusable{};
    const YAML::Node network = document["network"];
    if (!is_map(network))
        throw Unusable{};
    NetplanParseResult result;
    const YAML::Node version = network["version"];
    if (!is_scalar(version) || version.Tag() != "?" ||
        !YAML::convert<int64_t>::decode(version, result.version))
        throw Unusable{};
    const YAML::Node ethernets = network["ethernets"];
    if (!is_map(ethernets))
        throw Unusable{};
    for (const auto& entry : ethernets) {
        NetplanEthernets eth;
        const auto name = as_text(entry.first);
        if (!name)
            throw Unusable{};
        eth.name = *name;
        const YAML::Node settings = entry.second;
        if (is_map(settings)) {
            eth.dhcp4 = as_bool(settings["dhcp4"]).value_or(false);
            const YAML::Node addresses = settings["addresses"];
            if (addresses.IsDefined() && addresses.IsSequence()) {
                for (const auto& item : addresses) {
                    const auto address = as_text(item);
                    if (!address)
                        throw Unusable{};
                    eth.addresses.push_back(*address);
                }
            }
            eth.gateway4 = as_text(settings["gateway4"]).value_or("");
        }
        result.ethernets.push_back(std::move(eth));
    }
    return result;
}

} // namespace

NetplanParseResult parse_netplan_yaml(std::string_view content) {
    const std::string text = replace_invalid_utf8(content);
    try {
        check_parser_ends(text);
        const std::vector<YAML::Node> documents = YAML::LoadAll(text);
        YAML::Emitter rendering;
        rendering << YAML::BeginSeq;
        for (const auto& document : documents)
            rendering << document;
        rendering << YAML::EndSeq;
        sshclient::console_line(std::string("yaml: ") + rendering.c_str());
        if (documents.empty())
            return {};
        // Reading a const node never inserts the keys it looks up.
        const YAML::Node first = documents.front();
        return read_network(first);
    } catch (const Unusable&) {
        return {};
    } catch (const YAML::Exception& e) {
        sshclient::console_line(std::string("Failed to parse yaml: ") + e.what());
        return {};
    } catch (const std::exception& e) {
        sshclient::console_line(std::string("Failed to parse yaml: ") + e.what());
        return {};
    }
}

const char* sshlib_probe_string() {
    return "Hello, world!";
}
