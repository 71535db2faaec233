// ZIP unpacking through libarchive, in two passes: the first reads every
// header and refuses the archive if any entry is unsafe; the second writes.
// The extractor of the Linux build (Windows uses its own tools, see
// platform/unzip_win32.cpp).
#include "romset/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace mw {

namespace {

class ZipReader {
public:
    explicit ZipReader(const fs::path& path) : a_(archive_read_new()) {
        if (a_ == nullptr) {
            return;
        }
        archive_read_support_format_zip(a_);
        const int r = archive_read_open_filename(a_, path.c_str(), 65536);
        opened_ = r == ARCHIVE_OK;
    }
    ~ZipReader() {
        if (a_ != nullptr) {
            archive_read_free(a_);
        }
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    bool opened() const { return opened_; }
    archive* get() const { return a_; }

private:
    archive* a_;
    bool opened_ = false;
};

enum class EntryKind { Folder, File };

struct SafeEntry {
    EntryKind kind;
    fs::path relative; // empty for the destination itself ("./")
};

fs::path path_from_utf8(std::string_view s) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

// The entry's name as a path below the destination, or nothing when the
// name could reach outside it. Both separators count, since a name written
// with '\' is a path on Windows; ':' would name a drive or a stream there.
std::optional<fs::path> relative_below(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string_view::npos) {
        return std::nullopt;
    }
    fs::path rel;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) {
            end = name.size();
        }
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            rel /= path_from_utf8(part);
        }
        start = end + 1;
    }
    return rel;
}

std::optional<SafeEntry> check_entry(archive_entry* e) {
    const char* name = archive_entry_pathname_utf8(e);
    if (name == nullptr) {
        name = archive_entry_pathname(e);
    }
    if (name == nullptr || archive_entry_hardlink(e) != nullptr) {
        return std::nullopt;
    }
    EntryKind kind;
    switch (archive_entry_filetype(e)) {
    case AE_IFREG: kind = EntryKind::File; break;
    case AE_IFDIR: kind = EntryKind::Folder; break;
    default: return std::nullopt; // links, devices, pipes
    }
    std::optional<fs::path> rel = relative_below(name);
    if (!rel || (kind == EntryKind::File && rel->empty())) {
        return std::nullopt;
    }
    return SafeEntry{kind, std::move(*rel)};
}

// Creates the folders of `rel` below `root` one by one, refusing to pass
// through anything already there that is not a plain folder (a link placed
// earlier could otherwise lead outside).
bool make_folders(const fs::path& root, const fs::path& rel) {
    fs::path cur = root;
    for (const fs::path& part : rel) {
        cur /= part;
        std::error_code ec;
        const fs::file_status st = fs::symlink_status(cur, ec);
        if (st.type() == fs::file_type::not_found) {
            if (!fs::create_directory(cur, ec) && ec) {
                return false;
            }
        } else if (ec || st.type() != fs::file_type::directory) {
            return false;
        }
    }
    return true;
}

bool write_entry_data(archive* a, const fs::path& target, std::vector<char>& buffer) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::regular) {
        return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
        if (n < 0) {
            return false; // includes warnings such as a bad CRC
        }
        if (n == 0) {
            break;
        }
        out.write(buffer.data(), static_cast<std::streamsize>(n));
    }
    out.close();
    return !out.fail();
}

bool all_entries_safe(const fs::path& archive_path) {
    ZipReader reader(archive_path);
    if (!reader.opened()) {
        return false;
    }
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(reader.get(), &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        if (!check_entry(e)) {
            return false;
        }
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
            return false;
        }
    }
    return r == ARCHIVE_EOF;
}

} // namespace

bool unpack_zip(const fs::path& archive_path, const fs::path& destination) {
    if (!all_entries_safe(archive_path)) {
        return false;
    }
    ZipReader reader(archive_path);
    if (!reader.opened()) {
        return false;
    }
    std::vector<char> buffer(65536);
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(reader.get(), &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        const std::optional<SafeEntry> entry = check_entry(e);
        if (!entry) {
            return false;
        }
        if (entry->kind == EntryKind::Folder) {
            if (!make_folders(destination, entry->relative)) {
                return false;
            }
            continue;
        }
        if (!make_folders(destination, entry->relative.parent_path()) ||
            !write_entry_data(reader.get(), destination / entry->relative, buffer)) {
            return false;
        }
    }
    return r == ARCHIVE_EOF;
}

} // namespace mw
