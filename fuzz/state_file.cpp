// The state loader on fuzzed bytes. A whole state is some 360 KiB, far too
// much to mutate byte by byte at speed, so most inputs are small lists of
// edits to a real state instead. The first byte picks the form:
//
//   bits 0-1  0  a whole file as given: the header, sizes and checksum
//             1  bare sections as given: the cutting into sections
//             2  the board's sections with the edits applied: every field's
//                checks, and a frame from whatever is accepted
//             3  a whole file of those sections with the edits applied and
//                a right checksum: everything past the checksum
//   bit 2     form 3: the sizes in the header are set to the edited bytes
//   bit 3     form 3: the file is compressed (the edits land in the
//             compressed bytes)
//
// An edit is [where][offset, 3 bytes][n][n bytes]. `where` picks a section
// of the board (the offset counts within its body), the file's header, the
// whole image, a cut at the offset or n bytes added at the end.
//
// Every input must leave the board exactly as it was when the loader
// refuses it; an accepted state must write back as the very same sections
// and then run a frame.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "board/board.h"
#include "record/state_file.h"
#include "shared/bytes.h"

namespace {

constexpr std::size_t kSections = 9;
constexpr std::size_t kSectionHeader = 8;
enum Where : std::uint8_t { kHeader = kSections, kWhole, kCut, kAppend, kWhereCount };

// A board on a small set of blank images, loaded, reset and run one frame
// once; each input starts from that board's state.
struct Rig {
    mw::Board board;
    std::vector<std::uint8_t> start;      // the board's sections
    std::vector<std::uint8_t> plain_file; // start as an uncompressed file
    std::vector<std::uint8_t> packed_file;
    std::array<std::size_t, kSections> body_at{}; // each body's offset in `start`
    std::array<std::size_t, kSections> body_size{};
    bool dirty = false; // the board may differ from `start`
    std::vector<std::uint8_t> bytes; // the edited image (reused)
    std::vector<std::uint8_t> after; // the board written back (reused)

    Rig() {
        mw::PreparedSet set;
        set.name = "fuzz";
        set.main_rom.assign(4194304, 0x12); // NOPs everywhere
        set.audio_cpu_rom.assign(65536, 0x12);
        set.mcu_rom.assign(4096, 0x01);     // NOPs for the MCU
        set.voice_rom.assign(65536, 0x80);
        set.tile_gfx.assign(64 * 256, 1);
        set.tile_mask.assign(8 * 256, 0xFF);
        set.sprite_gfx.assign(512 * 16, 1);
        board.load(set);
        board.reset(false);
        board.run_frame(mw::InputState{});
        board.write_state(start);
        plain_file = mw::encode_state_file(board, "fuzz", 0);
        packed_file = mw::encode_state_file(board, "fuzz", 3);
        std::size_t at = 0;
        for (std::size_t i = 0; i < kSections; ++i) {
            std::uint32_t length = 0;
            for (int b = 0; b < 4; ++b) {
                length |= std::uint32_t(start.at(at + 4 + std::size_t(b))) << (8 * b);
            }
            body_at[i] = at + kSectionHeader;
            body_size[i] = length;
            at = body_at[i] + length;
        }
        if (at != start.size()) {
            __builtin_trap();
        }
        bytes.reserve(start.size() + 65536);
        after.reserve(start.size());
    }

    // Puts the board back to `start` when an accepted input moved it.
    void restore() {
        if (dirty) {
            if (!board.read_state(start).empty()) {
                __builtin_trap();
            }
            dirty = false;
        }
    }

    // The board is still exactly `start`.
    void check_untouched() {
        after.clear();
        board.write_state(after);
        if (after != start) {
            __builtin_trap(); // a refused input changed the board
        }
    }

    // An accepted state writes back as the same sections and runs a frame.
    void check_accepted(std::span<const std::uint8_t> sections) {
        dirty = true;
        after.clear();
        board.write_state(after);
        if (!sections.empty() && !std::equal(after.begin(), after.end(), sections.begin(), sections.end())) {
            __builtin_trap(); // the state read is not the state given
        }
        board.run_frame(mw::InputState{});
    }

