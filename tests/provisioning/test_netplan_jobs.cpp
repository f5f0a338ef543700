// Writing and reading the controller's netplan file against the SSH test
// peer.
#include <doctest/doctest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "provisioning/jobs.h"
#include "provisioning/network_settings.h"
#include "sshclient/ssh_text.h"

#include "frozen_session.h"
#include "job_sink.h"
#include "peer/peer.h"
#include "support/console_capture.h"
#include "support/time_scale.h"

namespace fs = std::filesystem;

namespace {

JobLogin login() {
    return JobLogin{"127.0.0.1", peer::password, peer::known_hosts(), nullptr};
}

// The path as the controller sees it; peer::local turns it into the host-side path of the peer's
// tree.
const std::string netplan = "/etc/netplan/01-netcfg.yaml";

// The peer account's user id.
unsigned peer_uid() {
    // Starting at 0 makes a missing or unreadable uid file fail the REQUIRE instead of handing the
    // files to root by chown.
    unsigned uid = 0;
    std::ifstream(peer::state() + "/uid") >> uid;
    REQUIRE(uid != 0);
    return uid;
}

// /etc/netplan of the peer holding the given files, nothing else, owned by
// the peer account as the real ones are owned by root.
void netplan_folder(std::initializer_list<std::pair<std::string, std::string>> files) {
    const fs::path folder = peer::local("/etc/netplan");
    // Each leftover entry first gets owner_all, so that remove_all can enter and empty a folder an
    // earlier case left with fewer rights, such as a .previous made with mode 700.
    for (const auto& e : fs::directory_iterator(folder)) {
        fs::permissions(e.path(), fs::perms::owner_all);
        fs::remove_all(e.path());
    }
    for (const auto& [name, content] : files) {
        std::ofstream(folder / name, std::ios::binary) << content;
        // Changing the owner needs the test process to have that right; a failing chown stops the
        // test here rather than letting the job fail for an unrelated reason.
        REQUIRE(::chown((folder / name).c_str(), peer_uid(), peer_uid()) == 0);
    }
    // The fake netplan copies what it applied into this folder, so it is emptied to let each case
    // see only its own run.
    fs::remove_all(peer::local("/var/peer/netplan-applied"));
}

// Names include hidden entries such as .previous, which is how the tests tell a backup folder from
// the files netplan reads.
std::set<std::string> netplan_files() {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(peer::local("/etc/netplan")))
        names.insert(e.path().filename().string());
    return names;
}

// Fixed settings: lan1 static, lan2 DHCP, bridge static on another subnet; tests edit a copy to
// make them invalid.
struct Records {
    NetworkSettings lan1{"Lan1",          "enp1s0",        Method::Manual,
                         "192.168.1.208", "255.255.255.0", "192.168.1.1"};
    NetworkSettings lan2{"Lan2",          "enp2s0",        Method::DHCP,
                         "192.168.0.209", "255.255.255.0", "192.168.1.1"};
    NetworkSettings bridge{"Bridge", "br0", Method::Manual, "10.0.0.5", "255.255.0.0", "10.0.0.1"};

    void apply(RecordingSink& sink, bool bridged) const {
        // The text and the problem come from the same four records and bridged flag, so both
        // describe one configuration; the refusal test expects invalid records to end the job with
        // "Settings not applied:" before any command is sent.
        netplan_apply_job(sink, login(), generate_netplan_config(bridged, lan1, lan2, bridge),
                          netplan_apply_problem(bridged, lan1, lan2, bridge));
    }
};

} // namespace

