// YM2151 wrapper around ymfm's OPM engine, with the conversion from the
// engine rate (55930 Hz) to the host rate: sample and hold, or band-limited.
#include "sound/ym2151.h"

#include <soxr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "ymfm_opm.h"

namespace mw {

namespace {

constexpr int kHalf = Ym2151::kTaps / 2; // the filter's centre, engine samples behind the newest

// The interpolating low-pass as kPhases + 1 rows of kTaps coefficients: row q
// serves an output frame q / kPhases engine samples past the newest sample,
// coefficient m weighs the sample m before the newest. libsoxr designs the
// filter: its impulse response, upsampled kPhases times from one unit
// impulse, is the filter sampled at 1 / kPhases of an engine sample. The
// impulse stands far enough in for the whole response to come out. Each row
// is scaled to a sum of 1, so a steady level passes unchanged at every
// phase, and rounded to a multiple of 2^-24, so that a last-bit difference
// in libsoxr's arithmetic on another processor does not reach the table.
std::vector<float> design_filter() {
    constexpr int kLead = kHalf + 8;
    constexpr std::size_t kIn = 2 * kLead + 1;
    std::vector<float> impulse(kIn, 0.0f);
    impulse[kLead] = 1.0f;
    std::vector<float> response(kIn * Ym2151::kPhases);
    // Flat to 0.70 and stopped from 1.0 of the engine's Nyquist frequency.
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_LINEAR_PHASE);
    quality.precision = 16;
    quality.passband_end = 0.70;
    quality.stopband_begin = 1.0;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    std::size_t done = 0;
    const soxr_error_t error = soxr_oneshot(1.0, double(Ym2151::kPhases), 1, impulse.data(), kIn, nullptr,
                                            response.data(), response.size(), &done, &io, &quality, &runtime);
    if (error != nullptr) {
        throw std::runtime_error(std::string("the FM resampling filter could not be designed: ") + error);
    }
    const std::size_t centre = std::size_t(kLead) * Ym2151::kPhases;
    std::vector<float> rows(std::size_t(Ym2151::kPhases + 1) * Ym2151::kTaps);
    for (int q = 0; q <= Ym2151::kPhases; ++q) {
        float* row = rows.data() + std::size_t(q) * Ym2151::kTaps;
        double sum = 0.0;
        for (int m = 0; m < Ym2151::kTaps; ++m) {
            // The sample m before the newest lies kHalf - m - q / kPhases
            // engine samples after the moment the frame shows.
            const std::ptrdiff_t at = std::ptrdiff_t(centre) + std::ptrdiff_t(kHalf - m) * Ym2151::kPhases - q;
            const double h = at >= 0 && std::size_t(at) < done ? double(response[std::size_t(at)]) : 0.0;
            row[m] = float(h);
            sum += h;
        }
        for (int m = 0; m < Ym2151::kTaps; ++m) {
            row[m] = float(std::nearbyint(double(row[m]) / sum * 16777216.0) / 16777216.0);
        }
    }
    return rows;
}

} // namespace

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
    // The engine's last kTaps outputs, newest at [at], older ones after it;
    // each written twice, kTaps apart, so the taps read one straight run.
    std::array<float, 2 * kTaps> left{};
    std::array<float, 2 * kTaps> right{};
    int at = 0;
    std::vector<float> filter = design_filter();
    // The engine's own save, kept between state operations so that saving
    // and loading a state every frame allocates nothing once it has its size.
    std::vector<std::uint8_t> engine_save;
    std::vector<std::uint8_t> engine_restore;

    Impl() : chip(*this) {}

    void push(std::int32_t l, std::int32_t r) {
        last_left = l;
        last_right = r;
        at = (at + kTaps - 1) % kTaps;
        left[std::size_t(at)] = left[std::size_t(at + kTaps)] = float(l);
        right[std::size_t(at)] = right[std::size_t(at + kTaps)] = float(r);
    }
    void clear_history() {
        left.fill(0.0f);
        right.fill(0.0f);
        at = 0;
    }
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
    impl->clear_history();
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

