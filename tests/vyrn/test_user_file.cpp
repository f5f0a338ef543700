// The opener of files the user picks: what it refuses, as which kind, and
// that it never blocks on what is not a regular file.
#include <doctest/doctest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <vyrn/io/user_file.h>

namespace {

using vyrn::user_file_error;

// A folder of its own under /tmp, removed with everything in it.
struct TempDir {
    // Path of the created folder, which the destructor removes with everything in it.
    std::string path;
    TempDir() {
        // mkdtemp replaces the six X's with a unique suffix and creates the folder.
        char name[] = "/tmp/vyrn_user_file_XXXXXX";
        REQUIRE(::mkdtemp(name) != nullptr);
        path = name;
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    // Writes bytes to the named file in the folder, replacing any earlier contents, and returns
    // its full path.
    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string p = path + "/" + name;
        FILE* f = std::fopen(p.c_str(), "wb");
        REQUIRE(f != nullptr);
        REQUIRE(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
        std::fclose(f);
        return p;
    }
};

} // namespace

TEST_CASE("user file: each kind of path is opened or refused as its kind, without blocking") {
    TempDir dir;
    // With the bound of 100 used below, 100 bytes are accepted and 101 are too large.
    const std::string at_limit = dir.file("at_limit.txt", std::string(100, 'a'));
    const std::string over = dir.file("over.txt", std::string(101, 'a'));
    const std::string fifo = dir.path + "/pipe";
    // Opened for reading with no writer, this FIFO would block, and the table expects not_regular
    // for it without any hang.
    REQUIRE(::mkfifo(fifo.c_str(), 0600) == 0);
    const std::string link = dir.path + "/link.txt";
    REQUIRE(::symlink(at_limit.c_str(), link.c_str()) == 0);
    const std::string loop = dir.path + "/loop";
    // The link points at itself, so following it fails, and the table expects cannot_open.
    REQUIRE(::symlink(loop.c_str(), loop.c_str()) == 0);
    // Sparse: gigabytes by its size, nothing on the disk. Refused by the
    // size alone, before any of it is read.
    const std::string sparse = dir.path + "/sparse.json";
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        REQUIRE(fd >= 0);
        // ftruncate to 2 * 1024 * 1024 * 1024 bytes, which is 2 GiB, sets the size without writing
        // any data.
        REQUIRE(::ftruncate(fd, off_t(2) * 1024 * 1024 * 1024) == 0);
        ::close(fd);
    }

    struct Row {
        const char* name;
        std::string path;
        user_file_error kind;
        const char* text; // the problem's text after the quoted path
    };
    // The path through a file, at_limit + "/x", uses a regular file as a folder and is expected as
    // not_found.
    const Row rows[] = {
        {"at the bound", at_limit, user_file_error::none, ""},
        {"a link to a regular file", link, user_file_error::none, ""},
        {"one byte over", over, user_file_error::too_large, " is larger than 100 bytes"},
        {"a sparse file of 2 GiB", sparse, user_file_error::too_large, " is larger than 100 bytes"},
        {"an endless device", "/dev/zero", user_file_error::not_regular, " is not a regular file"},
        {"a FIFO with no writer (an open would block)", fifo, user_file_error::not_regular,
         " is not a regular file"},
        {"a folder", dir.path, user_file_error::folder, " is a folder"},
        {"a missing file", dir.path + "/none", user_file_error::not_found, " does not exist"},
        {"a path through a file", at_limit + "/x", user_file_error::not_found, " does not exist"},
        {"a link to itself", loop, user_file_error::cannot_open, ""},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        // The opener and read_user_file, which returns the bytes or a problem, must agree on the
        // kind for every row.
        vyrn::user_file file = vyrn::user_file::open(row.path, 100);
        CHECK(file.problem().kind == row.kind);
        CHECK(file.ok() == (row.kind == user_file_error::none));
        const vyrn::user_file_bytes read = vyrn::read_user_file(row.path, 100);
        CHECK(read.problem.kind == row.kind);
        if (row.kind == user_file_error::none) {
            CHECK(read.bytes == std::string(100, 'a'));
        } else {
            CHECK(read.bytes.empty());
            // cannot_open puts its text before the quoted path, while the other kinds quote the
            // path first and add their text after it.
            if (row.kind == user_file_error::cannot_open)
                CHECK(read.problem.text() == "cannot open '" + row.path + "'");
            else
                CHECK(read.problem.text() == "'" + row.path + "'" + row.text);
        }
    }
}

