// The ZIP central directory, the choice of entries and the check of the
// extraction folder (see zip_plan.h). All numbers in a ZIP are little-endian.
#include "platform/zip_plan.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>

#include "shared/bytes.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

// Record signatures as `le` returns them: the bytes 50 4B 05 06 in the file read as 0x06054b50, so
// the constants compare directly on a host of either byte order.
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
// Lengths of the fixed part of each record. An entry's name, extra field and comment follow its 46
// bytes, and the archive comment follows the end record's 22. That comment's length is a 16-bit
// field, hence at most 65535.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kEntrySize = 46;
constexpr std::size_t kLongestComment = 65535;
// Far beyond the directory of any ROM archive (46 bytes and a name an entry).
constexpr std::uint64_t kLargestDirectory = 16u << 20;

// The uncompressed size from a ZIP64 extra field, which holds (in this
// order) only the fields whose 32-bit value is 0xFFFFFFFF.
bool zip64_size(std::span<const std::uint8_t> extra, std::uint64_t& size) {
    std::size_t at = 0;
    while (extra.size() - at >= 4) {
        const std::uint64_t id = get_le(&extra[at], 2);
        const std::size_t length = std::size_t(get_le(&extra[at + 2], 2));
        at += 4;
        if (length > extra.size() - at) {
            return false;
        }
        if (id == 0x0001) {
            if (length < 8) {
                return false;
            }
            size = get_le(&extra[at], 8);
            return true;
        }
        at += length;
    }
    return false;
}

// A file's type from the directory: the Unix mode in the high half of the
// external attributes when the archive was made on Unix, the folder bit
// otherwise, and a name ending in a separator is always a folder.
bool regular_entry(std::uint64_t made_by, std::uint64_t attributes, const std::string& name) {
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) {
        return false;
    }
    constexpr std::uint64_t kUnix = 3;
    // A mode of 0100644 leaves 0100000, a regular file; a link's 0120000 is refused. Type 0 means
    // that no type was recorded, which is taken as a plain file.
    if ((made_by >> 8) == kUnix) {
        const std::uint64_t type = (attributes >> 16) & 0170000;
        return type == 0 || type == 0100000;
    }
    return (attributes & 0x10) == 0;
}

// Changes ASCII letters only, whatever the locale, so bytes of UTF-8 names pass through unchanged.
std::string lowered(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return s;
}

// A part every tool reads as itself: no pattern, quote or escape character
// and no leading '-' (an option).
bool plain_part(std::string_view part) {
    // `front()` needs a non-empty part; `archive_name_parts` drops the empty ones.
    if (part.front() == '-') {
        return false;
    }
    return std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
               c == '_' || c == '-' || c == '+' || c == '(' || c == ')';
    });
}

// The generic form uses '/' on Windows too, so the result compares with entry names from the
// archive.
std::string relative_text(const fs::path& p) {
    const std::u8string u = p.generic_u8string();
    return std::string(u.begin(), u.end());
}

} // namespace

