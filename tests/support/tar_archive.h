// Writes tar archives for tests of the update-archive readers.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <string>
#include <utility>
#include <vector>

#include <doctest/doctest.h>

using TarMembers = std::vector<std::pair<std::string, std::string>>; // path, content

// Writes the members as a tar archive at path, gzip-compressed unless gzip
// is false, and returns path.
inline std::string write_tar_archive(const std::string& path, const TarMembers& members,
                                     bool gzip = true) {
    archive* a = archive_write_new();
    if (gzip)
        archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    REQUIRE(archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK);
    for (const auto& [member, content] : members) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, member.c_str());
        archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        // A path that is not UTF-8 is written as it is, with a warning.
        int written = archive_write_header(a, e);
        archive_write_data(a, content.data(), content.size());
        archive_entry_free(e);
        REQUIRE(written >= ARCHIVE_WARN);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

// A member of any kind with its mode: a file (with its content), a folder or
// a symbolic link (content is then its target).
struct TarEntry {
    enum Kind { File, Folder, Link };
    std::string path;
    Kind kind = File;
    unsigned mode = 0644;
    std::string content;
};

// Writes the entries as a gzip-compressed tar archive at path; returns path.
inline std::string write_tar_entries(const std::string& path,
                                     const std::vector<TarEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    REQUIRE(archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK);
    for (const TarEntry& t : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, t.path.c_str());
        archive_entry_set_perm(e, t.mode);
        archive_entry_set_size(e, 0);
        if (t.kind == TarEntry::Folder) {
            archive_entry_set_filetype(e, AE_IFDIR);
        } else if (t.kind == TarEntry::Link) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, t.content.c_str());
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_size(e, static_cast<la_int64_t>(t.content.size()));
        }
        const int written = archive_write_header(a, e);
        if (t.kind == TarEntry::File)
            archive_write_data(a, t.content.data(), t.content.size());
        archive_entry_free(e);
        REQUIRE(written >= ARCHIVE_WARN);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}