TEST_CASE("user file: a file that grows past its bound after the open is refused at the read") {
    TempDir dir;
    const std::string path = dir.file("growing.txt", std::string(10, 'a'));
    // The bound of 20 is checked against a 10-byte file at open time.
    vyrn::user_file file = vyrn::user_file::open(path, 20);
    REQUIRE(file.ok());
    CHECK(file.size() == 10);
    // The file is rewritten with 30 bytes after the open has passed its size check, so only the
    // reads can catch the growth.
    dir.file("growing.txt", std::string(30, 'b'));
    char buf[64];
    int64_t total = 0;
    int64_t got = 0;
    // Reads until 0 or an error. The -1 comes once the file has yielded more than the bound.
    while ((got = file.read(buf, sizeof buf)) > 0)
        total += got;
    CHECK(got == -1);
    // At most 21 bytes, one past the bound of 20, may be delivered before the refusal.
    CHECK(total <= 21);
    CHECK(file.problem().kind == user_file_error::too_large);
    CHECK_FALSE(file.ok());
}

TEST_CASE("user file: the descriptor handed over reads blocking and is the caller's") {
    TempDir dir;
    const std::string path = dir.file("archive.tgz", "abc");
    int fd = -1;
    {
        // UINT64_MAX sets no practical size bound for this file.
        vyrn::user_file file = vyrn::user_file::open(path, UINT64_MAX);
        REQUIRE(file.ok());
        // release hands the descriptor to the caller. The object then reports not ok and does not
        // close it when destroyed.
        fd = file.release();
        CHECK_FALSE(file.ok());
    }
    REQUIRE(fd >= 0);
    // Still open after the object went, and blocking.
    CHECK((::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0);
    char buf[4] = {};
    CHECK(::read(fd, buf, sizeof buf) == 3);
    CHECK(::close(fd) == 0);
}

TEST_CASE("user file: a text is whole UTF-8 without NUL bytes, offsets counted from a base") {
    struct Row {
        const char* name;
        std::string bytes;
        user_file_error kind;
        int64_t offset;
    };
    // Offsets point at the start of the bad sequence: in "a\xE2\x28\xA1" the three-byte lead at 1
    // is followed by 0x28, which is not a continuation byte, so the offset is 1. The "\xFF\0" row
    // shows that a NUL is reported even when an invalid byte comes before it.
    const Row rows[] = {
        {"plain", "0,0\n1,2\n", user_file_error::none, 0},
        {"Cyrillic", "\xD0\x9E\xD1\x81\xD1\x8C", user_file_error::none, 0},
        {"four-byte sequence", "\xF0\x9F\x98\x80", user_file_error::none, 0},
        {"NUL inside", std::string("0,0\n\0\n", 6), user_file_error::nul_byte, 4},
        {"NUL after a bad byte: the NUL is named", std::string("\xFF\0", 2),
         user_file_error::nul_byte, 1},
        {"Latin-1 byte", "caf\xE9", user_file_error::not_utf8, 3},
        {"cut sequence at the end", "ab\xD0", user_file_error::not_utf8, 2},
        {"overlong slash", "\xC0\xAF", user_file_error::not_utf8, 0},
        {"surrogate", "\xED\xA0\x80", user_file_error::not_utf8, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", user_file_error::not_utf8, 0},
        {"bad continuation", "a\xE2\x28\xA1", user_file_error::not_utf8, 1},
    };
    for (const Row& row : rows) {
        CAPTURE(row.name);
        const vyrn::user_file_problem p = vyrn::check_user_text(row.bytes.data(), row.bytes.size());
        CHECK(p.kind == row.kind);
        CHECK(p.number == row.offset);
        // The third argument is a base added to any reported offset, so 4 becomes 1004. With no
        // problem the number stays 0.
        const vyrn::user_file_problem later =
            vyrn::check_user_text(row.bytes.data(), row.bytes.size(), 1000);
        CHECK(later.number == (row.kind == user_file_error::none ? 0 : row.offset + 1000));
    }
    // The fields are the kind, the path and the number. Without a path, the text has no quoted
    // prefix.
    vyrn::user_file_problem p{user_file_error::nul_byte, "", 7};
    CHECK(p.text() == "the text holds a NUL byte at offset 7");
    p.path = "/tmp/t.csv";
    CHECK(p.text() == "'/tmp/t.csv': the text holds a NUL byte at offset 7");
    p.kind = user_file_error::not_utf8;
    // not_utf8 puts the offset in parentheses rather than after "at offset".
    CHECK(p.text() == "'/tmp/t.csv': the text is not UTF-8 (offset 7)");
    // A long path is cut, between characters.
    p.path = std::string(300, 'x') + "\xD0\x9E";
    p.kind = user_file_error::folder;
    // The 300 x's are cut to 200 and an ellipsis character, bytes E2 80 A6, is appended. The
    // two-byte letter at the end is dropped whole rather than split.
    CHECK(p.text() == "'" + std::string(200, 'x') + "\xE2\x80\xA6' is a folder");
}
