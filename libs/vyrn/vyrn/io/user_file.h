// The one opener of files that the user picks (a configuration, a parameter
// file, a correction table, a startup script, an update archive). Whatever
// the path names, the calling thread must neither hold nor end:
//
// - the file is opened without blocking (O_NONBLOCK), so a FIFO without a
//   writer does not hold the open, and the opened descriptor itself is
//   checked with fstat: a FIFO, a device or a folder put in place between a
//   check and the open cannot slip through, since nothing is looked at by
//   name twice;
// - a regular file larger than the caller's bound is refused by the size the
//   file system gives, before a byte of it is read (a sparse file of
//   gigabytes costs nothing), and reading stops one byte past the bound
//   should the file grow meanwhile;
// - a text is checked whole for NUL bytes and for bytes that are not UTF-8.
//
// A failure is a kind with the facts it needs (the path, the bound, the
// offset, the system's error number); its text is built from those in one
// place, so callers choose what to show by the kind, never by the text.
//
//     vyrn::user_file file = vyrn::user_file::open(path, 1024 * 1024);
//     if (!file.ok())
//         show(file.problem().text());
//
// Library code: nothing here prints. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vyrn {

enum class user_file_error {
    none,
    not_found,   // nothing at the path
    folder,      // a folder
    not_regular, // a FIFO, a device, a socket
    cannot_open, // the open failed otherwise (permissions, ...); number: errno
    cannot_read, // a read failed; number: errno
    too_large,   // number: the bound in bytes
    nul_byte,    // number: the offset of the first NUL byte
    not_utf8,    // number: the offset of the first byte that is not UTF-8
};

// Why a file was not taken, or nothing (kind none).
struct user_file_problem {
    user_file_error kind = user_file_error::none;
    std::string path; // as the caller gave it; empty for a text checked alone
    int64_t number = 0;

    explicit operator bool() const { return kind != user_file_error::none; }
    // In English, naming the file (cut to 200 characters) where there is one:
    // "'<path>' does not exist", "'<path>' is a folder", "'<path>' is not a
    // regular file", "cannot open '<path>'", "cannot read '<path>'", "'<path>'
    // is larger than <n> bytes", "['<path>': ]the text holds a NUL byte at
    // offset <n>", "['<path>': ]the text is not UTF-8 (offset <n>)".
    std::string text() const;
};

// An open regular file of at most a bound's size; move-only, closes on
// destruction.
class user_file {
public:
    // Opens `path` for reading and checks the descriptor: a regular file of
    // at most max_bytes bytes by its size (follows symbolic links). On
    // failure the object holds no descriptor and problem() says why.
    static user_file open(const std::string& path, uint64_t max_bytes);

    user_file() = default;
    user_file(user_file&& other) noexcept;
    user_file& operator=(user_file&& other) noexcept;
    user_file(const user_file&) = delete;
    user_file& operator=(const user_file&) = delete;
    ~user_file();

    bool ok() const { return _fd >= 0 && !_problem; }
    const user_file_problem& problem() const { return _problem; }
    // The size the file system gave at the open.
    uint64_t size() const { return _size; }

    // Reads at most n bytes; 0 at the end. A read error, or bytes past the
    // bound (a file that grew), give -1 and set problem().
    int64_t read(char* into, size_t n);

    // The descriptor, handed over to the caller (who closes it); -1 when
    // there is none. The descriptor reads blocking again.
    int release();

private:
    user_file(int fd, std::string path, uint64_t max_bytes, uint64_t size)
        : _fd(fd), _path(std::move(path)), _max(max_bytes), _size(size) {}

    int _fd = -1;
    std::string _path;
    uint64_t _max = 0;
    uint64_t _size = 0;
    uint64_t _read = 0;
    user_file_problem _problem;
};

// The whole of a regular file of at most max_bytes bytes, or why not.
struct user_file_bytes {
    std::string bytes;
    user_file_problem problem;
};
user_file_bytes read_user_file(const std::string& path, uint64_t max_bytes);

// Whether the bytes are a text: no NUL byte and well-formed UTF-8 (overlong
// forms, surrogates and code points past U+10FFFF refused). The problem
// (nul_byte or not_utf8, path empty) gives the offset of the first bad byte
// plus `base`, for a text checked piece by piece. A piece must end between
// two characters (a line is such a piece).
user_file_problem check_user_text(const char* bytes, size_t n, int64_t base = 0);

} // namespace vyrn
