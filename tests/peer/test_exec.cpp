// Running commands on the peer: output, exit status, cut buffers, both
// streams at once, commands run as root, live output.
#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "sshclient/ssh_client.h"
#include "sshclient/sshclient.h"
#include "sshclient/ssh_text.h"

#include "peer.h"
#include "support/console_capture.h"
#include "support/ssh_reports.h"
#include "support/time_scale.h"

using namespace std::string_literals;

TEST_CASE("command output, result and exit status") {
    struct Row {
        const char* command;
        std::string output;
        int status;
    };
    const Row rows[] = {
        {"printf ab; printf c >&2", "abc", 0},
        {"true", "", 0},
        {"printf out; printf err >&2; exit 3", "outerr", 3},
        {"kill -KILL $$", "", -1},
        {"printf 'Я\\n'", "Я\n", 0},
        {"no-such-program-here", "bash: line 1: no-such-program-here: command not found\n", 127},
    };
    peer::Session s;
    for (const Row& r : rows) {
        CAPTURE(r.command);
        char buf[1024];
        std::memset(buf, 'Z', sizeof buf);
        int status = 99;
        int32_t n = ssh_client_exec(s.handle, r.command, buf, sizeof buf, &status);
        CHECK(n == static_cast<int32_t>(r.output.size() + 1));
        // Only what the call reports as written: a failed call leaves the
        // buffer without its NUL.
        const size_t written = n > 0 ? std::min(static_cast<size_t>(n - 1), sizeof buf - 1) : 0;
        CHECK(std::string(buf, written) == r.output);
        CHECK(status == r.status);
        CHECK(ssh_client_exec(s.handle, r.command, nullptr, 0) == n);
    }
}

TEST_CASE("the console shows the command and its output") {
    peer::Session s;
    ConsoleCapture console;
    s.exec("echo hello");
    CHECK(console.text == "Command: echo hello\nResult: hello\n\n");
}

TEST_CASE("output that is not text fails, says so and leaves the buffer alone") {
    peer::Session s;
    for (const char* command : {"printf '\\377'", "printf 'a\\0b'", "printf '\\303'"}) {
        CAPTURE(command);
        ConsoleCapture console;
        char buf[16] = "untouched";
        int status = 99;
        CHECK(ssh_client_exec(s.handle, command, buf, sizeof buf, &status) == -1);
        CHECK(std::string(buf) == "untouched");
        CHECK(status == 99);
        CHECK(console.text == "Error: " + std::string(command) + ": output is not UTF-8 text\n");
    }
}

