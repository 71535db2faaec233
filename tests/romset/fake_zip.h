// ZIP archives written by the tests through libarchive: a generated set at
// any folder depth, and hostile archives with names or links that point out
// of the extraction folder. Needs LibArchive linked into the suite.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fake_set.h"

namespace mw::test {

struct ZipEntry {
    enum class Kind { File, Folder, Symlink };
    std::string name;                 // stored exactly as given
    std::vector<std::uint8_t> bytes;  // file contents
    Kind kind = Kind::File;
    std::string link_target;          // for Symlink

    static ZipEntry file(std::string name, std::vector<std::uint8_t> bytes) {
        return {std::move(name), std::move(bytes), Kind::File, {}};
    }
    static ZipEntry folder(std::string name) { return {std::move(name), {}, Kind::Folder, {}}; }
    static ZipEntry symlink(std::string name, std::string target) {
        return {std::move(name), {}, Kind::Symlink, std::move(target)};
    }
};

inline void write_zip(const std::filesystem::path& zip_path, const std::vector<ZipEntry>& entries,
                      bool deflate = false) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    if (!deflate) {
        archive_write_zip_set_compression_store(a);
    }
    if (archive_write_open_filename(a, zip_path.c_str()) != ARCHIVE_OK) {
        archive_write_free(a);
        throw std::runtime_error("cannot create test archive");
    }
    for (const ZipEntry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        switch (e.kind) {
        case ZipEntry::Kind::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
            break;
        case ZipEntry::Kind::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_size(entry, 0);
            break;
        case ZipEntry::Kind::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.link_target.c_str());
            archive_entry_set_size(entry, 0);
            break;
        }
        archive_write_header(a, entry);
        if (e.kind == ZipEntry::Kind::File && !e.bytes.empty()) {
            archive_write_data(a, e.bytes.data(), e.bytes.size());
        }
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
}

// The 30 generated files under `prefix` ("" for a flat archive, "a/" or
// "a/b/" for nested ones), with folder entries for the prefix.
inline std::vector<ZipEntry> fake_set_entries(const std::string& prefix = "") {
    std::vector<ZipEntry> entries;
    for (std::size_t slash = prefix.find('/'); slash != std::string::npos; slash = prefix.find('/', slash + 1)) {
        entries.push_back(ZipEntry::folder(prefix.substr(0, slash + 1)));
    }
    for (const FakeRomFile& f : kFakeSetFiles) {
        entries.push_back(ZipEntry::file(prefix + f.name, fake_chip(f.name)));
    }
    return entries;
}

// What a reader sees in the archive: each entry's name, type and link.
struct ListedEntry {
    std::string name;
    unsigned type;
    std::string link;
};

inline std::vector<ListedEntry> list_zip(const std::filesystem::path& zip_path) {
    std::vector<ListedEntry> listed;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, zip_path.c_str(), 65536) == ARCHIVE_OK) {
        archive_entry* e = nullptr;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            const char* link = archive_entry_symlink(e);
            listed.push_back({archive_entry_pathname(e), archive_entry_filetype(e), link ? link : ""});
            archive_read_data_skip(a);
        }
    }
    archive_read_free(a);
    return listed;
}

} // namespace mw::test
