// The run's video recording as a part of the loop (see video_capture.h).
#include "record/video_capture.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/system.h"
#include "shared/file_names.h"
#include "ui/ui_text.h"

namespace mw {

std::string VideoCapture::start(const std::filesystem::path& to, int scale, bool headless) {
    VideoSettings settings;
    settings.scale = std::clamp(scale, 1, 8);
    // Nobody watches a headless run: it waits for the encoder rather than
    // losing the recording.
    settings.wait_when_full = headless || waits;
    const std::string why = recorder.start(to, settings);
    if (why.empty()) {
        path_ = to;
    }
    return why;
}

bool VideoCapture::stop(bool wait) {
    if (!recorder.recording() && !wait) {
        // A recording that ended by itself has said so; one finishing in
        // the background is waited for at the end of the run.
        return true;
    }
    if (!wait) {
        recorder.finish();
        return true;
    }
    const VideoRecorder::Failure why = recorder.stop();
    if (!why.text.empty()) {
        failed_ = true;
        std::fprintf(stderr, "%s\n", why.text.c_str());
        std::fflush(stderr);
        return false;
    }
    return true;
}

void VideoCapture::keep_sound(std::span<const float> samples) {
    if (recorder.recording()) {
        sound_.assign(samples.begin(), samples.end());
    }
}

std::optional<Notice> VideoCapture::after_frame(std::span<const std::uint32_t> shown) {
    if (recorder.recording()) {
        recorder.add_frame(shown, std::span<const float>(sound_.data(), sound_.size()));
    }
    const VideoRecorder::Failure why = recorder.take_failure();
    if (why.text.empty()) {
        return std::nullopt;
    }
    failed_ = true;
    const UiText& t = ui_text(language);
    // The encoder finishes what it holds on its own.
    recorder.finish();
    return Notice{fill_text(t.msg_video_stopped, why.too_slow ? t.reason_video_too_slow : t.reason_unwritable),
                  why.text};
}

std::string VideoCapture::mark() const {
    return recorder.recording() ? fill_text(ui_text(language).mark_video, int(recorder.frames())) : std::string();
}

Notice VideoCapture::toggle(const std::filesystem::path& folder, const std::string& set_name, int format, int scale,
                            bool headless) {
    const UiText& t = ui_text(language);
    if (recorder.recording()) {
        const int frames = int(recorder.frames());
        stop(false);
        return {fill_text(t.msg_video_recorded, frames_text(t, frames), path_to_system_text(folder_and_name(path_))),
                {}};
    }
    if (!video_recording_available()) {
        return {fill_text(t.msg_video_record_failed, t.reason_no_video), {}};
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // else the start says so
    const VideoFormat f = format == 1 ? VideoFormat::Compact : VideoFormat::Exact;
    const std::string extension = std::string(".") + video_extension(f);
    const std::filesystem::path to = dated_file_path(folder, set_name, local_time_now(), extension);
    const std::string why = start(to, scale, headless);
    if (!why.empty()) {
        return {fill_text(t.msg_video_record_failed, t.reason_unwritable),
                "Cannot record the video " + path_to_system_text(to) + ": " + why};
    }
    return {fill_text(t.msg_video_recording, path_to_system_text(folder_and_name(to))), {}};
}

} // namespace mw
