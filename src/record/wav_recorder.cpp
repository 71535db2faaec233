// WAV writer: RIFF header with a 32-bit float "fmt " chunk, a "fact" chunk and
// the data; the sizes in the header are brought up to date after every block.
#include "record/wav_recorder.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/system.h"
#include "shared/bytes.h"
#include "shared/error.h"
#include "shared/file_io.h"

namespace mw {

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::uint16_t kChannels = 2;
constexpr std::uint32_t kHeaderSize = 58; // RIFF 12 + fmt 26 + fact 12 + data 8

void put16(std::uint8_t* p, std::uint16_t v) { put_le(p, v, 2); }
void put32(std::uint8_t* p, std::uint32_t v) { put_le(p, v, 4); }

} // namespace

WavRecorder::WavRecorder(std::unique_ptr<IAudioBackend> inner, const std::filesystem::path& path)
    : inner_(std::move(inner)), path_(path) {
    // Nothing is written before the first block: a run refused at start-up
    // leaves an earlier file of that name as it was.
    const std::string why = check_writable(path);
    if (!why.empty()) {
        throw Error("Cannot write " + path_to_system_text(path) + ": " + why);
    }
}

// The file made when the run's first block comes.
bool WavRecorder::begin() {
    begun_ = true;
    file_.open(path_, std::ios::binary | std::ios::trunc);
    if (file_) {
        write_header();
        file_.flush();
    }
    if (!file_) {
        std::fprintf(stderr, "Cannot write %s: the run goes on without recording its sound\n",
                     path_to_system_text(path_).c_str());
        std::fflush(stderr);
        file_.close();
        failed_ = true;
        return false;
    }
    return true;
}

void WavRecorder::stop_after_failure() {
    failed_ = true;
    // The file keeps every block written whole before the failure, with a
    // header that says so; a block written in part is cut off. The run goes
    // on without recording.
    file_.clear();
    write_header();
    file_.close();
    std::error_code ec;
    std::filesystem::resize_file(path_, kHeaderSize + frames_ * kChannels * 4, ec);
    std::fprintf(stderr, "Cannot write %s: the recording stops after %llu frames\n",
                 path_to_system_text(path_).c_str(), static_cast<unsigned long long>(frames_));
    std::fflush(stderr);
}

WavRecorder::~WavRecorder() = default;

void WavRecorder::write_header() {
    std::array<std::uint8_t, kHeaderSize> h{};
    const std::uint64_t data_bytes64 = frames_ * kChannels * 4;
    const std::uint32_t data_bytes = data_bytes64 > 0xFFFFFFFFull - kHeaderSize ? 0xFFFFFFFFu - kHeaderSize
                                                                                : std::uint32_t(data_bytes64);
    std::memcpy(&h[0], "RIFF", 4);
    put32(&h[4], kHeaderSize - 8 + data_bytes);
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    put32(&h[16], 18);
    put16(&h[20], 3); // IEEE float
    put16(&h[22], kChannels);
    put32(&h[24], kRate);
    put32(&h[28], kRate * kChannels * 4);
    put16(&h[32], kChannels * 4);
    put16(&h[34], 32);
    put16(&h[36], 0);
    std::memcpy(&h[38], "fact", 4);
    put32(&h[42], 4);
    put32(&h[46], std::uint32_t(frames_ > 0xFFFFFFFFull ? 0xFFFFFFFFull : frames_));
    std::memcpy(&h[50], "data", 4);
    put32(&h[54], data_bytes);
    file_.seekp(0, std::ios::beg);
    file_.write(reinterpret_cast<const char*>(h.data()), std::streamsize(h.size()));
    file_.seekp(0, std::ios::end);
}

void WavRecorder::submit(std::span<const float> samples) {
    if (!begun_ && !begin()) {
        inner_->submit(samples);
        return;
    }
    if (file_.is_open()) {
        // little-endian float32, as the host stores them on every target we build for
        file_.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(float)));
        file_.flush();
        if (!file_) {
            stop_after_failure();
        } else {
            frames_ += samples.size() / kChannels;
            write_header();
            file_.flush();
            if (!file_) {
                stop_after_failure();
            }
        }
    }
    inner_->submit(samples);
}

void WavRecorder::close() {
    inner_->close();
    if (file_.is_open()) {
        write_header();
        file_.flush();
    }
}

} // namespace mw
