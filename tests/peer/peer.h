// Access to the SSH test peer from the tests: its sandbox folders as seen
// from outside, its journal, and a connected client.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <doctest/doctest.h>
#include "sshclient/sshclient.h"

#include "support/stream_text.h"

namespace peer {

inline const char* const password = "qzplow";

// While set, each read of a command's standard output that finds nothing
// waits 300 ms before it returns (read_seam.cpp).
extern std::atomic<bool> slow_output_reads;

inline std::string state() {
    return KESTRUM_PEER_STATE;
}

// The file that the peer sees at remote_path (under /tmp, /opt,
// /etc/netplan, /var/peer or /home/tolvar), seen from the tests.
inline std::string local(const std::string& remote_path) {
    const std::pair<const char*, const char*> mounts[] = {
        {"/tmp", "/root/tmp"},
        {"/opt", "/root/opt"},
        {"/etc/netplan", "/root/netplan"},
        {"/var/peer", "/root/var"},
        {"/home/tolvar", "/root/home"},
    };
    for (const auto& [remote, sandbox] : mounts) {
        std::string prefix = std::string(remote) + "/";
        if (remote_path == remote || remote_path.compare(0, prefix.size(), prefix) == 0)
            return state() + sandbox + remote_path.substr(prefix.size() - 1);
    }
    FAIL("not a sandbox path: " << remote_path);
    return {};
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return stream_text(in);
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The journal line of the fake sudo for a command run as root whose words,
// as the fake's printf %q quotes them, are words.
inline std::string sudo_line(const std::string& words) {
    return "sudo sh -c exec\\ \\\"\\$@\\\"\\ \\</dev/null sh " + words + "\n";
}

// The lines that the peer's journal gained since this object was made.
class Journal {
public:
    Journal() : _offset(read_file(path()).size()) {}
    std::string since() const { return read_file(path()).substr(_offset); }
    static std::string path() { return state() + "/root/var/journal"; }

private:
    size_t _offset;
};

// The peer account's user id.
inline unsigned account_uid() {
    unsigned uid = 0;
    std::ifstream(state() + "/uid") >> uid;
    REQUIRE(uid != 0);
    return uid;
}

// Makes the tree at remote_path, written from outside, the peer account's
// own, as what the account unpacks or copies is.
inline void give_to_account(const std::string& remote_path) {
    const unsigned uid = account_uid();
    REQUIRE(::lchown(local(remote_path).c_str(), uid, uid) == 0);
    for (const auto& e : std::filesystem::recursive_directory_iterator(local(remote_path)))
        REQUIRE(::lchown(e.path().c_str(), uid, uid) == 0);
}

// Runs script with sh in the peer's mount namespace, as root; its standard
// output.
inline std::string in_peer(const std::string& script) {
    std::string pid;
    std::ifstream(state() + "/namespace.pid") >> pid;
    REQUIRE(!pid.empty());
    std::string quoted = "'";
    for (char c : script)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    std::FILE* p = ::popen(("nsenter -t " + pid + " -m -- sh -c " + quoted).c_str(), "r");
    REQUIRE(p);
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// The known-hosts file that the ordinary tests share.
inline std::string known_hosts() {
    ::mkdir((state() + "/client").c_str(), 0700);
    return state() + "/client/known_hosts";
}

// A client connected to the main peer as tolvar, destroyed when it goes.
class Session {
public:
    explicit Session(const std::string& kh = known_hosts()) : handle(ssh_client_create()) {
        REQUIRE(ssh_client_connect(handle, "127.0.0.1", 22, "tolvar", password, kh.c_str()) == 0);
    }
    ~Session() { ssh_client_destroy(handle); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The command's output; REQUIREs that it ran.
    std::string exec(const std::string& command, int* status = nullptr) {
        char buf[4096];
        int32_t n = ssh_client_exec(handle, command.c_str(), buf, sizeof buf, status);
        REQUIRE(n > 0);
        return buf;
    }

    SshClientHandle handle;
};

} // namespace peer
