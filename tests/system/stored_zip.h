// ZIP archives written byte by byte (stored, no compression), for the tests
// of the Windows extractor's directory reader on every platform: entries
// made on Unix with a file mode or on DOS, sizes that lie in the directory,
// a comment after the end record, and ZIP64 records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mw::test {

struct StoredEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t unix_mode = 0100644; // 0: made on DOS (no mode)
    std::int64_t declared_size = -1;   // the size the directory claims; -1: the true one
};

struct StoredZipOptions {
    bool zip64 = false;   // ZIP64 end records and sizes in the extra fields
    std::string comment;  // after the end record
};

inline std::uint32_t crc32_of(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline std::vector<std::uint8_t> stored_zip(const std::vector<StoredEntry>& entries,
                                            const StoredZipOptions& options = {}) {
    std::vector<std::uint8_t> out;
    auto put = [&out](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(std::uint8_t(v >> (8 * i)));
        }
    };
    auto text = [&out](const std::string& s) { out.insert(out.end(), s.begin(), s.end()); };
    std::vector<std::uint64_t> local_at;
    for (const StoredEntry& e : entries) {
        local_at.push_back(out.size());
        put(0x04034b50, 4);
        put(20, 2);
        put(0, 2); // flags
        put(0, 2); // stored
        put(0, 4); // time and date
        put(crc32_of(e.bytes), 4);
        put(e.bytes.size(), 4);
        put(e.bytes.size(), 4);
        put(e.name.size(), 2);
        put(0, 2);
        text(e.name);
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    const std::uint64_t directory_at = out.size();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredEntry& e = entries[i];
        const std::uint64_t size = e.declared_size >= 0 ? std::uint64_t(e.declared_size) : e.bytes.size();
        put(0x02014b50, 4);
        put(e.unix_mode != 0 ? 0x0314 : 0x0014, 2); // made by Unix or DOS, version 2.0
        put(options.zip64 ? 45 : 20, 2);
        put(0, 2);
        put(0, 2);
        put(0, 4);
        put(crc32_of(e.bytes), 4);
        put(options.zip64 ? 0xFFFFFFFF : size, 4);
        put(options.zip64 ? 0xFFFFFFFF : size, 4);
        put(e.name.size(), 2);
        put(options.zip64 ? 4 + 24 : 0, 2);
        put(0, 2); // comment
        put(0, 2); // disk
        put(0, 2); // internal attributes
        put(std::uint64_t(e.unix_mode) << 16, 4);
        put(options.zip64 ? 0xFFFFFFFF : local_at[i], 4);
        text(e.name);
        if (options.zip64) {
            put(0x0001, 2);
            put(24, 2);
            put(size, 8);
            put(size, 8);
            put(local_at[i], 8);
        }
    }
    const std::uint64_t directory_size = out.size() - directory_at;
    if (options.zip64) {
        const std::uint64_t record_at = out.size();
        put(0x06064b50, 4);
        put(44, 8);
        put(45, 2);
        put(45, 2);
        put(0, 4);
        put(0, 4);
        put(entries.size(), 8);
        put(entries.size(), 8);
        put(directory_size, 8);
        put(directory_at, 8);
        put(0x07064b50, 4);
        put(0, 4);
        put(record_at, 8);
        put(1, 4);
    }
    put(0x06054b50, 4);
    put(0, 2);
    put(0, 2);
    put(options.zip64 ? 0xFFFF : entries.size(), 2);
    put(options.zip64 ? 0xFFFF : entries.size(), 2);
    put(options.zip64 ? 0xFFFFFFFF : directory_size, 4);
    put(options.zip64 ? 0xFFFFFFFF : directory_at, 4);
    put(options.comment.size(), 2);
    text(options.comment);
    return out;
}

} // namespace mw::test
