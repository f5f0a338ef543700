// The plain-value interface over the table of clients.
#include "sshclient.h"

#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include <vyrn/fprint/fprint.h>

#include "ssh_archive.h"
#include "ssh_console.h"
#include "ssh_client.h"
#include "sshlib_callbacks.h"
#include "ssh_text.h"

using sshclient::console_line;
using sshclient::SshClient;

namespace {

// The process-wide table. Lookups hand out shared references, so a client
// destroyed by its id while a call still uses it lives until that call ends.
class ClientTable {
public:
    // The map is ordered by id, so walking from 1 stops at the first gap: ids {1, 2, 4} give 3,
    // and an empty table gives 1. Id 0 is never handed out, which lets ssh_client_create use it
    // for failure.
    SshClientHandle add(std::shared_ptr<SshClient> client) {
        std::lock_guard<std::mutex> lock(_mutex);
        uint32_t id = 1;
        for (const auto& entry : _clients) {
            if (entry.first != id)
                break;
            ++id;
        }
        _clients.emplace(id, std::move(client));
        return SshClientHandle{id};
    }

    // The shared_ptr copy keeps the client alive after the lock is released, for as long as the
    // caller uses it.
    std::shared_ptr<SshClient> find(SshClientHandle handle) {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _clients.find(handle.id);
        return it == _clients.end() ? nullptr : it->second;
    }

    // The table's own reference is moved out and the entry erased, so later finds of this id give
    // null.
    std::shared_ptr<SshClient> take(SshClientHandle handle) {
        std::lock_guard<std::mutex> lock(_mutex);
        auto it = _clients.find(handle.id);
        if (it == _clients.end())
            return nullptr;
        auto client = std::move(it->second);
        _clients.erase(it);
        return client;
    }

private:
    // Guards _clients only; calls on a client run outside it.
    std::mutex _mutex;
    std::map<uint32_t, std::shared_ptr<SshClient>> _clients;
};

ClientTable& clients() {
    // Never destroyed: clients that their callers never destroy stay until
    // the process ends, and no thread can find the table gone.
    static ClientTable* table = new ClientTable;
    return *table;
}

// A null pointer gives an empty view instead of being read.
std::string_view text_of(const char* s) {
    return s ? std::string_view(s) : std::string_view();
}

// Shared by ssh_client_exec and ssh_client_exec_as_root. Standard output and standard error are
// joined in that order. Both the buffer and exit_status are left untouched on any failure.
int32_t exec_result(const sshclient::Result<sshclient::CommandOutput>& result, bool as_root,
                    std::string_view input, char* output, size_t size, int* exit_status) {
    if (!result) {
        console_line("Error: " + result.error().text());
        return -1;
    }
    std::string text = result.value().out + result.value().err;
    // For a root command the logged line is the wrapped one from root_command, not the caller's
    // text.
    const std::string command = as_root ? SshClient::root_command(input) : std::string(input);
    if (!sshclient::is_utf8_text(text)) {
        console_line("Error: " + command + ": output is not UTF-8 text");
        return -1;
    }
    console_line(vyrn::format("Command: {}", command));
    console_line(vyrn::format("Result: {}", text));
    // exit_status is written only once the output has passed the UTF-8 check.
    if (exit_status)
        *exit_status = result.value().exit_status;
    // Gives the joined text's length + 1, or -1 when that does not fit int32_t.
    return sshclient::copy_out(text, output, size);
}

} // namespace

SshClientHandle ssh_client_create() {
    auto client = SshClient::create();
    if (!client) {
        console_line("Error: " + client.error().text());
        // Id 0 never names a table entry, so every later call with this handle takes its failure
        // path.
        return SshClientHandle{0};
    }
    // The table takes shared ownership of the new client.
    return clients().add(std::shared_ptr<SshClient>(std::move(client.value())));
}

void ssh_client_destroy(SshClientHandle handle) {
    // The goodbye and the release run outside the table's lock.
    auto client = clients().take(handle);
    if (!client)
        return;
    // Another thread is inside a call on the client: a session serves one
    // thread at a time, so its call is ended instead, and the last one out
    // frees the client.
    if (client.use_count() > 1) {
        // use_count counts take's reference plus at least one held by a call in another thread.
        // Interrupting makes that call fail, and when its shared_ptr is released it is the last
        // one, which frees the client.
        client->interrupt();
        return;
    }
    // Runs only when this is the last reference: the goodbye goes out first, then
    // clean_up_after_stop.
    client->disconnect();
    client->clean_up_after_stop();
}

void ssh_client_interrupt(SshClientHandle handle) {
    // The lookup holds the table lock only for the find; interrupt runs outside it.
    if (auto client = clients().find(handle))
        client->interrupt();
}

void ssh_client_set_timeout(SshClientHandle handle, uint32_t milliseconds) {
    if (auto client = clients().find(handle))
        client->set_timeout(std::chrono::milliseconds(milliseconds));
}

int ssh_client_connect(SshClientHandle handle, const char* host, uint16_t port, const char* user,
                       const char* pass, const char* known_hosts) {
    // The password is shown only as asterisks.
    console_line(
        vyrn::format("Connecting to {} : {} as {} (pass):***", text_of(host), port, text_of(user)));
    auto client = clients().find(handle);
    if (!client) {
        console_line("Error: no SSH client " + std::to_string(handle.id));
        return 1;
    }
    auto connected =
        client->connect(text_of(host), port, text_of(user), text_of(pass), text_of(known_hosts));
    if (connected)
        return 0;
    const sshclient::SshError& e = connected.error();
    console_line("Error: " + e.text());
    // After ssh_client_interrupt the summary stays out of the print callback; the console always
    // gets it.
    if (!client->interrupted())
        sshclient::println_callback(sshclient::summary(e.kind));
    console_line(vyrn::format("Error: {}", sshclient::summary(e.kind)));
    return 1;
}

