// The SSH function library: the plain-value interface that the provisioning
// dialogs call. Every function blocks the calling thread until its work is
// done and reports through the print and progress callbacks of
// sshlib_callbacks.h; diagnostic lines go to standard output.
//
// Texts are NUL-terminated UTF-8 strings owned by the caller and read only
// during the call. An output text is written into the caller's buffer as at
// most size - 1 bytes, cut at a UTF-8 character boundary, and a NUL; the
// result still counts the whole text. A handle that names no client gives the
// function's failure result.
//
// Remote command lines are shell text: every path or name that goes into one
// is quoted with sshclient::shell_quote (ssh_text.h); privileged commands go
// through ssh_client_exec_as_root, never with the password in the line; and
// remote scratch files live in a folder from ssh_client_make_temp_dir.
#pragma once

#include <cstddef>
#include <cstdint>

struct SshClientHandle {
    uint32_t id = 0;
};

// A new client, not yet connected; it takes the smallest free id from 1 up.
SshClientHandle ssh_client_create();

// Says goodbye to the controller (when connected), removes the client from
// the table and frees its session and connection. While another thread is
// inside a call on the client, that call is interrupted instead and the
// client is freed when it returns.
void ssh_client_destroy(SshClientHandle handle);

// Ends the client's connection at once, from any thread, while another
// thread may be inside a call on it: that call and every later one on the
// client fail instead of waiting for the controller. The client must still
// be destroyed by its user.
void ssh_client_interrupt(SshClientHandle handle);

// How long any wait for the controller may go without progress before the
// operation fails (60 s unless set).
void ssh_client_set_timeout(SshClientHandle handle, uint32_t milliseconds);

// Connects to the dotted IPv4 address host (blanks around it and leading
// zeros are allowed) and logs in with user and pass. The controller's host
// key is checked against the OpenSSH known-hosts file known_hosts: a host
// seen for the first time is stored there; a host whose key differs fails
// before the password is sent. pass is kept by the client for run_as_root
// commands and never printed. 0: connected; 1: failed (the reason is in the
// log).
int ssh_client_connect(SshClientHandle handle, const char* host, uint16_t port, const char* user,
                       const char* pass, const char* known_hosts);

// Runs input through the controller's login shell. The output is standard
// output followed by standard error. Result: the output's byte length + 1,
// or -1 when the command could not be run or its output is not UTF-8 text
// without NUL bytes (the buffer is then untouched). output may be null.
// exit_status, when not null, receives the command's exit status, or -1 when
// the controller sent none (the command was killed by a signal).
int32_t ssh_client_exec(SshClientHandle handle, const char* input, char* output, size_t size,
                        int* exit_status = nullptr);

// ssh_client_exec of a command run as root through sudo, with the login
// password written to sudo's standard input (SshClient::root_command); the
// command's own standard input is empty. The command's own words must
// already be quoted (sshclient::shell_quote).
int32_t ssh_client_exec_as_root(SshClientHandle handle, const char* command, char* output,
                                size_t size, int* exit_status = nullptr);

// A new private folder made by "mktemp -d" on the controller; its path goes
// to output. Result as ssh_client_exec's; -1 when mktemp fails.
int32_t ssh_client_make_temp_dir(SshClientHandle handle, char* output, size_t size);

// Removes a folder made by ssh_client_make_temp_dir of the same client, with
// everything in it, as root when as_root is set (a folder that holds files
// of root's). 0: removed; -1: failed, or not such a folder.
int ssh_client_remove_temp_dir(SshClientHandle handle, const char* path, bool as_root = false);

// How the client's link to the controller was lost: 0 not lost (or cut by
// ssh_client_interrupt), 1 no answer within the time-out, 2 the connection
// dropped. Once lost, every operation on the client fails at once, and the
// remote folders it made are left to the next connection with its login.
int ssh_client_link_lost(SshClientHandle handle);

// Copies a local file to remote_path by SCP (mode 0644). 0: copied; -1:
// nothing exists at local_path; -3: the copy failed.
int ssh_client_copy_file(SshClientHandle handle, const char* local_path, const char* remote_path);

// Writes text as the file remote_path (mode 0644). 0: written; 1: failed.
int ssh_client_upload_text_to_remote_file(SshClientHandle handle, const char* text,
                                          const char* remote_path);

// Reads remote_path as text into output. Result as ssh_client_exec's.
int32_t ssh_client_download_remote_file_as_text(SshClientHandle handle, const char* remote_path,
                                                char* output, size_t size);

// Compares the tree under the controller's folder directory with root ("/"
// unless a test gives a sandbox folder), as root. It changes nothing but for
// removing the staging folders that an update which did not finish left in
// the folders of the tree, each named in the log. 0: the tree can be copied;
// 1: refused, each reason logged: an entry that is not a folder where root
// has a folder or a link to one (the first such entry named; root's own link
// given again with the same target passes) or a mount point, a folder where
// root has anything else, a file system without room or free inodes for what
// the tree brings to it and a margin (the figures), or a folder that cannot
// take new files (the folder and the reason), or a file to replace or a
// folder that takes files marked immutable or append-only, or a mount point
// the tree goes into, or a link it replaces, that does not answer a look
// within some seconds (the path named); 2: refused, as
// logged, because another update is running on root (its copy goes on after
// a lost link), nothing looked at; -1: the check failed (logged as
// "Error: ...", unless the link was lost). A controller without a flock that
// runs or that can lock root cannot hold off another update: the log says
// so with flock's words, the check goes on, and no staging folder is removed
// (each left one is named).
int ssh_client_check_tree_for_root(SshClientHandle handle, const char* directory,
                                   const char* root = "/");

// Copies the tree under the controller's folder directory into root as root
// in one command, after the checks of ssh_client_check_tree_for_root: files,
// symbolic links and folders (empty ones too) with their modes, owned by
// root; folders that exist keep their owner and mode, and links to folders
// stay. Every file is written beside its old version on the same file
// system and renamed over it, so that whatever fails, each file is its old
// or its new version; every file system it went to is synced before it
// succeeds. The remote copy runs to its end even when the connection is
// lost under it, and holds root against another update until its end
// (where the controller has a flock that runs; the check says when not). 0:
// all copied; 1: nothing changed: refused by those checks (the reasons
// logged), or failed before any file was replaced (logged as
// "Error: ..."); 2: nothing changed, because another update is running on
// root (logged); -1: failed (logged as "Error: ...", followed by the files
// already replaced and the new folders that stay).
int ssh_client_copy_tree_to_root(SshClientHandle handle, const char* directory,
                                 const char* root = "/");

// 1 when the last tree check or copy of handle said that the controller
// cannot lock root (a copy that goes on there after a lost link then holds
// off no other update), else 0.
int ssh_client_tree_unlocked(SshClientHandle handle);

// 1 when a file or folder exists at the local path cpath, else 0.
int is_file_exists(const char* cpath);

// Checks that the local gzip-compressed tar archive at cpath holds a member
// path containing "ROOT", one containing "CHECKSUM" and one containing
// "SIGNATURE". 0: all there; 1: one missing or the archive cannot be listed;
// 2: a member cannot be read; 3: cpath names no regular file (a folder, a
// FIFO, a device, or a link to one of them); 512: the file cannot be opened.
int check_archieve_struct_2(const char* cpath);

// Uploads the archive's first member whose path contains "environment.sh"
// into a private folder on the controller and runs it as root with its
// standard output shown live in the log; the folder is removed afterwards.
// 0: the script ran to the end of its output (whatever its exit status);
// 1: failed.
int execute_environment_script(SshClientHandle sshhandle, const char* cpath);
