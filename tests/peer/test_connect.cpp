// Connecting to the peers: every outcome with its progress, and the host key
// kept on first use.
#include <doctest/doctest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sshclient/sshclient.h"

#include "peer.h"
#include "support/console_capture.h"
#include "support/ssh_reports.h"
#include "support/time_scale.h"

namespace {

struct Attempt {
    int result;
    std::string log;
    std::vector<float> progress;
    std::string console;
};

Attempt connect(const std::string& host, const std::string& pass, const std::string& kh) {
    SshReports reports;
    ConsoleCapture console;
    SshClientHandle h = ssh_client_create();
    int result = ssh_client_connect(h, host.c_str(), 22, "tolvar", pass.c_str(), kh.c_str());
    ssh_client_destroy(h);
    return Attempt{result, reports.log(), reports.progress(), console.text};
}

// A known-hosts file of the test's own, empty at first.
std::string fresh_known_hosts(const std::string& name) {
    std::string path = peer::state() + "/client/" + name;
    peer::known_hosts(); // makes the folder
    std::remove(path.c_str());
    return path;
}

// The SHA-256 fingerprints of the peer's host keys ("main" or "refuse"), as
// ssh-keygen prints them.
std::vector<std::string> fingerprints(const std::string& peer_name) {
    std::vector<std::string> prints;
    for (const char* type : {"ed25519", "ecdsa"}) {
        std::string command = "ssh-keygen -l -E sha256 -f " + peer::state() + "/keys/" + peer_name +
                              "-" + type + ".pub";
        FILE* p = ::popen(command.c_str(), "r");
        REQUIRE(p);
        char line[512] = {};
        REQUIRE(std::fgets(line, sizeof line, p));
        ::pclose(p);
        std::string s(line);
        size_t start = s.find("SHA256:");
        prints.push_back(s.substr(start, s.find(' ', start) - start));
    }
    return prints;
}

bool contains_any(const std::string& text, const std::vector<std::string>& needles) {
    for (const auto& n : needles)
        if (text.find(n) != std::string::npos)
            return true;
    return false;
}

std::string sshd_log() {
    return peer::state() + "/sshd-main.log";
}

// The main peer saw the connection end before any login attempt, after its
// log had log_before bytes.
void check_no_login_attempt(size_t log_before) {
    std::string seen;
    // The server logs the dropped connection when it gets to it: a loaded
    // machine may take a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hangMs());
    for (;;) {
        seen = peer::read_file(sshd_log()).substr(log_before);
        if (seen.find("preauth") != std::string::npos ||
            std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    CHECK(seen.find("preauth") != std::string::npos);
    CHECK(seen.find("password") == std::string::npos);
}

} // namespace

TEST_CASE("connect outcomes with their progress") {
    struct Row {
        const char* what;
        const char* host;
        const char* pass;
        int result;
        const char* log_end;
        std::vector<float> progress;
    };
    const Row rows[] = {
        {"logged in", "127.0.0.1", "qzplow", 0, "", {10, 50, 90}},
        {"zero-padded address", " 127.000.000.001 ", "qzplow", 0, "", {10, 50, 90}},
        {"wrong password", "127.0.0.1", "wrong", 1, "Authentication failed\n", {10, 50}},
        {"peer refusing tolvar", "127.0.0.2", "qzplow", 1, "Authentication failed\n", {10, 50}},
        {"peer not speaking SSH", "127.0.0.3", "qzplow", 1, "Handshake failed\n", {10}},
        {"nothing listening", "127.0.0.4", "qzplow", 1, "Connection timeout\n", {}},
    };
    const std::string kh = peer::known_hosts();
    for (const Row& r : rows) {
        CAPTURE(r.what);
        Attempt a = connect(r.host, r.pass, kh);
        CHECK(a.result == r.result);
        CHECK(a.progress == r.progress);
        const std::string end = r.log_end;
        CHECK(a.log.size() >= end.size());
        CHECK(a.log.compare(a.log.size() - end.size(), end.size(), end) == 0);
        CHECK(a.console.find("(pass):***\n") != std::string::npos);
        CHECK(a.console.find(r.pass) == std::string::npos);
    }
}

TEST_CASE("a host key is stored on first use and checked afterwards") {
    const std::string kh = fresh_known_hosts("first-use");
    const auto main_prints = fingerprints("main");

    Attempt first = connect("127.0.0.1", "qzplow", kh);
    CHECK(first.result == 0);
    CHECK(first.log.rfind("Host key of 127.0.0.1 stored: SHA256:", 0) == 0);
    CHECK(contains_any(first.log, main_prints));
    const std::string stored = peer::read_file(kh);
    CHECK(stored.rfind("127.0.0.1 ", 0) == 0);

    Attempt again = connect("127.0.0.1", "qzplow", kh);
    CHECK(again.result == 0);
    CHECK(again.log.empty());
    CHECK(peer::read_file(kh) == stored);

    // A second host joins the file; the first entry stays.
    connect("127.0.0.2", "qzplow", kh);
    const std::string both = peer::read_file(kh);
    CHECK(both.find("127.0.0.1 ") != std::string::npos);
    CHECK(both.find("127.0.0.2 ") != std::string::npos);
}

TEST_CASE("a changed host key fails before the password is sent") {
    // The refusing peer's key, filed under the main peer's address.
    const std::string kh = fresh_known_hosts("mismatch");
    REQUIRE(connect("127.0.0.2", "qzplow", kh).result == 1);
    std::string entry = peer::read_file(kh);
    REQUIRE(entry.rfind("127.0.0.2 ", 0) == 0);
    entry.replace(0, 9, "127.0.0.1");
    std::ofstream(kh) << entry;

    const size_t log_before = peer::read_file(sshd_log()).size();
    Attempt a = connect("127.0.0.1", "qzplow", kh);
    CHECK(a.result == 1);
    CHECK(a.log == "Host key mismatch\n");
    CHECK(a.progress == std::vector<float>{10, 50});
    CHECK(contains_any(a.console, fingerprints("refuse")));
    CHECK(contains_any(a.console, fingerprints("main")));
    CHECK(peer::read_file(kh) == entry); // the stored key is kept

    check_no_login_attempt(log_before);
}

TEST_CASE("a host known under another key type is checked against that key") {
    const std::string keys = peer::state() + "/keys/";
    // A key of a type the peer does not have.
    const std::string rsa = peer::state() + "/client/other-rsa";
    std::remove(rsa.c_str());
    std::remove((rsa + ".pub").c_str());
    REQUIRE(std::system(("ssh-keygen -q -t rsa -b 2048 -N '' -C other -f " + rsa).c_str()) == 0);
    struct Row {
        const char* what;
        std::string key_file;
        int result;
    };
    const Row rows[] = {
        {"its ed25519 key", keys + "main-ed25519.pub", 0},
        {"its ECDSA key", keys + "main-ecdsa.pub", 0},
        {"another host's ed25519 key", keys + "refuse-ed25519.pub", 1},
        {"an RSA key it does not offer", rsa + ".pub", 1},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        const std::string kh = fresh_known_hosts("other-type");
        const std::string entry = "127.0.0.1 " + peer::read_file(r.key_file);
        std::ofstream(kh) << entry;
        const size_t log_before = peer::read_file(sshd_log()).size();
        Attempt a = connect("127.0.0.1", "qzplow", kh);
        CHECK(a.result == r.result);
        CHECK(peer::read_file(kh) == entry); // nothing added: the host is known
        if (r.result != 0) {
            CHECK(a.log == "Host key mismatch\n");
            check_no_login_attempt(log_before);
        }
    }
}

TEST_CASE("the known-hosts file is its owner's only") {
    const std::string kh = fresh_known_hosts("modes");
    REQUIRE(connect("127.0.0.1", "qzplow", kh).result == 0);
    struct stat st;
    REQUIRE(::stat(kh.c_str(), &st) == 0);
    CHECK((st.st_mode & 07777) == 0600);
    // Kept when the file is written again for another host.
    REQUIRE(::chmod(kh.c_str(), 0640) == 0);
    connect("127.0.0.2", "qzplow", kh);
    REQUIRE(::stat(kh.c_str(), &st) == 0);
    CHECK((st.st_mode & 07777) == 0600);
    CHECK(peer::read_file(kh).find("127.0.0.2 ") != std::string::npos);
}

TEST_CASE("without a usable known-hosts file no connection is made") {
    const std::string folder = fresh_known_hosts("a-folder");
    REQUIRE(::mkdir(folder.c_str(), 0700) == 0);
    // A file that cannot be read in full is not rewritten either: its other
    // entries would be lost.
    const std::string foreign = fresh_known_hosts("foreign");
    std::ofstream(foreign) << "other.example ssh-unknown AAAA\n";
    struct Row {
        const char* what;
        std::string kh;
    };
    const Row rows[] = {{"none given", ""}, {"a folder", folder}, {"unreadable lines", foreign}};
    for (const Row& r : rows) {
        CAPTURE(r.what);
        Attempt a = connect("127.0.0.1", "qzplow", r.kh);
        CHECK(a.result == 1);
        CHECK(a.log == "Host key check failed\n");
        CHECK(a.progress == std::vector<float>{10, 50});
    }
    CHECK(peer::read_file(foreign) == "other.example ssh-unknown AAAA\n");
    ::rmdir(folder.c_str());
}

TEST_CASE("known-hosts lines with markers or host patterns are refused, naming the line") {
    const std::string key = peer::read_file(peer::state() + "/keys/main-ed25519.pub");
    const std::string other = peer::read_file(peer::state() + "/keys/refuse-ed25519.pub");
    struct Row {
        const char* what;
        std::string lines; // the second line is the one refused
    };
    const Row rows[] = {
        // OpenSSH refuses a revoked key, even beside an entry that holds it
        {"a revoked key", "127.0.0.1 " + key + "@revoked 127.0.0.1 " + key},
        {"a certificate authority", "127.0.0.1 " + key + "@cert-authority * " + other},
        // OpenSSH takes the host as known under another key
        {"a wildcard pattern", "other.example " + other + "127.0.0.* " + other},
        {"a question-mark pattern", "other.example " + other + "127.0.0.? " + other},
        // OpenSSH does not take this entry for the host
        {"a negated pattern", "other.example " + other + "!127.0.0.1,127.0.0.2 " + key},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        const std::string kh = fresh_known_hosts("patterns");
        std::ofstream(kh) << r.lines;
        const size_t log_before = peer::read_file(sshd_log()).size();
        Attempt a = connect("127.0.0.1", "qzplow", kh);
        CHECK(a.result == 1);
        CHECK(a.log.find(kh + " line 2: ") != std::string::npos);
        CHECK(a.log.find("Host key check failed\n") != std::string::npos);
        CHECK(peer::read_file(kh) == r.lines); // nothing stored
        check_no_login_attempt(log_before);
    }
}

TEST_CASE("known-hosts lines are read whole, as OpenSSH reads them") {
    // The key alone, without the comment that ssh-keygen adds.
    auto key_only = [](const std::string& pub) {
        const size_t space = pub.find(' ');
        return pub.substr(0, pub.find_first_of(" \n", space + 1));
    };
    const std::string main_key =
        key_only(peer::read_file(peer::state() + "/keys/main-ed25519.pub"));
    const std::string other_key =
        key_only(peer::read_file(peer::state() + "/keys/refuse-ed25519.pub"));
    // A comment that puts tail at byte 4091 of its line, where libssh2's own
    // file reader cuts a line in two.
    auto past_4091 = [](const std::string& head, const std::string& tail) {
        return head + " " + std::string(4091 - head.size() - 1, 'c') + tail;
    };
    struct Row {
        const char* what;
        std::string lines;
        int result;
        const char* log; // the whole log
    };
    const Row rows[] = {
        // Written on Windows: the line ends in CR LF.
        {"a CR LF line with the host's key", "127.0.0.1 " + main_key + "\r\n", 0, ""},
        {"a CR LF line with another key", "127.0.0.1 " + other_key + "\r\n", 1,
         "Host key mismatch\n"},
        // A comment is not an entry, wherever its words stand.
        {"another host's key past byte 4091",
         past_4091("other.example " + other_key, "127.0.0.1 " + other_key) + "\n", 0, nullptr},
        {"a marker past byte 4091",
         past_4091("other.example " + other_key, "@revoked 127.0.0.1 " + main_key) + "\n", 0,
         nullptr},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        const std::string kh = fresh_known_hosts("whole-lines");
        std::ofstream(kh, std::ios::binary) << r.lines;
        Attempt a = connect("127.0.0.1", "qzplow", kh);
        CAPTURE(a.log);
        CAPTURE(a.console);
        CHECK(a.result == r.result);
        if (r.log)
            CHECK(a.log == r.log);
        else
            CHECK(a.log.rfind("Host key of 127.0.0.1 stored: ", 0) == 0);
        if (r.result != 0) {
            // The same key is not shown as two: the console names the stored
            // key and the offered one, which differ.
            CHECK(contains_any(a.console, fingerprints("refuse")));
            CHECK(contains_any(a.console, fingerprints("main")));
        }
    }
}

TEST_CASE("a client connects once") {
    SshClientHandle h = ssh_client_create();
    const std::string kh = peer::known_hosts();
    CHECK(ssh_client_connect(h, "127.0.0.1", 22, "tolvar", "qzplow", kh.c_str()) == 0);
    CHECK(ssh_client_connect(h, "127.0.0.1", 22, "tolvar", "qzplow", kh.c_str()) == 1);
    char buf[16];
    CHECK(ssh_client_exec(h, "echo still", buf, sizeof buf) == 7); // the first connection stays
    ssh_client_destroy(h);
}
