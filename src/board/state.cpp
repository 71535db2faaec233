// The board's state as bytes: one tagged section per component, in a fixed
// order. Every field that can change the future is here; the images of the
// set are not (a state file names the set by its identity instead), nor are
// the bus wiring, the diagnostic log or the outputs of the last frame.
#include <algorithm>
#include <array>
#include <cstring>

#include "board/board.h"

namespace mw {

namespace {

constexpr std::size_t kTagSize = 4;
constexpr std::size_t kHeaderSize = kTagSize + 4;

// The sections in the order they are written and must be read.
enum class Section { Board, Memory, Random, Video, Sound, MainCpu, SubCpu, SoundCpu, Mcu, Count };
constexpr std::array<const char*, std::size_t(Section::Count)> kTags = {
    "BORD", "MMAP", "RAND", "VIDE", "SOUN", "CPUM", "CPUS", "CPUA", "MCU6",
};

template <typename Io, typename Self>
void board_fields(Io& io, Self& b) {
    io.bytes(b.sound_ram);
    io.field(b.mcu_ram);
    io.field(b.sound_rom_bank);
    io.field(b.sound_cycle_debt);
    // An instruction's overshoot; more would let the sound CPU run away.
    io.require(io.last > -256 && io.last < 256, "the sound CPU's cycle debt is out of range");
    io.field(b.voice_bank_register);
    io.field(b.mcu_patch);
    io.field(b.sub_held);
    io.field(b.sound_held);
    io.field(b.mcu_held);
    io.field(b.patches.boot_code_seen);
    io.field(b.patches.boot_done);
    io.field(b.patches.palette_patch_done);
    io.field(b.patches.hearts_done);
    io.field(b.patches.gameplay_seen);
    io.field(b.patches.vram_cleared);
    io.field(b.patches.menu_skip_done);
    io.field(b.patches.attract_routing);
    io.field(b.patches.irq_window_passed);
    io.field(b.patches.guarded_object);
    io.field(b.input.bytes);
    io.field(b.previous_coin);
    io.field(b.frame_counter);
}

template <typename Io, typename Self>
void memory_fields(Io& io, Self& b) {
    io.bytes(b.memory.work_ram);
    io.bytes(b.memory.shared_ram);
    io.bytes(b.memory.plain_ram);
    io.field(b.banks.banks);
    io.field(b.banks.hold_register);
}

template <typename Io, typename Self>
void random_fields(Io& io, Self& b) {
    io.field(b.random.regs);
    io.field(b.random.generator.words);
    io.field(b.random.generator.next);
    io.require(io.last >= 0 && io.last <= Mt19937::kWords, "the random generator's index is out of range");
}

// A component that keeps its own field list.
template <typename C>
void component(StateWriter& w, const C& c) {
    c.write_state(w);
}
template <typename C>
void component(StateReader& r, C& c) {
    c.read_state(r);
}

void video_section(StateWriter& w, const Video& v, bool with_picture) { v.write_state(w, with_picture); }
void video_section(StateReader& r, Video& v, bool with_picture) { v.read_state(r, with_picture); }

// Writes or reads one section's body.
template <typename Io, typename Self>
void section_fields(Section s, Io& io, Self& b, bool with_picture) {
    switch (s) {
    case Section::Board: board_fields(io, b); break;
    case Section::Memory: memory_fields(io, b); break;
    case Section::Random: random_fields(io, b); break;
    case Section::Video: video_section(io, b.video, with_picture); break;
    case Section::Sound: component(io, b.sound); break;
    case Section::MainCpu: component(io, b.main_cpu); break;
    case Section::SubCpu: component(io, b.sub_cpu); break;
    case Section::SoundCpu: component(io, b.sound_cpu); break;
    case Section::Mcu: component(io, b.mcu); break;
    case Section::Count: break;
    }
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    }
}

std::uint32_t get_u32(std::span<const std::uint8_t> in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= std::uint32_t(in[at + std::size_t(i)]) << (8 * i);
    }
    return v;
}

} // namespace

void Board::write_state(std::vector<std::uint8_t>& out, bool with_picture) const {
    StateWriter w(out);
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        const std::size_t start = out.size();
        out.insert(out.end(), kTags[i], kTags[i] + kTagSize);
        out.insert(out.end(), 4, 0);
        section_fields(Section(i), w, *this, with_picture);
        put_u32(out, start + kTagSize, std::uint32_t(out.size() - start - kHeaderSize));
    }
}

std::string Board::read_state(std::span<const std::uint8_t> sections, bool with_picture) {
    // Cut the bytes into the expected sections, in order.
    std::array<std::span<const std::uint8_t>, kTags.size()> body;
    std::size_t at = 0;
    for (std::size_t i = 0; i < kTags.size(); ++i) {
        if (sections.size() - at < kHeaderSize) {
            return std::string("the section ") + kTags[i] + " is missing";
        }
        if (std::memcmp(sections.data() + at, kTags[i], kTagSize) != 0) {
            return std::string("the section ") + kTags[i] + " is missing or out of order";
        }
        const std::uint32_t length = get_u32(sections, at + kTagSize);
        at += kHeaderSize;
        if (length > sections.size() - at) {
            return std::string("the section ") + kTags[i] + " is cut short";
        }
        body[i] = sections.subspan(at, length);
        at += length;
    }
    if (at != sections.size()) {
        return "unknown data after the last section";
    }
    // Check every section, then apply them all.
    for (const bool apply : {false, true}) {
        for (std::size_t i = 0; i < kTags.size(); ++i) {
            StateReader r(body[i], apply);
            section_fields(Section(i), r, *this, with_picture);
            if (!r.ok()) {
                return std::string("section ") + kTags[i] + ": " + r.error;
            }
            if (!r.at_end()) {
                return std::string("the section ") + kTags[i] + " has the wrong length";
            }
        }
    }
    voice_bank_offset = voice_bank_offset_for(voice_bank_register);
    refresh_pages();
    cursor = FrameCursor{}; // states are taken between frames
    if (!with_picture) {
        // Composed again from the state: the frame's own picture, unless the
        // frame was idle (it shows the board's last picture, kept as it is).
        video.render_frame(frame);
    } else if (!video.have_last_frame) {
        std::fill(frame.begin(), frame.end(), Video::kBlack); // nothing drawn yet since the reset
    } else if (video.last_frame.size() == frame.size()) {
        frame = video.last_frame;
    }
    return {};
}

} // namespace mw
