// The remote jobs of the provisioning dialogs: rebooting the controller,
// installing an update archive, running its environment script, listing the
// installed programs, and writing and reading the controller's netplan file.
//
// A job is a plain function that blocks its (worker) thread. It reports
// through a JobSink and takes every value it needs from the dialog as
// arguments, read on the GUI thread when the job was started. Each job
// creates its own SSH client and destroys it on every path; the remote
// folders it makes are removed on every path too. The login password goes
// only to the SSH library, never into a command line or a log line.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// Where a job's lines and progress go. print and clear_log may be called
// from any thread; the dialog behind a sink moves them to its own.
class JobSink {
public:
    virtual ~JobSink() = default;
    // Appends text to the log, adding no line end.
    virtual void print(const std::string& text) = 0;
    void println(const std::string& text) { print(text + "\n"); }
    virtual void clear_log() = 0;
    virtual void set_percentage(float percentage) = 0;
    // Disable and enable again the controls that start jobs.
    virtual void freeze() = 0;
    virtual void unfreeze() = 0;
};

// Makes the SSH library's messages, and its progress when with_progress is
// set, go to sink until another job's sink takes them over.
void report_library_to(const std::shared_ptr<JobSink>& sink, bool with_progress);

// Lets a dialog stop its job from another thread. A stopped job ends at its
// next step with the stop message, and the connection of its SSH client is
// cut so that a remote command under way does not hold it up (the library
// then ends the remote work and removes the job's remote folders over a new
// connection); while the job is in a critical
// section (the update's installation, which must start the service again;
// the netplan files being replaced and applied) the connection is left alone
// and the job ends where that section allows.
class JobControl {
public:
    // Before a job starts.
    void reset();
    void stop();
    bool stopped() const { return _stop.load(); }

    // Used by the jobs.
    void attach(uint32_t client);
    void detach();
    void set_critical(bool on);

private:
    std::atomic<bool> _stop{false};
    std::mutex _mutex;
    uint32_t _client = 0;
    bool _critical = false;
};

// How a job logs in on the controller (port 22, account "tolvar"). A
// password holding a line break (which sudo cannot read) is refused by every
// job before it connects. After the first wait that runs out of time no
// further step starts: the job ends with "no answer from the controller".
struct JobLogin {
    std::string address;
    std::string password;
    // The OpenSSH known-hosts file that the controller's key is checked
    // against and stored in on first use.
    std::string known_hosts;
    // The dialog's control of the job, or none.
    JobControl* control = nullptr;
    // How long any wait for the controller may go without an answer.
    std::chrono::milliseconds timeout{60'000};

    bool cancelled() const { return control && control->stopped(); }
};

inline const char* const controller_user = "tolvar";

// "Failed to connect to <ip>. Host unreachable or SSH serice is not running."
std::string connection_failed_message(const std::string& ip);

// The plain dotted form of an address typed with leading zeros
// (192.168.001.020 gives 192.168.1.20); "" for text that is not an IPv4
// address, which the library then refuses as "Invalid host".
std::string normalize_ip_address(const std::string& address);

// Logs the verification of the local update archive at path; true when it
// holds what an update needs.
bool verify_archieve_path(JobSink& sink, const std::string& path);

void reboot_job(JobSink& sink, const JobLogin& login);

// Only connects and logs in, to show that the controller answers.
void connection_check_job(JobSink& sink, const JobLogin& login);

// Copies the archive into a new private folder on the controller, extracts
// it into another, checks its "artifacts/ROOT" tree (at least one file)
// against "/" (nothing that is not a folder over a folder, a link to one or
// a mount point, unless it is the same link; no folder over a file; room and
// free inodes on every file system it goes to; every folder that receives
// files writable; no file to replace and no folder that receives files
// marked immutable or append-only; the staging folders of an update that
// did not finish removed), stops orbisd.service, copies the tree into "/"
// (every file is its old or its new version whatever fails, and all of it
// is on disk before success is said) and reloads, starts and enables the
// service. The copy says it is alive while it works, so a slow disk is not
// taken for a lost link; it goes on to its end on the controller if the
// link is lost under it. One update runs on a controller at a time: while
// another one's check or copy runs there, the check refuses before the
// service stops, and a copy refused so leaves the service to that update.
// Each step is checked; the first failure is logged with its output and
// ends the installation, and a service stopped by the job is started again
// (but for that refused copy). When the controller
// stops answering, the log says so instead of blaming the step, and from the
// service's stop on also that the service may be left stopped and how to
// start it. root is "/" but in tests, which install into a sandbox folder.
void update_job(JobSink& sink, const JobLogin& login, const std::string& archive_path,
                const std::string& root = "/");

void environment_job(JobSink& sink, const JobLogin& login, const std::string& archive_path);

void info_job(JobSink& sink, const JobLogin& login);

// Writes text as "/etc/netplan/01-netcfg.yaml" (atomically, by a rename),
// moves the other files of /etc/netplan into its backup folder ".previous"
// and runs "netplan generate" and "netplan apply", each step checked; a
// failure after the copy puts the old files back and says so (naming each
// file it cannot put back). A file that cannot be kept in the backup stops
// the job before anything changes. When the session drops during "netplan
// apply" (the controller took its new address), nothing is restored: the
// job names the new addresses and leaves the old files in .previous. A
// non-empty problem (netplan_apply_problem) refuses the job before anything
// is sent.
void netplan_apply_job(JobSink& sink, const JobLogin& login, const std::string& text,
                       const std::string& problem);

// Reads the controller's netplan file and writes it and what the netplan
// reader makes of it to the console; the text, or nothing after a logged
// failure.
std::optional<std::string> netplan_load_job(JobSink& sink, const JobLogin& login);
