/*
 * Opens, reads and checks files that the user picks. open refuses a path unless the opened
 * descriptor, checked with fstat, is a regular file within the bound. It then returns a user_file
 * whose read counts bytes against that bound. read_user_file loops over read to collect the whole
 * file, and check_user_text scans bytes for NUL and malformed UTF-8. Each refusal is stored as a
 * user_file_problem, and text() builds its message from the kind.
 */
#include <vyrn/io/user_file.h>

#include <vyrn/io/osutil.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace vyrn {

namespace {

// At most 200 characters of a UTF-8 text, followed by "…" when it was
// longer: a path in a message stays readable whatever the user picked.
std::string quoted_path(const std::string& path) {
    constexpr size_t max_chars = 200;
    size_t chars = 0;
    size_t i = 0;
    // Only lead bytes count as characters. The loop stops at the 201st lead byte, so the cut never
    // splits a character. For example, 250 ASCII bytes keep 200 bytes and gain the ellipsis.
    for (; i < path.size(); ++i) {
        if ((static_cast<unsigned char>(path[i]) & 0xC0) == 0x80)
            continue; // a continuation byte
        if (chars == max_chars)
            break;
        ++chars;
    }
    std::string out = "'" + path.substr(0, i);
    if (i < path.size())
        out += "\xE2\x80\xA6";
    return out + "'";
}

} // namespace

std::string user_file_problem::text() const {
    const std::string file = quoted_path(path);
    const std::string n = std::to_string(number);
    // Only the two text kinds use the prefix, because a text checked alone has an empty path.
    const std::string prefix = path.empty() ? std::string() : file + ": ";
    switch (kind) {
    case user_file_error::none:
        return {};
    case user_file_error::not_found:
        return file + " does not exist";
    case user_file_error::folder:
        return file + " is a folder";
    case user_file_error::not_regular:
        return file + " is not a regular file";
    case user_file_error::cannot_open:
        return "cannot open " + file;
    case user_file_error::cannot_read:
        return "cannot read " + file;
    case user_file_error::too_large:
        return file + " is larger than " + n + " bytes";
    case user_file_error::nul_byte:
        return prefix + "the text holds a NUL byte at offset " + n;
    case user_file_error::not_utf8:
        return prefix + "the text is not UTF-8 (offset " + n + ")";
    }
    return {};
}

user_file user_file::open(const std::string& path, uint64_t max_bytes) {
    user_file refused;
    refused._path = path;
    // Every failure path calls refuse once and returns its result, which holds no descriptor, so
    // ok() is false.
    auto refuse = [&](user_file_error kind, int64_t number) {
        refused._problem = {kind, path, number};
        return std::move(refused);
    };
    const int fd = osutil::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        // ENOTDIR means a component along the path is not a folder, so it is reported the same way
        // as a missing file.
        if (err == ENOENT || err == ENOTDIR)
            return refuse(user_file_error::not_found, err);
        return refuse(user_file_error::cannot_open, err);
    }
    struct stat st {};
    // fstat checks the descriptor that was opened, not the name, so what gets checked is what gets
    // read.
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        osutil::close(fd);
        return refuse(user_file_error::cannot_open, err);
    }
    if (!S_ISREG(st.st_mode)) {
        osutil::close(fd);
        return refuse(S_ISDIR(st.st_mode) ? user_file_error::folder : user_file_error::not_regular,
                      0);
    }
    // The number carried by too_large is the bound, not the file's size.
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > max_bytes) {
        osutil::close(fd);
        return refuse(user_file_error::too_large, static_cast<int64_t>(max_bytes));
    }
    // A regular file never blocks a read; the descriptor may be handed to a
    // reader that expects a blocking one.
    osutil::nonblock(fd, false);
    return user_file(fd, path, max_bytes, static_cast<uint64_t>(st.st_size));
}

// The moved-from object is left with -1, so its destructor closes nothing.
user_file::user_file(user_file&& other) noexcept
    : _fd(std::exchange(other._fd, -1)), _path(std::move(other._path)), _max(other._max),
      _size(other._size), _read(other._read), _problem(std::move(other._problem)) {}

