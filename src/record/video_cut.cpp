// Where a half-written video file must end (see video_cut.h).
#include "record/video_cut.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace mw {

namespace {

// The file read at given offsets; a read past its end gives fewer bytes.
class FileBytes {
public:
    explicit FileBytes(const std::filesystem::path& path) : in_(path, std::ios::binary) {
        std::error_code ec;
        size_ = std::filesystem::file_size(path, ec);
        if (ec || !in_) {
            size_ = 0;
        }
    }
    std::uint64_t size() const { return size_; }
    // Up to out.size() bytes from `offset`; how many came.
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset >= size_) {
            return 0;
        }
        const std::size_t n = std::size_t(std::min<std::uint64_t>(out.size(), size_ - offset));
        in_.clear();
        in_.seekg(std::streamoff(offset));
        in_.read(reinterpret_cast<char*>(out.data()), std::streamsize(n));
        return in_ ? n : std::size_t(in_.gcount());
    }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

std::uint64_t big_endian(const std::uint8_t* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        v = v << 8 | p[i];
    }
    return v;
}

// ---- Matroska (EBML) ----

constexpr std::uint32_t kEbml = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kInfo = 0x1549A966;
constexpr std::uint32_t kTimestampScale = 0x2AD7B1;
constexpr std::uint32_t kCluster = 0x1F43B675;
constexpr std::uint32_t kClusterTimestamp = 0xE7;
constexpr std::uint32_t kSimpleBlock = 0xA3;
constexpr std::uint32_t kBlockGroup = 0xA0;
constexpr std::uint32_t kBlock = 0xA1;
constexpr std::uint64_t kUnknownSize = ~std::uint64_t(0);

// An EBML number's length from its first byte: the count of leading zero
// bits plus one (1..8); 0 for a zero byte, which starts no valid number.
int vint_length(std::uint8_t first) {
    for (int n = 1; n <= 8; ++n) {
        if ((first & (0x80 >> (n - 1))) != 0) {
            return n;
        }
    }
    return 0;
}

struct Element {
    std::uint32_t id = 0;     // with its length marker, as written (0x1A45DFA3)
    std::uint64_t data = 0;   // offset of the data
    std::uint64_t size = 0;   // bytes of data, or kUnknownSize
    std::uint64_t end() const { return data + size; }
};

// The element header at `at`, false when it is torn or not EBML.
bool read_element(FileBytes& f, std::uint64_t at, Element& e) {
    std::array<std::uint8_t, 12> b{};
    const std::size_t got = f.read(at, b);
    const int id_len = got > 0 ? vint_length(b[0]) : 0;
    if (id_len == 0 || id_len > 4 || std::size_t(id_len) >= got) {
        return false;
    }
    const int size_len = vint_length(b[std::size_t(id_len)]);
    if (size_len == 0 || std::size_t(id_len + size_len) > got) {
        return false;
    }
    e.id = std::uint32_t(big_endian(b.data(), std::size_t(id_len)));
    std::uint64_t size = b[std::size_t(id_len)] & (0xFFu >> size_len);
    bool all_ones = size == (0xFFu >> size_len);
    for (int i = 1; i < size_len; ++i) {
        const std::uint8_t byte = b[std::size_t(id_len + i)];
        size = size << 8 | byte;
        all_ones = all_ones && byte == 0xFF;
    }
    e.data = at + std::uint64_t(id_len + size_len);
    e.size = all_ones ? kUnknownSize : size;
    return true;
}

// Whether the element's data lies wholly within the file.
bool whole_in(const FileBytes& f, const Element& e) {
    return e.size != kUnknownSize && e.data <= f.size() && e.size <= f.size() - e.data;
}

// An unsigned integer element's value (1..8 bytes).
std::uint64_t read_uint(FileBytes& f, const Element& e) {
    std::array<std::uint8_t, 8> b{};
    const std::size_t n = std::size_t(std::min<std::uint64_t>(e.size, 8));
    return f.read(e.data, std::span(b.data(), n)) == n ? big_endian(b.data(), n) : 0;
}

// The frames shown by whole clusters so far.
struct FramesSeen {
    std::vector<bool> seen;    // by frame number
    std::uint64_t blocks = 0;  // the picture's blocks
    bool broken = false;       // a block before the first frame, or one frame twice

    void add(std::int64_t frame) {
        if (frame < 0 || (std::size_t(frame) < seen.size() && seen[std::size_t(frame)])) {
            broken = true;
            return;
        }
        if (std::size_t(frame) >= seen.size()) {
            seen.resize(std::size_t(frame) + 1);
        }
        seen[std::size_t(frame)] = true;
        ++blocks;
    }
    // Frames 0 .. blocks-1, each once.
    bool leading_run() const { return !broken && seen.size() == blocks; }
};

// A Block's or SimpleBlock's header: its track and its time relative to the
// cluster's (signed, in the file's timestamp units).
bool read_block(FileBytes& f, const Element& e, std::uint64_t& track, std::int64_t& time) {
    std::array<std::uint8_t, 11> b{};
    const std::size_t got = f.read(e.data, std::span(b.data(), std::size_t(std::min<std::uint64_t>(e.size, b.size()))));
    const int len = got > 0 ? vint_length(b[0]) : 0;
    if (len == 0 || std::size_t(len) + 2 > got) {
        return false;
    }
    track = b[0] & (0xFFu >> len);
    for (int i = 1; i < len; ++i) {
        track = track << 8 | b[std::size_t(i)];
    }
    time = std::int16_t(std::uint16_t(b[std::size_t(len)] << 8 | b[std::size_t(len) + 1]));
    return true;
}

} // namespace

