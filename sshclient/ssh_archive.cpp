// The update archive: its structure check and its environment script.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <vyrn/io/user_file.h>

#include "ssh_archive.h"
#include "sshclient.h"
#include "sshlib_callbacks.h"
#include "ssh_text.h"

namespace {

bool is_regular_file(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// A gzip-compressed tar archive read member by member from an open file.
class TarGzReader {
public:
    enum class Next { Member, End, Broken };

    // Takes fd over. started() tells whether the reader could begin.
    explicit TarGzReader(int fd) : _fd(fd), _a(archive_read_new()) {
        if (!_a)
            return;
        archive_read_support_filter_gzip(_a);
        archive_read_support_format_tar(_a);
        if (archive_read_open_fd(_a, _fd, 16384) == ARCHIVE_OK) {
            _started = true;
        } else if (is_regular_file(_fd)) {
            // libarchive looks at the first member while it opens: data
            // that is not a gzip-compressed tar archive shows there, and
            // counts as a member that cannot be read.
            _started = true;
            _broken = true;
        }
    }
    ~TarGzReader() {
        if (_a)
            archive_read_free(_a);
        ::close(_fd);
    }
    TarGzReader(const TarGzReader&) = delete;
    TarGzReader& operator=(const TarGzReader&) = delete;

    bool started() const { return _started; }

    // The next member's path; Broken for damaged data, data that is not
    // gzip, and paths that are not UTF-8 text.
    Next next(std::string& path) {
        if (_broken)
            return Next::Broken;
        archive_entry* entry = nullptr;
        int rc = archive_read_next_header(_a, &entry);
        if (rc == ARCHIVE_EOF)
            return archive_filter_code(_a, 0) == ARCHIVE_FILTER_GZIP ? Next::End : Next::Broken;
        if (rc < ARCHIVE_WARN || archive_filter_code(_a, 0) != ARCHIVE_FILTER_GZIP)
            return Next::Broken;
        const char* name = archive_entry_pathname(entry);
        if (!name || !sshclient::is_utf8_text(name))
            return Next::Broken;
        path = name;
        return Next::Member;
    }

    // The whole data of the member last returned by next.
    std::optional<std::string> data() {
        std::string content;
        char buf[16384];
        for (;;) {
            la_ssize_t n = archive_read_data(_a, buf, sizeof buf);
            if (n < 0)
                return std::nullopt;
            if (n == 0)
                return content;
            content.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int _fd;
    archive* _a;
    bool _started = false;
    bool _broken = false;
};

constexpr int not_regular = -2;

// A descriptor of the regular file at `path`; -1 when it does not open,
// not_regular when it is no regular file (a folder, a FIFO, a device). The
// archive path is typed by the user: it goes through the opener of user
// files, so a FIFO does not hold the job (and the dialog that joins it) at
// the open, nor a device such as /dev/zero at the reads. An archive has no
// bound of its own: it is read member by member.
int open_file(const char* path) {
    if (!path)
        return -1;
    vyrn::user_file file = vyrn::user_file::open(path, UINT64_MAX);
    switch (file.problem().kind) {
    case vyrn::user_file_error::none:
        return file.release();
    case vyrn::user_file_error::folder:
    case vyrn::user_file_error::not_regular:
        return not_regular;
    default:
        return -1;
    }
}

} // namespace

std::optional<std::string> sshclient::read_environment_script(const char* cpath) {
    int fd = open_file(cpath);
    if (fd < 0)
        return std::nullopt;
    TarGzReader reader(fd);
    if (!reader.started())
        return std::nullopt;
    std::string path;
    for (;;) {
        switch (reader.next(path)) {
        case TarGzReader::Next::Member:
            if (path.find("environment.sh") == std::string::npos)
                continue;
            if (auto script = reader.data(); script && sshclient::is_utf8_text(*script))
                return script;
            return std::nullopt;
        case TarGzReader::Next::End:
        case TarGzReader::Next::Broken:
            return std::nullopt;
        }
    }
}

int check_archieve_struct_2(const char* cpath) {
    int fd = open_file(cpath);
    if (fd == not_regular) {
        sshclient::println_callback("File is not a valid archive 1");
        return 1;
    }
    if (fd < 0) {
        sshclient::println_callback("File not found");
        return 512;
    }
    TarGzReader reader(fd);
    if (!reader.started()) {
        sshclient::println_callback("File is not a valid archive 1");
        return 1;
    }
    bool root_founded = false;
    bool checksum_founded = false;
    bool signature_founded = false;
    std::string path;
    for (;;) {
        switch (reader.next(path)) {
        case TarGzReader::Next::Broken:
            return 2;
        case TarGzReader::Next::End:
            return root_founded && checksum_founded && signature_founded ? 0 : 1;
        case TarGzReader::Next::Member:
            if (path.find("ROOT") != std::string::npos)
                root_founded = true;
            else if (path.find("CHECKSUM") != std::string::npos)
                checksum_founded = true;
            else if (path.find("SIGNATURE") != std::string::npos)
                signature_founded = true;
            break;
        }
    }
}
