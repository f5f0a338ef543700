// The update wizard's jobs against the SSH test peer: reboot, the installed
// programs, installing an update archive and its environment script.
#include <doctest/doctest.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <future>
#include <thread>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "provisioning/jobs.h"
#include "sshclient/ssh_text.h"

#include "frozen_session.h"
#include "job_sink.h"
#include "peer/peer.h"
#include "support/console_capture.h"
#include "support/tar_archive.h"
#include "support/time_scale.h"

namespace fs = std::filesystem;

namespace {

JobLogin login(const std::string& address = "127.0.0.1") {
    return JobLogin{address, peer::password, peer::known_hosts(), nullptr};
}

std::set<std::string> entries(const std::string& remote_folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(peer::local(remote_folder)))
        names.insert(e.path().filename().string());
    return names;
}

// An update archive of the test's own outside the peer, removed when it goes.
struct Archive {
    std::string path;
    Archive(const std::string& name, const TarMembers& members) {
        peer::known_hosts(); // makes the folder
        path = write_tar_archive(peer::state() + "/client/" + name, members);
    }
    ~Archive() { std::remove(path.c_str()); }
};

TarMembers update_members(const std::string& file, const std::string& content) {
    return {{"artifacts/ROOT/" + file, content},
            {"artifacts/CHECKSUM", "c"},
            {"artifacts/SIGNATURE", "s"}};
}

void set_service(const char* state) {
    std::FILE* f = std::fopen(peer::local("/var/peer/orbisd.state").c_str(), "w");
    REQUIRE(f);
    std::fputs(state, f);
    std::fclose(f);
}

std::string service_state() {
    return peer::read_file(peer::local("/var/peer/orbisd.state"));
}

const char* const success_line = "Програмное обеспечение успешно обновлено.";

} // namespace

TEST_CASE("reboot") {
    SUBCASE("a reboot that returns") {
        JobReports reports;
        peer::Journal journal;
        reboot_job(*reports, login());
        CHECK(in_order(reports->log(),
                       {"Connection established\n", "Rebooting...\n", "Operation complete\n"}));
        CHECK(reports->progress() == std::vector<float>{10, 50, 90, 10, 100});
        CHECK(reports->clears() == 1);
        CHECK(journal.since().find(peer::sudo_line("reboot") + "reboot") != std::string::npos);
    }
    SUBCASE("a reboot that drops the session is reported as failed") {
        std::fclose(std::fopen(peer::local("/var/peer/reboot-drops").c_str(), "w"));
        JobReports reports;
        reboot_job(*reports, login());
        std::remove(peer::local("/var/peer/reboot-drops").c_str());
        CHECK(reports->log().find("Failed to reboot\n") != std::string::npos);
        CHECK(reports->log().find("Operation complete") == std::string::npos);
        CHECK(reports->progress().back() == 10);
    }
}

TEST_CASE("an unreachable controller") {
    JobReports reports;
    ConsoleCapture console;
    reboot_job(*reports, login("127.0.0.4"));
    CHECK(reports->log() == "Connection timeout\n" + connection_failed_message("127.0.0.4") + "\n");
    reports->clear_log();
    CHECK_FALSE(netplan_load_job(*reports, login("127.0.0.4")));
    CHECK(reports->log() == "Connection timeout\nFailed to connect to 127.0.0.4\n");
    CHECK(console.text.find("config:") == std::string::npos);
}

TEST_CASE("the connection check") {
    JobReports reports;
    connection_check_job(*reports, login());
    // (a first connection also logs the stored host key in between)
    CHECK(in_order(reports->log(),
                   {"Connecting to 127.0.0.1...\n", " checked\nOperation complete\n"}));
    reports->clear_log();
    connection_check_job(*reports, login("127.0.0.2"));
    CHECK(in_order(reports->log(), {"Connecting to 127.0.0.2...\n",
                                    "Authentication failed\nFailed to connect to 127.0.0.2\n"}));
    CHECK(reports->log().find("checked") == std::string::npos);
}

TEST_CASE("the installed programs") {
    JobReports reports;
    ConsoleCapture console;
    info_job(*reports, login());
    const std::string log = reports->log();
    CHECK(log.find("uname: Linux ") != std::string::npos);
    // lsb_release separates its label with a TAB
    CHECK(in_order(log, {"lsb_release: Ubuntu 22.04.3 LTS\n", "tolvar version: tolvar 3.2.1\n",
                         "orbisd version: unknown\n", "quorvane version: quorvane version 1.4.0\n",
                         "pellisk version: not installed\n",
                         "draskel version: draskel 0.9.2\nbuilt 2024-03-01\n",
                         "Ostravine version: Ostravine 5.0.1\n", "mosquitto is installed\n",
                         "mosquitto_pub is not installed\n", "mosquitto_sub is not installed\n"}));
    const std::vector<float> progress = reports->progress();
    REQUIRE(progress.size() > 3);
    std::vector<int> shown;
    for (size_t i = 3; i < progress.size(); ++i)
        shown.push_back(static_cast<int>(progress[i]));
    CHECK(shown == std::vector<int>{10, 10, 18, 26, 34, 42, 50, 59, 67, 75, 83, 91, 100});
    CHECK(console.text.find("info button handle") != std::string::npos);
}

TEST_CASE("an update is installed") {
    const std::set<std::string> tmp_before = entries("/tmp");
    set_service("active\n");
    std::remove(peer::local("/var/peer/orbisd.enabled").c_str());
    // A name with blanks and shell characters reaches the controller as a name.
    Archive archive("up date $(touch pwned) 'q'; x.tar.gz",
                    update_members("opt/kestrum/etc/app.conf", "new version\n"));
    JobReports reports;
    ConsoleCapture console;
    peer::Journal journal;
    update_job(*reports, login(), archive.path);

    const std::string log = reports->log();
    CHECK(in_order(log, {"Обновление програмного обеспечения удалённого хоста 127.0.0.1.\n",
                         "Архив верифицирован.\n", "Соединение успешно установлено.\n",
                         "Извлечение файлов проекта...\n", "Отключение контрольного демона...\n",
                         "Установка...\n", "Copying ", "Запуск контрольного демона...\n",
                         success_line}));
    CHECK(peer::read_file(peer::local("/opt/kestrum/etc/app.conf")) == "new version\n");
    CHECK(service_state() == "active\n");
    CHECK(peer::exists(peer::local("/var/peer/orbisd.enabled")));
    const std::string commands = journal.since();
    CHECK(in_order(commands,
                   {"tar -xpf ", "systemctl stop orbisd.service\n", "--keep-directory-symlink",
                    "systemctl daemon-reload\n", "systemctl start orbisd.service\n",
                    "systemctl enable orbisd.service\n"}));
    // The new file is synced before its rename, and its file system once
    // after the last rename, before the service starts and success is said.
    CHECK(in_order(commands, {"\nsync -- ", "\nsync -f -- /opt", "systemctl daemon-reload\n"}));
    CHECK(commands.rfind("\nsync ") == commands.find("\nsync -f -- /opt"));
    CHECK_FALSE(peer::exists(peer::local("/home/tolvar/pwned")));
    CHECK_FALSE(peer::exists(peer::local("/tmp/pwned")));
    CHECK(entries("/tmp") == tmp_before);
    // 0, the connect's values, 0 again, the archive copy's own values up to
    // 100, 50, the tree copy's own, and 100 at the end
    const std::vector<float> progress = reports->progress();
    REQUIRE(progress.size() > 7);
    CHECK(std::vector<float>(progress.begin(), progress.begin() + 5) ==
          std::vector<float>{0, 10, 50, 90, 0});
    const auto fifty = std::find(progress.begin() + 5, progress.end(), 50.0f);
    REQUIRE(fifty != progress.end());
    CHECK(*(fifty - 1) == 100);
    CHECK(progress.back() == 100);
    for (const std::string& text : {log, console.text, commands})
        CHECK(text.find(peer::password) == std::string::npos);
    fs::remove_all(peer::local("/opt/kestrum"));
}

