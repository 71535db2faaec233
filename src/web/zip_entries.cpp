#include "web/zip_entries.h"

#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>

#include "romset/archive.h"
#include "romset/rom_set.h"

namespace fs = std::filesystem;

namespace mw {

namespace web {

namespace {

struct Staged {
    std::string path;
    bool readable = false;
    std::vector<ZipEntry> entries;
};
Staged& staged() {
    static Staged s;
    return s;
}

} // namespace

void stage_zip(const std::string& path, bool readable, std::vector<ZipEntry> entries) {
    staged() = Staged{path, readable, std::move(entries)};
}

void clear_staged_zip() { staged() = Staged{}; }

std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

} // namespace web

// The same decisions as the desktop's extractor (romset/archive.cpp): any
// unsafe name refuses the archive whole before anything is written; only
// plain files at the top or one folder deep whose names are wanted are
// written, each within its size and all within the total; a bad CRC fails.
bool unpack_zip(const fs::path& archive_path, const fs::path& destination, const ArchiveWanted& wanted) {
    const web::Staged& s = web::staged();
    std::error_code ec1, ec2;
    if (!s.readable || fs::weakly_canonical(fs::path(s.path), ec1) != fs::weakly_canonical(archive_path, ec2) ||
        ec1 || ec2) {
        return false;
    }
    for (const web::ZipEntry& e : s.entries) {
        if (!archive_name_parts(e.name)) {
            return false;
        }
    }
    std::uint64_t budget = wanted.total_limit;
    for (const web::ZipEntry& e : s.entries) {
        const std::optional<std::vector<std::string_view>> parts = archive_name_parts(e.name);
        if (e.folder || parts->empty() || parts->size() > 2) {
            continue;
        }
        const auto it = wanted.files.find(ascii_lower(std::string(parts->back())));
        if (it == wanted.files.end()) {
            continue; // skipped unread, as the desktop skips it
        }
        if (e.unreadable || web::crc32_of(e.data.data(), e.data.size()) != e.crc) {
            return false;
        }
        if (e.data.size() > it->second || e.data.size() > budget) {
            return false;
        }
        budget -= e.data.size();
        fs::path target = destination;
        for (std::size_t i = 0; i + 1 < parts->size(); ++i) {
            target /= std::string((*parts)[i]);
            std::error_code ec;
            const fs::file_status st = fs::symlink_status(target, ec);
            if (st.type() == fs::file_type::not_found) {
                if (!fs::create_directory(target, ec) && ec) {
                    return false;
                }
            } else if (ec || st.type() != fs::file_type::directory) {
                return false;
            }
        }
        target /= std::string(parts->back());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(e.data.data()), static_cast<std::streamsize>(e.data.size()));
        out.close();
        if (out.fail()) {
            return false;
        }
    }
    return true;
}

} // namespace mw