TEST_CASE("applying network settings replaces the netplan files") {
    // Both layouts run against a freshly reset folder, so a backup from the first pass cannot
    // satisfy the second pass's checks.
    for (bool bridged : {false, true}) {
        CAPTURE(bridged);
        netplan_folder({{"01-netcfg.yaml", "old"}, {"50-cloud-init.yaml", "other"}});
        const Records r;
        JobReports reports;
        ConsoleCapture console;
        peer::Journal journal;
        // The journal and console capture are made before the job so since() and text hold only
        // this job's output.
        r.apply(*reports, bridged);
        const std::string text = generate_netplan_config(bridged, r.lan1, r.lan2, r.bridge);
        CHECK(reports->log().find("Settings successfully applied\n") != std::string::npos);
        CHECK(peer::read_file(peer::local(netplan)) == text);
        // Both old files were moved out of /etc/netplan, leaving the new file and the backup
        // folder as the only entries.
        CHECK(netplan_files() == std::set<std::string>{"01-netcfg.yaml", ".previous"});
        // The old files stay in the backup folder.
        CHECK(peer::read_file(peer::local("/etc/netplan/.previous/01-netcfg.yaml")) == "old");
        CHECK(peer::read_file(peer::local("/etc/netplan/.previous/50-cloud-init.yaml")) == "other");
        // netplan saw the new file alone
        CHECK(peer::read_file(peer::local("/var/peer/netplan-applied/01-netcfg.yaml")) == text);
        CHECK_FALSE(peer::exists(peer::local("/var/peer/netplan-applied/50-cloud-init.yaml")));
        const std::string commands = journal.since();
        // generate must precede apply in the peer's command journal.
        CHECK(in_order(commands,
                       {peer::sudo_line("netplan generate"), peer::sudo_line("netplan apply")}));
        // The password must show in none of the log, the console or the commands the peer ran,
        // including through sudo.
        for (const std::string& seen : {reports->log(), console.text, commands})
            CHECK(seen.find(peer::password) == std::string::npos);
    }
}

TEST_CASE("a copy that cannot be made leaves the old files and applies nothing") {
    netplan_folder({{"01-netcfg.yaml", "old"}, {"50-cloud-init.yaml", "other"}});
    // A folder the account cannot write in.
    const std::string folder = peer::local("/etc/netplan");
    // With the folder owned by root, the peer account cannot create the backup folder or write the
    // new file there.
    REQUIRE(::chown(folder.c_str(), 0, 0) == 0);
    JobReports reports;
    peer::Journal journal;
    Records().apply(*reports, false);
    // Ownership is given back before any CHECK, so a failing check cannot leave the folder
    // unwritable for the next test.
    REQUIRE(::chown(folder.c_str(), peer_uid(), peer_uid()) == 0);
    CHECK(reports->log().find("Copying script\nFailed to copy script\n") != std::string::npos);
    CHECK(reports->log().find("Settings successfully applied") == std::string::npos);
    CHECK(netplan_files() == std::set<std::string>{"01-netcfg.yaml", "50-cloud-init.yaml"});
    CHECK(peer::read_file(peer::local(netplan)) == "old");
    // The trailing space matches the netplan commands but not the path /etc/netplan/, which the
    // copy step itself names.
    CHECK(journal.since().find("netplan ") == std::string::npos);
}

// generate failing means apply never runs; apply failing means it did run; both must end with the
// same restore lines.
TEST_CASE("a failing netplan puts the old files back") {
    struct Row {
        const char* flag;
        bool applied;
    };
    for (const Row& r :
         {Row{"/var/peer/netplan-generate-fails", false}, Row{"/var/peer/netplan-fails", true}}) {
        CAPTURE(r.flag);
        netplan_folder({{"01-netcfg.yaml", "old"}, {"50-cloud-init.yaml", "other"}});
        // An empty flag file switches the peer's fake netplan into failing; it is removed right
        // after the job so later cases run normally.
        std::fclose(std::fopen(peer::local(r.flag).c_str(), "w"));
        JobReports reports;
        peer::Journal journal;
        Records().apply(*reports, true);
        std::remove(peer::local(r.flag).c_str());
        CHECK(reports->log().find("Applying settings\nFailed to execute script\n"
                                  "netplan: /etc/netplan/01-netcfg.yaml: invalid YAML\n"
                                  "Restoring previous netplan config\n"
                                  "Previous netplan config restored\n") != std::string::npos);
        CHECK(reports->log().find("Settings successfully applied") == std::string::npos);
        CHECK(netplan_files() == std::set<std::string>{"01-netcfg.yaml", "50-cloud-init.yaml"});
        CHECK(peer::read_file(peer::local(netplan)) == "old");
        CHECK(peer::read_file(peer::local("/etc/netplan/50-cloud-init.yaml")) == "other");
        CHECK((journal.since().find("netplan apply") != std::string::npos) == r.applied);
    }
}

