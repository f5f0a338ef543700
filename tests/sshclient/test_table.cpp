/*
 * Tests the table of SSH clients behind the plain C interface. ssh_client_create hands out numeric
 * ids, ssh_client_destroy frees them by id, and every other call first looks its handle up there.
 * The cases check which id a new client gets, that clients created on several threads at once
 * never share an id, and the fixed error code each operation returns for an id that is unknown or
 * not connected. Each case expects ids to start at 1, so it must leave the table empty when it
 * ends.
 */
#include <doctest/doctest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "sshclient/sshclient.h"

#include "support/ssh_reports.h"

TEST_CASE("a new client takes the smallest free id") {
    SshClientHandle a = ssh_client_create();
    SshClientHandle b = ssh_client_create();
    SshClientHandle c = ssh_client_create();
    CHECK(a.id == 1);
    CHECK(b.id == 2);
    CHECK(c.id == 3);
    // Destroying a client that never connected is quiet.
    ssh_client_destroy(b);
    // Ids 1 and 3 are still in use, so the free 2 is taken before any new id.
    SshClientHandle d = ssh_client_create();
    CHECK(d.id == 2);
    for (auto h : {a, c, d})
        ssh_client_destroy(h);
    // With a, c and d destroyed the table is empty again, so the count restarts at 1.
    CHECK(ssh_client_create().id == 1);
    // A handle built from the bare id destroys the client, so destroy goes by the id alone.
    ssh_client_destroy(SshClientHandle{1});
    ssh_client_destroy(SshClientHandle{1}); // twice: nothing left to do
}

TEST_CASE("clients alive together on several threads hold distinct ids") {
    constexpr int threads = 8, rounds = 50;
    std::vector<std::vector<uint32_t>> seen(threads);
    auto on_threads = [&](auto job) {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(job, t);
        for (auto& w : workers)
            w.join();
    };
    // 8 threads each create 50 clients and destroy none, so all 400 are alive together.
    on_threads([&](int t) {
        for (int i = 0; i < rounds; ++i)
            seen[t].push_back(ssh_client_create().id);
    });
    std::set<uint32_t> all;
    for (const auto& ids : seen)
        all.insert(ids.begin(), ids.end());
    // 400 distinct ids, the smallest 1 and the largest 400, means the ids fill 1..400 with no gap.
    CHECK(all.size() == threads * rounds);
    CHECK(*all.begin() == 1);
    CHECK(*all.rbegin() == threads * rounds);
    // Destroying on several threads must also leave the table empty, which the next id of 1 shows.
    on_threads([&](int t) {
        for (uint32_t id : seen[t])
            ssh_client_destroy(SshClientHandle{id});
    });
    CHECK(ssh_client_create().id == 1);
    ssh_client_destroy(SshClientHandle{1});
}

TEST_CASE("operations on an unknown or unconnected client fail without touching the buffer") {
    SshReports reports;
    SshClientHandle unconnected = ssh_client_create();
    // Id 0, an id never handed out, and a client that exists but never connected.
    for (SshClientHandle h : {SshClientHandle{0}, SshClientHandle{999}, unconnected}) {
        CAPTURE(h.id);
        char buf[16] = "untouched";
        CHECK(ssh_client_exec(h, "true", buf, sizeof buf) == -1);
        CHECK(ssh_client_exec_as_root(h, "true", buf, sizeof buf) == -1);
        CHECK(ssh_client_download_remote_file_as_text(h, "/etc/hostname", buf, sizeof buf) == -1);
        CHECK(ssh_client_make_temp_dir(h, buf, sizeof buf) == -1);
        // The failing calls left even the first byte alone, so they write nothing on failure, not
        // even a terminator.
        CHECK(std::string(buf) == "untouched");
        CHECK(ssh_client_remove_temp_dir(h, "/tmp") == -1);
        // Here "/" exists locally, so the failure comes from the lookup, which copy_file reports
        // as -3.
        CHECK(ssh_client_copy_file(h, "/", "/tmp/x") == -3);
        // Upload reports failure as 1, not as a negative code.
        CHECK(ssh_client_upload_text_to_remote_file(h, "x", "/tmp/x") == 1);
        CHECK(ssh_client_copy_tree_to_root(h, "/tmp") == -1);
    }
    ssh_client_destroy(unconnected);
    CHECK(ssh_client_connect(SshClientHandle{999}, "127.0.0.1", 22, "tolvar", "qzplow",
                             "/nonexistent") == 1);
}

TEST_CASE("a missing local file is reported before the client is looked up") {
    SshReports reports;
    // The id is unknown too, yet the result is -1 (missing file) rather than -3, so the local file
    // is checked first.
    CHECK(ssh_client_copy_file(SshClientHandle{999}, "/nonexistent/file", "/tmp/x") == -1);
    CHECK(reports.progress().empty());
    CHECK(is_file_exists("/") == 1);
    CHECK(is_file_exists("/etc/passwd") == 1);
    CHECK(is_file_exists("/nonexistent/file") == 0);
    // A null path counts as a missing file.
    CHECK(is_file_exists(nullptr) == 0);
}
