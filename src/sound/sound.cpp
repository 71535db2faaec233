// Sound block: register interface, frame protocol and the catch-up mixer that
// sums FM, wavetable voices and DACs into the board's float block.
#include "sound/sound.h"

#include <algorithm>

namespace mw {

Sound::Sound() : fm(std::make_unique<Ym2151>()), wave(std::make_unique<WaveVoice>()) {}

Sound::~Sound() = default;

void Sound::reset() {
    buffer = nullptr;
    buffer_length = 0;
    target = 0;
    rendered = 0;
    fm->reset();
    wave->reset();
    dac = {0x80, 0x80};
    dac_gain = 0;
    wants_unmute = true;
}

template <typename Io, typename Self>
void sound_state(Io& io, Self& s) {
    io.field(s.dac);
    io.field(s.dac_gain);
}

void Sound::write_state(StateWriter& out) const {
    sound_state(out, *this);
    wave->write_state(out);
    fm->write_state(out);
}

void Sound::read_state(StateReader& in) {
    sound_state(in, *this);
    wave->read_state(in);
    fm->read_state(in);
}

void Sound::fm_write(int port, std::uint8_t value) {
    render_to(target);
    fm->write(port & 1, value);
    wants_unmute = true;
}

std::uint8_t Sound::fm_read(int /*port*/) {
    return fm->read_status();
}

void Sound::wave_write(std::uint32_t address, std::uint8_t value) {
    render_to(target);
    wave->write(address, value);
}

std::uint8_t Sound::wave_read(std::uint32_t address) const {
    return wave->read(address);
}

void Sound::dac_write(int channel, std::uint8_t value) {
    if (channel < 0 || channel > 1) {
        return;
    }
    render_to(target);
    dac[std::size_t(channel)] = value;
}

void Sound::dac_gain_write(std::uint8_t value) {
    render_to(target);
    dac_gain = value;
}

void Sound::begin_frame(std::span<float> samples) {
    buffer = samples.data();
    buffer_length = samples.size();
    target = 0;
    rendered = 0;
    std::fill(samples.begin(), samples.end(), 0.0f);
}

void Sound::advance_to(std::uint64_t frame) {
    target = std::min(frame, buffer_length / 2);
}

void Sound::end_frame() {
    render_to(buffer_length / 2);
    buffer = nullptr;
    buffer_length = 0;
    target = 0;
    rendered = 0;
}

void Sound::render_to(std::uint64_t frame) {
    const std::uint64_t end = std::min(frame, buffer_length / 2);
    if (rendered >= end) {
        return;
    }
    const std::span<float> span(buffer + 2 * rendered, std::size_t(2 * (end - rendered)));

    const int rate = output_rate();
    if (rate >= 1) {
        fm->render(span, rate);
        wave->render(span, rate);
    }

    // DAC levels are held over the whole span: a DAC write always renders first.
    const float left = dac_left_gain(dac_gain) * float(int(dac[0]) - 128) / 128.0f;
    const float right = dac_right_gain(dac_gain) * float(int(dac[1]) - 128) / 128.0f;
    if (left != 0.0f || right != 0.0f) {
        for (std::size_t i = 0; i < span.size(); i += 2) {
            span[i] += left;
            span[i + 1] += right;
        }
    }
    rendered = end;
}

} // namespace mw
