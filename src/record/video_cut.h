// The end of a video file that a failed write left half-written: the
// recorder's muxers write whole Matroska clusters and whole MP4 fragments
// (moof and mdat) one after another, so a write that fails leaves the file's
// header, some whole ones and a torn one at the end. These readers walk
// the top-level structure only (element and box headers, the blocks'
// headers, the fragments' sample counts) and find where the file must end
// for every cluster or fragment in it to be whole and for its pictures to
// be the first frames of the recording with none missing. The recorder cuts
// the file there and tells the frames it holds.
#pragma once

#include <cstdint>
#include <filesystem>

namespace mw {

struct WholeVideo {
    std::uint64_t size = 0;   // bytes to keep; 0 when not even the header is whole
    std::uint64_t frames = 0; // the pictures in those bytes: frames 0 .. frames-1
};

// Matroska as FFmpeg writes it (one Segment, clusters of known size):
// `video_track` is the picture's TrackNumber, `frame_ns` a frame's length in
// nanoseconds. A cluster counts when it is whole and, with every block
// before it, holds each frame up to the latest one it shows (a cluster may
// end between a B-frame and the later frame it refers to).
WholeVideo whole_matroska(const std::filesystem::path& file, std::uint64_t video_track, std::int64_t frame_ns);

// Fragmented MP4 (ftyp, moov, then moof and mdat pairs): a fragment counts
// when its moof and its mdat are whole. Fragments begin at key frames of
// closed groups of pictures, so every whole fragment ends after a whole run
// of frames; `video_track` is the picture's track_ID.
WholeVideo whole_fragmented_mp4(const std::filesystem::path& file, std::uint32_t video_track);

} // namespace mw