TEST_CASE("a restore names what it cannot put back and puts back the rest") {
    netplan_folder({{"01-netcfg.yaml", "old"}, {"50-cloud-init.yaml", "other"}});
    const std::string flags[] = {peer::local("/var/peer/netplan-fails"),
                                 peer::local("/var/peer/netplan-leaves-folder")};
    for (const std::string& flag : flags)
        std::fclose(std::fopen(flag.c_str(), "w"));
    JobReports reports;
    Records().apply(*reports, false);
    for (const std::string& flag : flags)
        std::remove(flag.c_str());
    const std::string log = reports->log();
    CHECK(in_order(log, {"Restoring previous netplan config\n",
                         "Failed to restore previous netplan config\n",
                         "Not restored: /etc/netplan/50-cloud-init.yaml"}));
    CHECK(log.find("Previous netplan config restored") == std::string::npos);
    CHECK(peer::read_file(peer::local(netplan)) == "old");
    CHECK(peer::read_file(peer::local("/etc/netplan/.previous/50-cloud-init.yaml")) == "other");
}

TEST_CASE("a full file system leaves the netplan files as they were") {
    // A small file system over /etc/netplan inside the peer, with 4 KiB
    // left: the new file is cut off half-way.
    const std::string uid = std::to_string(peer_uid());
    // '%a*%S' is free blocks times block size, worked out by shell arithmetic; the filler takes
    // all but 4096 bytes, so the roughly 20000-byte text cannot be written whole.
    peer::in_peer("mount -t tmpfs -o size=64k,mode=755,uid=" + uid + ",gid=" + uid +
                  " peer-small /etc/netplan && cd /etc/netplan && printf old >01-netcfg.yaml && "
                  "printf other >50-cloud-init.yaml && "
                  "head -c $(($(stat -f -c '%a*%S' .) - 4096)) /dev/zero >.filler; "
                  "chown " +
                  uid + ":" + uid + " 01-netcfg.yaml 50-cloud-init.yaml .filler");
    // The destructor unmounts even when a REQUIRE throws, so the small file system never stays
    // over the peer's /etc/netplan.
    struct Unmount {
        ~Unmount() { peer::in_peer("umount /etc/netplan"); }
    } unmount;
    REQUIRE(peer::in_peer("cat /etc/netplan/01-netcfg.yaml") == "old");

    JobReports reports;
    peer::Journal journal;
    const std::string text = "network:\n  version: 2\n# " + std::string(20000, 'x') + "\n";
    netplan_apply_job(*reports, login(), text, "");
    CHECK(reports->log().find("Copying script\nFailed to copy script\n") != std::string::npos);
    CHECK(reports->log().find("Settings successfully applied") == std::string::npos);
    // No .previous and no half-written file remain; the filler is still the only extra entry.
    CHECK(peer::in_peer("ls -A /etc/netplan") == ".filler\n01-netcfg.yaml\n50-cloud-init.yaml\n");
    CHECK(peer::in_peer("cat /etc/netplan/01-netcfg.yaml /etc/netplan/50-cloud-init.yaml") ==
          "oldother");
    CHECK(journal.since().find("netplan ") == std::string::npos);
}

