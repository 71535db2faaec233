// Records every sample block a run produces into a WAV file (48000 Hz,
// stereo, 32-bit float), passing each block on to the real audio output.
// The file is made when the first block comes (a run refused before its
// first frame leaves an earlier file of that name alone) and written as the
// run goes, so a long run does not grow memory.
// When a write fails (a full disk), the recording stops with one message on
// standard error and the file keeps every block written before, whole; the
// run goes on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/audio_backend.h"

namespace mw {

class WavRecorder final : public IAudioBackend {
public:
    // Throws Error when the file cannot be created.
    WavRecorder(std::unique_ptr<IAudioBackend> inner, const std::filesystem::path& path);
    ~WavRecorder() override;

    bool open(int sample_rate, int channels) override { return inner_->open(sample_rate, channels); }
    void submit(std::span<const float> samples) override;
    int sample_rate() const override { return inner_->sample_rate(); }
    void set_muted(bool on) override { inner_->set_muted(on); }
    void set_gain(float gain) override { inner_->set_gain(gain); }
    void set_mono(bool on) override { inner_->set_mono(on); }
    void set_paused(bool on) override { inner_->set_paused(on); }
    void clear_queue() override { inner_->clear_queue(); }
    void close() override;

    std::uint64_t frames_written() const { return frames_; }
    // A write failed (said on standard error): the recording stopped.
    bool failed() const { return failed_; }

private:
    bool begin();
    void write_header();
    void stop_after_failure(); // a write failed (a full disk): keep what is whole, say so once

    std::unique_ptr<IAudioBackend> inner_;
    std::filesystem::path path_;
    std::ofstream file_; // opened from the path itself, wide on Windows
    std::uint64_t frames_ = 0; // stereo frames written
    bool begun_ = false;       // the first block came: the file was made
    bool failed_ = false;
};

} // namespace mw
