// ZIP unpacking through libarchive, in two passes: the first reads every
// header and refuses the archive if any name is unsafe; the second writes
// the wanted entries, each within its size and all within a total.
// The extractor of the Linux build (Windows uses its own tools, see
// platform/unzip_win32.cpp).
#include "romset/archive.h"
#include "romset/rom_set.h"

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

fs::path path_from_utf8(std::string_view s) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(s.data()), s.size()));
}

const char* entry_name(archive_entry* e) {
    const char* name = archive_entry_pathname_utf8(e);
    return name != nullptr ? name : archive_entry_pathname(e);
}

// What becomes of one entry.
struct Decision {
    bool safe = true;           // false: the name could leave the destination
    fs::path relative;          // set for an entry to write
    std::uint64_t max_size = 0; // its largest size
};

Decision decide(archive_entry* e, const ArchiveWanted& wanted) {
    Decision d;
    const char* name = entry_name(e);
    if (name == nullptr) {
        return d; // nameless: skipped
    }
    const std::optional<std::vector<std::string_view>> parts = archive_name_parts(name);
    if (!parts) {
        d.safe = false;
        return d;
    }
    // Only plain files at the top or one folder deep; links, folders and
    // devices are never made.
    if (archive_entry_filetype(e) != AE_IFREG || archive_entry_hardlink(e) != nullptr || parts->empty() ||
        parts->size() > 2) {
        return d;
    }
    const auto it = wanted.files.find(ascii_lower(std::string(parts->back())));
    if (it == wanted.files.end()) {
        return d;
    }
    for (const std::string_view part : *parts) {
        d.relative /= path_from_utf8(part);
    }
    d.max_size = it->second;
    return d;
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

// Copies the entry's data to `target`, at most `max_size` bytes of it and at
// most `budget` in all (the budget shrinks by what was written).
bool write_entry_data(archive* a, const fs::path& target, std::uint64_t max_size, std::uint64_t& budget,
                      std::vector<char>& buffer) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(target, ec);
    if (st.type() != fs::file_type::not_found && st.type() != fs::file_type::regular) {
        return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    std::uint64_t written = 0;
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
        if (n < 0) { // includes a bad CRC
            return false;
        }
        if (n == 0) {
            break;
        }
        written += static_cast<std::uint64_t>(n);
        if (written > max_size || static_cast<std::uint64_t>(n) > budget) {
            return false;
        }
        budget -= static_cast<std::uint64_t>(n);
        out.write(buffer.data(), static_cast<std::streamsize>(n));
        if (!out) {
            return false;
        }
    }
    out.close();
    return !out.fail();
}

bool all_names_safe(const fs::path& archive_path, const ArchiveWanted& wanted) {
    ZipReader reader(archive_path);
    if (!reader.opened()) {
        return false;
    }
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(reader.get(), &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        if (!decide(e, wanted).safe) {
            return false;
        }
        if (archive_read_data_skip(reader.get()) != ARCHIVE_OK) {
            return false;
        }
    }
    if (r != ARCHIVE_EOF) {
        return false;
    }
    return true;
}

} // namespace

bool unpack_zip(const fs::path& archive_path, const fs::path& destination, const ArchiveWanted& wanted) {
    if (!all_names_safe(archive_path, wanted)) {
        return false;
    }
    ZipReader reader(archive_path);
    if (!reader.opened()) {
        return false;
    }
    std::vector<char> buffer(65536);
    std::uint64_t budget = wanted.total_limit;
    archive_entry* e = nullptr;
    int r;
    while ((r = archive_read_next_header(reader.get(), &e)) == ARCHIVE_OK || r == ARCHIVE_WARN) {
        const Decision d = decide(e, wanted);
        if (!d.safe) {
            return false;
        }
        if (d.relative.empty()) {
            continue; // skipped; its data is passed over by the next header read
        }
        if (!make_folders(destination, d.relative.parent_path())) {
            return false;
        }
        if (!write_entry_data(reader.get(), destination / d.relative, d.max_size, budget, buffer)) {
            return false;
        }
    }
    if (r != ARCHIVE_EOF) {
        return false;
    }
    return true;
}

} // namespace mw
