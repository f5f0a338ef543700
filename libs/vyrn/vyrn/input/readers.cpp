#include <vyrn/input/readers.h>

namespace vyrn {

namespace {

// Reads one byte. A read that delivers nothing counts as end of stream (the
// standard-I/O stream at end of file reports 0 rather than an error).
bool next_byte(istream& is, char& byte, input_error& err) {
    auto r = is.read(&byte, 1);
    if (r.is_error()) {
        err = r.error();
        return false;
    }
    if (*r == 0) {
        err = input_error::eof();
        return false;
    }
    return true;
}

// Bytes up to one of ends (kept with keep_end) or until the text holds
// max_size bytes after an ordinary byte. With skip_cr a carriage return is
// part of the line end: kept with keep_end, never ending the text and never
// tested against max_size. On a read error the error is returned and the
// bytes gathered so far are dropped.
string_result read_text(istream& is, size_t max_size, std::string_view ends, bool keep_end,
                        bool skip_cr) {
    std::string text;
    for (;;) {
        char byte;
        input_error err;
        if (!next_byte(is, byte, err))
            return err;
        const bool is_cr = skip_cr && byte == '\r';
        if (is_cr || ends.find(byte) != std::string_view::npos) {
            if (keep_end)
                text.push_back(byte);
            if (is_cr)
                continue;
            return text;
        }
        text.push_back(byte);
        if (text.size() >= max_size)
            return text;
    }
}

} // namespace

string_result readline_from(istream& is, size_t maxsz, bool include_newline) {
    return read_text(is, maxsz, "\n", include_newline, true);
}

string_result readall_from(istream& is) {
    std::string all;
    char chunk[1024];
    for (;;) {
        auto r = is.read(chunk, sizeof chunk);
        if (r.is_error() || *r == 0)
            break;
        all.append(chunk, *r);
    }
    return all;
}

string_result readline(size_t maxsz, bool include_newline) {
    return readline_from(*current_istream, maxsz, include_newline);
}

string_result read_until_from(istream& is, size_t max_size, std::string_view delimiters,
                              bool include_delimiter) {
    return read_text(is, max_size, delimiters, include_delimiter, false);
}

expected<size_t, input_error> read_until_from(istream& is, buffer buf, std::string_view delimiters,
                                              bool include_delimiter) {
    if (buf.size() == 0 || buf.data() == nullptr)
        return size_t(0);
    const size_t cap = buf.size() - 1;
    char* out = buf.data();
    size_t len = 0;   // bytes stored
    size_t count = 0; // bytes other than the delimiter
    while (len < cap) {
        char byte;
        input_error err;
        if (!next_byte(is, byte, err)) {
            out[len] = '\0';
            return err;
        }
        if (delimiters.find(byte) != std::string_view::npos) {
            if (include_delimiter)
                out[len++] = byte;
            break;
        }
        out[len++] = byte;
        ++count;
    }
    out[len] = '\0';
    return count;
}

expected<size_t, input_error> read_paired_from(istream& is, char* buf, size_t buflen, char a,
                                               char b, bool ignore) {
    if (buflen == 0 || buf == nullptr)
        return size_t(0);
    const size_t cap = buflen - 1;
    size_t len = 0;
    size_t depth = 0;
    while (len < cap) {
        char byte;
        input_error err;
        if (!next_byte(is, byte, err)) {
            buf[len] = '\0';
            return err;
        }
        if (depth == 0) {
            if (byte == a)
                depth = 1;
            else if (ignore)
                continue;
            buf[len++] = byte;
            continue;
        }
        buf[len++] = byte;
        // The closing byte is tested first, so that a pair of equal bytes
        // (quotes) closes at its second byte.
        if (byte == b) {
            if (--depth == 0)
                break;
        } else if (byte == a) {
            ++depth;
        }
    }
    buf[len] = '\0';
    return len;
}

string_result read_from(istream& is, size_t n) {
    std::string s(n, '\0');
    auto r = is.read(s.data(), n);
    if (r.is_error())
        return r.error();
    s.resize(*r);
    return s;
}

} // namespace vyrn
