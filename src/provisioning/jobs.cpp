#include "jobs.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "sshclient/netplan.h"
#include "sshclient/ssh_text.h"
#include "sshclient/sshclient.h"
#include "sshclient/sshlib_callbacks.h"
#include <vyrn/fprint/fprint.h>
#include <vyrn/print/print.h>
#include <vyrn/translator.h>
#include <vyrn/util/strings.h>

namespace {

constexpr uint16_t ssh_port = 22;
// Enough for every command's output that a job shows; longer output is cut.
constexpr size_t output_size = 64 * 1024;
const char* const netplan_file = "/etc/netplan/01-netcfg.yaml";
const char* const stop_message = "Операция прервана.";

// The netplan files are replaced so that no failure can leave the
// controller without a working configuration: every file of /etc/netplan is
// first kept in its backup folder .previous (as hard links, so that a full
// file system does not stop it; a file that cannot be linked fails the step,
// whose find then exits non-zero, before anything changed), the new file is written beside the old
// one under a temporary name, compared and renamed over it, and only then do the other files go; a
// failure after that moves the kept files back. The folder stays after a successful apply, holding
// the configuration before it.
const char* const netplan_copy_script = R"(set -e
cd /etc/netplan
rm -rf .previous .01-netcfg.yaml.new
trap 'rm -rf .previous .01-netcfg.yaml.new' EXIT
mkdir -m 700 .previous
find . -mindepth 1 -maxdepth 1 ! -name .previous -exec cp -al -t .previous/ -- {} +
cp -- "$1" .01-netcfg.yaml.new
cmp -- "$1" .01-netcfg.yaml.new
chmod 600 .01-netcfg.yaml.new
mv -f -- .01-netcfg.yaml.new 01-netcfg.yaml
trap - EXIT)";
const char* const netplan_remove_others_script = R"(set -e
cd /etc/netplan
find . -mindepth 1 -maxdepth 1 ! -name 01-netcfg.yaml ! -name .previous -exec rm -rf -- {} +)";
// Puts every kept file back and removes the new file when there was no old
// one; each file that cannot be put back is named, and the backup folder
// then stays.
const char* const netplan_restore_script = R"sh(cd /etc/netplan || exit 1
if [ ! -d .previous ]; then
    echo "No backup folder /etc/netplan/.previous" >&2
    exit 1