TEST_CASE("a failing update step ends the installation and restarts the service") {
    struct Row {
        const char* what;
        TarMembers members;
        const char* failure;
        bool stopped; // the service was stopped and so started again
    };
    const Row rows[] = {
        {"tar refuses a member",
         {{"artifacts/ROOT/opt/kestrum/a", "a"},
          {"CHECKSUM", ""},
          {"SIGNATURE", ""},
          {"artifacts/../../escape", "x"}},
         "Ошибка на шаге \"tar\"",
         false},
        {"no artifacts/ROOT tree",
         {{"artifacts/ROOTS/opt/a", "a"}, {"CHECKSUM", ""}, {"SIGNATURE", ""}},
         "Ошибка на шаге \"artifacts/ROOT\"",
         false},
        // the account cannot write /etc: found before the service stops
        {"a folder that cannot be written", update_members("etc/kestrum-update-test.conf", "x"),
         "Ошибка на шаге \"проверка artifacts/ROOT\"", false},
    };
    for (const Row& r : rows) {
        CAPTURE(std::string(r.what));
        const std::set<std::string> tmp_before = entries("/tmp");
        set_service("active\n");
        Archive archive("update.tar.gz", r.members);
        JobReports reports;
        peer::Journal journal;
        update_job(*reports, login(), archive.path);
        const std::string log = reports->log();
        CHECK(log.find(r.failure) != std::string::npos);
        CHECK(log.find(success_line) == std::string::npos);
        CHECK(service_state() == "active\n");
        CHECK((journal.since().find("systemctl stop") != std::string::npos) == r.stopped);
        CHECK((journal.since().find("systemctl start") != std::string::npos) == r.stopped);
        CHECK(entries("/tmp") == tmp_before);
        fs::remove_all(peer::local("/opt/kestrum"));
    }
}

TEST_CASE("an update archive that fails the check makes no connection") {
    Archive bad("bad.tar.gz", {{"root/a", "a"}, {"CHECKSUM", ""}, {"SIGNATURE", ""}});
    // Paths typed by hand that name no regular file.
    const std::string fifo = peer::state() + "/client/pipe.tar.gz";
    const std::string random_link = peer::state() + "/client/random.tar.gz";
    std::remove(fifo.c_str());
    std::remove(random_link.c_str());
    REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    REQUIRE(::symlink("/dev/urandom", random_link.c_str()) == 0);
    const char* const not_a_file = "Путь к архиву указывает не на обычный файл.\n";
    struct Row {
        std::string path;
        const char* line;
    };
    const Row rows[] = {
        {"", "Путь к архиву проекта не задан.\n"},
        {peer::state() + "/client/missing.tar.gz", "Архив проекта не найден по указанному пути.\n"},
        {bad.path, "Структура архива не соответствует ожидаемой.\n"},
        {peer::state() + "/client", not_a_file},
        {fifo, not_a_file},
        {"/dev/null", not_a_file},
        {random_link, not_a_file},
    };
    for (const Row& r : rows) {
        CAPTURE(r.path);
        JobReports reports;
        peer::Journal journal;
        update_job(*reports, login(), r.path);
        CHECK(in_order(reports->log(), {"Обновление програмного обеспечения удалённого хоста",
                                        "Archieve verification...\n", r.line}));
        CHECK(reports->log().find("Соединение") == std::string::npos);
        CHECK(journal.since().empty());
    }
    std::remove(fifo.c_str());
    std::remove(random_link.c_str());
}

TEST_CASE("the environment script") {
    Archive archive("env.tar.gz", {{"artifacts/ROOT/a", ""},
                                   {"CHECKSUM", ""},
                                   {"SIGNATURE", ""},
                                   {"environment.sh", "echo one\necho two\nexit 3\n"}});
    JobReports reports;
    environment_job(*reports, login(), archive.path);
    // the script's failing status does not count: it ran
    CHECK(in_order(reports->log(), {"Connection established\n", "Архив верифицирован.\n",
                                    "one\ntwo\n", "Operation complete\n"}));
    const std::vector<float> progress = reports->progress();
    REQUIRE(progress.size() > 3);
    CHECK(std::vector<float>(progress.begin() + 3, progress.end()) ==
          std::vector<float>{10, 50, 100});
}

