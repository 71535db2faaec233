// YM2151 wrapper around ymfm's OPM engine, with the sample-and-hold
// conversion from the engine rate (55930 Hz) to the host rate.
#include "sound/ym2151.h"

#include "ymfm_opm.h"

namespace mw {

// The interface object keeps every ymfm hook at the library's default: mode
// writes and interrupt checks go straight back to the engine, timer and busy
// requests are ignored and the busy query answers false, so the timers never
// expire and the IRQ line never moves. Only the destructor is its own (the
// library's interface class has no virtual destructor, hence `final`).
struct Ym2151::Impl final : public ymfm::ymfm_interface {
    ymfm::ym2151 chip;
    std::uint64_t phase = 0;      // resampling accumulator, engine-rate units
    std::int32_t last_left = 0;   // newest engine output pair
    std::int32_t last_right = 0;

    Impl() : chip(*this) {}
    ~Impl() = default;
};

Ym2151::Ym2151() : impl(std::make_unique<Impl>()) {
    impl->chip.reset();
}

Ym2151::~Ym2151() = default;

void Ym2151::reset() {
    impl->chip.reset();
    impl->phase = 0;
    impl->last_left = 0;
    impl->last_right = 0;
}

void Ym2151::write(int port, std::uint8_t value) {
    impl->chip.write(std::uint32_t(port) & 1, value);
}

std::uint8_t Ym2151::read_status() {
    return impl->chip.read_status();
}

std::uint32_t Ym2151::sample_rate() const {
    // clock / (32 operator slots x prescaler 2)
    return impl->chip.sample_rate(kClock);
}

void Ym2151::render(std::span<float> frames, int rate) {
    if (rate < 1) {
        return;
    }
    Impl& s = *impl;
    const std::uint64_t r = std::uint64_t(rate);
    const std::uint64_t f = sample_rate();
    // After a change to a lower rate the phase may stand at or above the new
    // rate; carried over, it would run the engine phase / rate times in the
    // next frame (billions after a huge rate). An engine sample is due now.
    if (s.phase >= r) {
        s.phase = r - 1;
    }
    constexpr float kScale = 0.5f / 32768.0f;
    ymfm::ym2151::output_data out;

    const std::size_t count = frames.size() / 2;
    float* p = frames.data();
    for (std::size_t i = 0; i < count; ++i, p += 2) {
        s.phase += f;
        while (s.phase >= r) {
            s.chip.generate(&out);
            s.last_left = out.data[0];
            s.last_right = out.data[1];
            s.phase -= r;
        }
        p[0] += float(s.last_left) * kScale;
        p[1] += float(s.last_right) * kScale;
    }
}

void Ym2151::write_state(StateWriter& out) const {
    out.field(impl->phase);
    out.field(impl->last_left);
    out.field(impl->last_right);
    std::vector<std::uint8_t> engine;
    ymfm::ymfm_saved_state saver(engine, true);
    impl->chip.save_restore(saver); // only reads the engine while saving
    out.field(std::uint32_t(engine.size()));
    out.bytes(engine);
}

void Ym2151::read_state(StateReader& in) {
    std::uint64_t phase = 0;
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::uint32_t size = 0;
    const bool apply = in.apply;
    in.apply = true; // into locals; the engine changes only below
    in.field(phase);
    in.require(phase < (1u << 22), "the FM chip's rate accumulator is out of range");
    in.field(left);
    in.field(right);
    in.field(size);
    in.apply = apply;
    // The engine's layout is fixed: the size of a save of this engine.
    std::vector<std::uint8_t> probe;
    ymfm::ymfm_saved_state saver(probe, true);
    impl->chip.save_restore(saver);
    in.require(size == probe.size(), "the FM chip's state has the wrong size");
    const std::span<const std::uint8_t> engine = in.view(in.ok() ? size : 0);
    // Its sixth byte (after the envelope counter and the status) is the
    // clock prescale, which this chip never changes and the engine divides
    // by: it must be the engine's own.
    constexpr std::size_t kPrescaleAt = 5;
    if (in.ok() && engine.size() > kPrescaleAt) {
        in.require(engine[kPrescaleAt] == probe[kPrescaleAt], "the FM chip's clock prescale is not this chip's");
    }
    // The engine's save ends with its 32 operators (phase 4 bytes, envelope
    // attenuation 2, envelope state 1, three flag bytes) and the address
    // register. The engine indexes tables with the first two: they must be
    // in range (attenuation 10 bits, state attack to release).
    constexpr std::size_t kOperators = 32;
    constexpr std::size_t kOperatorBytes = 10;
    if (in.ok() && engine.size() >= kOperators * kOperatorBytes + 1) {
        const std::size_t first = engine.size() - 1 - kOperators * kOperatorBytes;
        for (std::size_t op = 0; op < kOperators && in.ok(); ++op) {
            const std::uint8_t* o = engine.data() + first + op * kOperatorBytes;
            const unsigned attenuation = unsigned(o[4]) | unsigned(o[5]) << 8;
            in.require(attenuation <= 0x3FF, "an FM operator's envelope is out of range");
            in.require(o[6] >= 1 && o[6] <= 4, "an FM operator's envelope state is out of range");
        }
    }
    if (!in.ok() || !apply) {
        return;
    }
    impl->phase = phase;
    impl->last_left = left;
    impl->last_right = right;
    std::vector<std::uint8_t> bytes(engine.begin(), engine.end());
    ymfm::ymfm_saved_state restorer(bytes, false);
    impl->chip.save_restore(restorer);
}

std::uint64_t Ym2151::phase() const { return impl->phase; }
std::int32_t Ym2151::last_left() const { return impl->last_left; }
std::int32_t Ym2151::last_right() const { return impl->last_right; }

} // namespace mw