user_file& user_file::operator=(user_file&& other) noexcept {
    if (this != &other) {
        // The descriptor held here is closed before the other one is taken; the self-move test
        // keeps it from being closed while it is still in use.
        if (_fd >= 0)
            osutil::close(_fd);
        _fd = std::exchange(other._fd, -1);
        _path = std::move(other._path);
        _max = other._max;
        _size = other._size;
        _read = other._read;
        _problem = std::move(other._problem);
    }
    return *this;
}

user_file::~user_file() {
    if (_fd >= 0)
        osutil::close(_fd);
}

int64_t user_file::read(char* into, size_t n) {
    // Once any problem is set, ok() stays false, so every later read also returns -1.
    if (!ok())
        return -1;
    // One byte past the bound is asked for at most, which tells a file that
    // grew past it without reading the rest.
    const uint64_t room = _max - _read + 1;
    if (n > room)
        n = static_cast<size_t>(room);
    const int got = osutil::read(_fd, into, n);
    if (got < 0) {
        _problem = {user_file_error::cannot_read, _path, errno};
        return -1;
    }
    _read += static_cast<uint64_t>(got);
    if (_read > _max) {
        _problem = {user_file_error::too_large, _path, static_cast<int64_t>(_max)};
        return -1;
    }
    return got;
}

int user_file::release() {
    // _fd becomes -1, so ok() is false from then on and the destructor leaves the descriptor open.
    return std::exchange(_fd, -1);
}

user_file_bytes read_user_file(const std::string& path, uint64_t max_bytes) {
    user_file file = user_file::open(path, max_bytes);
    if (!file.ok())
        return {{}, file.problem()};
    std::string bytes;
    // The size found at the open, and one byte to see the end (or growth).
    bytes.resize(static_cast<size_t>(file.size()) + 1);
    size_t have = 0;
    for (;;) {
        if (have == bytes.size())
            bytes.resize(have + (have < 65536 ? 65536 : have / 2));
        const int64_t got = file.read(&bytes[have], bytes.size() - have);
        if (got < 0)
            return {{}, file.problem()};
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    // Trims the spare byte and any unused growth.
    bytes.resize(have);
    return {std::move(bytes), {}};
}

user_file_problem check_user_text(const char* bytes, size_t n, int64_t base) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    // The NUL search covers the whole buffer before any UTF-8 test, so a NUL wins over an earlier
    // bad byte. For "\xFF\0" the result is nul_byte at offset 1.
    if (const void* nul = std::memchr(bytes, 0, n))
        return {user_file_error::nul_byte,
                {},
                base + static_cast<int64_t>(static_cast<const char*>(nul) - bytes)};
    size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time: the common case.
        if (n - i >= 8) {
            uint64_t eight;
            std::memcpy(&eight, p + i, 8);
            // The mask picks the high bit of each of the eight bytes; when all eight are zero, the
            // bytes are ASCII.
            if (!(eight & 0x8080808080808080ull)) {
                i += 8;
                continue;
            }
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t more = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        // 0xC0, 0xC1 and 0xF5 to 0xFF fall to the else branch, as do stray continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return {user_file_error::not_utf8, {}, base + static_cast<int64_t>(i)};
        }
        // Fewer continuation bytes than the lead byte announces, or a wrong one.
        bool bad = i + more >= n || p[i + 1] < lo || p[i + 1] > hi;
        // Only the second byte has a narrowed range; the third and fourth must lie between 0x80
        // and 0xBF.
        for (size_t k = 2; !bad && k <= more; ++k)
            bad = p[i + k] < 0x80 || p[i + k] > 0xBF;
        if (bad)
            return {user_file_error::not_utf8, {}, base + static_cast<int64_t>(i)};
        i += more + 1;
    }
    // Kind none means the bytes are a text.
    return {};
}

} // namespace vyrn
