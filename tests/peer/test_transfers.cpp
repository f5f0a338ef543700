// File transfers, private folders, the tree copy into the root file system
// and the environment script, against the peer.
#include <doctest/doctest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "sshclient/ssh_client.h"
#include "sshclient/sshclient.h"
#include "sshclient/sshlib_callbacks.h"

#include "peer.h"
#include "support/ssh_reports.h"
#include "support/tar_archive.h"
#include "support/time_scale.h"

namespace {

// A file of the test's own outside the peer, removed when it goes.
struct LocalFile {
    // Absolute path under the peer's state folder, in its client subfolder. Two LocalFile objects
    // alive at once with the same name would share one file, and the first to be destroyed would
    // remove it.
    std::string path;
    LocalFile(const std::string& name, const std::string& content)
        : path(peer::state() + "/client/" + name) {
        peer::known_hosts(); // makes the folder
        // std::ofstream creates no folders, which is why the folder must exist before this write.
        std::ofstream(path, std::ios::binary) << content;
    }
    // std::remove on a file that is already gone just returns an error code, so destruction never
    // throws.
    ~LocalFile() { std::remove(path.c_str()); }
};

// If stat fails, the zero-initialised st makes this return 0, so a check against 0644 or 0700
// fails instead of reading garbage.
mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    // For example, a regular file with st_mode 0100644 gives 0644.
    return st.st_mode & 07777;
}

// A file the peer sees at remote_path, written from outside.
void put(const std::string& remote_path, const std::string& content) {
    // The file is written directly on this side, not through the client being tested, so each test
    // starts from a known remote state.
    const std::filesystem::path local = peer::local(remote_path);
    // Makes every missing parent folder, so deep paths such as /tmp/T/opt/kestrum/b/d work.
    // Folders that already exist are left as they are.
    std::filesystem::create_directories(local.parent_path());
    std::ofstream(local, std::ios::binary) << content;
}

void remove_tree(const std::string& remote_path) {
    // Removing a path that does not exist returns 0 without an error, so tests can call this first
    // to clear leftovers.
    std::filesystem::remove_all(peer::local(remote_path));
}

} // namespace

TEST_CASE("copying a local file reports its progress and gives mode 0644") {
    // progress is the exact list of percentages expected from the progress callback, in order.
    struct Row {
        const char* what;
        size_t size;
        const char* remote;
        std::vector<float> progress;
    };
    // A report per 64 KiB at most, or per 1 % of a file over 6.4 MB.
    std::vector<float> per_64k{0};
    // 1 MiB is 16 blocks of 64 KiB, and block k reports k * 6.25 cut to an int. For example, k = 1
    // gives 6, k = 2 gives 12 (from 12.5), k = 3 gives 18 (from 18.75) and k = 16 gives 100.
    for (int k = 1; k <= 16; ++k)
        per_64k.push_back(static_cast<float>(static_cast<int>(k * 6.25)));
    // 2500 bytes fit in one block, so only 0 and 100 are reported. An empty file reports only 0,
    // with no 100 after it.
    const Row rows[] = {
        {"2500 bytes", 2500, "/tmp/copied.bin", {0, 100}},
        {"1 MiB", 1 << 20, "/tmp/copied.bin", per_64k},
        {"empty", 0, "/tmp/empty.bin", {0}},
        {"blank and quotes in the name", 10, "/tmp/it's a \"file\"", {0, 100}},
    };
    // One session serves every row, so the copies also show that a session stays usable after each
    // one.
    peer::Session s;
    for (const Row& r : rows) {
        CAPTURE(r.what);
        std::string content(r.size, '\0');
        // Bytes i * 7 vary and include '\0' at i = 0, so a copy that stops at a NUL or shifts
        // bytes fails the comparison.
        for (size_t i = 0; i < r.size; ++i)
            content[i] = static_cast<char>(i * 7);
        LocalFile local("upload.bin", content);
        // A fresh SshReports for each row, so the progress and log compared below hold only this
        // row's copy.
        SshReports reports;
        CHECK(ssh_client_copy_file(s.handle, local.path.c_str(), r.remote) == 0);
        CHECK(reports.progress() == r.progress);
        CHECK(reports.log().empty());
        CHECK(peer::read_file(peer::local(r.remote)) == content);
        // The remote file gets 0644 whatever mode the local file had.
        CHECK(mode_of(peer::local(r.remote)) == 0644);
    }
    // Over 6.4 MB a report per 1 % at most.
    LocalFile large("large.bin", std::string(10'000'000, 'x'));
    // Here 1 % is 100,000 bytes, more than one 64 KiB block, so the percent limit governs. The
    // bounds allow at most 101 reports (0 through 100) and leave room for percents that are
    // skipped.
    SshReports reports;
    CHECK(ssh_client_copy_file(s.handle, large.path.c_str(), "/tmp/copied.bin") == 0);
    const std::vector<float> progress = reports.progress();
    CHECK(progress.size() >= 50);
    CHECK(progress.size() <= 101);
    CHECK(progress.back() == 100);
    // The earlier rows wrote to this same path, and no LocalFile owns the remote copy, so it is
    // removed by hand.
    std::remove(peer::local("/tmp/copied.bin").c_str());
}

