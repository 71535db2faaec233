// Video recording through FFmpeg's libraries: every emulated frame's shown
// picture (288×224, 0xAARRGGBB) and its 792 stereo float samples become one
// video frame and one block of sound, timed by the frame count alone (792/48000 s
// a frame, 60.606 frames/s), so picture and sound never drift apart.
//
//   .mkv  exact:   lossless H.264 (x264 at quantiser 0, High 4:4:4
//                  Predictive) of the picture in RGB as the board made it
//                  (bgr0, no colour conversion) and the samples as 32-bit
//                  float PCM, in Matroska. An FFmpeg without x264 writes
//                  FFV1 instead, lossless too.
//   .mp4  compact: H.264 of the picture enlarged by a whole factor with
//                  nearest-neighbour (sharp pixels) in yuv420p, AAC sound, in
//                  fragmented MP4 (a killed program leaves a playable file).
//                  Without an H.264 encoder (an LGPL FFmpeg) MPEG-4 Part 2
//                  at a fixed fine quantiser instead.
//
// The session hands frames over on the emulation thread; they are copied into
// one of a fixed set of buffers allocated at the start and encoded and written
// on a thread of the recorder's own. When every buffer is still waiting, a
// recording that must keep pace (a window) is dropped with a message rather
// than slowing the game; a headless export waits for the encoder instead.
// A failed write (a full disk) ends the recording with one message; the file
// is cut back to its last whole cluster (one frame each) or fragment, so it
// plays, and the message counts the frames it holds. A file left without
// a single whole frame is removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace mw {

enum class VideoFormat : std::uint8_t {
    Exact,   // .mkv
    Compact, // .mp4
};

// The file's extension chooses the format.
struct VideoSettings {
    int scale = 4;               // compact only: whole enlargement factor, 1..8
    bool wait_when_full = false; // headless: wait for the encoder instead of dropping the recording
    int buffers = 48;            // frames that may wait for the encoder (about 0.8 s)
};

// The format a path's extension names (".mkv", ".mp4", any case); false when
// it names neither.
bool video_format_of(const std::filesystem::path& path, VideoFormat& format);
// "mkv" or "mp4".
const char* video_extension(VideoFormat format);
// Whether this build can record videos at all (built with FFmpeg).
bool video_recording_available();

class VideoRecorder {
public:
    // Why a recording ended by itself.
    struct Failure {
        std::string text;        // one line naming the file
        bool too_slow = false;   // the queue was full; else the file could not be written
    };

    VideoRecorder();
    ~VideoRecorder(); // ends a recording going on, as stop() does
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Creates the file, writes its header and starts the encoder. Returns why
    // it cannot (the extension, the path cannot be written, no encoder), or
    // an empty text; on refusal nothing is recording and no file is left.
    std::string start(const std::filesystem::path& path, const VideoSettings& settings);
    bool recording() const;
    // One emulated frame as shown and its sound (interleaved stereo at
    // 48000 Hz). Copies into a free buffer; allocates nothing. Does nothing
    // when not recording.
    void add_frame(std::span<const std::uint32_t> picture, std::span<const float> samples);
    // Ends the recording at once for the caller: the encoder thread encodes
    // what waits and finishes the file on its own (a window goes on without
    // waiting for it). A failure while finishing comes through take_failure.
    void finish();
    // Ends the recording and waits until the file is finished. Returns the
    // failure that ended it early or while finishing (not yet taken).
    Failure stop();
    // The reason the recording ended by itself, once; an empty text
    // otherwise. Then recording() is false. Polled by the session on its own
    // thread.
    Failure take_failure();

    std::uint64_t frames() const;  // frames handed over since start
    const std::filesystem::path& path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace mw