TEST_CASE("settings that must not be applied send nothing") {
    struct Row {
        const char* what;
        bool bridged;
        void (*edit)(Records&);
    };
    // Each row changes one field so that only that field makes the settings unfit to apply.
    const Row rows[] = {
        {"empty text", false, [](Records& r) { r.lan1.set_netmask("255.0.255.0"); }},
        {"address not IPv4", false, [](Records& r) { r.lan1.set_ip("192.168.1.2; reboot"); }},
        {"/0 on the bridge", true, [](Records& r) { r.bridge.set_netmask("0.0.0.0"); }},
    };
    for (const Row& row : rows) {
        CAPTURE(std::string(row.what));
        netplan_folder({{"01-netcfg.yaml", "old"}});
        Records r;
        row.edit(r);
        JobReports reports;
        peer::Journal journal;
        r.apply(*reports, row.bridged);
        // rfind with position 0 checks that the log begins with the refusal.
        CHECK(reports->log().rfind("Settings not applied: ", 0) == 0);
        // An empty journal means not a single command reached the peer.
        CHECK(journal.since().empty());
        CHECK(peer::read_file(peer::local(netplan)) == "old");
    }
}

TEST_CASE("loading the netplan file") {
    SUBCASE("the whole file and what the reader makes of it go to the console") {
        std::string text = "network:\n  version: 2\n  ethernets:\n"
                           "    enp1s0:\n      addresses: [192.168.1.208/24]\n"
                           "      gateway4: 192.168.1.1\n";
        // longer than the buffers of the other jobs' commands
        text += "# " + std::string(100000, 'x') + "\n";
        netplan_folder({{"01-netcfg.yaml", text}});
        JobReports reports;
        ConsoleCapture console;
        const auto loaded = netplan_load_job(*reports, login());
        REQUIRE(loaded);
        CHECK(*loaded == text);
        // The whole file, padding included, is echoed after "config: ".
        CHECK(console.text.find("config: " + text) != std::string::npos);
        CHECK(in_order(console.text, {"sshlib_probe_string: Hello, world!\r\n", "version: 2\r\n",
                                      "eth: enp1s0\r\n", "addr: 192.168.1.208/24\r\n",
                                      "gateway: 192.168.1.1\r\n"}));
        // Unlike reboot, which clears once, loading never clears the log.
        CHECK(reports->clears() == 0);
    }
    SUBCASE("a missing file") {
        // An empty folder makes the load return nothing and print no config.
        netplan_folder({});
        JobReports reports;
        ConsoleCapture console;
        CHECK_FALSE(netplan_load_job(*reports, login()));
        CHECK(reports->log() == "netplan config not found\n");
        CHECK(console.text.find("config:") == std::string::npos);
    }
}

TEST_CASE("a file that cannot be kept in the backup stops the job before anything changes") {
    netplan_folder({{"01-netcfg.yaml", "old"}, {"50-cloud-init.yaml", "placeholder"}});
    // A file mounted over 50-cloud-init.yaml: no hard link reaches it.
    std::ofstream(peer::local("/var/peer/bound.yaml")) << "other";
    REQUIRE(::chown(peer::local("/var/peer/bound.yaml").c_str(), peer_uid(), peer_uid()) == 0);
    peer::in_peer("mount --bind /var/peer/bound.yaml /etc/netplan/50-cloud-init.yaml");
    // The bound file is removed only after the unmount, since it is still the mount's source until
    // then.
    struct Unmount {
        ~Unmount() {
            peer::in_peer("umount /etc/netplan/50-cloud-init.yaml");
            std::remove(peer::local("/var/peer/bound.yaml").c_str());
        }
    } unmount;
    // Reading through the mount point proves the bind took effect before the job runs.
    REQUIRE(peer::in_peer("cat /etc/netplan/50-cloud-init.yaml") == "other");

    JobReports reports;
    peer::Journal journal;
    Records().apply(*reports, false);
    CHECK(reports->log().find("Copying script\nFailed to copy script\n") != std::string::npos);
    CHECK(reports->log().find("Settings successfully applied") == std::string::npos);
    // The failed backup left no .previous behind and both files untouched.
    CHECK(peer::in_peer("ls -A /etc/netplan") == "01-netcfg.yaml\n50-cloud-init.yaml\n");
    CHECK(peer::in_peer("cat /etc/netplan/01-netcfg.yaml /etc/netplan/50-cloud-init.yaml") ==
          "oldother");
    CHECK(journal.since().find("netplan ") == std::string::npos);
}