TEST_CASE("destroying a client while another thread is inside a call ends that call") {
    SshClientHandle h = ssh_client_create();
    REQUIRE(ssh_client_connect(h, "127.0.0.1", 22, "tolvar", peer::password,
                               peer::known_hosts().c_str()) == 0);
    const std::string marker = "/tmp/inside-a-call";
    std::remove(peer::local(marker).c_str());
    auto call = std::async(std::launch::async, [&] {
        return ssh_client_exec(h, ("touch " + marker + "; sleep 100").c_str(), nullptr, 0);
    });
    for (int i = 0; i < 1200 && !peer::exists(peer::local(marker)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    REQUIRE(peer::exists(peer::local(marker)));
    ssh_client_destroy(h);
    // Far less than the command's sleep, on any machine.
    REQUIRE(call.wait_for(std::chrono::seconds(60)) == std::future_status::ready);
    CHECK(call.get() == -1);
    CHECK(ssh_client_exec(h, "true", nullptr, 0) == -1); // gone from the table
    std::remove(peer::local(marker).c_str());
}

TEST_CASE("long output is cut at a character boundary") {
    peer::Session s;
    // 1022 bytes of x and a two-byte character: the 1024-byte buffer holds
    // the x only, and the result still counts everything.
    char buf[1024];
    int32_t n = ssh_client_exec(s.handle, "head -c 1022 /dev/zero | tr '\\0' x; printf 'Яz'", buf,
                                sizeof buf);
    CHECK(n == 1022 + 3 + 1);
    CHECK(std::string(buf) == std::string(1022, 'x'));
}

TEST_CASE("a full error stream does not hold up the output stream") {
    // 3 MB on standard error before anything on standard output: more than
    // the channel's window, so reading standard output first would wait
    // forever.
    peer::Session s;
    ConsoleCapture console; // 6 MB of "Result: "
    int status = -2;
    int32_t n = ssh_client_exec(s.handle,
                                "head -c 3000000 /dev/zero | tr '\\0' e >&2; echo done; "
                                "head -c 3000000 /dev/zero | tr '\\0' o",
                                nullptr, 0, &status);
    CHECK(n == 3000000 + 5 + 3000000 + 1);
    CHECK(status == 0);
}

TEST_CASE("commands run as root get the password on standard input only") {
    peer::Journal journal;
    SshReports reports;
    ConsoleCapture console;
    {
        peer::Session s;
        char buf[256];
        int status = 99;
        CHECK(ssh_client_exec_as_root(s.handle, "id -un", buf, sizeof buf, &status) == 8);
        CHECK(std::string(buf) == "tolvar\n"); // the fake never elevates
        CHECK(status == 0);
        // The command's own stdin is empty: the password went to sudo.
        CHECK(ssh_client_exec_as_root(s.handle, "cat", buf, sizeof buf, &status) == 1);
        CHECK(ssh_client_exec_as_root(s.handle, "false", buf, sizeof buf, &status) == 1);
        CHECK(status == 1);
    }
    const std::string lines = journal.since();
    const std::string line = sshclient::SshClient::root_command("id -un");
    CHECK(line.rfind("sudo -S -p '' -- ", 0) == 0);
    CHECK(lines.find("exec " + line + "\n") != std::string::npos);
    CHECK(lines.find(peer::sudo_line("id -un")) != std::string::npos);
    CHECK(lines.find("sudo-refused") == std::string::npos);
    CHECK(console.text.find("Command: " + line + "\n") != std::string::npos);
    for (const std::string& seen : {lines, console.text, reports.log()})
        CHECK(seen.find(peer::password) == std::string::npos);
}

TEST_CASE("where sudo asks for no password the command still never reads it") {
    const std::string nopasswd = peer::local("/var/peer/sudo-nopasswd");
    std::ofstream(nopasswd).close();
    peer::Journal journal;
    ConsoleCapture console;
    std::string output;
    {
        peer::Session s;
        char buf[256];
        int status = 99;
        // Commands that print what reaches their standard input.
        for (const char* command : {"cat", "head -c 100", "sh -c 'read -r line; echo \"$line\"'"}) {
            CAPTURE(command);
            const int32_t n = ssh_client_exec_as_root(s.handle, command, buf, sizeof buf, &status);
            CHECK(n >= 1);
            output += std::string(buf, n > 0 ? std::min<size_t>(n - 1, sizeof buf - 1) : 0);
            CHECK(status == 0);
        }
    }
    std::remove(nopasswd.c_str());
    CHECK(output == "\n"); // the read's empty line
    CHECK(journal.since().find(peer::sudo_line("cat")) != std::string::npos);
    CHECK(console.text.find(peer::password) == std::string::npos);
}

TEST_CASE("a session that drops while a command runs fails the command") {
    const std::string drop = peer::local("/var/peer/reboot-drops");
    std::ofstream(drop).close();
    peer::Journal journal;
    peer::Session s;
    CHECK(ssh_client_exec_as_root(s.handle, "reboot", nullptr, 0) == -1);
    std::remove(drop.c_str());
    // Taken as the dropped connection it is, not after a wait for an answer
    // that ran out of time.
    CHECK(ssh_client_link_lost(s.handle) == 2);
    CHECK(journal.since().find("reboot \n") != std::string::npos);
}

TEST_CASE("live output reaches the log whole characters at a time") {
    auto client = sshclient::SshClient::create();
    REQUIRE(client);
    sshclient::SshClient& c = *client.value();
    REQUIRE(c.connect("127.0.0.1", 22, "tolvar", peer::password, peer::known_hosts()));

    std::vector<std::string> chunks;
    sshlib_set_print_callback([&](const char* s, uint64_t n) { chunks.emplace_back(s, n); });
    // One write of 1023 x and a two-byte character: the first 1024-byte read
    // ends inside the character.
    const std::string expected = std::string(1023, 'x') + "Яtail";
    for (bool printerr : {false, true}) {
        CAPTURE(printerr);
        chunks.clear();
        auto ran = c.exec_and_print_stdout_in_runtime(
            "printf '%s' \"$(head -c 1023 /dev/zero | tr '\\0' x)Яtail\"; echo ERR >&2; exit 4",
            printerr);
        REQUIRE(ran);
        CHECK(ran.value() == "all right");
        CHECK(c.last_exit_status() == 4);
        std::string all;
        for (const auto& chunk : chunks) {
            CHECK(sshclient::is_utf8_text(chunk));
            all += chunk;
        }
        if (printerr) {
            // The error line may arrive anywhere between the output chunks.
            size_t err = all.find("ERR\n");
            REQUIRE(err != std::string::npos);
            all.erase(err, 4);
        }
        CHECK(all == expected);
    }
    sshlib_set_print_callback(nullptr);
}

TEST_CASE("a command that never stops printing ends once a stream passes the bound") {
    // An endless stream, on either output: the call gives up at the bound
    // instead of keeping all of it, and the session goes on working.
    auto client = sshclient::SshClient::create();
    REQUIRE(client);
    sshclient::SshClient& c = *client.value();
    REQUIRE(c.connect("127.0.0.1", 22, "tolvar", peer::password, peer::known_hosts()));
    for (const char* command : {"yes", "yes >&2"}) {
        CAPTURE(command);
        auto ran = c.run(command);
        REQUIRE_FALSE(ran);
        CHECK(ran.error().kind == sshclient::ErrorKind::Output);
        CHECK(ran.error().where == command);
        auto after = c.run("echo still here");
        REQUIRE(after);
        CHECK(after.value().out == "still here\n");
    }
    // Up to the bound is kept whole.
    auto full = c.run("head -c " + std::to_string(sshclient::max_output_bytes) + " /dev/zero");
    REQUIRE(full);
    CHECK(full.value().out.size() == sshclient::max_output_bytes);
}

TEST_CASE("a command that stays silent ends after the session's time-out") {
    auto client = sshclient::SshClient::create();
    REQUIRE(client);
    sshclient::SshClient& c = *client.value();
    REQUIRE(c.connect("127.0.0.1", 22, "tolvar", peer::password, peer::known_hosts()));
    c.set_timeout(std::chrono::milliseconds(300));
    auto ran = c.run("sleep 5");
    REQUIRE_FALSE(ran);
    CHECK(ran.error().kind == sshclient::ErrorKind::Timeout);
    CHECK(ran.error().where == "sleep 5");
}

TEST_CASE("output and end that arrive while the other stream is read are taken at once") {
    // The seam makes every empty read of standard output wait until the
    // command's next packets are in, so that the read of standard error
    // takes them into libssh2's queue and the socket has nothing more to say.
    auto client = sshclient::SshClient::create();
    REQUIRE(client);
    sshclient::SshClient& c = *client.value();
    REQUIRE(c.connect("127.0.0.1", 22, "tolvar", peer::password, peer::known_hosts()));
    peer::slow_output_reads = true;
    struct Restore {
        ~Restore() {
            peer::slow_output_reads = false;
            sshlib_set_print_callback(nullptr);
        }
    } restore;

    // The end of file, exit status and close of a command without output
    // (the time-out only catches a hang).
    c.set_timeout(std::chrono::milliseconds(scaledMs(2000)));
    auto ran = c.run("true");
    REQUIRE(ran);
    CHECK(ran.value().exit_status == 0);

    // Live output shows before the command's next line, not with it.
    c.set_timeout(std::chrono::milliseconds(scaledMs(10000)));
    const std::string marker = "/tmp/end-about-to-be-sent";
    std::remove(peer::local(marker).c_str());
    std::string shown;
    bool started_shown = false, end_sent_by_then = false;
    sshlib_set_print_callback([&](const char* s, uint64_t n) {
        shown.append(s, n);
        if (!started_shown && shown.find("started\n") != std::string::npos) {
            started_shown = true;
            end_sent_by_then = peer::exists(peer::local(marker));
        }
    });
    auto live = c.exec_and_print_stdout_in_runtime(
        "echo started; sleep 2; touch " + marker + "; echo end", false);
    CHECK(started_shown);
    CHECK_FALSE(end_sent_by_then);
    REQUIRE(live);
    CHECK(shown == "started\nend\n");
    std::remove(peer::local(marker).c_str());
}

TEST_CASE("what a stopped client left is cleaned up by the next connection when the link is gone") {
    // The clean-up right after the stop cannot log in: its known-hosts file
    // is a folder for the moment.
    const std::string kh = peer::state() + "/client/stopped-client";
    std::remove(kh.c_str());
    SshClientHandle first = ssh_client_create();
    REQUIRE(ssh_client_connect(first, "127.0.0.1", 22, "tolvar", peer::password, kh.c_str()) == 0);
    char folder[512];
    REQUIRE(ssh_client_make_temp_dir(first, folder, sizeof folder) > 0);
    REQUIRE(peer::exists(peer::local(folder)));
    ssh_client_interrupt(first);
    const std::string aside = kh + ".aside";
    REQUIRE(std::rename(kh.c_str(), aside.c_str()) == 0);
    REQUIRE(::mkdir(kh.c_str(), 0700) == 0);
    ssh_client_destroy(first);
    CHECK(peer::exists(peer::local(folder)));

    REQUIRE(::rmdir(kh.c_str()) == 0);
    REQUIRE(std::rename(aside.c_str(), kh.c_str()) == 0);
    {
        peer::Session next(kh);
        CHECK_FALSE(peer::exists(peer::local(folder)));
    }
    std::remove(kh.c_str());
}
