// Sound block: register interface, frame protocol and the catch-up mixer that
// sums FM, wavetable voices and DACs into the board's float block.
#include "sound/sound.h"

#include <algorithm>

namespace mw {

namespace {

// The side work is told about the frame's progress every this many
// advance_to calls (slices): often enough to keep it rendering beside the
// CPUs, rarely enough that telling it costs little.
constexpr std::uint32_t kMarkEvery = 128;

} // namespace

// One queued operation, with the stereo frame (the emulated moment) it
// happened at.
struct Sound::Event {
    enum class Kind : std::uint8_t { Fm, Wave, Catch, Mark, Begin, End };
    Kind kind = Kind::Mark;
    std::uint8_t value = 0;
    std::uint16_t address = 0;        // FM port or wavetable address
    std::int32_t rate = 0;            // Begin: output rate of the frame
    bool band_limited = false;        // Begin: the frame's FM conversion
    std::uint64_t position = 0;       // stereo frame of the moment; Begin: floats in the block
    float* block = nullptr;           // Begin: the block
};

Sound::Sound() : fm(std::make_unique<Ym2151>()), wave(std::make_unique<WaveVoice>()) {}

Sound::~Sound() { set_side_work(nullptr); }

void Sound::set_side_work(SideWork* work) {
    if (work == work_) {
        return;
    }
    if (work_ != nullptr) {
        push_catch_point(); // rendered up to the last DAC write, with the levels before it
        sync();
        if (levels_open_) {
            // Mid-frame: what the side work rendered gets its levels now, the
            // rest as it is rendered in place.
            add_levels(rendered);
            levels_open_ = false;
        }
        catch_pending_ = false;
        work_->detach();
        work_ = nullptr;
    }
    if (work == nullptr) {
        return;
    }
    refresh_mirrors();
    queued_rate_ = output_rate();
    queued_band_limited_ = band_limited;
    if (buffer != nullptr) {
        // Mid-frame: the levels are noted from what is rendered so far.
        levels_.resize(std::max<std::size_t>(levels_.size(), buffer_length / 2 + 2));
        level_count_ = 0;
        levels_open_ = true;
        note_level(rendered, dac[0], dac[1], dac_gain);
    }
    ring_.resize(kRingSize);
    written_ = 0;
    room_until_ = kRingSize;
    work_ = work;
    work_->attach(&Sound::apply_range, this);
}

void Sound::sync() const {
    if (work_ == nullptr) {
        return;
    }
    publish();
    work_->wait(written_);
}

void Sound::push(const Event& e) {
    if (written_ >= room_until_) {
        // The slot to be written is free once the event kRingSize before it is applied.
        publish();
        room_until_ = work_->wait(written_ - kRingSize + 1) + kRingSize;
    }
    ring_[written_ % kRingSize] = e;
    ++written_;
}

void Sound::apply_range(void* sound, std::uint64_t first, std::uint64_t end) {
    Sound& s = *static_cast<Sound*>(sound);
    for (std::uint64_t n = first; n < end; ++n) {
        s.apply(s.ring_[n % kRingSize]);
    }
}

// Runs where the side work applies the queue: the same steps the register
// operations take in place.
void Sound::apply(const Event& e) {
    switch (e.kind) {
    case Event::Kind::Fm:
        catch_up(e.position);
        fm->write(e.address, e.value);
        break;
    case Event::Kind::Wave:
        catch_up(e.position);
        wave->write(e.address, e.value);
        break;
    case Event::Kind::Catch:
        catch_up(e.position);
        break;
    case Event::Kind::Mark:
        // Progress only: rendering ahead changes no sample, but the voice
        // positions move on beyond the last catch-up point.
        render_to(e.position, queued_rate_, queued_band_limited_);
        break;
    case Event::Kind::Begin:
        buffer = e.block;
        buffer_length = e.position;
        rendered = 0;
        queued_rate_ = e.rate;
        queued_band_limited_ = e.band_limited;
        std::fill(buffer, buffer + buffer_length, 0.0f);
        positions_ = wave->phase;
        break;
    case Event::Kind::End:
        catch_up(buffer_length / 2);
        add_levels(buffer_length / 2);
        buffer = nullptr;
        buffer_length = 0;
        rendered = 0;
        break;
    }
}

// Runs with the events: the catch-up of a register operation, after which a
// voice position read gives what it would give in place.
void Sound::catch_up(std::uint64_t frame) {
    render_to(frame, queued_rate_, queued_band_limited_);
    positions_ = wave->phase;
}

void Sound::refresh_mirrors() {
    wave_mirror_ = wave->ram;
    positions_ = wave->phase;
    status_zero_ = fm->read_status() == 0;
}

void Sound::reset() {
    sync();
    frame_end_ = 0;
    advances_ = 0;
    buffer = nullptr;
    buffer_length = 0;
    target = 0;
    rendered = 0;
    fm->reset();
    wave->reset();
    dac = {0x80, 0x80};
    dac_gain = 0;
    wants_unmute = true;
    levels_open_ = false;
    level_count_ = 0;
    catch_pending_ = false;
    refresh_mirrors();
}

template <typename Io, typename Self>
void sound_state(Io& io, Self& s) {
    io.field(s.dac);
    io.field(s.dac_gain);
}

void Sound::write_state(StateWriter& out) const {
    sync();
    sound_state(out, *this);
    wave->write_state(out);
    fm->write_state(out);
}

void Sound::read_state(StateReader& in) {
    sync();
    sound_state(in, *this);
    wave->read_state(in);
    fm->read_state(in);
    refresh_mirrors();
}

void Sound::fm_write(int port, std::uint8_t value) {
    wants_unmute = true;
    if (work_ != nullptr) {
        Event e;
        e.kind = Event::Kind::Fm;
        e.address = std::uint16_t(port & 1);
        e.value = value;
        e.position = target;
        push(e);
        catch_pending_ = false; // its catch-up is the newer point
        return;
    }
    render_to(target);
    fm->write(port & 1, value);
}

std::uint8_t Sound::fm_read(int /*port*/) {
    if (work_ == nullptr) {
        return fm->read_status();
    }
    // Only a timer sets a status bit, and the timers never run: a status of
    // 0 stays 0. One left set by a loaded state is read from the chip.
    if (status_zero_) {
        return 0;
    }
    sync();
    const std::uint8_t status = fm->read_status();
    status_zero_ = status == 0;
    return status;
}

void Sound::wave_write(std::uint32_t address, std::uint8_t value) {
    if (work_ != nullptr) {
        wave_mirror_[address & WaveVoice::kAddressMask] = value;
        Event e;
        e.kind = Event::Kind::Wave;
        e.address = std::uint16_t(address & WaveVoice::kAddressMask);
        e.value = value;
        e.position = target;
        push(e);
        catch_pending_ = false;
        return;
    }
    render_to(target);
    wave->write(address, value);
}

std::uint8_t Sound::wave_read(std::uint32_t address) {
    if (work_ != nullptr) {
        const std::uint32_t p = address & WaveVoice::kAddressMask;
        const bool position = p >= WaveVoice::kVoiceBase && p < WaveVoice::kVoiceEnd &&
                              (p & 7) == WaveVoice::kPositionOffset;
        if (!position) {
            return wave_mirror_[p];
        }
        // The side work renders ahead of the last catch-up point; the position
        // read is the one that point left.
        push_catch_point();
        sync();
        return std::uint8_t((positions_[(p - WaveVoice::kVoiceBase) / 8] >> 19) & 31);
    }
    return wave->read(address);
}

void Sound::dac_write(int channel, std::uint8_t value) {
    if (channel < 0 || channel > 1) {
        return;
    }
    if (work_ != nullptr) {
        dac[std::size_t(channel)] = value;
        // The levels from the value in hand: reading back both DAC bytes
        // just after storing one of them stalls the store forwarding.
        note_level(target, channel == 0 ? value : dac[0], channel == 1 ? value : dac[1], dac_gain);
        return;
    }
    render_to(target);
    dac[std::size_t(channel)] = value;
}

void Sound::dac_gain_write(std::uint8_t value) {
    if (work_ != nullptr) {
        dac_gain = value;
        note_level(target, dac[0], dac[1], value);
        return;
    }
    render_to(target);
    dac_gain = value;
}

void Sound::begin_frame(std::span<float> samples) {
    frame_end_ = samples.size() / 2;
    target = 0;
    advances_ = 0;
    if (work_ != nullptr) {
        // The last frame's levels may still be in the side work's hands.
        sync();
        levels_.resize(std::max<std::size_t>(levels_.size(), frame_end_ + 2));
        level_count_ = 0;
        levels_open_ = true;
        note_level(0, dac[0], dac[1], dac_gain);
        catch_pending_ = false; // the start is no catch-up point
        Event e;
        e.kind = Event::Kind::Begin;
        e.block = samples.data();
        e.position = samples.size();
        e.rate = output_rate();
        e.band_limited = band_limited;
        push(e);
        publish();
        return;
    }
    buffer = samples.data();
    buffer_length = samples.size();
    rendered = 0;
    std::fill(samples.begin(), samples.end(), 0.0f);
}

void Sound::advance_to(std::uint64_t frame) {
    target = std::min(frame, frame_end_);
    if (work_ != nullptr && ++advances_ >= kMarkEvery) {
        advances_ = 0;
        push_catch_point();
        Event e;
        e.kind = Event::Kind::Mark;
        e.position = target;
        push(e);
        publish();
    }
}

void Sound::close_frame() {
    frame_end_ = 0;
    target = 0;
    if (work_ != nullptr) {
        // The end is a catch-up point after any DAC write; the side work adds
        // the noted levels there.
        levels_open_ = false;
        catch_pending_ = false;
        Event e;
        e.kind = Event::Kind::End;
        push(e);
        publish();
        return;
    }
    render_to(buffer_length / 2);
    buffer = nullptr;
    buffer_length = 0;
    rendered = 0;
}

void Sound::end_frame() {
    close_frame();
    sync();
}

void Sound::render_to(std::uint64_t frame, int rate, bool filtered) {
    const std::uint64_t end = std::min(frame, buffer_length / 2);
    if (rendered >= end) {
        return;
    }
    const std::span<float> span(buffer + 2 * rendered, std::size_t(2 * (end - rendered)));
    if (rate >= 1) {
        fm->render(span, rate, filtered);
        wave->render(span, rate);
    }

    // DAC levels are held over the whole span: a DAC write always renders
    // first. With a side work, the noted levels are added when the frame ends.
    if (work_ == nullptr) {
        const float left = dac_left_gain(dac_gain) * float(int(dac[0]) - 128) / 128.0f;
        const float right = dac_right_gain(dac_gain) * float(int(dac[1]) - 128) / 128.0f;
        if (left != 0.0f || right != 0.0f) {
            for (std::size_t i = 0; i < span.size(); i += 2) {
                span[i] += left;
                span[i + 1] += right;
            }
        }
    }
    rendered = end;
}

// With a side work: a DAC or gain write at `frame`, leaving these levels. The DACs
// keep no catch-up of their own; the write is a catch-up point for voice
// positions only.
void Sound::note_level(std::uint64_t frame, std::uint8_t left, std::uint8_t right, std::uint8_t gain) {
    if (!levels_open_) {
        return; // between frames: nothing is rendered
    }
    const Level level{std::uint32_t(frame), left, right, gain};
    if (level_count_ > 0 && levels_[level_count_ - 1].from == level.from) {
        levels_[level_count_ - 1] = level; // the same moment: the last write holds
    } else {
        levels_[level_count_++] = level;
    }
    catch_pending_ = true;
    catch_at_ = frame;
}

// A DAC write newer than every queued catch-up point becomes one, before
// anything renders past it or a voice position is read.
void Sound::push_catch_point() {
    if (!catch_pending_) {
        return;
    }
    catch_pending_ = false;
    Event e;
    e.kind = Event::Kind::Catch;
    e.position = catch_at_;
    push(e);
}

// With the queue, after the chips rendered the block up to `limit`: each
// noted level added over its frames, as the catch-up adds it after the chips.
void Sound::add_levels(std::uint64_t limit) {
    limit = std::min(limit, buffer_length / 2);
    for (std::size_t i = 0; i < level_count_; ++i) {
        const Level& level = levels_[i];
        const std::uint64_t end = std::min<std::uint64_t>(i + 1 < level_count_ ? levels_[i + 1].from : limit, limit);
        const float left = dac_left_gain(level.gain) * float(int(level.left) - 128) / 128.0f;
        const float right = dac_right_gain(level.gain) * float(int(level.right) - 128) / 128.0f;
        if (left == 0.0f && right == 0.0f) {
            continue;
        }
        for (std::uint64_t f = level.from; f < end; ++f) {
            buffer[2 * f] += left;
            buffer[2 * f + 1] += right;
        }
    }
}

} // namespace mw