void Ym2151::render(std::span<float> frames, int rate, bool band_limited) {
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
    if (!band_limited) {
        for (std::size_t i = 0; i < count; ++i, p += 2) {
            s.phase += f;
            while (s.phase >= r) {
                s.chip.generate(&out);
                s.push(out.data[0], out.data[1]);
                s.phase -= r;
            }
            p[0] += float(s.last_left) * kScale;
            p[1] += float(s.last_right) * kScale;
        }
        return;
    }
    for (std::size_t i = 0; i < count; ++i, p += 2) {
        s.phase += f;
        while (s.phase >= r) {
            s.chip.generate(&out);
            s.push(out.data[0], out.data[1]);
            s.phase -= r;
        }
        // The frame stands phase / r engine samples past the newest one.
        const std::uint64_t q = (s.phase * kPhases + r / 2) / r;
        const float* c = s.filter.data() + q * kTaps;
        const float* a = s.left.data() + s.at;
        const float* b = s.right.data() + s.at;
        // Four partial sums in a fixed order: the same bits on every run.
        float l0 = 0.0f, l1 = 0.0f, l2 = 0.0f, l3 = 0.0f;
        float r0 = 0.0f, r1 = 0.0f, r2 = 0.0f, r3 = 0.0f;
        for (int m = 0; m < kTaps; m += 4) {
            l0 += c[m] * a[m];
            l1 += c[m + 1] * a[m + 1];
            l2 += c[m + 2] * a[m + 2];
            l3 += c[m + 3] * a[m + 3];
            r0 += c[m] * b[m];
            r1 += c[m + 1] * b[m + 1];
            r2 += c[m + 2] * b[m + 2];
            r3 += c[m + 3] * b[m + 3];
        }
        p[0] += ((l0 + l1) + (l2 + l3)) * kScale;
        p[1] += ((r0 + r1) + (r2 + r3)) * kScale;
    }
}

void Ym2151::write_state(StateWriter& out) const {
    out.field(impl->phase);
    out.field(impl->last_left);
    out.field(impl->last_right);
    for (int age = 1; age < kTaps; ++age) {
        out.field(history_left(age));
        out.field(history_right(age));
    }
    std::vector<std::uint8_t>& engine = impl->engine_save;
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
    std::array<std::int32_t, 2 * kTaps> older{}; // left, right pairs, age 1 first
    for (std::size_t n = 2; n < older.size(); ++n) {
        in.field(older[n]);
        // The engine's DAC gives 16-bit values; the taps hold them exactly.
        in.require(older[n] >= -32768 && older[n] <= 32767, "the FM chip's output history is out of range");
    }
    in.field(size);
    in.apply = apply;
    // The engine's layout is fixed: the size of a save of this engine.
    std::vector<std::uint8_t>& probe = impl->engine_save;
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
    older[0] = left;
    older[1] = right;
    impl->at = 0;
    for (std::size_t age = 0; age < std::size_t(kTaps); ++age) {
        impl->left[age] = impl->left[age + kTaps] = float(older[2 * age]);
        impl->right[age] = impl->right[age + kTaps] = float(older[2 * age + 1]);
    }
    std::vector<std::uint8_t>& bytes = impl->engine_restore;
    bytes.assign(engine.begin(), engine.end());
    ymfm::ymfm_saved_state restorer(bytes, false);
    impl->chip.save_restore(restorer);
}

std::uint64_t Ym2151::phase() const { return impl->phase; }
std::int32_t Ym2151::last_left() const { return impl->last_left; }
std::int32_t Ym2151::last_right() const { return impl->last_right; }
std::int32_t Ym2151::history_left(int age) const { return std::int32_t(impl->left[std::size_t(impl->at + age)]); }
std::int32_t Ym2151::history_right(int age) const { return std::int32_t(impl->right[std::size_t(impl->at + age)]); }

} // namespace mw