bool read_zip_directory(const ZipByteReader& read_at, std::uint64_t size, std::vector<ZipDirectoryEntry>& entries) {
    entries.clear();
    if (size < kEndSize) {
        return false;
    }
    // The end record: the last signature whose comment ends at the end.
    const std::uint64_t tail_size = std::min<std::uint64_t>(size, kEndSize + kLongestComment + kLocatorSize);
    const std::uint64_t tail_at = size - tail_size;
    std::vector<std::uint8_t> tail;
    if (!read_at(tail_at, std::size_t(tail_size), tail) || tail.size() != tail_size) {
        return false;
    }
    std::optional<std::size_t> end_at;
    for (std::size_t i = std::size_t(tail_size - kEndSize) + 1; i-- > 0;) {
        if (get_le(&tail[i], 4) == kEndSignature && i + kEndSize + get_le(&tail[i + 20], 2) == tail_size) {
            end_at = i;
            break;
        }
    }
    if (!end_at) {
        return false;
    }
    const std::uint8_t* end = &tail[*end_at];
    if (get_le(end + 4, 2) != 0 || get_le(end + 6, 2) != 0 || get_le(end + 8, 2) != get_le(end + 10, 2)) {
        return false; // spread over several disks
    }
    std::uint64_t count = get_le(end + 10, 2);
    std::uint64_t directory_size = get_le(end + 12, 4);
    std::uint64_t directory_at = get_le(end + 16, 4);
    std::uint64_t directory_end = tail_at + *end_at;
    if (count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_at == 0xFFFFFFFF) {
        if (*end_at < kLocatorSize || get_le(end - kLocatorSize, 4) != kZip64LocatorSignature) {
            return false;
        }
        const std::uint64_t record_at = get_le(end - kLocatorSize + 8, 8);
        std::vector<std::uint8_t> record;
        if (record_at > size - kZip64EndSize || !read_at(record_at, kZip64EndSize, record) ||
            record.size() != kZip64EndSize || get_le(record.data(), 4) != kZip64EndSignature) {
            return false;
        }
        count = get_le(&record[32], 8);
        directory_size = get_le(&record[40], 8);
        directory_at = get_le(&record[48], 8);
        directory_end = record_at;
    }
    if (directory_size > kLargestDirectory || directory_at > directory_end ||
        directory_size > directory_end - directory_at || count > directory_size / kEntrySize) {
        return false;
    }
    std::vector<std::uint8_t> directory;
    if (!read_at(directory_at, std::size_t(directory_size), directory) || directory.size() != directory_size) {
        return false;
    }
    std::size_t at = 0;
    for (std::uint64_t n = 0; n < count; ++n) {
        if (directory.size() - at < kEntrySize || get_le(&directory[at], 4) != kEntrySignature) {
            return false;
        }
        const std::uint8_t* e = &directory[at];
        const std::size_t name_length = std::size_t(get_le(e + 28, 2));
        const std::size_t extra_length = std::size_t(get_le(e + 30, 2));
        const std::size_t comment_length = std::size_t(get_le(e + 32, 2));
        if (directory.size() - at - kEntrySize < name_length + extra_length + comment_length) {
            return false;
        }
        ZipDirectoryEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(e + kEntrySize), name_length);
        entry.size = get_le(e + 24, 4);
        if (entry.size == 0xFFFFFFFF &&
            !zip64_size(std::span<const std::uint8_t>(e + kEntrySize + name_length, extra_length), entry.size)) {
            return false;
        }
        entry.regular = regular_entry(get_le(e + 4, 2), get_le(e + 38, 4), entry.name);
        entries.push_back(std::move(entry));
        at += kEntrySize + name_length + extra_length + comment_length;
    }
    return true;
}

bool read_zip_directory(std::span<const std::uint8_t> archive, std::vector<ZipDirectoryEntry>& entries) {
    const ZipByteReader read_at = [archive](std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out) {
        // The offset is tested first, so the subtraction cannot wrap.
        if (offset > archive.size() || count > archive.size() - offset) {
            return false;
        }
        out.assign(archive.begin() + std::ptrdiff_t(offset), archive.begin() + std::ptrdiff_t(offset + count));
        return true;
    };
    return read_zip_directory(read_at, archive.size(), entries);
}

bool read_zip_directory(const fs::path& archive, std::vector<ZipDirectoryEntry>& entries) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(archive, ec);
    std::ifstream in(archive, std::ios::binary);
    if (ec || !in) {
        return false;
    }
    const ZipByteReader read_at = [&in, size](std::uint64_t offset, std::size_t count, std::vector<std::uint8_t>& out) {
        if (offset > size || count > size - offset) {
            return false;
        }
        out.resize(count);
        // A short read leaves the stream in a failed state, in which later reads would fail as
        // well.
        in.clear();
        in.seekg(std::streamoff(offset));
        in.read(reinterpret_cast<char*>(out.data()), std::streamsize(count));
        return std::size_t(in.gcount()) == count;
    };
    return read_zip_directory(read_at, size, entries);
}