    // Applies the edits in `in` to `bytes`; `sections_at` is where the
    // board's sections start in it (0, or the header size in a file whose
    // sections are stored as they are; SIZE_MAX when they are compressed).
    void apply_edits(std::span<const std::uint8_t> in, std::size_t sections_at) {
        std::size_t p = 0;
        while (in.size() - p >= 5) {
            const std::uint8_t where = std::uint8_t(in[p] % kWhereCount);
            const std::size_t offset = std::size_t(in[p + 1]) | std::size_t(in[p + 2]) << 8 | std::size_t(in[p + 3]) << 16;
            const std::size_t n = std::min<std::size_t>(in[p + 4], in.size() - p - 5);
            const std::uint8_t* src = in.data() + p + 5;
            p += 5 + n;
            std::size_t begin = 0;
            std::size_t end = bytes.size();
            if (where < kSections) {
                if (sections_at == SIZE_MAX) {
                    continue;
                }
                begin = std::min(bytes.size(), sections_at + body_at[where]);
                end = std::min(bytes.size(), begin + body_size[where]);
            } else if (where == kHeader) {
                if (sections_at == 0) {
                    continue;
                }
                end = std::min(bytes.size(), mw::kStateHeaderSize - 8); // the checksum is made afterwards
            } else if (where == kCut) {
                bytes.resize(std::min(bytes.size(), offset));
                continue;
            } else if (where == kAppend) {
                bytes.insert(bytes.end(), src, src + n);
                continue;
            }
            if (end <= begin) {
                continue;
            }
            const std::size_t at = begin + offset % (end - begin);
            std::memcpy(bytes.data() + at, src, std::min(n, end - at));
        }
    }
};

void put_le(std::uint8_t* at, std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) {
        at[i] = std::uint8_t(v >> (8 * i));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (size == 0) {
        return 0;
    }
    rig.restore();
    const std::uint8_t form = data[0];
    const std::span<const std::uint8_t> in(data + 1, size - 1);
    switch (form & 3) {
    case 0:
        if (mw::decode_state_file(in, rig.board).empty()) {
            rig.check_accepted({});
        } else {
            rig.check_untouched();
        }
        break;
    case 1:
        if (rig.board.read_state(in).empty()) {
            rig.check_accepted(in);
        } else {
            rig.check_untouched();
        }
        break;
    case 2:
        rig.bytes.assign(rig.start.begin(), rig.start.end());
        rig.apply_edits(in, 0);
        if (rig.board.read_state(rig.bytes).empty()) {
            rig.check_accepted(rig.bytes);
        } else {
            rig.check_untouched();
        }
        break;
    default: {
        const bool packed = (form & 8) != 0;
        const std::vector<std::uint8_t>& base = packed ? rig.packed_file : rig.plain_file;
        rig.bytes.assign(base.begin(), base.end());
        rig.apply_edits(in, packed ? SIZE_MAX : mw::kStateHeaderSize);
        if (rig.bytes.size() >= mw::kStateHeaderSize) {
            std::uint8_t* h = rig.bytes.data();
            const std::size_t stored = rig.bytes.size() - mw::kStateHeaderSize;
            if (form & 4) {
                if (!packed) {
                    put_le(h + 48, stored, 4);
                }
                put_le(h + 52, stored, 4);
            }
            const std::span<const std::uint8_t> file(rig.bytes);
            put_le(h + 56, mw::fnv1a64(file.subspan(mw::kStateHeaderSize), mw::fnv1a64(file.first(56))), 8);
        }
        if (mw::decode_state_file(rig.bytes, rig.board).empty()) {
            const std::span<const std::uint8_t> file(rig.bytes);
            rig.check_accepted(packed ? std::span<const std::uint8_t>() : file.subspan(mw::kStateHeaderSize));
        } else {
            rig.check_untouched();
        }
        break;
    }
    }
    return 0;
}