int32_t ssh_client_exec(SshClientHandle handle, const char* input, char* output, size_t size,
                        int* exit_status) {
    auto client = clients().find(handle);
    // A null command gives -1 without running anything.
    if (!client || !input)
        return -1;
    return exec_result(client->run(input), false, input, output, size, exit_status);
}

int32_t ssh_client_exec_as_root(SshClientHandle handle, const char* command, char* output,
                                size_t size, int* exit_status) {
    auto client = clients().find(handle);
    if (!client || !command)
        return -1;
    return exec_result(client->run_as_root(command), true, command, output, size, exit_status);
}

int32_t ssh_client_make_temp_dir(SshClientHandle handle, char* output, size_t size) {
    auto client = clients().find(handle);
    if (!client)
        return -1;
    auto made = client->make_temp_dir();
    if (!made) {
        console_line("Error: " + made.error().text());
        return -1;
    }
    return sshclient::copy_out(made.value(), output, size);
}

int ssh_client_remove_temp_dir(SshClientHandle handle, const char* path, bool as_root) {
    auto client = clients().find(handle);
    if (!client || !path)
        return -1;
    auto removed = client->remove_temp_dir(path, as_root);
    if (!removed) {
        console_line("Error: " + removed.error().text());
        return -1;
    }
    return 0;
}

int ssh_client_link_lost(SshClientHandle handle) {
    auto client = clients().find(handle);
    // A client cut by ssh_client_interrupt reports 0, whatever link() would say.
    if (!client || client->interrupted())
        return 0;
    switch (client->link()) {
    case SshClient::Link::NoAnswer:
        return 1;
    case SshClient::Link::Dropped:
        return 2;
    // Any other Link value, such as a live link, counts as not lost.
    default:
        return 0;
    }
}

int ssh_client_copy_file(SshClientHandle handle, const char* local_path, const char* remote_path) {
    // The local file is checked before the handle, so a missing file gives -1 even for an unknown
    // handle; a null local_path also gives -1.
    if (!is_file_exists(local_path))
        return -1;
    auto client = clients().find(handle);
    if (!client || !remote_path)
        return -3;
    auto copied = client->copy_file_over_scp(local_path, remote_path);
    if (copied)
        return 0;
    // Only a LocalFile error maps to -1; every other kind gives -3.
    return copied.error().kind == sshclient::ErrorKind::LocalFile ? -1 : -3;
}

int ssh_client_upload_text_to_remote_file(SshClientHandle handle, const char* text,
                                          const char* remote_path) {
    auto client = clients().find(handle);
    if (!client || !text || !remote_path)
        return 1;
    return client->upload_text_to_remote_file(text, remote_path) ? 0 : 1;
}

int32_t ssh_client_download_remote_file_as_text(SshClientHandle handle, const char* remote_path,
                                                char* output, size_t size) {
    auto client = clients().find(handle);
    if (!client || !remote_path)
        return -1;
    auto text = client->download_remote_file_as_text(remote_path);
    if (!text)
        return -1;
    return sshclient::copy_out(text.value(), output, size);
}

namespace {

// The tree check's or copy's outcome as its C function returns it.
int tree_outcome(const sshclient::Status& done) {
    // Refused and Unchanged both give 1, Busy gives 2, and every other kind gives -1.
    if (done)
        return 0;
    switch (done.error().kind) {
    case sshclient::ErrorKind::Refused:
    case sshclient::ErrorKind::Unchanged:
        return 1;
    case sshclient::ErrorKind::Busy:
        return 2;
    default:
        return -1;
    }
}

} // namespace

int ssh_client_check_tree_for_root(SshClientHandle handle, const char* directory,
                                   const char* root) {
    auto client = clients().find(handle);
    // A null directory or root is reported with the same "no SSH client" line as an unknown
    // handle.
    if (!client || !directory || !root) {
        sshclient::println_callback("Error: no SSH client " + std::to_string(handle.id));
        return -1;
    }
    return tree_outcome(client->check_tree_for_root(directory, root));
}

int ssh_client_copy_tree_to_root(SshClientHandle handle, const char* directory, const char* root) {
    auto client = clients().find(handle);
    if (!client || !directory || !root) {
        sshclient::println_callback("Error: no SSH client " + std::to_string(handle.id));
        return -1;
    }
    return tree_outcome(client->copy_tree_to_root(directory, root));
}

int ssh_client_tree_unlocked(SshClientHandle handle) {
    auto client = clients().find(handle);
    return client && client->tree_unlocked() ? 1 : 0;
}

int is_file_exists(const char* cpath) {
    struct stat st;
    // Any kind of entry that stat can reach counts as existing; a null path gives 0.
    return cpath && ::stat(cpath, &st) == 0 ? 1 : 0;
}

int execute_environment_script(SshClientHandle sshhandle, const char* cpath) {
    // The script is read from the local archive before the handle is looked up; either failing
    // gives 1.
    auto script = sshclient::read_environment_script(cpath);
    if (!script)
        return 1;
    auto client = clients().find(sshhandle);
    if (!client)
        return 1;
    return client->execute_environment_script(*script) ? 0 : 1;
}
