// Sound block: register interface, frame protocol and the catch-up mixer that
// sums FM, wavetable voices and DACs into the board's float block.
#include "sound/sound.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <immintrin.h>
#define MW_SPIN_PAUSE() _mm_pause()
#else
#define MW_SPIN_PAUSE() std::this_thread::yield()
#endif

namespace mw {

namespace {

// The helper is told about the frame's progress every this many advance_to
// calls (slices): often enough to keep it rendering beside the CPUs, rarely
// enough that waking it costs little.
constexpr std::uint32_t kMarkEvery = 128;
// Busy-wait rounds before a waiting thread sleeps.
constexpr int kSpinRounds = 4000;

} // namespace

// One queued operation, with the stereo frame (the emulated moment) it
// happened at.
struct Sound::Event {
    enum class Kind : std::uint8_t { Fm, Wave, Catch, Mark, Begin, End, Call };
    Kind kind = Kind::Mark;
    std::uint8_t value = 0;
    std::uint16_t address = 0;        // FM port or wavetable address
    std::int32_t rate = 0;            // Begin: output rate of the frame
    std::uint64_t position = 0;       // stereo frame of the moment; Begin: floats in the block
    void* pointer = nullptr;          // Begin: the block; Call: the context
    void (*call)(void*) = nullptr;    // Call: the function
};

// A ring of events between the emulation thread (the only one that queues)
// and the helper. Events are applied one at a time, strictly in order, by
// whichever thread claims them: normally the helper, but a caller waiting
// for the queue to drain applies the ones nobody has taken yet itself, so a
// helper kept off the processor delays nothing. Counters only grow; slot =
// counter % kSize.
struct Sound::Lane {
    static constexpr std::uint64_t kSize = 1u << 14;
    static constexpr std::uint64_t kBatch = 256;   // events claimed at once
    Sound* owner = nullptr;
    std::vector<Event> ring = std::vector<Event>(kSize);
    // The emulation thread's own: apart from the fields the helper reads.
    alignas(64) std::uint64_t written = 0;      // events put into the ring
    std::uint64_t room_until = kSize;           // `written` may grow to this unchecked
    // Each counter on a cache line of its own: one thread writes it.
    alignas(64) std::atomic<std::uint64_t> published{0}; // events that may be claimed
    alignas(64) std::atomic<std::uint64_t> claimed{0};   // events claimed by either thread
    alignas(64) std::atomic<std::uint64_t> consumed{0};  // events applied
    std::atomic<bool> helper_sleeping{false};
    std::atomic<bool> caller_sleeping{false};
    std::atomic<bool> quit{false};
    std::mutex mutex;
    std::condition_variable work;               // the helper waits here for events
    std::condition_variable done;               // the emulation thread waits here for the helper
    std::thread thread;

    void publish() {
        published.store(written, std::memory_order_seq_cst);
        if (helper_sleeping.load(std::memory_order_seq_cst)) {
            std::lock_guard<std::mutex> lock(mutex);
            work.notify_one();
        }
    }

    // Claims and applies published events until none is left unclaimed, a
    // run of at most kBatch at a time.
    void take() {
        std::uint64_t first = claimed.load(std::memory_order_acquire);
        for (;;) {
            const std::uint64_t available = published.load(std::memory_order_acquire);
            if (first >= available) {
                return;
            }
            const std::uint64_t end = std::min(available, first + kBatch);
            if (claimed.compare_exchange_weak(first, end, std::memory_order_acq_rel)) {
                apply_in_order(first, end);
                first = end;
            }
        }
    }

    void apply_in_order(std::uint64_t first, std::uint64_t end) {
        // The run before may still be in the other thread's hands.
        for (int i = 0; consumed.load(std::memory_order_acquire) != first; ++i) {
            if (i < kSpinRounds) {
                MW_SPIN_PAUSE();
            } else {
                std::this_thread::yield();
            }
        }
        for (std::uint64_t index = first; index < end; ++index) {
            owner->apply(ring[index % kSize]);
        }
        consumed.store(end, std::memory_order_seq_cst);
        if (caller_sleeping.load(std::memory_order_seq_cst)) {
            std::lock_guard<std::mutex> lock(mutex);
            done.notify_one();
        }
    }

    // Emulation thread: waits until `count` events are applied, applying
    // the unclaimed ones itself when `help`.
    void wait_consumed(std::uint64_t count, bool help) {
        if (help) {
            take();
        }
        for (int i = 0; i < kSpinRounds; ++i) {
            if (consumed.load(std::memory_order_acquire) >= count) {
                return;
            }
            MW_SPIN_PAUSE();
        }
        std::unique_lock<std::mutex> lock(mutex);
        caller_sleeping.store(true, std::memory_order_seq_cst);
        while (consumed.load(std::memory_order_seq_cst) < count) {
            done.wait(lock);
        }
        caller_sleeping.store(false, std::memory_order_relaxed);
    }