TEST_CASE("an apply that drops the session names the new address and restores nothing") {
    struct Row {
        const char* what;
        bool bridged;
        const char* address;
    };
    // The address the log must give is the one the session moves to: lan1's when divided, the
    // bridge's when bridged.
    const Row rows[] = {
        {"divided", false, "192.168.1.208"},
        {"bridged", true, "10.0.0.5"},
    };
    for (const Row& row : rows) {
        CAPTURE(row.what);
        netplan_folder({{"01-netcfg.yaml", "old"}, {"50-cloud-init.yaml", "other"}});
        const std::string flag = peer::local("/var/peer/netplan-drops");
        std::fclose(std::fopen(flag.c_str(), "w"));
        const Records r;
        JobReports reports;
        peer::Journal journal;
        r.apply(*reports, row.bridged);
        std::remove(flag.c_str());
        const std::string log = reports->log();
        CHECK(in_order(log, {"Applying settings\n", "dropped during netplan apply", row.address,
                             "/etc/netplan/.previous"}));
        // A dropped session counts as neither failure nor success, so no restore runs and the new
        // file stays.
        CHECK(log.find("Failed") == std::string::npos);
        CHECK(log.find("Restoring") == std::string::npos);
        CHECK(log.find("Settings successfully applied") == std::string::npos);
        // The new configuration stays, the old one beside it.
        const std::string text = generate_netplan_config(row.bridged, r.lan1, r.lan2, r.bridge);
        CHECK(peer::read_file(peer::local(netplan)) == text);
        CHECK(netplan_files() == std::set<std::string>{"01-netcfg.yaml", ".previous"});
        CHECK(peer::read_file(peer::local("/etc/netplan/.previous/01-netcfg.yaml")) == "old");
    }
}

TEST_CASE("a controller that stops answering during the copy says where the files may be") {
    netplan_folder({{"01-netcfg.yaml", "old"}, {"50-cloud-init.yaml", "other"}});
    // The session freezes once the copy has run: the new file is in place.
    JobLogin l = login();
    // The time-out is kept short so the frozen step ends the job within the test.
    l.timeout = std::chrono::milliseconds(scaledMs(5000));
    JobReports reports;
    peer::Journal journal;
    // Each Records() holds the same defaults, so this text equals what a Records instance would
    // generate.
    const std::string text =
        generate_netplan_config(false, Records().lan1, Records().lan2, Records().bridge);
    // The flag text names the sudo command after which the peer freezes the session; REQUIRE makes
    // sure the freeze really happened.
    REQUIRE(run_with_frozen_session("/var/peer/sudo-freezes-on", "mkdir -m 700 .previous",
                                    [&] { netplan_apply_job(*reports, l, text, ""); }));

    const std::string log = reports->log();
    CAPTURE(log);
    // A copy that goes unanswered is not reported as a failed copy but as a time-out with the
    // possible state of the files.
    CHECK(log.find("Failed to copy script") == std::string::npos);
    CHECK(in_order(log, {"Copying script\n", "no answer from the controller",
                         "/etc/netplan/01-netcfg.yaml may already be the new file",
                         "/etc/netplan/.previous"}));
    CHECK(log.find("Settings successfully applied") == std::string::npos);
    CHECK(journal.since().find("netplan ") == std::string::npos);
    // As the log says: the new file beside the old ones, kept in .previous.
    CHECK(peer::read_file(peer::local(netplan)) == text);
    CHECK(peer::read_file(peer::local("/etc/netplan/.previous/01-netcfg.yaml")) == "old");
    CHECK(peer::read_file(peer::local("/etc/netplan/.previous/50-cloud-init.yaml")) == "other");
}