TEST_CASE("a stopped job cuts its connection, ends its remote work and removes its folder") {
    const std::string pid_file = "/tmp/environment-script.pid";
    struct Row {
        const char* what;
        const char* head; // the script's first lines
    };
    // A script that ignores TERM (and its sleep with it) is killed after a
    // short grace.
    const Row rows[] = {{"an ordinary script", ""},
                        {"a script that ignores TERM", "trap '' TERM\n"}};
    for (const Row& r : rows) {
        CAPTURE(r.what);
        std::remove(peer::local(pid_file).c_str());
        Archive archive("slow.tar.gz",
                        {{"artifacts/ROOT/a", ""},
                         {"CHECKSUM", ""},
                         {"SIGNATURE", ""},
                         {"environment.sh", std::string(r.head) + "echo $$ >" + pid_file +
                                                "\necho started\nsleep 120\necho late\n"}});
        const std::set<std::string> tmp_before = entries("/tmp");
        JobControl control;
        JobLogin l = login();
        l.control = &control;
        JobReports reports;
        auto job =
            std::async(std::launch::async, [&] { environment_job(*reports, l, archive.path); });
        bool started = false;
        for (int i = 0; i < 1200 && !started; ++i) {
            started = reports->log().find("started\n") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        REQUIRE(started);
        int script = 0;
        std::ifstream(peer::local(pid_file)) >> script;
        REQUIRE(script > 0);
        control.stop();
        // Far less than the script's sleep, on any machine.
        CHECK(job.wait_for(std::chrono::seconds(60)) == std::future_status::ready);
        job.wait();
        // The stop message, not the library's text about the cut connection.
        const std::string log = reports->log();
        CHECK(log.substr(log.size() - std::string("Операция прервана.\n").size()) ==
              "Операция прервана.\n");
        CHECK(log.find("Error") == std::string::npos);
        CHECK(log.find("Failed to upload/execute environment script") == std::string::npos);
        CHECK(log.find("late") == std::string::npos);
        // The script was ended and its folder removed over a new connection.
        bool ended = false;
        for (int i = 0; i < 600 && !ended; ++i) {
            ended = ::kill(script, 0) != 0;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        CHECK(ended);
        if (!ended)
            ::kill(-script, SIGKILL);
        std::set<std::string> tmp_after = entries("/tmp");
        tmp_after.erase("environment-script.pid");
        CHECK(tmp_after == tmp_before);
        std::remove(peer::local(pid_file).c_str());
    }
}

namespace {

mode_t mode_of(const std::string& local_path) {
    struct stat st {};
    REQUIRE(::lstat(local_path.c_str(), &st) == 0);
    return st.st_mode & 07777;
}

} // namespace

TEST_CASE("an update into a merged-/usr root keeps every link and mode") {
    // The sandbox root: lib and bin are links into usr, as on a merged-/usr
    // controller, and its folders have their own modes.
    const std::string root = "/opt/merged-root";
    fs::remove_all(peer::local(root));
    fs::create_directories(peer::local(root + "/usr/lib/systemd/system"));
    fs::create_directories(peer::local(root + "/usr/bin"));
    fs::create_directories(peer::local(root + "/opt"));
    std::ofstream(peer::local(root + "/usr/lib/libkept.so")) << "kept";
    fs::create_symlink("usr/lib", peer::local(root + "/lib"));
    fs::create_symlink("usr/bin", peer::local(root + "/bin"));
    peer::give_to_account(root);
    REQUIRE(::chmod(peer::local(root + "/usr").c_str(), 0755) == 0);
    REQUIRE(::chmod(peer::local(root + "/opt").c_str(), 0711) == 0);

    struct Row {
        const char* path; // under the root
        TarEntry::Kind kind;
        unsigned mode;
    };
    const Row rows[] = {
        {"opt/kestrum/bin/setuid", TarEntry::File, 04755},
        {"opt/kestrum/bin/setgid", TarEntry::File, 02755},
        {"opt/kestrum/spool", TarEntry::Folder, 01777},
        {"opt/kestrum/shared", TarEntry::Folder, 0775},
        {"opt/kestrum/shared/notes", TarEntry::File, 0664},
        {"opt/kestrum/secret", TarEntry::File, 0600},
        {"opt/kestrum/private", TarEntry::Folder, 0700},
        {"bin/kestrum-tool", TarEntry::File, 04755},
    };
    std::vector<TarEntry> members = {
        {"artifacts/CHECKSUM", TarEntry::File, 0644, "c"},
        {"artifacts/SIGNATURE", TarEntry::File, 0644, "s"},
        {"artifacts/ROOT/opt/kestrum", TarEntry::Folder, 0755, ""},
        {"artifacts/ROOT/opt/kestrum/bin", TarEntry::Folder, 0755, ""},
        {"artifacts/ROOT/lib/systemd/system/orbisd.service", TarEntry::File, 0644, "[Unit]\n"},
        {"artifacts/ROOT/lib/x/y", TarEntry::File, 0644, "y"},
    };
    for (const Row& r : rows)
        members.push_back({std::string("artifacts/ROOT/") + r.path, r.kind, r.mode, r.path});
    peer::known_hosts(); // makes the folder
    const std::string archive = write_tar_entries(peer::state() + "/client/merged.tar.gz", members);
    set_service("active\n");
    JobReports reports;
    update_job(*reports, login(), archive, root);
    std::remove(archive.c_str());
    CHECK(reports->log().find(success_line) != std::string::npos);

    for (const char* link : {"/lib", "/bin"}) {
        CAPTURE(link);
        CHECK(fs::is_symlink(peer::local(root + link)));
        CHECK(fs::read_symlink(peer::local(root + link)) == fs::path("usr") / (link + 1));
    }
    CHECK(peer::read_file(peer::local(root + "/usr/lib/systemd/system/orbisd.service")) ==
          "[Unit]\n");
    CHECK(peer::read_file(peer::local(root + "/usr/lib/x/y")) == "y");
    CHECK(peer::read_file(peer::local(root + "/usr/lib/libkept.so")) == "kept");
    CHECK(peer::exists(peer::local(root + "/usr/bin/kestrum-tool")));
    // Folders that were there keep their modes.
    CHECK(mode_of(peer::local(root + "/usr")) == 0755);
    CHECK(mode_of(peer::local(root + "/opt")) == 0711);
    for (const Row& r : rows) {
        CAPTURE(r.path);
        CHECK(mode_of(peer::local(root + "/" + r.path)) == r.mode);
    }
    fs::remove_all(peer::local(root));
}

TEST_CASE("an archive whose tree is a link is refused before the service stops") {
    // Trees outside the unpacked archive that such links point to.
    fs::remove_all(peer::local("/home/tolvar/outside"));
    fs::create_directories(peer::local("/home/tolvar/outside/ROOT/opt/kestrum-outside"));
    std::ofstream(peer::local("/home/tolvar/outside/ROOT/opt/kestrum-outside/x")) << "x";
    peer::give_to_account("/home/tolvar/outside");
    struct Row {
        const char* what;
        std::vector<TarEntry> tree;
    };
    const Row rows[] = {
        {"artifacts/ROOT a link to another folder",
         {{"artifacts", TarEntry::Folder, 0755, ""},
          {"artifacts/ROOT", TarEntry::Link, 0777, "/home/tolvar/outside/ROOT"}}},
        {"artifacts a link to another folder",
         {{"artifacts", TarEntry::Link, 0777, "/home/tolvar/outside"},
          {"ROOT-marker", TarEntry::File, 0644, ""}}},
        {"artifacts/ROOT a link to ..",
         {{"artifacts", TarEntry::Folder, 0755, ""},
          {"artifacts/ROOT", TarEntry::Link, 0777, ".."},
          {"opt/kestrum-outside/x", TarEntry::File, 0644, "x"}}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        std::vector<TarEntry> members = r.tree;
        members.push_back({"CHECKSUM", TarEntry::File, 0644, "c"});
        members.push_back({"SIGNATURE", TarEntry::File, 0644, "s"});
        peer::known_hosts(); // makes the folder
        const std::string archive =
            write_tar_entries(peer::state() + "/client/linked.tar.gz", members);
        const std::set<std::string> tmp_before = entries("/tmp");
        set_service("active\n");
        JobReports reports;
        peer::Journal journal;
        update_job(*reports, login(), archive);
        std::remove(archive.c_str());
        const std::string log = reports->log();
        CHECK(log.find("Ошибка на шаге \"artifacts/ROOT\"") != std::string::npos);
        CHECK(log.find(success_line) == std::string::npos);
        CHECK(journal.since().find("systemctl stop") == std::string::npos);
        CHECK(service_state() == "active\n");
        CHECK_FALSE(peer::exists(peer::local("/opt/kestrum-outside")));
        CHECK(entries("/tmp") == tmp_before);
        fs::remove_all(peer::local("/opt/kestrum-outside"));
    }
    fs::remove_all(peer::local("/home/tolvar/outside"));
}

namespace {

// How often text holds piece.
size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// A wait for the controller that ran out of time, as the library reports it
// on the console; a step refused at once over a link already given up says
// "earlier" instead.
const char* const timed_out = "no answer from the controller (";

// The update job run while the peer freezes its SSH session at some step
// (the flag file names how).
struct FrozenUpdate {
    JobReports reports;
    ConsoleCapture console;
    peer::Journal journal;
    bool frozen = false;

    FrozenUpdate(const std::string& flag, const std::string& flag_text,
                 const std::string& archive_path, const std::string& root = "/") {
        JobLogin l = login();
        // Only the frozen step waits for it.
        l.timeout = std::chrono::milliseconds(scaledMs(5000));
        frozen = run_with_frozen_session(flag, flag_text,
                                         [&] { update_job(*reports, l, archive_path, root); });
    }
};

} // namespace

TEST_CASE("a controller that stops answering ends the job after one time-out") {
    const std::set<std::string> tmp_before = entries("/tmp");
    set_service("active\n");
    Archive archive("update.tar.gz", update_members("opt/kestrum/a", "a"));
    // The session is frozen once the service's stop runs.
    FrozenUpdate run("/var/peer/systemctl-stop-hangs", "", archive.path);
    REQUIRE(run.frozen);
    const std::string log = run.reports->log();
    CAPTURE(log);
    CHECK(log.find("no answer from the controller") != std::string::npos);
    CHECK(log.find(success_line) == std::string::npos);
    // One wait ran out; every later step was refused at once instead of
    // waiting for a time-out of its own.
    CHECK(count_of(run.console.text, timed_out) == 1);
    // The service may be stopped now: the log says so and how to start it.
    CHECK(in_order(log,
                   {"orbisd.service may be left stopped", "sudo systemctl start orbisd.service"}));
    CHECK(entries("/tmp") == tmp_before);
}

TEST_CASE("a controller that stops answering before the service stops is named as such") {
    struct Row {
        const char* what;
        const char* words;  // the root command the session freezes after
        const char* blamed; // the step's own line, which would blame the archive
    };
    const Row rows[] = {
        {"the unpack", "--no-same-owner --no-overwrite-dir -C", "Ошибка на шаге \"tar\""},
        {"the artifacts check", "[ -d artifacts/ROOT ]", "Ошибка на шаге \"artifacts/ROOT\""},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        const std::set<std::string> tmp_before = entries("/tmp");
        set_service("active\n");
        Archive archive("update.tar.gz", update_members("opt/kestrum/a", "a"));
        FrozenUpdate run("/var/peer/sudo-freezes-on", r.words, archive.path);
        REQUIRE(run.frozen);
        const std::string log = run.reports->log();
        CAPTURE(log);
        CHECK(log.find("The job ends here: no answer from the controller.") != std::string::npos);
        CHECK(log.find(r.blamed) == std::string::npos);
        CHECK(log.find("Ошибка") == std::string::npos);
        CHECK(log.find("may be left stopped") == std::string::npos);
        CHECK(run.journal.since().find("systemctl") == std::string::npos);
        CHECK(service_state() == "active\n");
        CHECK(count_of(run.console.text, timed_out) == 1);
        CHECK(entries("/tmp") == tmp_before);
        fs::remove_all(peer::local("/opt/kestrum"));
    }
}

namespace {

// What a sandbox root inside the peer holds: every entry's kind, mode,
// owner, size and link target, and every file's checksum.
std::string root_listing(const std::string& root) {
    return peer::in_peer("cd " + sshclient::shell_quote(root) +
                         " && find . -printf '%y %m %u:%g %s %l %p\\n' | LC_ALL=C sort && "
                         "find . -type f -exec md5sum {} + | LC_ALL=C sort");
}

} // namespace

TEST_CASE("an archive that would replace a folder, a link to one or a file is refused before "
          "the service stops") {
    // A merged-/usr root: lib and bin are links into usr.
    const std::string root = "/opt/linked-root";
    fs::remove_all(peer::local(root));
    fs::create_directories(peer::local(root + "/usr/lib"));
    fs::create_directories(peer::local(root + "/usr/bin"));
    fs::create_directories(peer::local(root + "/opt/kestrum"));
    std::ofstream(peer::local(root + "/usr/lib/libkept.so")) << "kept";
    std::ofstream(peer::local(root + "/usr/bin/kept")) << "kept";
    std::ofstream(peer::local(root + "/opt/kestrum/a")) << "old a";
    fs::create_symlink("usr/lib", peer::local(root + "/lib"));
    fs::create_symlink("usr/bin", peer::local(root + "/bin"));
    peer::give_to_account(root);

    struct Row {
        const char* what;
        std::vector<TarEntry> tree; // under artifacts/ROOT
        const char* entry;          // the first entry refused
        const char* target;         // what it would replace
    };
    const Row rows[] = {
        {"lib as a link elsewhere",
         {{"lib", TarEntry::Link, 0777, "usr/lib64"}},
         "lib",
         "a link to a folder"},
        // Only the very same target text passes as the root's own link.
        {"lib as a link to the same folder written otherwise",
         {{"lib", TarEntry::Link, 0777, "usr/lib/"}},
         "lib",
         "a link to a folder"},
        {"a file bin", {{"bin", TarEntry::File, 0755, "#!/bin/sh\n"}}, "bin", "a link to a folder"},
        {"usr/lib as a link over a folder",
         {{"usr", TarEntry::Folder, 0755, ""},
          {"usr/bin/new-tool", TarEntry::File, 0755, "new"},
          {"usr/lib", TarEntry::Link, 0777, "../lib64"}},
         "usr/lib",
         "a folder"},
        {"a folder over a file",
         {{"usr/lib/libkept.so", TarEntry::Folder, 0755, ""},
          {"usr/lib/libkept.so/x", TarEntry::File, 0644, "x"}},
         "usr/lib/libkept.so",
         "a file"},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        // An ordinary file first, which a copy that stops half-way would
        // already have installed.
        std::vector<TarEntry> members = {
            {"artifacts/ROOT/opt/kestrum/a", TarEntry::File, 0644, "new a"},
            {"artifacts/CHECKSUM", TarEntry::File, 0644, "c"},
            {"artifacts/SIGNATURE", TarEntry::File, 0644, "s"}};
        for (TarEntry e : r.tree) {
            e.path = "artifacts/ROOT/" + e.path;
            members.push_back(e);
        }
        peer::known_hosts(); // makes the folder
        const std::string archive =
            write_tar_entries(peer::state() + "/client/refused.tar.gz", members);
        const std::string before = root_listing(root);
        set_service("active\n");
        JobReports reports;
        peer::Journal journal;
        update_job(*reports, login(), archive, root);
        std::remove(archive.c_str());
        const std::string log = reports->log();
        CAPTURE(log);
        CHECK(log.find("\"" + std::string(r.entry) + "\"") != std::string::npos);
        CHECK(log.find(root + "/" + r.entry + ", " + r.target) != std::string::npos);
        CHECK(log.find(success_line) == std::string::npos);
        CHECK(journal.since().find("systemctl stop") == std::string::npos);
        CHECK(service_state() == "active\n");
        CHECK(root_listing(root) == before);
    }
    fs::remove_all(peer::local(root));
}

namespace {

// A tmpfs of size bytes over remote_folder inside the peer, owned by the
// peer account, unmounted and removed when this goes.
struct SmallFileSystem {
    std::string folder;
    SmallFileSystem(const std::string& remote_folder, size_t size) : folder(remote_folder) {
        const std::string uid = std::to_string(peer::account_uid());
        const std::string q = sshclient::shell_quote(folder);
        peer::in_peer("mkdir -p " + q + " && mount -t tmpfs -o size=" + std::to_string(size) +
                      ",mode=755,uid=" + uid + ",gid=" + uid + " peer-small " + q);
        REQUIRE(peer::in_peer("findmnt -n -o FSTYPE --target " + q) == "tmpfs\n");
    }
    ~SmallFileSystem() {
        const std::string q = sshclient::shell_quote(folder);
        peer::in_peer("umount " + q + " && rmdir " + q);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // The bytes free there, as an ordinary user may use them.
    long long free_bytes() const {
        return std::stoll(peer::in_peer("echo $(($(stat -f -c '%a*%S' " +
                                        sshclient::shell_quote(folder) + ")))"));
    }
};

// Runs script in the peer as the peer account.
void as_account(const std::string& script) {
    const std::string uid = std::to_string(peer::account_uid());
    peer::in_peer("setpriv --reuid=" + uid + " --regid=" + uid + " --clear-groups sh -c " +
                  sshclient::shell_quote(script));
}

} // namespace

TEST_CASE("an update that does not fit its file system is refused before the service stops") {
    // An 8 MiB root where a 700 kB library is to be replaced by 12 MiB.
    const std::string root = "/opt/small-root";
    SmallFileSystem small(root, 8 << 20);
    as_account("mkdir -p /opt/small-root/opt/app && "
               "head -c 700000 /dev/urandom >/opt/small-root/opt/app/lib.so");
    const long long free_bytes = small.free_bytes();
    const std::string before = root_listing(root);
    Archive archive("large.tar.gz", update_members("opt/app/lib.so", std::string(12 << 20, 'n')));
    set_service("active\n");
    JobReports reports;
    peer::Journal journal;
    update_job(*reports, login(), archive.path, root);
    const std::string log = reports->log();
    CAPTURE(log);
    // The figures: what is free there and what the tree needs.
    CHECK(log.find("not enough free space") != std::string::npos);
    CHECK(log.find(root) != std::string::npos);
    CHECK(log.find(std::to_string(free_bytes) + " bytes free") != std::string::npos);
    CHECK(log.find(std::to_string(12 << 20) + " bytes") != std::string::npos);
    CHECK(log.find(success_line) == std::string::npos);
    CHECK(journal.since().find("systemctl stop") == std::string::npos);
    CHECK(service_state() == "active\n");
    CHECK(root_listing(root) == before);
}

TEST_CASE("a disk that fills up during an update leaves every file old or new") {
    // The root spreads over two file systems: the files of app/ go first;
    // the small one under small/ has room for its file when the tree is
    // checked, and is then filled by something else.
    struct Row {
        const char* what;
        const char* hook; // runs the filling
        size_t replaced;  // files of app/ already new
        const char* said;
    };
    const Row rows[] = {
        // The copy checks again and changes nothing.
        {"while the service stops", "/var/peer/systemctl-stop-runs", 0,
         "not enough free space on the file system of /opt/spread-root/small"},
        // After app/, before small/: the copy fails half-way.
        {"while the files are copied", "/var/peer/sync-runs", 2,
         "Already replaced by the new version (2):"},
    };
    const std::string root = "/opt/spread-root";
    for (const Row& r : rows) {
        CAPTURE(r.what);
        fs::remove_all(peer::local(root));
        fs::create_directories(peer::local(root + "/app"));
        fs::create_directories(peer::local(root + "/small"));
        std::ofstream(peer::local(root + "/app/a.bin")) << "old a";
        std::ofstream(peer::local(root + "/app/b.bin")) << "old b";
        peer::give_to_account(root);
        SmallFileSystem small(root + "/small", 4 << 20);
        as_account("printf 'old big' >/opt/spread-root/small/big.bin");
        std::ofstream(peer::local(r.hook))
            << "head -c $(($(stat -f -c '%a*%S' /opt/spread-root/small) - 262144)) /dev/zero "
               ">/opt/spread-root/small/.filler\n";
        Archive archive("spread.tar.gz",
                        {{"artifacts/ROOT/app/a.bin", std::string(65536, 'A')},
                         {"artifacts/ROOT/app/b.bin", "new b"},
                         {"artifacts/ROOT/small/big.bin", std::string(1 << 20, 'B')},
                         {"artifacts/ROOT/zz/c", "new c"},
                         {"artifacts/CHECKSUM", "c"},
                         {"artifacts/SIGNATURE", "s"}});
        set_service("active\n");
        JobReports reports;
        peer::Journal journal;
        update_job(*reports, login(), archive.path, root);
        std::remove(peer::local(r.hook).c_str());
        const std::string log = reports->log();
        CAPTURE(log);
        CHECK(log.find(r.said) != std::string::npos);
        CHECK(log.find("Ошибка на шаге \"копирование artifacts/ROOT\"") != std::string::npos);
        CHECK(log.find(success_line) == std::string::npos);
        // Every file is its old or its new self, and the log names the new
        // ones.
        struct File {
            std::string path;
            std::string old_content;
            std::string new_content;
        };
        const File files[] = {
            {"/app/a.bin", "old a", std::string(65536, 'A')},
            {"/app/b.bin", "old b", "new b"},
            {"/small/big.bin", "old big", std::string(1 << 20, 'B')},
        };
        size_t replaced = 0;
        for (const File& f : files) {
            CAPTURE(f.path);
            const std::string content =
                peer::in_peer("cat " + sshclient::shell_quote(root + f.path));
            const bool is_new = content == f.new_content;
            CHECK((is_new || content == f.old_content));
            CHECK(is_new == (log.find("\n" + root + f.path + "\n") != std::string::npos));
            replaced += is_new;
        }
        CHECK(replaced == r.replaced);
        CHECK(peer::in_peer("LC_ALL=C ls -A /opt/spread-root/small") == ".filler\nbig.bin\n");
        CHECK(peer::in_peer("LC_ALL=C ls -A /opt/spread-root/app") == "a.bin\nb.bin\n");
        // zz/ was made for the copy and stayed empty: it goes again.
        CHECK_FALSE(peer::exists(peer::local(root + "/zz")));
        // The old service runs again.
        CHECK(in_order(journal.since(), {"systemctl stop", "systemctl start orbisd.service"}));
        CHECK(service_state() == "active\n");
    }
    fs::remove_all(peer::local(root));
}

TEST_CASE("a password holding a line break is refused before connecting") {
    for (const std::string password : {"qzplow\nqzplow", "qzplow\r"}) {
        CAPTURE(password);
        JobLogin l = login();
        l.password = password;
        JobReports reports;
        peer::Journal journal;
        reboot_job(*reports, l);
        CHECK(reports->log().find("line break") != std::string::npos);
        CHECK(reports->log().find("Connection established") == std::string::npos);
        CHECK(journal.since().empty());
        CHECK(reports->log().find("Authentication") == std::string::npos);
    }
}

namespace {

// A cue file that the peer's fakes read, removed when this goes.
struct Cue {
    std::string path;
    Cue(const std::string& remote_path, const std::string& text) : path(peer::local(remote_path)) {
        std::ofstream(path) << text;
    }
    ~Cue() { std::remove(path.c_str()); }
    Cue(const Cue&) = delete;
    Cue& operator=(const Cue&) = delete;
};

// Makes the sandbox root at remote_root anew, the peer account's own, with
// these entries: a path ending in "/" a folder, any other a file holding its
// text.
void fresh_root(const std::string& remote_root,
                std::initializer_list<std::pair<std::string, std::string>> entries) {
    fs::remove_all(peer::local(remote_root));
    fs::create_directories(peer::local(remote_root));
    for (const auto& [path, text] : entries) {
        const fs::path local = peer::local(remote_root + "/" + path);
        fs::create_directories(path.back() == '/' ? local : local.parent_path());
        if (path.back() != '/')
            std::ofstream(local) << text;
    }
    peer::give_to_account(remote_root);
}

// The update archive of a tree (paths under artifacts/ROOT).
std::string tree_archive(const std::string& name, const std::vector<TarEntry>& tree) {
    std::vector<TarEntry> members = {{"artifacts/CHECKSUM", TarEntry::File, 0644, "c"},
                                     {"artifacts/SIGNATURE", TarEntry::File, 0644, "s"},
                                     {"artifacts/ROOT", TarEntry::Folder, 0755, ""}};
    for (TarEntry e : tree) {
        e.path = "artifacts/ROOT/" + e.path;
        members.push_back(e);
    }
    peer::known_hosts(); // makes the folder
    return write_tar_entries(peer::state() + "/client/" + name, members);
}

} // namespace

TEST_CASE("a slow disk is not taken for a controller that stopped answering") {
    // Each sync takes longer than the time-out, silent, as slow flash does
    // for a folder of thousands of files: only the copy's own signs of life
    // keep the link.
    const int timeout = scaledMs(5000);
    fs::remove_all(peer::local("/opt/kestrum"));
    set_service("active\n");
    Archive archive("update.tar.gz", update_members("opt/kestrum/a", "new a"));
    const Cue slow("/var/peer/sync-sleeps", std::to_string(1.5 * timeout / 1000.0));
    JobLogin l = login();
    l.timeout = std::chrono::milliseconds(timeout);
    JobReports reports;
    peer::Journal journal;
    update_job(*reports, l, archive.path);
    const std::string log = reports->log();
    CAPTURE(log);
    CHECK(log.find(success_line) != std::string::npos);
    CHECK(log.find("no answer") == std::string::npos);
    CHECK(log.find("Ошибка") == std::string::npos);
    CHECK(peer::read_file(peer::local("/opt/kestrum/a")) == "new a");
    // No staging folder is left beside it.
    CHECK(entries("/opt/kestrum") == std::set<std::string>{"a"});
    CHECK(in_order(journal.since(),
                   {"systemctl stop orbisd.service\n", "\nsync -- ",
                    "systemctl start orbisd.service\n", "systemctl enable orbisd.service\n"}));
    CHECK(service_state() == "active\n");
    fs::remove_all(peer::local("/opt/kestrum"));
}

TEST_CASE("a controller that stops answering during the copy is named by the step, not the "
          "script") {
    // Only a copy that holds the root's lock refuses another update while
    // it goes on; without a flock that runs, the log says what does hold.
    struct Row {
        const char* what;
        const char* flock_as;
        const char* said;
    };
    const Row rows[] = {
        {"a controller that locks its root", "",
         "Until that copy has ended, another update there is refused."},
        {"a controller without flock", "missing",
         "This controller cannot hold updates apart: start no other update there until that "
         "copy has ended."},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        fs::remove_all(peer::local("/opt/kestrum"));
        set_service("active\n");
        Archive archive("update.tar.gz", update_members("opt/kestrum/a", "a"));
        std::optional<Cue> flock_as;
        if (*r.flock_as)
            flock_as.emplace("/var/peer/flock-as", r.flock_as);
        // The session freezes once the copy has run.
        FrozenUpdate run("/var/peer/sudo-freezes-on", " bash copy ", archive.path);
        REQUIRE(run.frozen);
        const std::string log = run.reports->log();
        CAPTURE(log);
        CHECK(log.find("Error: copy '/tmp/") != std::string::npos);
        CHECK(log.find("no answer from the controller") != std::string::npos);
        CHECK(log.find("pipefail") == std::string::npos);
        CHECK(in_order(log, {"The update may be installed in part", r.said,
                             "orbisd.service may be left stopped"}));
        CHECK(count_of(log, "another update there is refused") == (*r.flock_as ? 0 : 1));
        CHECK(count_of(log, timed_out) == 1);
    }
    fs::remove_all(peer::local("/opt/kestrum"));
}

TEST_CASE("a tree that cannot be installed whole is refused before the service stops") {
    const std::string root = "/opt/refused-root";
    const std::string account = std::to_string(peer::account_uid());
    const std::string owner = account + ":" + account;
    std::vector<TarEntry> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({"opt/app/f" + std::to_string(i), TarEntry::File, 0644, "new"});
    const TarEntry first{"opt/kestrum/a", TarEntry::File, 0644, "new a"};
    struct Row {
        const char* what;
        std::string prepare; // run in the peer as root, the root in "$R"
        std::vector<TarEntry> tree;
        std::string said;
        std::string marked = {}; // a path whose chattr mark the row needs
    };
    const Row rows[] = {
        // Room in bytes, not in inodes: 300 files and a staging folder.
        {"more entries than free inodes",
         "mount -t tmpfs -o size=8m,nr_inodes=200,mode=755 peer-few-inodes \"$R\" && "
         "mkdir -p \"$R/opt/app\" && echo old >\"$R/opt/app/f0\"",
         many, " free, where the update needs 301 (one for each file"},
        // opt/kestrum/a, first in the tree, could be replaced; usr/bin not.
        {"a read-only folder",
         "mkdir -p \"$R/opt/kestrum\" \"$R/usr/bin\" && echo old >\"$R/opt/kestrum/a\" && "
         "echo old >\"$R/usr/bin/tool\" && chown -R " +
             owner +
             " \"$R\" && mount --bind \"$R/usr/bin\" \"$R/usr/bin\" && "
             "mount -o remount,bind,ro \"$R/usr/bin\"",
         {first, {"usr/bin/tool", TarEntry::File, 0755, "new tool"}},
         "Not installed: the folder " + root +
             "/usr/bin cannot take new files (Read-only file system)."},
        // A file bound over another cannot be renamed over.
        {"a file that is a mount point",
         "mkdir -p \"$R/opt/kestrum\" \"$R/etc\" && echo old >\"$R/opt/kestrum/a\" && "
         "echo old >\"$R/etc/hostname\" && echo bound >\"$R/hostname\" && chown -R " +
             owner + " \"$R\" && mount --bind \"$R/hostname\" \"$R/etc/hostname\"",
         {first, {"etc/hostname", TarEntry::File, 0644, "new"}},
         "would replace " + root + "/etc/hostname, a mount point, on the controller"},
        // The mount table writes each space as "\040": "app\0401.conf".
        {"a file that is a mount point, a space before a digit in its name and its folder's",
         "mkdir -p \"$R/opt/kestrum\" \"$R/opt/app 2\" && echo old >\"$R/opt/kestrum/a\" && "
         "echo old >\"$R/opt/app 2/app 1.conf\" && echo bound >\"$R/bound 1\" && chown -R " +
             owner + " \"$R\" && mount --bind \"$R/bound 1\" \"$R/opt/app 2/app 1.conf\"",
         {first, {"opt/app 2/app 1.conf", TarEntry::File, 0644, "new"}},
         "would replace " + root + "/opt/app 2/app 1.conf, a mount point, on the controller"},
        // The folder's canonical path keeps the line feed that ends it.
        {"a file that is a mount point, in a folder whose name ends with a line feed",
         "d=$(printf '%s/opt/app\\nx' \"$R\") && d=${d%x} && mkdir -p \"$R/opt/kestrum\" \"$d\" && "
         "echo old >\"$R/opt/kestrum/a\" && echo old >\"$d/app.conf\" && "
         "echo bound >\"$R/bound\" && chown -R " +
             owner + " \"$R\" && mount --bind \"$R/bound\" \"$d/app.conf\"",
         {first, {"opt/app\n/app.conf", TarEntry::File, 0644, "new"}},
         "would replace " + root + "/opt/app\n/app.conf, a mount point, on the controller"},
        {"an empty tree",
         "mkdir -p \"$R/opt/kestrum\" && echo old >\"$R/opt/kestrum/a\"",
         {},
         "Ошибка на шаге \"artifacts/ROOT\": в папке artifacts/ROOT архива нет ни одного файла"},
        {"a tree of folders only",
         "mkdir -p \"$R/opt/kestrum\" && echo old >\"$R/opt/kestrum/a\"",
         {{"opt", TarEntry::Folder, 0755, ""}, {"opt/new", TarEntry::Folder, 0755, ""}},
         "Ошибка на шаге \"artifacts/ROOT\": в папке artifacts/ROOT архива нет ни одного файла"},
        // No rename replaces them: found before the first folder is done.
        {"a file marked immutable",
         "mkdir -p \"$R/opt/kestrum\" \"$R/usr/bin\" && echo old >\"$R/opt/kestrum/a\" && "
         "echo old >\"$R/usr/bin/tool\" && chown -R " +
             owner + " \"$R\" && chattr +i \"$R/usr/bin/tool\"",
         {first, {"usr/bin/tool", TarEntry::File, 0755, "new tool"}},
         "Not installed: " + root + "/usr/bin/tool on the controller is a file marked immutable",
         "/usr/bin/tool"},
        {"a folder marked append-only",
         "mkdir -p \"$R/opt/kestrum\" \"$R/usr/bin\" && echo old >\"$R/opt/kestrum/a\" && "
         "echo old >\"$R/usr/bin/tool\" && chown -R " +
             owner + " \"$R\" && chattr +a \"$R/usr/bin\"",
         {first, {"usr/bin/tool", TarEntry::File, 0755, "new tool"}},
         "Not installed: " + root + "/usr/bin on the controller is a folder marked append-only",
         "/usr/bin"},
    };
    // The mount points under the root, their "\ooo" bytes decoded (%b wants
    // "\0ooo"), innermost first.
    const std::string undo =
        "R=" + root +
        R"sh(; awk -v r="$R" '$5 == r || index($5, r "/") == 1 { print $5 }' /proc/self/mountinfo |
        sort -r | sed 's/\\/\\0/g' | while read -r m; do umount "$(printf '%b' "$m")"; done
        chattr -R -ia "$R" 2>/dev/null; rm -rf "$R")sh";
    for (const Row& r : rows) {
        CAPTURE(r.what);
        peer::in_peer(undo);
        peer::in_peer("R=" + root + "; mkdir -p \"$R\" && " + r.prepare + " && chown -R " + owner +
                      " \"$R\" 2>/dev/null");
        if (!r.marked.empty() &&
            peer::in_peer("lsattr -d " + sshclient::shell_quote(root + r.marked) +
                          " 2>/dev/null | cut -d' ' -f1 | tr -d -- -")
                    .find_first_of("ia") == std::string::npos) {
            MESSAGE("skipped \"" << r.what << "\": the file system under " << root
                                 << " cannot set the mark");
            continue;
        }
        const std::string archive = tree_archive("refused.tar.gz", r.tree);
        const std::string before = root_listing(root);
        const std::string free_inodes = peer::in_peer("stat -f -c %d " + root);
        set_service("active\n");
        JobReports reports;
        peer::Journal journal;
        update_job(*reports, login(), archive, root);
        std::remove(archive.c_str());
        const std::string log = reports->log();
        CAPTURE(log);
        CHECK(log.find(r.said) != std::string::npos);
        if (r.tree.size() == many.size())
            CHECK(log.find("inodes on the file system of " + root +
                           "/opt/app: " + free_inodes.substr(0, free_inodes.size() - 1) + r.said) !=
                  std::string::npos);
        CHECK(log.find("служба не останавливалась.") != std::string::npos);
        CHECK(log.find(success_line) == std::string::npos);
        CHECK(journal.since().find("systemctl stop") == std::string::npos);
        CHECK(service_state() == "active\n");
        CHECK(root_listing(root) == before);
    }
    peer::in_peer(undo);
}

TEST_CASE("a link that the controller already has is installed as it is") {
    // A merged-/usr root, and a tree made from a whole merged-/usr image:
    // its lib and bin are the very links the root has.
    const std::string root = "/opt/same-links-root";
    fs::remove_all(peer::local(root));
    fs::create_directories(peer::local(root + "/usr/lib"));
    fs::create_directories(peer::local(root + "/usr/bin"));
    std::ofstream(peer::local(root + "/usr/lib/libkept.so")) << "kept";
    fs::create_symlink("usr/lib", peer::local(root + "/lib"));
    fs::create_symlink("usr/bin", peer::local(root + "/bin"));
    peer::give_to_account(root);
    const std::string archive =
        tree_archive("same-links.tar.gz", {{"bin", TarEntry::Link, 0777, "usr/bin"},
                                           {"lib", TarEntry::Link, 0777, "usr/lib"},
                                           {"usr", TarEntry::Folder, 0755, ""},
                                           {"usr/bin", TarEntry::Folder, 0755, ""},
                                           {"usr/bin/tool", TarEntry::File, 0755, "tool"},
                                           {"usr/lib", TarEntry::Folder, 0755, ""},
                                           {"usr/lib/libnew.so", TarEntry::File, 0644, "new"}});
    set_service("active\n");
    JobReports reports;
    update_job(*reports, login(), archive, root);
    std::remove(archive.c_str());
    const std::string log = reports->log();
    CAPTURE(log);
    CHECK(log.find(success_line) != std::string::npos);
    CHECK(log.find("Not installed") == std::string::npos);
    for (const char* link : {"/lib", "/bin"}) {
        CAPTURE(link);
        CHECK(fs::is_symlink(peer::local(root + link)));
        CHECK(fs::read_symlink(peer::local(root + link)) == fs::path("usr") / (link + 1));
    }
    CHECK(peer::read_file(peer::local(root + "/usr/lib/libnew.so")) == "new");
    CHECK(peer::read_file(peer::local(root + "/usr/bin/tool")) == "tool");
    CHECK(peer::read_file(peer::local(root + "/usr/lib/libkept.so")) == "kept");
    fs::remove_all(peer::local(root));
}

TEST_CASE("staging folders of an update that did not finish are named, removed and not counted") {
    // An 8 MiB root where an interrupted update left 5 MiB in a staging
    // folder: the 3 MiB of this one fit only once it is gone.
    const std::string root = "/opt/leftover-root";
    SmallFileSystem small(root, 8 << 20);
    as_account(
        "mkdir -p /opt/leftover-root/opt/app/.kestrum-update.Xq3Lz7 && "
        "echo old >/opt/leftover-root/opt/app/lib.so && "
        "head -c 5242880 /dev/zero >/opt/leftover-root/opt/app/.kestrum-update.Xq3Lz7/lib.so");
    Archive archive("leftover.tar.gz", update_members("opt/app/lib.so", std::string(3 << 20, 'n')));
    set_service("active\n");
    JobReports reports;
    update_job(*reports, login(), archive.path, root);
    const std::string log = reports->log();
    CAPTURE(log);
    CHECK(in_order(log, {"Проверка файлов обновления на контроллере...\n",
                         "Removed " + root +
                             "/opt/app/.kestrum-update.Xq3Lz7, a staging folder "
                             "left by an earlier update",
                         "Отключение контрольного демона...\n", success_line}));
    CHECK(peer::in_peer("LC_ALL=C ls -A " + root + "/opt/app") == "lib.so\n");
    CHECK(peer::in_peer("wc -c <" + root + "/opt/app/lib.so") == std::to_string(3 << 20) + "\n");
}

TEST_CASE("a copy that fails before it replaces a file changes nothing and says so") {
    // Each sync fails: the copy fails in the first folder that takes files,
    // after new/ and new/x (and aaa/, aaa/app) were made for it.
    struct Row {
        const char* what;
        std::vector<TarEntry> tree;
        const char* stopped_in;
    };
    const Row rows[] = {
        {"in a folder that was there",
         {{"app/a.bin", TarEntry::File, 0644, "new a"}, {"new/x/y", TarEntry::File, 0644, "y"}},
         "/app"},
        // Its staging folder sits in a new folder, which must go too.
        {"in a new folder, made for the copy",
         {{"aaa/app/prog", TarEntry::File, 0755, "prog"},
          {"app/a.bin", TarEntry::File, 0644, "new a"}},
         "/aaa/app"},
    };
    const std::string root = "/opt/unchanged-root";
    for (const Row& r : rows) {
        CAPTURE(r.what);
        fresh_root(root, {{"app/a.bin", "old a"}});
        const std::string archive = tree_archive("unchanged.tar.gz", r.tree);
        const std::string before = root_listing(root);
        set_service("active\n");
        JobReports reports;
        peer::Journal journal;
        {
            const Cue failing("/var/peer/sync-fails", "");
            update_job(*reports, login(), archive, root);
        }
        std::remove(archive.c_str());
        const std::string log = reports->log();
        CAPTURE(log);
        CHECK(in_order(log, {"The copy stopped in " + root + r.stopped_in + ".\n",
                             "Nothing was changed: every file is still the old one.\n",
                             "Ошибка на шаге \"копирование artifacts/ROOT\": обновление не "
                             "установлено, файлы не изменены.\n"}));
        CHECK(log.find("не полностью") == std::string::npos);
        CHECK(log.find("New folders that stay") == std::string::npos);
        CHECK(log.find(success_line) == std::string::npos);
        CHECK(root_listing(root) == before);
        // The old service runs again.
        CHECK(in_order(journal.since(), {"systemctl stop", "systemctl start orbisd.service"}));
        CHECK(service_state() == "active\n");
    }
    fs::remove_all(peer::local(root));
}

TEST_CASE("a controller with older tools is told of its success") {
    const char* const unheld = "another one started there is not held off";
    struct Row {
        const char* what;
        const char* cue; // and the text it holds
        const char* text;
        bool held;       // a second update is held off, and nothing says otherwise
        const char* why; // flock's words in the log, when not held
        std::vector<std::string> journal;
    };
    const Row rows[] = {
        // Refused with its option, then called plainly, before the service
        // is reloaded and enabled.
        {"a sync that knows no file-system form",
         "/var/peer/sync-plain",
         "",
         true,
         "",
         {"\nsync -f -- /opt", "\nsync \n", "systemctl daemon-reload\n",
          "systemctl start orbisd.service\n", "systemctl enable orbisd.service\n"}},
        {"BusyBox's flock, which knows no -E", "/var/peer/flock-as", "busybox", true, "", {}},
        {"no flock on the path",
         "/var/peer/flock-as",
         "missing",
         false,
         "(bash: line 1: flock: command not found)",
         {}},
        // A failure that is no conflict: updated as before there was a lock.
        {"BusyBox's flock on a file system without locks",
         "/var/peer/flock-as",
         "busybox-nolck",
         false,
         "(flock: No locks available)",
         {}},
        {"util-linux's flock on a root that gives a read-only descriptor no lock (NFSv4)",
         "/var/peer/flock-as",
         "nfs",
         false,
         "(flock: 9: Bad file descriptor)",
         {}},
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        fs::remove_all(peer::local("/opt/kestrum"));
        set_service("active\n");
        std::remove(peer::local("/var/peer/orbisd.enabled").c_str());
        Archive archive("update.tar.gz", update_members("opt/kestrum/a", "new a"));
        JobReports reports;
        peer::Journal journal;
        {
            const Cue older(r.cue, r.text);
            update_job(*reports, login(), archive.path);
        }
        const std::string log = reports->log();
        CAPTURE(log);
        CHECK(log.find(success_line) != std::string::npos);
        CHECK(log.find("не полностью") == std::string::npos);
        CHECK(log.find("cannot be locked") == std::string::npos);
        CHECK((log.find(unheld) == std::string::npos) == r.held);
        if (!r.held)
            CHECK(in_order(log, {"The controller cannot lock /", r.why, unheld,
                                 "Отключение контрольного демона...\n"}));
        CHECK(log.find("still running") == std::string::npos);
        CHECK(peer::read_file(peer::local("/opt/kestrum/a")) == "new a");
        if (!r.journal.empty())
            CHECK(in_order(journal.since(), r.journal));
        CHECK(peer::exists(peer::local("/var/peer/orbisd.enabled")));
    }
    fs::remove_all(peer::local("/opt/kestrum"));
}

TEST_CASE("a final sync that fails on the disk says why") {
    // Only the sync of the whole file systems, after every file was put in
    // place, fails.
    fs::remove_all(peer::local("/opt/kestrum"));
    set_service("active\n");
    Archive archive("update.tar.gz", update_members("opt/kestrum/a", "new a"));
    JobReports reports;
    {
        const Cue failing("/var/peer/sync-fails", "-f");
        update_job(*reports, login(), archive.path);
    }
    const std::string log = reports->log();
    CAPTURE(log);
    CHECK(in_order(log, {"sync: error syncing '/opt': Input/output error",
                         "the file systems could not be synced"}));
    CHECK(log.find("exit status 1") == std::string::npos);
    CHECK(log.find(success_line) == std::string::npos);
    CHECK(peer::read_file(peer::local("/opt/kestrum/a")) == "new a");
    fs::remove_all(peer::local("/opt/kestrum"));
}

namespace {

// A FUSE mount inside the peer over a folder or a file, as a network share
// whose server is silent (every look at it waits) or has gone (every look
// at it fails with ENOTCONN, as after a crashed FUSE daemon). When this
// goes (or drop() is called) the connection is dropped, so that whatever
// waits on it gets an error, and the mount goes with it.
class DeadFuseMount {
public:
    enum Server { Silent, Gone };
    DeadFuseMount(const std::string& remote_path, bool over_file, Server server) {
        std::string pid;
        std::ifstream(peer::state() + "/namespace.pid") >> pid;
        REQUIRE(!pid.empty());
        const int ns = ::open(("/proc/" + pid + "/ns/mnt").c_str(), O_RDONLY | O_CLOEXEC);
        REQUIRE(ns >= 0);
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            why = std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
            ::close(ns);
            return;
        }
        // Everything the child needs is made before the fork: it only makes
        // system calls.
        const std::string options = "fd=" + std::to_string(fuse) +
                                    (over_file ? ",rootmode=100000" : ",rootmode=40000") +
                                    ",user_id=0,group_id=0,allow_other";
        const std::string path = remote_path;
        const bool gone = server == Gone;
        int ready[2], hold[2];
        REQUIRE(::pipe2(ready, O_CLOEXEC) == 0);
        REQUIRE(::pipe2(hold, O_CLOEXEC) == 0);
        _child = ::fork();
        REQUIRE(_child >= 0);
        if (_child == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            int err = 0;
            if (::setns(ns, CLONE_NEWNS) != 0 ||
                ::mount("dead-nas", path.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) !=
                    0)
                err = errno;
            // The device's last holder going aborts the connection: the
            // server has gone, and the mount stays.
            if (gone)
                ::close(fuse);
            (void)!::write(ready[1], &err, sizeof err);
            char byte;
            while (::read(hold[0], &byte, 1) < 0 && errno == EINTR) {
            }
            // The device's last holder going drops the connection; then the
            // mount can go.
            if (!gone)
                ::close(fuse);
            if (err == 0)
                ::umount2(path.c_str(), MNT_DETACH);
            ::_exit(0);
        }
        ::close(ns);
        ::close(fuse);
        ::close(ready[1]);
        ::close(hold[0]);
        _hold = hold[1];
        int err = -1;
        const ssize_t n = ::read(ready[0], &err, sizeof err);
        ::close(ready[0]);
        if (n != sizeof err || err != 0) {
            why = std::string("no FUSE mount can be made here: ") +
                  (n == sizeof err ? std::strerror(err) : "the helper ended");
            drop();
            return;
        }
        mounted = true;
    }
    ~DeadFuseMount() { drop(); }
    DeadFuseMount(const DeadFuseMount&) = delete;
    DeadFuseMount& operator=(const DeadFuseMount&) = delete;

    void drop() {
        if (_child <= 0)
            return;
        ::close(_hold);
        int status = 0;
        while (::waitpid(_child, &status, 0) < 0 && errno == EINTR) {
        }
        _child = 0;
    }

    bool mounted = false;
    std::string why;

private:
    pid_t _child = 0;
    int _hold = -1;
};

} // namespace

TEST_CASE("a share that nobody answers holds no update, and one that the tree goes to is refused "
          "before the service stops") {
    // The tree goes to opt/kestrum/ and usr/bin/; the share is mounted at
    // mnt/nas, away from it (or holding the far end of usr/bin/tool, a
    // link the tree replaces), over usr/bin/tool, which the tree replaces,
    // or over opt/kestrum, which the tree writes into.
    struct Row {
        const char* what;
        const char* share; // under the root
        bool over_file;
        DeadFuseMount::Server server;
        std::string said;  // the refusal, or empty where the update installs
        bool link = false; // usr/bin/tool links to mnt/nas/tool
    };
    const std::string root = "/opt/nas-root";
    const std::string mount_point =
        "would replace " + root + "/usr/bin/tool, a mount point, on the controller";
    const std::string no_answer = " on the controller does not answer";
    const Row rows[] = {
        {"away from the tree, its server silent", "/mnt/nas", false, DeadFuseMount::Silent, ""},
        {"over a file the tree replaces, its server silent", "/usr/bin/tool", true,
         DeadFuseMount::Silent, mount_point},
        {"over a file the tree replaces, its server gone", "/usr/bin/tool", true,
         DeadFuseMount::Gone, mount_point},
        {"over a folder the tree writes into, its server gone", "/opt/kestrum", false,
         DeadFuseMount::Gone, root + "/opt/kestrum" + no_answer},
        {"over a folder the tree writes into, its server silent", "/opt/kestrum", false,
         DeadFuseMount::Silent, root + "/opt/kestrum" + no_answer},
        {"holding the target of a link the tree replaces, its server silent", "/mnt/nas", false,
         DeadFuseMount::Silent, root + "/usr/bin/tool" + no_answer, true},
    };
    const std::string archive =
        tree_archive("nas.tar.gz", {{"opt/kestrum/a", TarEntry::File, 0644, "new a"},
                                    {"usr/bin/tool", TarEntry::File, 0755, "new tool"}});
    // An update of its own thread, ended by the test's hang deadline or,
    // where it still waits on the share then, by the share's drop.
    const auto update = [&](JobReports& reports) {
        return std::async(std::launch::async, [&reports, &archive, &root] {
            update_job(*reports, login(), archive, root);
        });
    };
    const auto ends = [](std::future<void>& running) {
        return running.wait_for(std::chrono::milliseconds(hangMs())) == std::future_status::ready;
    };
    for (const Row& r : rows) {
        CAPTURE(r.what);
        fresh_root(root, {{"opt/kestrum/", ""}, {"usr/bin/tool", "old tool"}, {"mnt/nas/", ""}});
        if (r.link) {
            fs::remove(peer::local(root + "/usr/bin/tool"));
            fs::create_symlink("../../mnt/nas/tool", peer::local(root + "/usr/bin/tool"));
        }
        // Taken before the mount: a listing would wait on it too.
        const std::string before = root_listing(root);
        DeadFuseMount nas(root + r.share, r.over_file, r.server);
        if (!nas.mounted) {
            MESSAGE("skipped: " << nas.why);
            break;
        }
        set_service("active\n");
        JobReports reports;
        peer::Journal journal;
        auto running = update(reports);
        const bool ended = ends(running);
        // A later update, while the share is still silent, is not held off
        // by anything the first one left waiting on it. (The library
        // reports to the newest sink: this one is made once the first
        // update has ended.)
        bool later_ended = false;
        std::string later_log;
        if (ended && !r.said.empty() && r.server == DeadFuseMount::Silent) {
            JobReports later;
            auto again = update(later);
            later_ended = ends(again);
            nas.drop();
            again.get();
            later_log = later->log();
        }
        // Whatever still waits on the share gets an error now, and ends.
        nas.drop();
        running.get();
        const std::string log = reports->log();
        CAPTURE(log);
        CHECK(ended);
        CHECK(log.find("no answer") == std::string::npos);
        CHECK(service_state() == "active\n");
        if (r.said.empty()) {
            CHECK(log.find(success_line) != std::string::npos);
            CHECK(peer::read_file(peer::local(root + "/opt/kestrum/a")) == "new a");
            CHECK(peer::read_file(peer::local(root + "/usr/bin/tool")) == "new tool");
            continue;
        }
        CHECK(in_order(log, {r.said, "служба не останавливалась."}));
        CHECK(log.find(success_line) == std::string::npos);
        CHECK(journal.since().find("systemctl stop") == std::string::npos);
        CHECK(root_listing(root) == before);
        if (r.server == DeadFuseMount::Silent) {
            CAPTURE(later_log);
            CHECK(later_ended);
            CHECK(in_order(later_log, {r.said, "служба не останавливалась."}));
            CHECK(later_log.find("still running") == std::string::npos);
        }
    }
    std::remove(archive.c_str());
    fs::remove_all(peer::local(root));
}

TEST_CASE("one update at a time: none sweeps or stops under a copy, and a killed copy holds no "
          "later one") {
    // The first update's copy is held in its first sync (its staging folder
    // live) while the second one is started; or it is killed there with
    // all it started, as a reboot would end it.
    // Without a flock that runs, nothing holds the second one off: it
    // installs beside the first, and leaves the first's staging folder be.
    struct Row {
        const char* what;
        bool kill_first;
        const char* flock_as = ""; // the controller's flock, when not util-linux's
    };
    const Row rows[] = {
        {"the first copy goes on", false},
        {"the first copy goes on, under BusyBox's flock", false, "busybox"},
        {"the first copy goes on, with no flock on the controller", false, "missing"},
        {"the first copy was killed half-way", true}};
    const std::string root = "/opt/busy-root";
    const std::string held = peer::local("/var/peer/sync-held");
    const std::string hold = peer::local("/var/peer/sync-hold");
    for (const Row& r : rows) {
        CAPTURE(r.what);
        fresh_root(root, {{"opt/app/app.conf", "old"}});
        std::remove(held.c_str());
        std::ofstream(hold) << "";
        std::optional<Cue> flock_as;
        if (*r.flock_as)
            flock_as.emplace("/var/peer/flock-as", r.flock_as);
        // The first sync (and no other) says its session, then waits while
        // the hold is there.
        std::ofstream(peer::local("/var/peer/sync-runs"))
            << "rm -f /var/peer/sync-runs\n"
               "sed 's/.*) //' /proc/$$/stat | cut -d' ' -f4 >/var/peer/sync-held.new && "
               "mv /var/peer/sync-held.new /var/peer/sync-held\n"
               "while [ -e /var/peer/sync-hold ]; do sleep 0.05; done\n";
        const std::string archive =
            tree_archive("busy.tar.gz", {{"opt/app/app.conf", TarEntry::File, 0644, "new"}});
        set_service("active\n");
        JobReports first;
        auto running =
            std::async(std::launch::async, [&] { update_job(*first, login(), archive, root); });
        for (int i = 0; i < hangMs() / 10 && !peer::exists(held); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool copying = peer::exists(held);
        CHECK(copying);
        const auto staging = [&] {
            return peer::in_peer("cd " + sshclient::shell_quote(root) +
                                 " && find . -name '.kestrum-update.*'");
        };
        const std::string first_staging = staging();
        CHECK(first_staging.find("./opt/app/.kestrum-update.") == 0);
        if (r.kill_first) {
            std::string session;
            std::ifstream(held) >> session;
            REQUIRE(!session.empty());
            // Until none of the session is left that has not ended (a
            // process may start another while the others are killed).
            peer::in_peer("for round in $(seq 100); do n=0; for p in /proc/[0-9]*; do "
                          "set -- $(sed 's/.*) //' $p/stat 2>/dev/null) x x x x; "
                          "case $1 in Z|X) continue ;; esac; [ \"$4\" = " +
                          session + " ] && kill -9 ${p#/proc/} 2>/dev/null && n=1; done; " +
                          "[ $n = 1 ] || break; done");
            std::remove(peer::local("/var/peer/sync-runs").c_str());
            std::remove(hold.c_str());
            REQUIRE(running.wait_for(std::chrono::milliseconds(hangMs())) ==
                    std::future_status::ready);
            running.get();
        }
        JobReports second;
        peer::Journal journal;
        update_job(*second, login(), archive, root);
        const std::string log = second->log();
        CAPTURE(log);
        if (r.kill_first) {
            // Its staging folder is a leftover now: named, removed, and the
            // update installs.
            CHECK(in_order(log, {"Removed " + root + "/opt/app/.kestrum-update.",
                                 "Отключение контрольного демона...\n", success_line}));
            CHECK(staging().empty());
        } else {
            if (std::string(r.flock_as) == "missing") {
                CHECK(in_order(log, {"another one started there is not held off",
                                     "Left " + root + "/opt/app/.kestrum-update.",
                                     "Отключение контрольного демона...\n", success_line}));
            } else {
                CHECK(in_order(log, {"Not installed: another update is still running on the "
                                     "controller",
                                     "служба не останавливалась."}));
                CHECK(journal.since().find("systemctl stop") == std::string::npos);
            }
            CHECK(log.find("Removed ") == std::string::npos);
            CHECK(staging() == first_staging);
            std::remove(hold.c_str());
            REQUIRE(running.wait_for(std::chrono::milliseconds(hangMs())) ==
                    std::future_status::ready);
            running.get();
            const std::string first_log = first->log();
            CAPTURE(first_log);
            CHECK(first_log.find(success_line) != std::string::npos);
        }
        CHECK(peer::read_file(peer::local(root + "/opt/app/app.conf")) == "new");
        CHECK(service_state() == "active\n");
        std::remove(peer::local("/var/peer/sync-runs").c_str());
        std::remove(hold.c_str());
        std::remove(held.c_str());
        std::remove(archive.c_str());
    }
    fs::remove_all(peer::local(root));
}
