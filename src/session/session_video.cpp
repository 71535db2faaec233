// The session's video recording: each emulated frame as the player sees it,
// with the sound it made, handed to the recorder right after it is shown.
// Paused, menu and rewind passes emulate nothing and so add nothing; fast-
// forward adds every frame it runs; after a rewind or a state load the
// recording goes on from the frame shown next, its clock counting on.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "session/session.h"
#include "platform/system.h"
#include "ui/ui_text.h"

namespace mw {

std::string Session::start_video_recording(const std::filesystem::path& path) {
    VideoSettings settings;
    settings.scale = std::clamp(options.video_scale, 1, 8);
    // Nobody watches a headless run: it waits for the encoder rather than
    // losing the recording.
    settings.wait_when_full = config.headless || video_waits;
    const std::string why = video.start(path, settings);
    if (why.empty()) {
        video_path = path;
    }
    return why;
}

bool Session::stop_video_recording(bool wait) {
    if (!video.recording()) {
        // A recording that ended by itself has said so; one finishing in
        // the background is waited for at the end of the run.
        if (wait) {
            const VideoRecorder::Failure why = video.stop();
            if (!why.text.empty()) {
                std::fprintf(stderr, "%s\n", why.text.c_str());
                std::fflush(stderr);
                return false;
            }
        }
        return true;
    }
    if (!wait) {
        video.finish();
        return true;
    }
    const VideoRecorder::Failure why = video.stop();
    if (!why.text.empty()) {
        std::fprintf(stderr, "%s\n", why.text.c_str());
        std::fflush(stderr);
        return false;
    }
    return true;
}

std::filesystem::path Session::videos_folder() const {
    const std::filesystem::path data = config.data_folder.empty() ? std::filesystem::path(".") : config.data_folder;
    return data / "videos";
}

void Session::toggle_video_recording() {
    const UiText& t = ui_text(options.language);
    if (video.recording()) {
        const int frames = int(video.frames());
        stop_video_recording(false);
        notify(format_text(t.msg_video_recorded, frames, path_to_system_text(video_path.filename())));
        show_marks();
        return;
    }
    if (!video_recording_available()) {
        notify(format_text(t.msg_video_record_failed, 0, t.reason_no_video));
        return;
    }
    const std::filesystem::path folder = videos_folder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec); // else the start says so
    const VideoFormat format = options.video_format == 1 ? VideoFormat::Compact : VideoFormat::Exact;
    const std::string extension = std::string(".") + video_extension(format);
    const std::filesystem::path path = screenshot_path(folder, set_name, local_time_now(), extension.c_str());
    const std::string why = start_video_recording(path);
    if (!why.empty()) {
        notify_error(format_text(t.msg_video_record_failed, 0, t.reason_unwritable),
                     "Cannot record the video " + path_to_system_text(path) + ": " + why);
        return;
    }
    notify(format_text(t.msg_video_recording, 0, path_to_system_text(path.filename())));
    show_marks();
}

void Session::record_video_frame() {
    if (video.recording()) {
        video.add_frame(shown_picture(), std::span<const float>(video_sound_.data(), video_sound_.size()));
    }
    check_video_failure();
}

void Session::check_video_failure() {
    const VideoRecorder::Failure why = video.take_failure();
    if (why.text.empty()) {
        return;
    }
    const UiText& t = ui_text(options.language);
    notify_error(format_text(t.msg_video_stopped, 0, why.too_slow ? t.reason_video_too_slow : t.reason_unwritable),
                 why.text);
    // The encoder finishes what it holds on its own.
    video.finish();
}

} // namespace mw