// Two outcomes for an unsuitable entry: an unsafe name or an excessive size refuses the whole
// archive, while anything merely not wanted is skipped. An empty plan is a valid result.
std::optional<ExtractPlan> plan_extraction(const std::vector<ZipDirectoryEntry>& entries, const ArchiveWanted& wanted) {
    ExtractPlan plan;
    plan.total_limit = wanted.total_limit;
    std::uint64_t declared = 0;
    for (const ZipDirectoryEntry& e : entries) {
        const std::optional<std::vector<std::string_view>> parts = archive_name_parts(e.name);
        // Applies to unwanted entries as well, because the name is tested before the choice.
        if (!parts) {
            return std::nullopt;
        }
        // Written exactly as its parts joined by '/', so the tools find it
        // under the same name ("./x", "a//x" and "a\\x" are skipped).
        std::size_t joined = 0;
        for (const std::string_view part : *parts) {
            joined += part.size() + 1;
        }
        // "dir/a.bin" gives 4 + 6 = 10, its length 9 plus 1. "a//x" gives 4 against 5 and is
        // skipped. "a\\x" gives 4 against 4, which is why the backslash needs its own test below.
        const bool exact = !parts->empty() && joined == e.name.size() + 1;
        if (!e.regular || parts->size() > 2 || !exact || !std::all_of(parts->begin(), parts->end(), plain_part) ||
            e.name.find('\\') != std::string::npos) {
            continue;
        }
        const auto it = wanted.files.find(lowered(std::string(parts->back())));
        if (it == wanted.files.end()) {
            continue;
        }
        // Compares with what is left rather than adding first, which could overflow. With a limit
        // of 100 and 70 declared, an entry of 40 exceeds the remaining 30.
        if (e.size > it->second || e.size > wanted.total_limit - std::min(declared, wanted.total_limit)) {
            return std::nullopt;
        }
        declared += e.size;
        // Keeps the wanted limit, not the declared size, as the bound for the later check.
        plan.entries.push_back(PlannedEntry{e.name, it->second});
    }
    return plan;
}

// Names are compared lowered on both sides. Entries that differ only in case share one key, and
// their limits agree because the limit was looked up by the lowered file name.
bool extracted_within_plan(const fs::path& folder, const ExtractPlan& plan) {
    std::map<std::string, std::uint64_t> files;
    std::map<std::string, bool> folders;
    for (const PlannedEntry& e : plan.entries) {
        const std::string name = lowered(e.name);
        files[name] = e.max_size;
        // Planned names have at most two parts, so the text before the first '/' is the one folder
        // that may appear.
        const std::size_t slash = name.find('/');
        if (slash != std::string::npos) {
            folders[name.substr(0, slash)] = true;
        }
    }
    std::error_code ec;
    std::uint64_t total = 0;
    fs::recursive_directory_iterator it(folder, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const std::string rel = lowered(relative_text(it->path().lexically_relative(folder)));
        // Looks at the entry itself, not at a link's target, so a link is neither a folder nor a
        // regular file here and fails the check.
        const fs::file_status st = it->symlink_status(ec);
        if (ec) {
            return false;
        }
        // An unplanned folder falls through and is refused below as not regular, even when it is
        // empty.
        if (st.type() == fs::file_type::directory && folders.count(rel) != 0) {
            continue;
        }
        const auto planned = files.find(rel);
        if (st.type() != fs::file_type::regular || planned == files.end()) {
            return false;
        }
        const std::uintmax_t size = it->file_size(ec);
        // `total` never exceeds the limit, so the subtraction cannot wrap.
        if (ec || size > planned->second || size > plan.total_limit - total) {
            return false;
        }
        total += size;
    }
    // A folder that could not be opened or walked to its end also ends the loop, and must not
    // count as a pass.
    return !ec;
}

} // namespace mw
