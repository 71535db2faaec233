// Decodes a video file with Debian's own ffmpeg and ffprobe programs, which
// know nothing of the recorder: the pictures as 0xAARRGGBB words (alpha
// 0xFF), the sound as interleaved 32-bit floats, and the packets' times.
// POSIX (popen).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_runner.h"

namespace mw::test {

inline std::vector<std::uint8_t> command_output(const std::string& command) {
    std::vector<std::uint8_t> out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    std::uint8_t buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) {
        out.insert(out.end(), buf, buf + n);
    }
    pclose(p);
    return out;
}

// Every picture of the first video stream, each `width` × `height` words.
inline std::vector<std::uint32_t> decoded_pictures(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> rgb = command_output(
        "ffmpeg -v error -i " + shell_quote(file.string()) + " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt rgb24 - 2>/dev/null");
    std::vector<std::uint32_t> words(rgb.size() / 3);
    for (std::size_t i = 0; i < words.size(); ++i) {
        words[i] = 0xFF000000u | std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    }
    return words;
}

// The first audio stream as interleaved stereo floats, bit for bit.
inline std::vector<float> decoded_sound(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = command_output(
        "ffmpeg -v error -i " + shell_quote(file.string()) + " -map 0:a:0 -f f32le -c:a pcm_f32le - 2>/dev/null");
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

// One line of ffprobe's compact output for the stream, e.g.
// "codec_name=h264|width=1152|height=896|nb_read_frames=600".
inline std::string probed_stream(const std::filesystem::path& file, const char* stream, const char* entries) {
    const std::vector<std::uint8_t> text = command_output(
        std::string("ffprobe -v error -count_frames -select_streams ") + stream + " -show_entries stream=" + entries +
        " -of compact=p=0 " + shell_quote(file.string()) + " 2>/dev/null");
    std::string s(text.begin(), text.end());
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) {
        s.pop_back();
    }
    return s;
}

// The video packets' presentation times, in the stream's time base.
inline std::vector<long long> video_packet_times(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> text = command_output(
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 " + shell_quote(file.string()) +
        " 2>/dev/null");
    std::vector<long long> times;
    std::string line;
    for (const std::uint8_t c : text) {
        if (c == '\n') {
            times.push_back(std::stoll(line));
            line.clear();
        } else if (c != '\r') {
            line += char(c);
        }
    }
    return times;
}

} // namespace mw::test