TEST_CASE("copy failures") {
    peer::Session s;
    LocalFile local("small.txt", "text");
    SshReports reports;
    // A local source that cannot be opened gives -1 and no progress report at all, not even 0.
    CHECK(ssh_client_copy_file(s.handle, "/nonexistent/file", "/tmp/x") == -1);
    CHECK(reports.progress().empty());
    // A remote path that cannot be written gives -3. So does a missing remote parent folder, and
    // so does a local folder given as the source.
    CHECK(ssh_client_copy_file(s.handle, local.path.c_str(), "/etc/not-writable") == -3);
    CHECK(ssh_client_copy_file(s.handle, local.path.c_str(), "/tmp/no/such/folder/x") == -3);
    CHECK(ssh_client_copy_file(s.handle, peer::state().c_str(), "/tmp/a-folder") == -3);
    // None of the four failures writes to the log.
    CHECK(reports.log().empty());
}

TEST_CASE("writing a text as a remote file logs each step") {
    peer::Session s;
    const std::string steps =
        "Uploading file...\nWriting file...\nSending EOF...\nClosing...\nDone\n";
    // The empty text must still go through all five logged steps and leave an empty file.
    for (const std::string& text : {std::string(), std::string("network:\n  version: 2\n")}) {
        CAPTURE(text);
        SshReports reports;
        CHECK(ssh_client_upload_text_to_remote_file(s.handle, text.c_str(), "/tmp/text.yaml") == 0);
        CHECK(reports.log() == steps);
        CHECK(peer::read_file(peer::local("/tmp/text.yaml")) == text);
        CHECK(mode_of(peer::local("/tmp/text.yaml")) == 0644);
    }
    SshReports reports;
    // This call returns 1 on failure, unlike the negative codes of the file copy. The log stops
    // after the first step.
    CHECK(ssh_client_upload_text_to_remote_file(s.handle, "x", "/etc/not-writable") == 1);
    CHECK(reports.log() == "Uploading file...\n");
}

TEST_CASE("reading a remote file as text") {
    peer::Session s;
    // The literal is split because "\xAFcd" would be read as one hex escape. The content is six
    // bytes: a, b, a two-byte UTF-8 character, c, d.
    put("/tmp/read-me.txt", "ab\xD0\xAF"
                            "cd");
    put("/tmp/binary.bin", std::string("a\0b", 3));
    // One byte over the client's output limit.
    put("/tmp/huge.txt", std::string(sshclient::max_output_bytes + 1, 'a'));
    char buf[4] = "ZZZ";
    // The result is 7, the six bytes plus a terminator, even when the buffer is smaller.
    CHECK(ssh_client_download_remote_file_as_text(s.handle, "/tmp/read-me.txt", buf, sizeof buf) ==
          7);
    // With 4 bytes, "ab" and its terminator use 3. The two-byte character would need 5, so it is
    // left out whole rather than split.
    CHECK(std::string(buf) == "ab"); // the two-byte character does not fit
    char big[64];
    CHECK(ssh_client_download_remote_file_as_text(s.handle, "/tmp/read-me.txt", big, sizeof big) ==
          7);
    CHECK(std::string(big) == "ab\xD0\xAF"
                              "cd");
    // Content containing a NUL, a missing file and a file over the limit each give -1 and leave
    // the buffer untouched.
    for (const char* path : {"/tmp/binary.bin", "/tmp/missing.txt", "/tmp/huge.txt"}) {
        CAPTURE(path);
        char untouched[8] = "same";
        CHECK(ssh_client_download_remote_file_as_text(s.handle, path, untouched,
                                                      sizeof untouched) == -1);
        CHECK(std::string(untouched) == "same");
    }
}