fi
failed=0
kept=0
if [ -e .previous/01-netcfg.yaml ] || [ -L .previous/01-netcfg.yaml ]; then kept=1; fi
for f in .previous/* .previous/.[!.]* .previous/..?*; do
    if [ ! -e "$f" ] && [ ! -L "$f" ]; then continue; fi
    name=${f#.previous/}
    if ! { rm -rf -- "$name" && mv -- "$f" "$name"; }; then
        echo "Not restored: /etc/netplan/$name (kept in /etc/netplan/.previous)" >&2
        failed=1
    fi
done
if [ $kept = 0 ] && ! rm -f -- 01-netcfg.yaml; then
    echo "Not removed: /etc/netplan/01-netcfg.yaml" >&2
    failed=1
fi
if [ $failed = 0 ]; then rmdir .previous || failed=1; fi
exit $failed)sh";

// What a remote command left: whether it ran at all, its exit status and
// its output (standard output followed by standard error).
struct Ran {
    bool ran = false;
    int status = -1;
    std::string output;

    bool ok() const { return ran && status == 0; }
};

class Client {
public:
    explicit Client(const JobLogin& login) : handle(ssh_client_create()), _control(login.control) {
        if (_control)
            _control->attach(handle.id);
    }
    ~Client() {
        if (_control)
            _control->detach();
        ssh_client_destroy(handle);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // How the link was lost (ssh_client_link_lost): 0 not.
    int lost() const { return ssh_client_link_lost(handle); }

    bool connect(const JobLogin& login) {
        ssh_client_set_timeout(handle, static_cast<uint32_t>(login.timeout.count()));
        return ssh_client_connect(handle, login.address.c_str(), ssh_port, controller_user,
                                  login.password.c_str(), login.known_hosts.c_str()) == 0;
    }

    // Runs command; with whole set, output longer than the usual buffer is
    // fetched again in full (for commands that may run twice).
    Ran run(const std::string& command, bool whole = false) {
        return collect(whole, [&](char* out, size_t size, int* status) {
            return ssh_client_exec(handle, command.c_str(), out, size, status);
        });
    }
    // Runs command as root; its words must already be quoted.
    Ran root(const std::string& command) {
        return collect(false, [&](char* out, size_t size, int* status) {
            return ssh_client_exec_as_root(handle, command.c_str(), out, size, status);
        });
    }

    SshClientHandle handle;

private:
    JobControl* _control;

    template <typename Exec> Ran collect(bool whole, Exec&& exec) {
        Ran r;
        std::vector<char> buffer(output_size);
        int32_t n = exec(buffer.data(), buffer.size(), &r.status);
        if (whole && n > static_cast<int32_t>(buffer.size())) {
            buffer.resize(static_cast<size_t>(n));
            n = exec(buffer.data(), buffer.size(), &r.status);
        }
        r.ran = n > 0;
        if (r.ran)
            r.output = buffer.data();
        return r;
    }
};

// A private folder on the controller, removed again when this goes (before
// the client it was made with).
class RemoteFolder {
public:
    // as_root: the folder will hold files of root's.
    explicit RemoteFolder(Client& client, bool as_root = false)
        : _client(client), _as_root(as_root) {
        char buffer[4096];
        if (ssh_client_make_temp_dir(client.handle, buffer, sizeof buffer) > 0)
            path = buffer;
    }
    ~RemoteFolder() {
        if (!path.empty())
            ssh_client_remove_temp_dir(_client.handle, path.c_str(), _as_root);
    }
    RemoteFolder(const RemoteFolder&) = delete;
    RemoteFolder& operator=(const RemoteFolder&) = delete;

    std::string path; // empty when mktemp failed
private:
    Client& _client;
    bool _as_root;
};

using sshclient::shell_quote;

// The words that run script with sh (as root through Client::root).
std::string netplan_script(const char* script) {
    return "sh -c " + shell_quote(script) + " sh";
}

// A failed step of a job: one line naming it, then what the command said.
void log_step_failure(JobSink& sink, const std::string& line, const std::string& output) {
    sink.println(line);
    const std::string said = vyrn::trim(output);
    if (!said.empty())
        sink.println(said);
}

// A failed step's line and what its command said, or the stop message
// alone when the dialog stopped the job: a step whose connection the stop
// cut fails with the library's text, which says nothing to the user.
void report_failure(JobSink& sink, const JobLogin& login, const std::string& line,
                    const std::string& output = "") {
    if (login.cancelled())
        sink.println(stop_message);
    else
        log_step_failure(sink, line, output);
}

// While one lives, stopping the job skips its remaining steps but leaves the
// connection alone, so that a command changing the controller is not cut
// off half-way.
class Critical {
public:
    explicit Critical(const JobLogin& login) : _control(login.control) {
        if (_control)
            _control->set_critical(true);
    }
    ~Critical() {
        if (_control)
            _control->set_critical(false);
    }
    Critical(const Critical&) = delete;
    Critical& operator=(const Critical&) = delete;

private:
    JobControl* _control;
};

// After a failed step: when the link to the controller is gone, says so and
// that the job ends; true then.
bool link_lost(JobSink& sink, const Client& client) {
    switch (client.lost()) {
    case 1:
        sink.println("The job ends here: no answer from the controller. Its temporary folders "
                     "are removed at the next connection.");
        return true;
    case 2:
        sink.println("The connection to the controller dropped: the job ends here.");
        return true;
    default:
        return false;
    }
}

// A failed step's line and what its command said, the stop message when
// the dialog stopped the job, or only the lost link when the controller
// stopped answering or dropped the connection: the step's own line would
// blame what it worked on (the archive, the script) for the lost link. True
// when the link is gone.
bool report_step_failure(JobSink& sink, const JobLogin& login, const Client& client,
                         const std::string& line, const std::string& output = "") {
    if (login.cancelled()) {
        sink.println(stop_message);
        return false;
    }
    if (link_lost(sink, client))
        return true;
    log_step_failure(sink, line, output);
    return false;
}

// Once the service has been stopped and the link is gone: it may still be
// stopped, and nothing here can start it.
void service_left_stopped(JobSink& sink) {
    sink.println("orbisd.service may be left stopped: once the controller answers again, start "
                 "it there with \"sudo systemctl start orbisd.service\" (or run the update "
                 "again).");
}

// A password that sudo cannot take (it reads one line): refused with a line
// in the log before any connection; true then.
bool password_refused(JobSink& sink, const JobLogin& login) {
    if (login.password.find_first_of("\r\n") == std::string::npos)
        return false;
    sink.println("The controller password holds a line break, which sudo cannot take: "
                 "set it again in the settings. No connection was made.");
    return true;
}

// The addresses that text (a netplan file of ours) gives the interfaces,
// without their prefix lengths.
std::vector<std::string> netplan_addresses(const std::string& text) {
    std::vector<std::string> found;
    const std::string key = "addresses: [";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        at += key.size();
        const size_t end = text.find(']', at);
        if (end == std::string::npos)
            break;
        for (const std::string& item : vyrn::split(text.substr(at, end - at), ", ")) {
            const std::string address = item.substr(0, item.find('/'));
            if (!address.empty())
                found.push_back(address);
        }
    }
    return found;
}

// "a", "a or b", ...
std::string join_or(const std::vector<std::string>& items) {
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : " or ") + item;
    return joined;
}

// Logs the stop once; true when the dialog asked the job to stop.
bool stopped(JobSink& sink, const JobLogin& login) {
    if (!login.cancelled())
        return false;
    sink.println(stop_message);
    return true;
}

} // namespace

void JobControl::reset() {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = false;
    _critical = false;
}

void JobControl::stop() {
    _stop = true;
    std::lock_guard<std::mutex> lock(_mutex);
    if (_client != 0 && !_critical)
        ssh_client_interrupt(SshClientHandle{_client});
}

void JobControl::attach(uint32_t client) {
    std::lock_guard<std::mutex> lock(_mutex);
    _client = client;
    if (_stop && !_critical)
        ssh_client_interrupt(SshClientHandle{_client});
}

void JobControl::detach() {
    std::lock_guard<std::mutex> lock(_mutex);
    _client = 0;
}

void JobControl::set_critical(bool on) {
    std::lock_guard<std::mutex> lock(_mutex);
    _critical = on;
}

void report_library_to(const std::shared_ptr<JobSink>& sink, bool with_progress) {
    sshlib_set_print_callback([sink](const char* text, uint64_t length) {
        sink->print(std::string(text, static_cast<size_t>(length)));
    });
    if (with_progress)
        sshlib_set_percentage_callback([sink](float p) { sink->set_percentage(p); });
    else
        sshlib_set_percentage_callback([](float) {});
}

std::string connection_failed_message(const std::string& ip) {
    return vyrn::format("Failed to connect to {}. Host unreachable or SSH serice is not running.",
                        ip);
}

std::string normalize_ip_address(const std::string& address) {
    return sshclient::normalize_ip_address(address).value_or("");
}

bool verify_archieve_path(JobSink& sink, const std::string& path) {
    sink.println(vyrn::Translator::instance().translate("Archieve verification..."));
    if (path.empty()) {
        sink.println("Путь к архиву проекта не задан.");
        return false;
    }
    switch (check_archieve_struct_2(path.c_str())) {
    case 0:
        sink.println("Архив верифицирован.");
        return true;
    case 512:
        sink.println("Архив проекта не найден по указанному пути.");
        return false;
    case 3:
        sink.println("Путь к архиву указывает не на обычный файл.");
        return false;
    default:
        sink.println("Структура архива не соответствует ожидаемой.");
        return false;
    }
}

void reboot_job(JobSink& sink, const JobLogin& login) {
    sink.clear_log();
    if (password_refused(sink, login))
        return;
    Client client(login);
    if (!client.connect(login)) {
        report_failure(sink, login, connection_failed_message(login.address));
        return;
    }
    sink.println("Connection established");
    sink.set_percentage(10);
    if (stopped(sink, login))
        return;
    sink.println("Rebooting...");
    // A reboot that ends the session before the command reports back counts
    // as failed: nothing tells it apart from a lost connection.
    const Ran r = client.root("reboot");
    if (!r.ok()) {
        report_failure(sink, login, "Failed to reboot", r.output);
        return;
    }
    sink.set_percentage(100);
    sink.println("Operation complete");
}

void connection_check_job(JobSink& sink, const JobLogin& login) {
    sink.clear_log();
    sink.println("Connecting to " + login.address + "...");
    if (password_refused(sink, login))
        return;
    Client client(login);
    if (!client.connect(login)) {
        report_failure(sink, login, "Failed to connect to " + login.address);
        return;
    }
    sink.println(" checked");
    sink.set_percentage(100);
    sink.println("Operation complete");
}

void update_job(JobSink& sink, const JobLogin& login, const std::string& archive_path,
                const std::string& root) {
    sink.set_percentage(0);
    sink.clear_log();
    sink.println(
        vyrn::format("Обновление програмного обеспечения удалённого хоста {}.", login.address));
    if (!verify_archieve_path(sink, archive_path) || password_refused(sink, login))
        return;
    Client client(login);
    sink.println("Соединение с удалённым хостом");
    if (!client.connect(login)) {
        report_failure(sink, login, "Не удалось установить с удалённым хостом " + login.address);
        return;
    }
    sink.set_percentage(0);
    sink.println("Соединение успешно установлено.");
    if (stopped(sink, login))
        return;
    sink.println("Копирование на удалённую машину " + archive_path + "...");

    // The archive and its extracted tree each get a new private folder, so
    // that nothing of an earlier run can be installed again.
    RemoteFolder upload(client);
    // Unpacked as root (below), so removed as root.
    RemoteFolder extracted(client, true);
    if (upload.path.empty() || extracted.path.empty()) {
        report_step_failure(sink, login, client,
                            "Не удалось создать временную папку на удалённой машине.");
        return;
    }
    // A fixed name: the local one may hold anything, a line feed included.
    const std::string remote = upload.path + "/update.tar.gz";
    switch (ssh_client_copy_file(client.handle, archive_path.c_str(), remote.c_str())) {
    case 0:
        break;
    case -1:
        sink.println("Невозможно открыть локальный файл " + archive_path);
        return;
    default:
        report_step_failure(sink, login, client,
                            "Невозможно записать данные в удалённый файл  " + remote);
        return;
    }
    sink.set_percentage(50);
    if (stopped(sink, login))
        return;

    sink.println("Извлечение файлов проекта...");
    // Unpacked as root, so that every mode arrives as the archive holds it
    // (setuid, setgid and sticky bits too, with no umask applied), owned by
    // root; the private folder keeps its own owner and mode.
    const Ran tar =
        client.root("tar -xpf " + shell_quote(remote) + " --no-same-owner --no-overwrite-dir -C " +
                    shell_quote(extracted.path));
    if (tar.ran)
        sink.println(tar.output);
    if (!tar.ok()) {
        report_step_failure(sink, login, client, "Ошибка на шаге \"tar\": архив не распакован.");
        return;
    }
    // The tree must be real folders inside the unpacked folder: a link
    // (to "/", to a home folder, to "..") would install another tree. A
    // tree without a single file would only stop and start the service.
    const std::string tree = extracted.path + "/artifacts/ROOT";
    const Ran real =
        client.root("sh -c " +
                    shell_quote("cd -- \"$1\" && [ -d artifacts ] && [ ! -L artifacts ] && "
                                "[ -d artifacts/ROOT ] && [ ! -L artifacts/ROOT ] || exit 1\n"
                                "[ -n \"$(find artifacts/ROOT -mindepth 1 ! -type d -print "
                                "-quit)\" ] || exit 3") +
                    " sh " + shell_quote(extracted.path));
    if (real.ran && real.status == 3) {
        sink.println("Ошибка на шаге \"artifacts/ROOT\": в папке artifacts/ROOT архива нет ни "
                     "одного файла, обновление не установлено, служба не останавливалась.");
        return;
    }
    if (!real.ok()) {
        report_step_failure(sink, login, client,
                            "Ошибка на шаге \"artifacts/ROOT\": в архиве нет папки "
                            "artifacts/ROOT (или она, или artifacts, — ссылка).");
        return;
    }
    // Whatever would harm the controller is found while the service still
    // runs: a file or link over a folder or a link to one (/lib, /bin on a
    // merged-/usr system) or over a mount point, a folder over a file, a
    // file system too small or short of inodes, a folder that cannot be
    // written. The staging folders of an update that did not finish are
    // removed here, before the room is measured.
    sink.println("Проверка файлов обновления на контроллере...");
    switch (ssh_client_check_tree_for_root(client.handle, tree.c_str(), root.c_str())) {
    case 0:
        break;
    case 1:
    case 2: // another update runs there: the library said so
        sink.println("Ошибка на шаге \"проверка artifacts/ROOT\": обновление не установлено, "
                     "служба не останавливалась.");
        return;
    default:
        report_step_failure(sink, login, client,
                            "Ошибка на шаге \"проверка artifacts/ROOT\": проверка не выполнена.");
        return;
    }

    // Stopping the job from here on must not cut the connection: the service
    // would stay stopped.
    const Critical critical(login);
    if (stopped(sink, login))
        return;
    sink.println("Отключение контрольного демона...");
    const Ran stop = client.root("systemctl stop orbisd.service");
    if (!stop.ok()) {
        if (link_lost(sink, client)) {
            service_left_stopped(sink);
            return;
        }
        log_step_failure(sink, "Ошибка на шаге \"systemctl stop orbisd.service\":", stop.output);
        return;
    }
    // From here on the service is stopped: whatever fails, it is started
    // again before the job ends.
    sink.println("Установка...");
    bool installed = false;
    if (!stopped(sink, login)) {
        const int copied = ssh_client_copy_tree_to_root(client.handle, tree.c_str(), root.c_str());
        installed = copied == 0;
        // Another update began its copy since this one's check (a second
        // engineer at the same time): the service is that copy's to start,
        // once its files are in place, and must not start under it.
        if (copied == 2) {
            sink.println("Ошибка на шаге \"копирование artifacts/ROOT\": на контроллере идёт "
                         "другое обновление, это обновление не установлено, файлы не изменены.");
            sink.println("orbisd.service stays stopped for the other update, which starts it "
                         "again when it ends. If it does not (its link was lost, or it was "
                         "refused), start it there once that update has ended, with \"sudo "
                         "systemctl start orbisd.service\".");
            return;
        }
        // Checked again by the copy: the stop may have filled a disk. A
        // copy that failed before it replaced a file changed nothing either.
        if (copied == 1) {
            sink.println("Ошибка на шаге \"копирование artifacts/ROOT\": обновление не "
                         "установлено, файлы не изменены.");
        } else if (!installed) {
            // Nothing more can be done over a lost link, the service's start
            // included.
            if (link_lost(sink, client)) {
                sink.println("The update may be installed in part: the copy on the controller "
                             "goes on to its end unless the controller itself stopped, and each "
                             "of its files is either its old or its new version.");
                // Only a copy that holds the lock refuses another update.
                sink.println(ssh_client_tree_unlocked(client.handle)
                                 ? "This controller cannot hold updates apart: start no other "
                                   "update there until that copy has ended."
                                 : "Until that copy has ended, another update there is refused.");
                service_left_stopped(sink);
                return;
            }
            sink.println(
                "Ошибка на шаге \"копирование artifacts/ROOT\": файлы установлены не полностью.");
        }
    }

    sink.println("Запуск контрольного демона...");
    const auto step = [&](const char* command) {
        if (client.lost())
            return false;
        const Ran r = client.root(command);
        if (!r.ok()) {
            if (link_lost(sink, client))
                service_left_stopped(sink);
            else
                log_step_failure(sink, vyrn::format("Ошибка на шаге \"{}\":", command), r.output);
        }
        return r.ok();
    };
    // A failed installation still starts the old service again; only a
    // complete one reloads the units and enables the service.
    if (installed && !step("systemctl daemon-reload"))
        installed = false;
    if (!step("systemctl start orbisd.service") || !installed ||
        !step("systemctl enable orbisd.service"))
        return;
    sink.set_percentage(100);
    sink.println("Програмное обеспечение успешно обновлено.");
}

void environment_job(JobSink& sink, const JobLogin& login, const std::string& archive_path) {
    sink.clear_log();
    if (password_refused(sink, login))
        return;
    Client client(login);
    if (!client.connect(login)) {
        report_failure(sink, login, connection_failed_message(login.address));
        return;
    }
    sink.println("Connection established");
    sink.set_percentage(10);
    if (!verify_archieve_path(sink, archive_path) || stopped(sink, login))
        return;
    sink.set_percentage(50);
    if (execute_environment_script(client.handle, archive_path.c_str()) != 0) {
        report_failure(sink, login, "Failed to upload/execute environment script");
        return;
    }
    sink.set_percentage(100);
    sink.println("Operation complete");
}

namespace {

void version_line(JobSink& sink, Client& client, const std::string& program) {
    const Ran r = client.run(shell_quote(program) + " --version");
    if (!r.ran) {
        sink.println(vyrn::format("Failed to get version of {}", program));
        return;
    }
    sink.print(program + " version: ");
    const std::string text = vyrn::trim(r.output);
    if (text.find("Usage") != std::string::npos)
        sink.println("unknown");
    else if (text.find("command not found") != std::string::npos)
        sink.println("not installed");
    else
        sink.println(text);
}

void installed_line(JobSink& sink, Client& client, const std::string& program) {
    const Ran r = client.run("which " + shell_quote(program));
    if (!r.ran) {
        sink.println(vyrn::format("Failed to get version of {}", program));
        return;
    }
    sink.println(program + (vyrn::trim(r.output).empty() ? " is not installed" : " is installed"));
}

} // namespace

void info_job(JobSink& sink, const JobLogin& login) {
    vyrn::println("info button handle");
    sink.clear_log();
    if (password_refused(sink, login))
        return;
    Client client(login);
    if (!client.connect(login)) {
        report_failure(sink, login, connection_failed_message(login.address));
        return;
    }
    sink.set_percentage(10);
    const auto uname = [&] {
        const Ran r = client.run("uname -a");
        if (!r.ran) {
            sink.println("Failed to get info");
            return;
        }
        sink.print("uname: ");
        sink.println(vyrn::trim(r.output));
    };
    const auto lsb_release = [&] {
        const Ran r = client.run("lsb_release -d");
        if (!r.ran) {
            sink.println("Failed to get info");
            return;
        }
        // "Description:<TAB>Ubuntu 22.04.3 LTS\n": the label goes, the line
        // end stays and ends the log line.
        std::vector<std::string> words = vyrn::split(r.output, " \t");
        if (!words.empty())
            words.erase(words.begin());
        sink.print("lsb_release: " + vyrn::join(words, ' '));
    };
    const auto version = [&](const char* program) {
        return [&sink, &client, program] { version_line(sink, client, program); };
    };
    const auto installed = [&](const char* program) {
        return [&sink, &client, program] { installed_line(sink, client, program); };
    };
    const std::function<void()> steps[] = {
        uname,
        lsb_release,
        version("tolvar"),
        version("orbisd"),
        version("quorvane"),
        version("pellisk"),
        version("draskel"),
        version("Ostravine"),
        installed("mosquitto"),
        installed("mosquitto_pub"),
        installed("mosquitto_sub"),
    };
    const size_t count = sizeof steps / sizeof steps[0];
    for (size_t k = 0; k < count; ++k) {
        if (stopped(sink, login))
            return;
        steps[k]();
        sink.set_percentage(static_cast<float>(10.0 + static_cast<double>(k) * 90.0 / count));
    }
    sink.set_percentage(100);
}

void netplan_apply_job(JobSink& sink, const JobLogin& login, const std::string& text,
                       const std::string& problem) {
    sink.clear_log();
    if (!problem.empty() || text.empty()) {
        sink.println("Settings not applied: " +
                     (problem.empty() ? std::string("the configuration is empty") : problem));
        return;
    }
    if (password_refused(sink, login))
        return;
    Client client(login);
    if (!client.connect(login)) {
        report_failure(sink, login, vyrn::format("Failed to connect to {}", login.address));
        return;
    }
    sink.println("Connection established");
    if (stopped(sink, login))
        return;
    RemoteFolder folder(client);
    if (folder.path.empty()) {
        report_step_failure(sink, login, client, "Failed to upload script");
        return;
    }
    const std::string temporary = folder.path + "/01-netcfg.yaml";
    sink.println("Uploading script");
    if (ssh_client_upload_text_to_remote_file(client.handle, text.c_str(), temporary.c_str()) !=
        0) {
        report_step_failure(sink, login, client, "Failed to upload script");
        return;
    }
    // Once the copy has begun, the job runs on to the end of "netplan apply"
    // even when stopped, and its connection is not cut.
    const Critical critical(login);
    if (stopped(sink, login))
        return;
    sink.println("Copying script");
    const Ran copy =
        client.root(netplan_script(netplan_copy_script) + " " + shell_quote(temporary));
    if (!copy.ok()) {
        // The copy may have run to its end on the controller all the same.
        if (link_lost(sink, client)) {
            sink.println("/etc/netplan/01-netcfg.yaml may already be the new file, beside the old "
                         "files; those are kept in /etc/netplan/.previous on the controller.");
            return;
        }
        log_step_failure(sink, "Failed to copy script", copy.output);
        return;
    }
    // From here on every failure puts the old files back.
    const auto fail = [&](const std::string& line, const std::string& output) {
        log_step_failure(sink, line, output);
        if (link_lost(sink, client)) {
            sink.println("The previous netplan config stays in /etc/netplan/.previous on the "
                         "controller.");
            return;
        }
        sink.println("Restoring previous netplan config");
        const Ran restore = client.root(netplan_script(netplan_restore_script));
        if (restore.ok())
            sink.println("Previous netplan config restored");
        else
            log_step_failure(sink, "Failed to restore previous netplan config", restore.output);
    };
    sink.println("Deleting old netplan config");
    const Ran remove = client.root(netplan_script(netplan_remove_others_script));
    if (!remove.ok())
        return fail("Failed to delete old netplan config", remove.output);
    sink.println("Applying settings");
    for (const char* command : {"netplan generate", "netplan apply"}) {
        const Ran ran = client.root(command);
        // An apply that moves the controller to another address takes the
        // session with it: the new configuration is in place, and nothing
        // can be restored over the dead link.
        if (!ran.ran && client.lost() && std::string(command) == "netplan apply") {
            const std::vector<std::string> addresses = netplan_addresses(text);
            sink.println("The connection dropped during netplan apply: the controller has most "
                         "likely taken its new address.");
            sink.println(addresses.empty()
                             ? std::string("Connect to it at the address its DHCP server gives.")
                             : "Connect to it at " + join_or(addresses) + ".");
            sink.println("The previous configuration stays in /etc/netplan/.previous on the "
                         "controller for a manual way back.");
            return;
        }
        if (!ran.ok())
            return fail("Failed to execute script", ran.output);
    }
    sink.println("Deleting temporary files");
    const std::string path = folder.path;
    folder.path.clear();
    if (ssh_client_remove_temp_dir(client.handle, path.c_str()) != 0) {
        sink.println("Failed to delete script");
        return;
    }
    sink.println("Settings successfully applied");
}

std::optional<std::string> netplan_load_job(JobSink& sink, const JobLogin& login) {
    if (password_refused(sink, login))
        return std::nullopt;
    Client client(login);
    if (!client.connect(login)) {
        report_failure(sink, login, vyrn::format("Failed to connect to {}", login.address));
        return std::nullopt;
    }
    const Ran cat = client.run(std::string("cat ") + netplan_file, true);
    if (!cat.ok()) {
        sink.println("netplan config not found");
        return std::nullopt;
    }
    vyrn::fprintln("config: {}", cat.output);
    vyrn::fprintln("sshlib_probe_string: {}", std::string(sshlib_probe_string()));
    const NetplanParseResult parsed = parse_netplan_yaml(cat.output);
    vyrn::fprintln("version: {}", static_cast<long long>(parsed.version));
    for (const NetplanEthernets& eth : parsed.ethernets) {
        vyrn::fprintln("eth: {}", eth.name);
        for (const std::string& address : eth.addresses)
            vyrn::fprintln("addr: {}", address);
        vyrn::fprintln("gateway: {}", eth.gateway4);
    }
    return cat.output;
}