WholeVideo whole_matroska(const std::filesystem::path& file, std::uint64_t video_track, std::int64_t frame_ns) {
    FileBytes f(file);
    WholeVideo whole;
    Element ebml;
    Element segment;
    if (!read_element(f, 0, ebml) || ebml.id != kEbml || !whole_in(f, ebml) ||
        !read_element(f, ebml.end(), segment) || segment.id != kSegment) {
        return whole;
    }
    const std::uint64_t segment_end =
        segment.size == kUnknownSize ? f.size() : std::min(f.size(), segment.end());
    std::uint64_t scale_ns = 1'000'000; // TimestampScale's default: milliseconds
    FramesSeen frames;
    whole.size = segment.data;
    for (std::uint64_t at = segment.data; at < segment_end;) {
        Element e;
        if (!read_element(f, at, e) || !whole_in(f, e) || e.end() > segment_end) {
            break; // the torn end
        }
        if (e.id == kInfo) {
            for (std::uint64_t c = e.data; c < e.end();) {
                Element child;
                if (!read_element(f, c, child) || !whole_in(f, child)) {
                    break;
                }
                if (child.id == kTimestampScale) {
                    scale_ns = std::max<std::uint64_t>(1, read_uint(f, child));
                }
                c = child.end();
            }
        } else if (e.id == kCluster) {
            std::int64_t cluster_time = 0;
            for (std::uint64_t c = e.data; c < e.end();) {
                Element child;
                if (!read_element(f, c, child) || !whole_in(f, child) || child.end() > e.end()) {
                    frames.broken = true;
                    break;
                }
                if (child.id == kClusterTimestamp) {
                    cluster_time = std::int64_t(read_uint(f, child));
                }
                Element block = child;
                bool is_block = child.id == kSimpleBlock;
                if (child.id == kBlockGroup) {
                    for (std::uint64_t g = child.data; g < child.end();) {
                        Element inner;
                        if (!read_element(f, g, inner) || !whole_in(f, inner)) {
                            break;
                        }
                        if (inner.id == kBlock) {
                            block = inner;
                            is_block = true;
                        }
                        g = inner.end();
                    }
                }
                std::uint64_t track = 0;
                std::int64_t relative = 0;
                if (is_block && read_block(f, block, track, relative) && track == video_track) {
                    const std::int64_t ns = (cluster_time + relative) * std::int64_t(scale_ns);
                    // The nearest frame: times are rounded to the file's units.
                    frames.add(ns < 0 ? -1 : (ns + frame_ns / 2) / frame_ns);
                }
                c = child.end();
            }
        }
        if (frames.broken) {
            break;
        }
        if (frames.leading_run()) {
            whole.size = e.end();
            whole.frames = frames.blocks;
        }
        at = e.end();
    }
    return whole;
}

WholeVideo whole_fragmented_mp4(const std::filesystem::path& file, std::uint32_t video_track) {
    FileBytes f(file);
    WholeVideo whole;
    std::uint64_t pending = 0; // the last moof's pictures, counted once its mdat is whole
    bool after_moof = false;
    for (std::uint64_t at = 0; at < f.size();) {
        std::array<std::uint8_t, 16> h{};
        if (f.read(at, std::span(h.data(), 8)) != 8) {
            break;
        }
        std::uint64_t size = big_endian(h.data(), 4);
        std::uint64_t header = 8;
        if (size == 1) {
            if (f.read(at + 8, std::span(h.data() + 8, 8)) != 8) {
                break;
            }
            size = big_endian(h.data() + 8, 8);
            header = 16;
        }
        // A box "to the end of the file" (size 0) is never one of ours.
        if (size < header || size > f.size() - at) {
            break;
        }
        const std::string type(reinterpret_cast<const char*>(h.data() + 4), 4);
        if (type == "moof") {
            if (after_moof || size > (std::uint64_t(64) << 20)) {
                break;
            }
            std::vector<std::uint8_t> moof(std::size_t(size - header));
            if (f.read(at + header, moof) != moof.size()) {
                break;
            }
            pending = 0;
            // moof: mfhd, traf...; traf: tfhd (version and flags, then
            // track_ID), tfdt, trun (version and flags, then sample_count).
            for (std::size_t t = 0; t + 8 <= moof.size();) {
                const std::size_t traf_size = std::size_t(big_endian(&moof[t], 4));
                if (traf_size < 8 || traf_size > moof.size() - t) {
                    break;
                }
                if (std::equal(&moof[t + 4], &moof[t + 8], "traf")) {
                    std::uint64_t track = 0;
                    for (std::size_t c = t + 8; c + 16 <= t + traf_size;) {
                        const std::size_t box = std::size_t(big_endian(&moof[c], 4));
                        if (box < 16 || box > t + traf_size - c) {
                            break;
                        }
                        if (std::equal(&moof[c + 4], &moof[c + 8], "tfhd")) {
                            track = big_endian(&moof[c + 12], 4);
                        } else if (std::equal(&moof[c + 4], &moof[c + 8], "trun") && track == video_track) {
                            pending += big_endian(&moof[c + 12], 4);
                        }
                        c += box;
                    }
                }
                t += traf_size;
            }
            after_moof = true;
        } else if (type == "mdat") {
            if (!after_moof) {
                break;
            }
            whole.frames += pending;
            whole.size = at + size;
            after_moof = false;
        } else {
            if (after_moof) {
                break;
            }
            whole.size = at + size; // ftyp, moov, and what follows the fragments
        }
        at += size;
    }
    return whole;
}

} // namespace mw