TEST_CASE("private folders are made with mktemp and removed only when made so") {
    peer::Session s;
    char path[256];
    int32_t n = ssh_client_make_temp_dir(s.handle, path, sizeof path);
    // REQUIRE stops the test here if no folder came back, because every later step uses path.
    REQUIRE(n > 1);
    const std::string folder = path;
    // rfind with position 0 is a starts-with test. tmp.XXXXXXXXXX in /tmp is mktemp's default
    // template.
    CHECK(folder.rfind("/tmp/tmp.", 0) == 0);
    // 0700 is the mode mktemp -d gives.
    CHECK(mode_of(peer::local(folder)) == 0700);
    // A file inside means removal must handle a folder that is not empty.
    put(folder + "/inside", "x");

    char other[256];
    REQUIRE(ssh_client_make_temp_dir(s.handle, other, sizeof other) > 1);
    CHECK(std::string(other) != folder);

    // A folder that make_temp_dir did not make is refused and left in place.
    CHECK(ssh_client_remove_temp_dir(s.handle, "/tmp") == -1);
    CHECK(peer::exists(peer::local("/tmp")));
    CHECK(ssh_client_remove_temp_dir(s.handle, path) == 0);
    CHECK_FALSE(peer::exists(peer::local(folder)));
    // A second removal of the same folder fails because it no longer exists.
    CHECK(ssh_client_remove_temp_dir(s.handle, path) == -1); // already gone
    CHECK(ssh_client_remove_temp_dir(s.handle, other) == 0);
}

TEST_CASE("a tree is copied into the root file system whole") {
    namespace fs = std::filesystem;
    // Clears leftovers from an earlier run so that existence checks mean something.
    remove_tree("/tmp/T");
    remove_tree("/opt/kestrum");
    put("/tmp/T/opt/kestrum/a", "A");
    // Quotes, a leading dash with a newline, '@' and '*' are names that break unquoted shell
    // commands or options.
    put("/tmp/T/opt/kestrum/b/d/it's a \"name\"", "E");
    put("/tmp/T/opt/kestrum/-dash\nline", "N");
    put("/tmp/T/opt/kestrum/@/*", "at");
    put("/tmp/T/opt/kestrum/lib/libx.so.1", "library");
    // The link is relative; it must arrive as a link to the same target, not as a copy of the
    // library.
    fs::create_symlink("libx.so.1", peer::local("/tmp/T/opt/kestrum/lib/libx.so"));
    put("/tmp/T/opt/kestrum/bin/run", "#!/bin/sh\n");
    fs::permissions(peer::local("/tmp/T/opt/kestrum/bin/run"), fs::perms(0755));
    // Folders that exist keep their mode.
    fs::permissions(peer::local("/tmp/T"), fs::perms(0700));
    fs::permissions(peer::local("/tmp/T/opt"), fs::perms(0700));
    // Taken before the copy so that it can be shown that the existing /opt keeps its mode.
    const fs::perms opt_mode = fs::status(peer::local("/opt")).permissions();
    peer::give_to_account("/tmp/T");
    fs::create_directories(peer::local("/tmp/T/opt/kestrum/empty"));
    peer::Session s;
    // Both spellings of the source must give the same tree, and the log echoes the form given.
    for (const char* directory : {"/tmp/T", "/tmp/T/"}) {
        CAPTURE(directory);
        // A new journal for each spelling, so since() holds only this copy's commands on the peer.
        peer::Journal journal;
        SshReports reports;
        CHECK(ssh_client_copy_tree_to_root(s.handle, directory) == 0);
        CHECK(peer::read_file(peer::local("/opt/kestrum/a")) == "A");
        CHECK(peer::read_file(peer::local("/opt/kestrum/b/d/it's a \"name\"")) == "E");
        CHECK(peer::read_file(peer::local("/opt/kestrum/-dash\nline")) == "N");
        CHECK(peer::read_file(peer::local("/opt/kestrum/@/*")) == "at");
        const fs::path link = peer::local("/opt/kestrum/lib/libx.so");
        CHECK(fs::is_symlink(link));
        CHECK(fs::read_symlink(link) == "libx.so.1");
        CHECK(fs::status(peer::local("/opt/kestrum/bin/run")).permissions() == fs::perms(0755));
        CHECK(fs::status(peer::local("/opt")).permissions() == opt_mode);
        CHECK(fs::is_directory(peer::local("/opt/kestrum/empty")));

        // 2 of 7 files is 28.6 %, cut to 28. Then 3 of 7 gives 42, 4 of 7 gives 57, 5 of 7 gives
        // 71, and lib's two entries, the library and its link, bring 7 of 7 to 100.
        CHECK(reports.log() == "Copying " + std::string(directory) + " -> /\n");
        // A report after each folder, by the files done (cut to whole
        // percents): opt/kestrum (2 of 7), @, b/d, bin, and lib, the last, at
        // the end.
        CHECK(reports.progress() == std::vector<float>{0, 28, 42, 57, 71, 100});
        // One command as root for the whole tree.
        const std::string lines = journal.since();
        CHECK(lines.find(" bash copy " + std::string(directory) + " / ") != std::string::npos);
        size_t sudo_count = 0;
        // at is moved past each match so that the same "\nsudo " is not counted twice.
        for (size_t at = 0; (at = lines.find("\nsudo ", at)) != std::string::npos; ++at)
            ++sudo_count;
        CHECK(sudo_count == 1);
        CHECK(lines.find(peer::password) == std::string::npos);
        // Emptying the destination means the second spelling has to copy everything again rather
        // than find it already there.
        remove_tree("/opt/kestrum");
    }
}

