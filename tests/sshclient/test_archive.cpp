/*
 * Builds tar archives in a private temporary folder and checks check_archieve_struct_2's result
 * codes and log output. It covers member layouts first, then files that are missing, not gzip tar,
 * or not regular files. It also checks that read_environment_script returns the first member whose
 * path contains environment.sh. That lookup yields nothing when no member matches, when the member
 * holds a NUL byte, or when the file is missing.
 */
#include <doctest/doctest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "sshclient/ssh_archive.h"
#include "sshclient/sshclient.h"

#include "support/ssh_reports.h"
#include "support/stream_text.h"
#include "support/tar_archive.h"

namespace {

// A folder of the test's own, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        // mkdtemp replaces the XXXXXX with unique characters and creates the folder; REQUIRE stops
        // the test if that fails.
        char tmpl[] = "/tmp/kestrum-archive-XXXXXX";
        REQUIRE(::mkdtemp(tmpl));
        path = tmpl;
    }
    // The (void)! discards std::system's result.
    ~TempDir() { (void)!std::system(("rm -rf '" + path + "'").c_str()); }
};

// gzip defaults to true; passing false writes a plain tar, as the "plain tar" row needs.
std::string make_archive(const TempDir& dir, const std::string& name, const TarMembers& members,
                         bool gzip = true) {
    return write_tar_archive(dir.path + "/" + name, members, gzip);
}

std::string write_file(const TempDir& dir, const std::string& name, const std::string& bytes) {
    std::string path = dir.path + "/" + name;
    // The temporary stream writes the bytes and closes at the end of the statement, before the
    // path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return stream_text(in);
}

} // namespace

TEST_CASE("archive structure check over archives built here") {
    struct Row {
        const char* name;
        TarMembers members;
        int result;
    };
    // These rows fix the codes: 0 for a layout that passes, 1 for one that is rejected, and 2 for
    // a member path that is not valid UTF-8. The "substrings anywhere" row passes although no name
    // equals ROOT, CHECKSUM or SIGNATURE, and "case matters" fails on lower-case root.
    const Row rows[] = {
        {"complete", {{"artifacts/ROOT/etc/x", "x"}, {"CHECKSUM", ""}, {"SIGNATURE", ""}}, 0},
        {"all under ROOT", {{"ROOT/a", ""}, {"ROOT/CHECKSUM", ""}, {"ROOT/SIGNATURE", ""}}, 1},
        {"case matters", {{"root/a", ""}, {"CHECKSUM", ""}, {"SIGNATURE", ""}}, 1},
        {"no signature", {{"artifacts/ROOT/a", ""}, {"CHECKSUM", ""}}, 1},
        {"empty", {}, 1},
        {"substrings anywhere",
         {{"x/SIGNATURE.sig", ""}, {"a/bROOTc", ""}, {"sums/CHECKSUM.sha256", ""}},
         0},
        {"path not UTF-8", {{"artifacts/ROOT/\xFF", ""}, {"CHECKSUM", ""}, {"SIGNATURE", ""}}, 2},
    };
    TempDir dir;
    SshReports reports;
    for (const Row& r : rows) {
        CAPTURE(r.name);
        std::string path = make_archive(dir, std::string(r.name) + ".tar.gz", r.members);
        CHECK(check_archieve_struct_2(path.c_str()) == r.result);
    }
    CHECK(reports.log().empty()); // neither a missing kind nor a bad member is logged
}

TEST_CASE("archive check of files that are not usable archives") {
    TempDir dir;
    const TarMembers complete = {{"artifacts/ROOT/a", "a"}, {"CHECKSUM", ""}, {"SIGNATURE", ""}};
    const std::string good = read_file(make_archive(dir, "good.tar.gz", complete));
    const std::string fifo = dir.path + "/pipe.tar.gz";
    // A FIFO with no writer, to show the check returns 3 instead of waiting on it.
    REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    const std::string random_link = dir.path + "/random.tar.gz";
    REQUIRE(::symlink("/dev/urandom", random_link.c_str()) == 0);
    struct Row {
        const char* name;
        std::string path;
        int result;
        const char* log;
    };
    // 512 with "File not found" for a missing path; 2 with no log for content that is not readable
    // gzip tar. 3 with "File is not a regular file" for folders, FIFOs, devices and a symlink to a
    // device.
    const Row rows[] = {
        {"missing", dir.path + "/missing.tar.gz", 512, "File not found\n"},
        {"not gzip", write_file(dir, "text.tar.gz", "just some text, not gzip data\n"), 2, ""},
        {"plain tar", make_archive(dir, "plain.tar", complete, false), 2, ""},
        {"cut short", write_file(dir, "short.tar.gz", good.substr(0, good.size() / 2)), 2, ""},
        {"empty file", write_file(dir, "empty.tar.gz", ""), 2, ""},
        // Typed by hand: none may hold the job at the open or the reads, and
        // each is named for what it is.
        {"a folder", dir.path, 3, "File is not a regular file\n"},
        {"a FIFO without a writer", fifo, 3, "File is not a regular file\n"},
        {"an endless device", "/dev/zero", 3, "File is not a regular file\n"},
        {"a link to a device", random_link, 3, "File is not a regular file\n"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.name);
        // A new SshReports for each row keeps each log to that row's output.
        SshReports reports;
        CHECK(check_archieve_struct_2(r.path.c_str()) == r.result);
        CHECK(reports.log() == r.log);
    }
}

TEST_CASE("the environment script is the first member named so") {
    TempDir dir;
    auto path = make_archive(dir, "update.tar.gz",
                             {{"artifacts/ROOT/a", "a"},
                              {"scripts/environment.sh.orig", "echo first\n"},
                              {"environment.sh", "echo second\n"}});
    // "scripts/environment.sh.orig" comes before "environment.sh" and wins, so a path only
    // containing the name counts.
    auto script = sshclient::read_environment_script(path.c_str());
    REQUIRE(script);
    CHECK(*script == "echo first\n");

    auto none = make_archive(dir, "none.tar.gz", {{"artifacts/ROOT/a", "a"}});
    CHECK_FALSE(sshclient::read_environment_script(none.c_str()));
    // The three bytes a, NUL, b are enough for the lookup to yield no script.
    auto binary = make_archive(dir, "binary.tar.gz", {{"environment.sh", std::string("a\0b", 3)}});
    CHECK_FALSE(sshclient::read_environment_script(binary.c_str()));
    CHECK_FALSE(sshclient::read_environment_script((dir.path + "/missing").c_str()));
}
