// The state loader on fuzzed bytes, two ways. As a whole file: the header,
// sizes, checksum and decompression checks must refuse it without touching
// the board. As the board's sections alone (past the checksum, where a
// hand-made file would land): whatever the board accepts must run a frame.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "board/board.h"
#include "board/state_file.h"

namespace {

// A board on a small set of blank images, loaded and reset once; each input
// starts from the same saved state.
struct Rig {
    mw::Board board;
    std::vector<std::uint8_t> start;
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
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    if (rig.board.read_state(rig.start) != "") {
        __builtin_trap();
    }
    const std::span<const std::uint8_t> in(data, size);
    if (size > 0 && (data[0] & 1) == 0) {
        std::vector<std::uint8_t> before;
        rig.board.write_state(before);
        if (mw::decode_state_file(in.subspan(1), rig.board).empty()) {
            return 0; // a whole valid file: nothing more to learn here
        }
        std::vector<std::uint8_t> after;
        rig.board.write_state(after);
        if (after != before) {
            __builtin_trap(); // a refused file changed the board
        }
        return 0;
    }
    if (rig.board.read_state(size > 0 ? in.subspan(1) : in).empty()) {
        rig.board.run_frame(mw::InputState{});
    }
    return 0;
}
