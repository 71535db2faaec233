// The board's sound hardware as one block: the YM2151 FM chip, the wavetable
// voice chip and two 8-bit DAC channels with their gain register. The sound
// CPU, the MCU and (for the wavetable RAM) the main and sub CPUs reach it only
// through the register operations below.
//
// Rendering is lazy: the board opens a frame on its float buffer, moves the
// emulated "now" forward with `advance_to`, and every register write first
// renders the output up to that moment with the old register values. So a
// write is heard from the output frame at which it happened, however many
// writes a frame holds, and nothing is rendered twice. Rendering happens in
// place in the board's buffer; nothing allocates per frame, write or sample.
//
// The rendering may be handed to a SideWork (`set_side_work`): each chip
// register write is queued with its moment in the frame, and the side work
// renders up to that moment and applies it, in the same order and at the
// same points as the catch-up in place would, so the block comes out the
// same to the bit. The DACs and their gain stay with the caller: their
// levels are noted with the moment they change and added to the block once
// the chips have rendered it, which is the sum the catch-up makes. A DAC
// write is still a catch-up point for the voice positions a read sees; it is
// queued as such only when something would look past it. Reads are answered
// from a copy of the wavetable RAM kept here, and the FM status (which
// nothing on this board can set) without asking the chip; a read of a voice
// position (as the last catch-up point left it: the side work also renders
// ahead of it as the frame goes on), or of a status that a loaded state left
// set, first waits for the queue. `end_frame`, `sync`, `reset` and the state
// operations wait until everything queued is applied.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "shared/side_work.h"
#include "shared/state_io.h"
#include "sound/wave_voice.h"
#include "sound/ym2151.h"

namespace mw {

class Sound {
public:
    static constexpr int kDefaultRate = 48000; // output rate when no backend is set

    std::unique_ptr<Ym2151> fm;          // the FM chip
    std::unique_ptr<WaveVoice> wave;     // the wavetable voice chip and its RAM
    // The caller writes these, apart from the chip pointers the side work reads.
    alignas(64) std::array<std::uint8_t, 2> dac{}; // DAC channel 0 (left) and 1 (right); unsigned, 0x80 is silence
    std::uint8_t dac_gain = 0;           // gain register, layout at `dac_left_gain`
    int rate = kDefaultRate;             // output frames per second, set by whoever plays the blocks
    bool band_limited = false;           // FM to the output rate band-limited, not held; set between frames
    bool wants_unmute = false;           // set by FM writes and resets; the player of the blocks clears it
    std::uint64_t target = 0;            // stereo frame up to which output is wanted (emulated now)
    // With a side work, the chips and the three fields below belong to it:
    // look at them only after `sync`. They have a cache line of their own,
    // apart from what the caller writes.
    alignas(64) float* buffer = nullptr; // current frame's interleaved stereo block; null between frames
    std::uint64_t buffer_length = 0;     // floats in `buffer` (twice the stereo frames)
    std::uint64_t rendered = 0;          // stereo frames already rendered into `buffer`

    Sound();  // chips built and reset, DACs and gain 0, rate 48000
    ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Board reset: frame state cleared, FM engine and wavetable chip reset,
    // both DACs at 0x80, gain 0; then `wants_unmute`.
    void reset();
    void set_rate(int frames_per_second) { rate = frames_per_second; }
    // The FM chip's conversion to the output rate from the next frame on:
    // false holds its newest sample, true filters (see Ym2151::render).
    void set_band_limited(bool on) { band_limited = on; }

    // The DACs, the gain and both chips. Saved between frames only: the frame
    // state (buffer, target, rendered) is empty then; the rate belongs to
    // whoever plays the blocks.
    void write_state(StateWriter& out) const;
    void read_state(StateReader& in);

    // Register interface.
    void fm_write(int port, std::uint8_t value);          // port bit 0: 0 address, 1 data
    std::uint8_t fm_read(int port);                       // status; both ports alike; no catch-up
    void wave_write(std::uint32_t address, std::uint8_t value); // 10 address bits used
    std::uint8_t wave_read(std::uint32_t address);        // no catch-up
    void dac_write(int channel, std::uint8_t value);      // channels above 1 are ignored
    void dac_gain_write(std::uint8_t value);