    // The helper thread.
    void serve() {
        for (;;) {
            bool idle = true;
            for (int i = 0; i < kSpinRounds && idle; ++i) {
                idle = claimed.load(std::memory_order_acquire) >= published.load(std::memory_order_acquire);
                if (idle) {
                    MW_SPIN_PAUSE();
                }
            }
            if (idle) {
                std::unique_lock<std::mutex> lock(mutex);
                helper_sleeping.store(true, std::memory_order_seq_cst);
                while ((idle = claimed.load(std::memory_order_seq_cst) >= published.load(std::memory_order_seq_cst)) &&
                       !quit.load(std::memory_order_seq_cst)) {
                    work.wait(lock);
                }
                helper_sleeping.store(false, std::memory_order_relaxed);
                if (idle) {
                    return; // quit, with nothing left to do
                }
            }
            take();
        }
    }
};

Sound::Sound() : fm(std::make_unique<Ym2151>()), wave(std::make_unique<WaveVoice>()) {}

Sound::~Sound() { set_threaded(false); }

void Sound::set_threaded(bool on) {
    if (on == threaded()) {
        return;
    }
    if (!on) {
        push_catch_point(); // rendered up to the last DAC write, with the levels before it
        sync();
        if (levels_open_) {
            // Mid-frame: what the helper rendered gets its levels now, the
            // rest as it is rendered here.
            add_levels(rendered);
            levels_open_ = false;
        }
        catch_pending_ = false;
        lane_->quit.store(true, std::memory_order_seq_cst);
        {
            std::lock_guard<std::mutex> lock(lane_->mutex);
            lane_->work.notify_one();
        }
        lane_->thread.join();
        lane_.reset();
        return;
    }
    refresh_mirrors();
    helper_rate_ = output_rate();
    if (buffer != nullptr) {
        // Mid-frame: the levels are noted from what is rendered so far.
        levels_.resize(std::max<std::size_t>(levels_.size(), buffer_length / 2 + 2));
        level_count_ = 0;
        levels_open_ = true;
        note_level(rendered, dac[0], dac[1], dac_gain);
    }
    lane_ = std::make_unique<Lane>();
    lane_->owner = this;
    Lane* lane = lane_.get();
    lane_->thread = std::thread([lane] { lane->serve(); });
}

void Sound::sync() const {
    if (lane_ == nullptr) {
        return;
    }
    lane_->publish();
    lane_->wait_consumed(lane_->written, true);
}

void Sound::push(const Event& e) {
    Lane& lane = *lane_;
    if (lane.written >= lane.room_until) {
        lane.room_until = lane.consumed.load(std::memory_order_acquire) + Lane::kSize;
        if (lane.written >= lane.room_until) {
            lane.publish();
            lane.wait_consumed(lane.written - Lane::kSize + 1, false);
            lane.room_until = lane.consumed.load(std::memory_order_acquire) + Lane::kSize;
        }
    }
    lane.ring[lane.written % Lane::kSize] = e;
    ++lane.written;
}

void Sound::run_on_helper(void (*fn)(void*), void* context) {
    if (lane_ == nullptr) {
        fn(context);
        return;
    }
    Event e;
    e.kind = Event::Kind::Call;
    e.call = fn;
    e.pointer = context;
    push(e);
    lane_->publish();
}

// Runs on the thread that claimed the event: the same steps the register operations take when not
// threaded.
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
        render_to(e.position, helper_rate_);
        break;
    case Event::Kind::Begin:
        buffer = static_cast<float*>(e.pointer);
        buffer_length = e.position;
        rendered = 0;
        helper_rate_ = e.rate;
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
    case Event::Kind::Call:
        e.call(e.pointer);
        break;
    }
}

// Runs with the events: the catch-up of a register operation, after which a
// voice position read gives what it would give on the calling thread.
void Sound::catch_up(std::uint64_t frame) {
    render_to(frame, helper_rate_);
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
    if (lane_ != nullptr) {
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
    if (lane_ == nullptr) {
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
    if (lane_ != nullptr) {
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
    if (lane_ != nullptr) {
        const std::uint32_t p = address & WaveVoice::kAddressMask;
        const bool position = p >= WaveVoice::kVoiceBase && p < WaveVoice::kVoiceEnd &&
                              (p & 7) == WaveVoice::kPositionOffset;
        if (!position) {
            return wave_mirror_[p];
        }
        // The helper renders ahead of the last catch-up point; the position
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
    if (lane_ != nullptr) {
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
    if (lane_ != nullptr) {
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
    if (lane_ != nullptr) {
        // The last frame's levels may still be in the helper's hands.
        sync();
        levels_.resize(std::max<std::size_t>(levels_.size(), frame_end_ + 2));
        level_count_ = 0;
        levels_open_ = true;
        note_level(0, dac[0], dac[1], dac_gain);
        catch_pending_ = false; // the start is no catch-up point
        Event e;
        e.kind = Event::Kind::Begin;
        e.pointer = samples.data();
        e.position = samples.size();
        e.rate = output_rate();
        push(e);
        lane_->publish();
        return;
    }
    buffer = samples.data();
    buffer_length = samples.size();
    rendered = 0;
    std::fill(samples.begin(), samples.end(), 0.0f);
}

void Sound::advance_to(std::uint64_t frame) {
    target = std::min(frame, frame_end_);
    if (lane_ != nullptr && ++advances_ >= kMarkEvery) {
        advances_ = 0;
        push_catch_point();
        Event e;
        e.kind = Event::Kind::Mark;
        e.position = target;
        push(e);
        lane_->publish();
    }
}

void Sound::close_frame() {
    frame_end_ = 0;
    target = 0;
    if (lane_ != nullptr) {
        // The end is a catch-up point after any DAC write; the helper adds
        // the noted levels there.
        levels_open_ = false;
        catch_pending_ = false;
        Event e;
        e.kind = Event::Kind::End;
        push(e);
        lane_->publish();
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

void Sound::render_to(std::uint64_t frame, int rate) {
    const std::uint64_t end = std::min(frame, buffer_length / 2);
    if (rendered >= end) {
        return;
    }
    const std::span<float> span(buffer + 2 * rendered, std::size_t(2 * (end - rendered)));
    if (rate >= 1) {
        fm->render(span, rate);
        wave->render(span, rate);
    }

    // DAC levels are held over the whole span: a DAC write always renders
    // first. With the helper, the noted levels are added when the frame ends.
    if (lane_ == nullptr) {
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

// Threaded: a DAC or gain write at `frame`, leaving these levels. The DACs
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

// On the helper, after the chips rendered the block up to `limit`: each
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