TEST_CASE("a tree copy that fails says so") {
    peer::Session s;
    struct Row {
        const char* what;
        const char* directory;
        int result;
        const char* error;
        const char* reason;
    };
    remove_tree("/tmp/F");
    // The account cannot write /etc, so this file cannot be installed.
    put("/tmp/F/etc/kestrum-forbidden", "x");
    peer::give_to_account("/tmp/F");
    remove_tree("/tmp/E");
    // REQUIRE makes sure the empty source folder really was created fresh.
    REQUIRE(::mkdir(peer::local("/tmp/E").c_str(), 0755) == 0);
    // A refusal found in advance gives 1, while a missing source gives -1. Each is checked by
    // substrings, because the log holds more text around them.
    const Row rows[] = {
        // the account cannot write /etc: found before anything is copied
        {"refused", "/tmp/F", 1, "Not installed: the folder /etc cannot take new files (",
         "Permission denied"},
        {"no such folder", "/tmp/missing", -1,
         "Error: copy '/tmp/missing' to /: ", "cd: /tmp/missing: No such file or directory"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        SshReports reports;
        CHECK(ssh_client_copy_tree_to_root(s.handle, r.directory) == r.result);
        const std::string log = reports.log();
        CAPTURE(log);
        CHECK(log.find(r.error) != std::string::npos);
        CHECK(log.find(r.reason) != std::string::npos);
        // Both failures happen before any folder is done, so only the starting 0 is reported.
        CHECK(reports.progress() == std::vector<float>{0});
    }
    SshReports reports;
    // An empty source succeeds and reports 0 and then 100.
    CHECK(ssh_client_copy_tree_to_root(s.handle, "/tmp/E") == 0);
    CHECK(reports.progress() == std::vector<float>{0, 100});
}

TEST_CASE("a tree copied into a merged-/usr root goes through its folder links") {
    namespace fs = std::filesystem;
    // The sandbox root: lib and bin are links into usr, as on a merged-/usr
    // system, and usr/lib already holds a file.
    const std::string root = "/opt/merged-root";
    remove_tree(root);
    remove_tree("/tmp/M");
    put(root + "/usr/lib/libkept.so", "kept");
    put(root + "/usr/bin/kept", "kept");
    // Relative links, as on a merged-/usr system.
    fs::create_symlink("usr/lib", peer::local(root + "/lib"));
    fs::create_symlink("usr/bin", peer::local(root + "/bin"));
    peer::give_to_account(root);
    put("/tmp/M/lib/x/y", "y");
    put("/tmp/M/lib/systemd/system/orbisd.service", "[Unit]\n");
    put("/tmp/M/bin/z", "z");
    peer::give_to_account("/tmp/M");

    peer::Session s;
    SshReports reports;
    // The third argument sets the destination root in place of /.
    CHECK(ssh_client_copy_tree_to_root(s.handle, "/tmp/M", root.c_str()) == 0);
    CHECK(reports.log() == "Copying /tmp/M -> " + root + "\n");
    struct Row {
        const char* link;
        const char* target;
    };
    // The links must survive the copy as links, not be replaced by real folders.
    for (const Row& r : {Row{"/lib", "usr/lib"}, Row{"/bin", "usr/bin"}}) {
        CAPTURE(r.link);
        const fs::path link = peer::local(root + r.link);
        CHECK(fs::is_symlink(link));
        CHECK(fs::read_symlink(link) == r.target);
    }
    // Files for lib and bin land through the links inside usr.
    CHECK(peer::read_file(peer::local(root + "/usr/lib/x/y")) == "y");
    CHECK(peer::read_file(peer::local(root + "/usr/lib/systemd/system/orbisd.service")) ==
          "[Unit]\n");
    CHECK(peer::read_file(peer::local(root + "/usr/bin/z")) == "z");
    // Files already in the destination stay, so the copy merges into existing folders rather than
    // replacing them.
    CHECK(peer::read_file(peer::local(root + "/usr/lib/libkept.so")) == "kept");
    CHECK(peer::read_file(peer::local(root + "/usr/bin/kept")) == "kept");
    remove_tree(root);
    remove_tree("/tmp/M");
}

TEST_CASE("a tree copy whose client goes away runs on to its end on the controller") {
    // Two folders, each a unit of its own; the client goes while the first
    // one's files are synced, before any is renamed.
    const std::string root = "/opt/away-root";
    remove_tree(root);
    remove_tree("/tmp/W");
    put(root + "/a/f", "old f");
    put(root + "/b/g", "old g");
    peer::give_to_account(root);
    put("/tmp/W/a/f", "new f");
    put("/tmp/W/b/g", "new g");
    peer::give_to_account("/tmp/W");
    // The peer reads this file as a number of seconds: scaledMs(2000) / 1000.0, which is 2.0 when
    // scaledMs leaves 2000 unchanged.
    const std::string slow = peer::local("/var/peer/sync-sleeps");
    std::ofstream(slow) << scaledMs(2000) / 1000.0;
    peer::Journal journal;
    {
        peer::Session s;
        SshReports reports;
        // The copy runs on another thread, so this thread can interrupt it while it is blocked in
        // the slowed sync.
        auto copy = std::async(std::launch::async, [&] {
            return ssh_client_copy_tree_to_root(s.handle, "/tmp/W", root.c_str());
        });
        // Polls the journal every 10 ms for up to hangMs() / 10 tries, which is about hangMs()
        // milliseconds in all.
        const auto seen = [&](const char* line) {
            bool found = false;
            for (int i = 0; i < hangMs() / 10 && !found; ++i) {
                found = journal.since().find(line) != std::string::npos;
                if (!found)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return found;
        };
        // The per-folder sync has started, so the client is interrupted while the new files are
        // not yet renamed into place.
        REQUIRE(seen("\nsync -- "));
        ssh_client_interrupt(s.handle);
        // Waits for the client call to return before checking what the controller went on to do.
        copy.wait();
        // The file systems are synced once every folder is in place.
        CHECK(seen("\nsync -f -- "));
    }
    // Removed so that later tests sync at normal speed.
    std::remove(slow.c_str());
    // Both folders carry the new content even though the client left before any rename.
    CHECK(peer::read_file(peer::local(root + "/a/f")) == "new f");
    CHECK(peer::read_file(peer::local(root + "/b/g")) == "new g");
    // No staging folder is left behind.
    CHECK(peer::in_peer("LC_ALL=C ls -A " + root + "/a " + root + "/b") ==
          root + "/a:\nf\n\n" + root + "/b:\ng\n");
    remove_tree(root);
    remove_tree("/tmp/W");
}

namespace {

std::string make_archive(const std::string& name, const TarMembers& members) {
    // The archive goes in the client folder that peer::known_hosts creates, and its path is
    // returned.
    return write_tar_archive(peer::state() + "/client/" + name, members);
}

} // namespace

TEST_CASE("the environment script runs as root in a private folder") {
    peer::known_hosts();
    // Only scripts/environment.sh.orig is meant to run. The top-level environment.sh must be
    // ignored, as the check for "wrong" shows.
    const std::string archive = make_archive(
        "update.tar.gz", {{"artifacts/ROOT/etc/x", "x"},
                          {"scripts/environment.sh.orig", "echo first line\necho \"$0\"\nexit 3\n"},
                          {"environment.sh", "echo the wrong one\n"}});
    peer::Session s;
    peer::Journal journal;
    SshReports reports;
    // The script ends with exit 3, yet the call returns 0.
    CHECK(execute_environment_script(s.handle, archive.c_str()) == 0);
    const std::string log = reports.log();
    const std::string steps =
        "Uploading file...\nWriting file...\nSending EOF...\nClosing...\nDone\n";
    REQUIRE(log.rfind(steps + "first line\n/tmp/tmp.", 0) == 0);
    CHECK(log.find("wrong") == std::string::npos);
    // "$0" is the script's path in its private folder, which is gone again.
    const std::string script = log.substr(steps.size() + 11, log.size() - steps.size() - 12);
    CHECK(script.size() > 20);
    // 15 is the length of "/environment.sh".
    CHECK(script.substr(script.size() - 15) == "/environment.sh");
    CHECK_FALSE(peer::exists(peer::local(script)));
    const std::string lines = journal.since();
    // In a process group of its own, recorded beside it.
    const std::string folder = script.substr(0, script.size() - 15);
    // setsid -w runs the script in its own session and waits for it. The inner sh writes its PID
    // to $1, the .process-group file, then execs bash on $2, the script, so the recorded PID is
    // bash's.
    CHECK(lines.find(peer::sudo_line("setsid -w sh -c echo\\ \\$\\$\\ \\>\\\"\\$1\\\"\\;\\ "
                                     "exec\\ bash\\ \\\"\\$2\\\" sh " +
                                     folder + "/.process-group " + script)) != std::string::npos);
    // The sudo password never appears in any logged command.
    CHECK(lines.find(peer::password) == std::string::npos);
}

TEST_CASE("the environment script fails without a usable script") {
    peer::known_hosts();
    const std::string none = make_archive("none.tar.gz", {{"artifacts/ROOT/etc/x", "x"}});
    peer::Session s;
    for (const std::string& path : {none, peer::state() + "/client/missing.tar.gz"}) {
        CAPTURE(path);
        SshReports reports;
        // Both an archive with no script and a missing archive give 1, and nothing is uploaded or
        // logged.
        CHECK(execute_environment_script(s.handle, path.c_str()) == 1);
        CHECK(reports.log().empty());
    }
}

TEST_CASE("live output reaches the log in batches, whole") {
    // 4 MiB in small writes: a report per 1 KiB read would be 4096 of them.
    const size_t size = 4 << 20;
    const std::string archive = make_archive(
        "loud.tar.gz",
        {{"environment.sh", "i=0; while [ $i -lt 64 ]; do head -c 65536 /dev/zero | tr '\\0' x; "
                            "i=$((i+1)); done; echo; echo end\n"}});
    // Each report with the time it came.
    struct Report {
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    // The lock covers a callback that may run on a thread other than the test's.
    struct Reports {
        std::mutex mutex;
        std::vector<Report> list;
    } reports;
    sshlib_set_print_callback([&reports](const char* text, uint64_t length) {
        // The time is taken before waiting for the lock, so contention does not push the stamp
        // later.
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(reports.mutex);
        // The text is built from its length, so output need not end with a NUL.
        reports.list.push_back({std::string(text, length), now});
    });
    peer::Session s;
    const int result = execute_environment_script(s.handle, archive.c_str());
    // Cleared before reports goes out of scope, because the callback holds a reference to it.
    sshlib_set_print_callback(nullptr);
    CHECK(result == 0);
    const std::string steps =
        "Uploading file...\nWriting file...\nSending EOF...\nClosing...\nDone\n";
    const std::vector<Report>& list = reports.list;
    std::string log;
    for (const Report& r : list)
        log += r.text;
    // The pieces joined must equal the full output, so nothing is lost or reordered between
    // batches.
    CHECK(log == steps + std::string(size, 'x') + "\nend\n");
    // After the upload's five lines, a report comes once 64 KiB are held, or
    // once 50 ms have passed since the report before; only the last one, the
    // end of the output, may be smaller and sooner. The times are taken in
    // the callback, after the library read the clock for that report and
    // before it read the clock after the previous one: a gap seen here is
    // never shorter than the one the library saw, however slow the machine.
    REQUIRE(list.size() > 6);
    size_t small_and_soon = 0;
    // Indexes 0 to 4 are the five upload lines, so checking starts at index 5. The last report is
    // left out by i + 1 < size.
    for (size_t i = 5; i + 1 < list.size(); ++i) {
        CAPTURE(i);
        const bool whole_batch = list[i].text.size() >= 64 * 1024;
        // Measured from the previous report, which for index 5 is the last upload line.
        const bool waited = list[i].at - list[i - 1].at >= std::chrono::milliseconds(50);
        small_and_soon += !(whole_batch || waited);
    }
    CHECK(small_and_soon == 0);
}