    // Frame protocol: begin_frame, then advance_to and register operations as
    // the CPUs run, then end_frame; the board then submits the buffer.
    void begin_frame(std::span<float> samples); // zeroes the whole block
    void advance_to(std::uint64_t frame);       // clamped to the block end; renders nothing
    void end_frame();                           // renders the rest, then clears the frame state
    // end_frame without waiting for the side work: the block is complete
    // after the next `sync` (the same as end_frame without one).
    void close_frame();

    // Catch-up: renders stereo frames `rendered` to `frame` - 1 (limited to the
    // block end) with the current register values.
    void render_to(std::uint64_t frame) { render_to(frame, output_rate(), band_limited); }

    // Who renders beside the caller: not owned, null (the default) for in
    // place. A change waits for everything queued first; it may come inside
    // a frame.
    void set_side_work(SideWork* work);
    SideWork* side_work() const { return work_; }
    // Waits until everything queued is applied; nothing without a side work.
    void sync() const;

    // DAC gain register:
    //
    //   bit  7 6 5 4 3 2 1 0
    //        - - - R R L - L
    //
    //   left  = bit 0 + 2 x bit 2, 0-3 (DAC channel 0)
    //   right = bits 3-4 as a number 0-3 (DAC channel 1)
    //   gain  = 0.25 x value + 0.25, from 0.25 to 1.0
    static float dac_left_gain(std::uint8_t gain) { return 0.25f * float((gain & 1) + 2 * ((gain >> 2) & 1)) + 0.25f; }
    static float dac_right_gain(std::uint8_t gain) { return 0.25f * float((gain >> 3) & 3) + 0.25f; }

    // Output rate: 48000 unless set otherwise.
    int output_rate() const { return rate; }

private:
    struct Event;
    static constexpr std::uint64_t kRingSize = 1u << 14; // events queued at most
    // The DAC levels from a stereo frame on, as the registers stood.
    struct Level {
        std::uint32_t from = 0;
        std::uint8_t left = 0x80;
        std::uint8_t right = 0x80;
        std::uint8_t gain = 0;
    };
    void render_to(std::uint64_t frame, int at_rate, bool filtered);
    void catch_up(std::uint64_t frame);
    void apply(const Event& e);
    static void apply_range(void* sound, std::uint64_t first, std::uint64_t end);
    void push(const Event& e);
    void publish() const { work_->publish(written_); }
    void push_catch_point();
    void note_level(std::uint64_t frame, std::uint8_t left, std::uint8_t right, std::uint8_t gain);
    void add_levels(std::uint64_t limit);
    void refresh_mirrors();

    int queued_rate_ = kDefaultRate;               // queued side: the open frame's output rate
    bool queued_band_limited_ = false;             // queued side: the open frame's FM conversion
    std::array<std::uint32_t, WaveVoice::kVoices> positions_{}; // queued side: voice phases at the last catch-up point
    // From here on the caller's own fields, on other cache lines.
    alignas(64) std::uint64_t frame_end_ = 0;      // stereo frames in the open frame's block
    SideWork* work_ = nullptr;                     // not owned; null renders in place
    std::vector<Event> ring_;                      // the queue, slot = event number % kRingSize
    std::uint64_t written_ = 0;                    // events queued since the side work was attached
    std::uint64_t room_until_ = 0;                 // `written_` may grow to this without waiting
    std::array<std::uint8_t, WaveVoice::kRamSize> wave_mirror_{}; // wavetable RAM as written so far
    bool status_zero_ = true;                      // the FM status reads 0 and must stay so
    std::uint32_t advances_ = 0;                   // advance_to calls since the last mark
    // With a side work: the open frame's DAC levels, in order of their first frame
    // (the first from frame 0); the side work adds them when the frame ends.
    std::vector<Level> levels_;
    std::size_t level_count_ = 0;
    bool levels_open_ = false;                     // a frame is open: DAC writes are noted
    bool catch_pending_ = false;                   // a DAC write is the newest catch-up point, not yet queued
    std::uint64_t catch_at_ = 0;                   // ... at this stereo frame
};

} // namespace mw
