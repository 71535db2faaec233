// The video recorder: the frame buffers and their queue on the session's
// side, and the encoder thread that owns every FFmpeg object once the file's
// header is written.
#include "record/video_recorder.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "record/video_cut.h"
#include "shared/types.h"

#if defined(MW_HAVE_FFMPEG)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}
#endif

namespace mw {

bool video_format_of(const std::filesystem::path& path, VideoFormat& format) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".mkv") {
        format = VideoFormat::Exact;
        return true;
    }
    if (ext == ".mp4") {
        format = VideoFormat::Compact;
        return true;
    }
    return false;
}

const char* video_extension(VideoFormat format) { return format == VideoFormat::Compact ? "mp4" : "mkv"; }

#if defined(MW_HAVE_FFMPEG)

bool video_recording_available() { return true; }

namespace {

// One frame's worth of time in each clock: a frame lasts 792 samples at
// 48000 Hz, so the video's time base is 792/48000 s (reduced: 33/2000).
constexpr AVRational kFrameTime{33, 2000};
constexpr AVRational kFrameRate{2000, 33};
constexpr AVRational kSampleTime{1, kSampleRate};
constexpr std::int64_t kFrameNanoseconds = 1'000'000'000LL * kFrameTime.num / kFrameTime.den; // 16.5 ms
// A block larger than this is cut short (the board makes 792 frames a block).
constexpr std::size_t kMaxBlockFrames = 4096;

std::string av_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

struct Slot {
    std::vector<std::uint32_t> picture = std::vector<std::uint32_t>(kFramePixels);
    std::vector<float> samples = std::vector<float>(kMaxBlockFrames * 2);
    std::size_t sample_frames = 0; // stereo frames held
};

} // namespace

struct VideoRecorder::Impl {
    std::filesystem::path path;
    std::string path_text; // for messages
    VideoSettings settings;
    VideoFormat format = VideoFormat::Exact;

    // The queue: slot (n % size) holds frame n for tail <= n < head.
    std::vector<Slot> slots;
    std::mutex mutex;
    std::condition_variable work;  // a frame waits, or the end
    std::condition_variable room;  // a buffer came free
    std::uint64_t head = 0;        // frames handed over
    std::uint64_t tail = 0;        // frames taken by the encoder
    bool ending = false;           // no more frames come
    bool write_failed = false;     // the file cannot be written any more
    std::string failure;           // why the recording ended early, until taken
    bool too_slow = false;         // the failure is a full queue
    bool failure_told = false;
    std::thread worker;
    bool active = false;           // the emulation side's view: frames are taken

    // The encoder's (its thread's once started).
    AVFormatContext* out = nullptr;
    AVCodecContext* venc = nullptr;
    AVCodecContext* aenc = nullptr;
    AVStream* vstream = nullptr;
    AVStream* astream = nullptr;
    AVFrame* vframe = nullptr;
    AVFrame* aframe = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    std::int64_t video_pts = 0;
    std::int64_t audio_pts = 0;   // stereo frames sent to the audio encoder
    int audio_fill = 0;           // compact: frames gathered in aframe

    ~Impl() { release(); }

    void release() {
        sws_freeContext(scaler);
        scaler = nullptr;
        av_packet_free(&packet);
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        if (out != nullptr) {
            if (out->pb != nullptr) {
                avio_closep(&out->pb);
            }
            avformat_free_context(out);
            out = nullptr;
        }
    }

    std::string open_video() {
        const int w = format == VideoFormat::Compact ? kScreenWidth * settings.scale : kScreenWidth;
        const int h = format == VideoFormat::Compact ? kScreenHeight * settings.scale : kScreenHeight;
        const AVCodec* codec = nullptr;
        if (format == VideoFormat::Exact) {
            // Lossless H.264 in RGB; an FFmpeg without x264 writes FFV1,
            // lossless too, in larger and slower files.
            codec = avcodec_find_encoder_by_name("libx264rgb");
            if (codec == nullptr) {
                codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
            }
        } else {
            codec = avcodec_find_encoder_by_name("libx264");
            if (codec == nullptr) {
                codec = avcodec_find_encoder(AV_CODEC_ID_H264);
            }
            // An LGPL build has no H.264 encoder: MPEG-4 Part 2 is its
            // compact one.
            if (codec == nullptr) {
                codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
            }
        }
        if (codec == nullptr) {
            return format == VideoFormat::Exact ? "this FFmpeg has no lossless H.264 (libx264rgb) or FFV1 encoder"
                                                : "this FFmpeg has no H.264 or MPEG-4 encoder";
        }
        venc = avcodec_alloc_context3(codec);
        venc->width = w;
        venc->height = h;
        venc->time_base = kFrameTime;
        venc->framerate = kFrameRate;
        venc->sample_aspect_ratio = AVRational{1, 1};
        if (format == VideoFormat::Exact) {
            // The board's 0xAARRGGBB words are B, G, R, A bytes in memory:
            // both encoders take them as they are, with no colour conversion.
            venc->pix_fmt = AV_PIX_FMT_BGR0;
            venc->colorspace = AVCOL_SPC_RGB;
            if (codec->id == AV_CODEC_ID_H264) {
                // Quantiser 0 is lossless (High 4:4:4 Predictive, which
                // FFmpeg-based players decode). Chosen on the demo and the
                // busy set: "veryfast" with the wider motion search
                // ("umh", which follows the scrolling layers) makes smaller
                // files than "medium" at the speed of "veryfast", about 15
                // times real time for a whole export on two cores,
                // emulation included ("fast" and "medium" come down to
                // about 10 times, the least an export should reach). A key frame
                // every two seconds keeps seeking quick. Two threads of
                // x264's own, on any machine, make the same file everywhere.
                venc->gop_size = 121;
                venc->thread_count = 2;
                av_opt_set(venc->priv_data, "preset", "veryfast", 0);
                av_opt_set(venc->priv_data, "motion-est", "umh", 0);
                av_opt_set(venc->priv_data, "qp", "0", 0);
            } else {
                venc->level = 3;
                venc->thread_count = 2;
                venc->gop_size = 60;
                av_opt_set(venc->priv_data, "coder", "range_def", 0);
                av_opt_set(venc->priv_data, "context", "1", 0);
                av_opt_set(venc->priv_data, "slicecrc", "1", 0);
            }
        } else {
            venc->pix_fmt = AV_PIX_FMT_YUV420P;
            venc->gop_size = 121; // a key frame every two seconds: the fragments of the file
            venc->color_range = AVCOL_RANGE_MPEG;
            venc->colorspace = AVCOL_SPC_BT709;
            venc->color_primaries = AVCOL_PRI_BT709;
            venc->color_trc = AVCOL_TRC_IEC61966_2_1;
            // "veryfast" keeps a live 4x recording within a core at 60 frames/s; for
            // this flat-shaded picture its files are no larger than "fast"'s.
            if (codec->id == AV_CODEC_ID_H264) {
                av_opt_set(venc->priv_data, "preset", "veryfast", 0);
                av_opt_set(venc->priv_data, "crf", "18", 0);
                // Two threads: a headless export goes faster, and the file
                // is the same on every machine.
                venc->thread_count = 2;
            } else {
                // A fixed quantiser of 3 (1 is the finest) keeps the enlarged
                // pixels' edges clean without the size of a lossless file.
                venc->flags |= AV_CODEC_FLAG_QSCALE;
                venc->global_quality = FF_QP2LAMBDA * 3;
                venc->thread_count = 2;
            }
            scaler = sws_getContext(kScreenWidth, kScreenHeight, AV_PIX_FMT_BGR0, w, h, AV_PIX_FMT_YUV420P,
                                    SWS_POINT, nullptr, nullptr, nullptr);
            if (scaler == nullptr) {
                return "cannot set up the picture's enlargement";
            }
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(scaler, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        }
        if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        int r = avcodec_open2(venc, codec, nullptr);
        if (r < 0) {
            return std::string("cannot open the ") + codec->name + " encoder: " + av_text(r);
        }
        vstream = avformat_new_stream(out, nullptr);
        vstream->time_base = venc->time_base;
        vstream->avg_frame_rate = kFrameRate;
        vstream->r_frame_rate = kFrameRate;
        vstream->sample_aspect_ratio = venc->sample_aspect_ratio;
        avcodec_parameters_from_context(vstream->codecpar, venc);
        vframe = av_frame_alloc();
        vframe->format = venc->pix_fmt;
        vframe->width = w;
        vframe->height = h;
        r = av_frame_get_buffer(vframe, 0);
        if (r < 0) {
            return "out of memory";
        }
        return {};
    }

    std::string open_audio() {
        const AVCodec* codec = avcodec_find_encoder(format == VideoFormat::Exact ? AV_CODEC_ID_PCM_F32LE
                                                                                  : AV_CODEC_ID_AAC);
        if (codec == nullptr) {
            return format == VideoFormat::Exact ? "this FFmpeg has no float PCM encoder"
                                                : "this FFmpeg has no AAC encoder";
        }
        aenc = avcodec_alloc_context3(codec);
        aenc->sample_rate = kSampleRate;
        aenc->time_base = kSampleTime;
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&aenc->ch_layout, &stereo);
        if (format == VideoFormat::Exact) {
            aenc->sample_fmt = AV_SAMPLE_FMT_FLT;
        } else {
            aenc->sample_fmt = AV_SAMPLE_FMT_FLTP;
            aenc->bit_rate = 192000;
        }
        if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        int r = avcodec_open2(aenc, codec, nullptr);
        if (r < 0) {
            return std::string("cannot open the ") + codec->name + " encoder: " + av_text(r);
        }
        astream = avformat_new_stream(out, nullptr);
        astream->time_base = kSampleTime;
        avcodec_parameters_from_context(astream->codecpar, aenc);
        aframe = av_frame_alloc();
        aframe->format = aenc->sample_fmt;
        av_channel_layout_copy(&aframe->ch_layout, &stereo);
        aframe->sample_rate = kSampleRate;
        // PCM takes each block whole; AAC takes fixed frames of its own.
        aframe->nb_samples = aenc->frame_size > 0 ? aenc->frame_size : int(kMaxBlockFrames);
        r = av_frame_get_buffer(aframe, 0);
        if (r < 0) {
            return "out of memory";
        }
        return {};
    }

    std::string open(const std::filesystem::path& p) {
        // FFmpeg's file names are UTF-8 on every system.
        const std::u8string name8 = p.u8string();
        const std::string name(name8.begin(), name8.end());
        int r = avformat_alloc_output_context2(&out, nullptr, format == VideoFormat::Exact ? "matroska" : "mp4",
                                               name.c_str());
        if (r < 0 || out == nullptr) {
            return "no muxer: " + av_text(r);
        }
        std::string why = open_video();
        if (why.empty()) {
            why = open_audio();
        }
        if (!why.empty()) {
            return why;
        }
        r = avio_open(&out->pb, name.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            return av_text(r);
        }
        // Every packet goes to the file when written, so a write that fails
        // is seen at once and a killed program loses at most a frame's
        // cluster or a fragment.
        out->flags |= AVFMT_FLAG_FLUSH_PACKETS;
        AVDictionary* opts = nullptr;
        if (format == VideoFormat::Compact) {
            // Fragmented: the file plays up to its last fragment even when
            // the program never finishes it.
            av_dict_set(&opts, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
        }
        r = avformat_write_header(out, &opts);
        av_dict_free(&opts);
        if (r < 0) {
            return av_text(r);
        }
        avio_flush(out->pb);
        if (out->pb->error < 0) {
            return av_text(out->pb->error);
        }
        packet = av_packet_alloc();
        return {};
    }

    // Sends a frame (null: the end) and writes the packets that come out;
    // false when the file cannot be written.
    bool encode(AVCodecContext* enc, AVStream* stream, const AVFrame* frame) {
        int r = avcodec_send_frame(enc, frame);
        if (r < 0) {
            return false;
        }
        for (;;) {
            r = avcodec_receive_packet(enc, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
                return true;
            }
            if (r < 0) {
                return false;
            }
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(out, packet);
            if (r < 0) {
                return false;
            }
        }
    }

    bool encode_slot(const Slot& s) {
        if (av_frame_make_writable(vframe) < 0) {
            return false;
        }
        const auto* src = reinterpret_cast<const std::uint8_t*>(s.picture.data());
        const int src_stride = kScreenWidth * 4;
        if (scaler != nullptr) {
            const std::uint8_t* const planes[4] = {src, nullptr, nullptr, nullptr};
            const int strides[4] = {src_stride, 0, 0, 0};
            sws_scale(scaler, planes, strides, 0, kScreenHeight, vframe->data, vframe->linesize);
        } else {
            for (int y = 0; y < kScreenHeight; ++y) {
                std::memcpy(vframe->data[0] + std::ptrdiff_t(y) * vframe->linesize[0], src + y * src_stride,
                            std::size_t(src_stride));
            }
        }
        vframe->pts = video_pts++;
        if (!encode(venc, vstream, vframe)) {
            return false;
        }

        const std::size_t n = s.sample_frames;
        if (aenc->frame_size <= 0) {
            if (n == 0) {
                return true;
            }
            if (av_frame_make_writable(aframe) < 0) {
                return false;
            }
            aframe->nb_samples = int(n);
            std::memcpy(aframe->data[0], s.samples.data(), n * 2 * sizeof(float));
            aframe->pts = audio_pts;
            audio_pts += std::int64_t(n);
            return encode(aenc, astream, aframe);
        }
        // Planar frames of the encoder's size, filled across blocks.
        for (std::size_t i = 0; i < n;) {
            if (audio_fill == 0 && av_frame_make_writable(aframe) < 0) {
                return false;
            }
            auto* left = reinterpret_cast<float*>(aframe->data[0]);
            auto* right = reinterpret_cast<float*>(aframe->data[1]);
            for (; i < n && audio_fill < aenc->frame_size; ++i, ++audio_fill) {
                left[audio_fill] = s.samples[2 * i];
                right[audio_fill] = s.samples[2 * i + 1];
            }
            if (audio_fill == aenc->frame_size && !send_audio_frame()) {
                return false;
            }
        }
        return true;
    }

    bool send_audio_frame() {
        aframe->nb_samples = audio_fill;
        aframe->pts = audio_pts;
        audio_pts += audio_fill;
        audio_fill = 0;
        const bool ok = encode(aenc, astream, aframe);
        aframe->nb_samples = aenc->frame_size;
        return ok;
    }

    // Exact: every frame's packets close a cluster of their own (about 20
    // bytes each), so that a write that fails, or a program killed, loses
    // only the frame being written and not up to a second of them.
    bool end_cluster() {
        if (format != VideoFormat::Exact) {
            return true;
        }
        return av_write_frame(out, nullptr) >= 0 && out->pb->error >= 0;
    }

    // The end of a recording whose file can still be written: the encoders'
    // delayed frames, then the trailer.
    bool finish_file() {
        if (audio_fill > 0 && !send_audio_frame()) {
            return false;
        }
        if (!encode(venc, vstream, nullptr) || !encode(aenc, astream, nullptr)) {
            return false;
        }
        return av_write_trailer(out) >= 0 && avio_closep(&out->pb) >= 0;
    }

    void fail(std::string why) {
        std::lock_guard lock(mutex);
        if (failure.empty() && !failure_told) {
            failure = std::move(why);
        }
        room.notify_all();
    }

    void write_failure() {
        {
            std::lock_guard lock(mutex);
            write_failed = true;
        }
        if (out != nullptr && out->pb != nullptr) {
            avio_closep(&out->pb);
        }
        // What a failed write left torn at the end is cut off, so that the
        // file ends with its last whole cluster or fragment and plays; the
        // frames counted are those in the file, not those encoded.
        // Both muxers number their tracks from 1 in the streams' order.
        const std::uint64_t track = vstream != nullptr ? std::uint64_t(vstream->index) + 1 : 1;
        const WholeVideo kept = format == VideoFormat::Exact
                                    ? whole_matroska(path, track, kFrameNanoseconds)
                                    : whole_fragmented_mp4(path, std::uint32_t(track));
        std::error_code ec;
        if (kept.frames == 0) {
            // Only the header: no player shows anything, so nothing is left.
            std::filesystem::remove(path, ec);
            fail("Cannot write " + path_text + ": not one whole frame could be written, no video is left");
            return;
        }
        std::filesystem::resize_file(path, std::uintmax_t(kept.size), ec);
        fail("Cannot write " + path_text + ": the video stops after " + std::to_string(kept.frames) + " frames");
    }

    void run() {
        for (;;) {
            std::unique_lock lock(mutex);
            work.wait(lock, [&] { return tail < head || ending; });
            if (tail == head) {
                break; // ending, and nothing waits
            }
            Slot& s = slots[tail % slots.size()];
            const bool skip = write_failed;
            lock.unlock();
            // A file that cannot be written takes nothing more; the frames
            // are let go so that a waiting emulation goes on.
            if (!skip && (!encode_slot(s) || !end_cluster())) {
                write_failure();
            }
            lock.lock();
            ++tail;
            room.notify_all();
        }
        bool failed = false;
        {
            std::lock_guard lock(mutex);
            failed = write_failed;
        }
        if (!failed && !finish_file()) {
            write_failure();
        }
        release();
    }
};

VideoRecorder::VideoRecorder() = default;

VideoRecorder::~VideoRecorder() { stop(); }

std::string VideoRecorder::start(const std::filesystem::path& path, const VideoSettings& settings) {
    stop(); // a finishing recording before
    VideoFormat format = VideoFormat::Exact;
    if (!video_format_of(path, format)) {
        return "the file name must end in .mkv (exact) or .mp4 (compact)";
    }
    // The recorder says in its own lines what went wrong; the libraries'
    // running commentary (the encoders' statistics) would only clutter the
    // program's output.
    av_log_set_level(AV_LOG_QUIET);
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->path_text = path_to_system_text(path);
    impl->settings = settings;
    impl->settings.scale = std::clamp(settings.scale, 1, 8);
    impl->settings.buffers = std::max(settings.buffers, 2);
    impl->format = format;
    std::error_code ec;
    const bool existed = std::filesystem::exists(path, ec);
    const std::string why = impl->open(path);
    if (!why.empty()) {
        impl->release();
        if (!existed) {
            std::filesystem::remove(path, ec);
        }
        return why;
    }
    impl->slots.resize(std::size_t(impl->settings.buffers));
    impl->active = true;
    Impl* const self = impl.get();
    impl->worker = std::thread([self] { self->run(); });
    impl_ = std::move(impl);
    return {};
}

bool VideoRecorder::recording() const {
    if (!impl_ || !impl_->active) {
        return false;
    }
    std::lock_guard lock(impl_->mutex);
    return impl_->failure.empty() && !impl_->failure_told;
}

void VideoRecorder::add_frame(std::span<const std::uint32_t> picture, std::span<const float> samples) {
    if (!impl_ || !impl_->active) {
        return;
    }
    Impl& m = *impl_;
    std::unique_lock lock(m.mutex);
    if (!m.failure.empty() || m.failure_told) {
        return;
    }
    if (m.head - m.tail == m.slots.size()) {
        if (!m.settings.wait_when_full) {
            // The encoder has fallen a whole queue behind: the game keeps its
            // pace and the recording ends here, whole up to this frame.
            m.too_slow = true;
            m.failure = "The video encoder cannot keep up: the recording " + m.path_text + " stops after " +
                        std::to_string(m.head) + " frames";
            return;
        }
        m.room.wait(lock, [&] { return m.head - m.tail < m.slots.size() || !m.failure.empty(); });
        if (!m.failure.empty()) {
            return;
        }
    }
    Slot& s = m.slots[m.head % m.slots.size()];
    lock.unlock();
    // The encoder touches this slot only once head has moved past it.
    std::copy_n(picture.begin(), std::min(picture.size(), s.picture.size()), s.picture.begin());
    s.sample_frames = std::min(samples.size() / 2, kMaxBlockFrames);
    std::copy_n(samples.begin(), s.sample_frames * 2, s.samples.begin());
    lock.lock();
    ++m.head;
    m.work.notify_one();
}

void VideoRecorder::finish() {
    if (!impl_ || !impl_->active) {
        return;
    }
    std::lock_guard lock(impl_->mutex);
    impl_->ending = true;
    impl_->active = false;
    impl_->work.notify_one();
}

VideoRecorder::Failure VideoRecorder::stop() {
    if (!impl_) {
        return {};
    }
    finish();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ending = true;
        impl_->work.notify_one();
    }
    if (impl_->worker.joinable()) {
        impl_->worker.join();
    }
    Failure why = take_failure();
    impl_.reset();
    return why;
}

VideoRecorder::Failure VideoRecorder::take_failure() {
    if (!impl_) {
        return {};
    }
    std::lock_guard lock(impl_->mutex);
    if (impl_->failure_told || impl_->failure.empty()) {
        return {};
    }
    impl_->failure_told = true;
    return {std::move(impl_->failure), impl_->too_slow};
}

std::uint64_t VideoRecorder::frames() const {
    if (!impl_) {
        return 0;
    }
    std::lock_guard lock(impl_->mutex);
    return impl_->head;
}

const std::filesystem::path& VideoRecorder::path() const {
    static const std::filesystem::path none;
    return impl_ ? impl_->path : none;
}

#else // no FFmpeg in this build

bool video_recording_available() { return false; }

struct VideoRecorder::Impl {};

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() = default;

std::string VideoRecorder::start(const std::filesystem::path& path, const VideoSettings&) {
    VideoFormat format = VideoFormat::Exact;
    if (!video_format_of(path, format)) {
        return "the file name must end in .mkv (exact) or .mp4 (compact)";
    }
    return "this build records no video (it was built without FFmpeg)";
}
bool VideoRecorder::recording() const { return false; }
void VideoRecorder::add_frame(std::span<const std::uint32_t>, std::span<const float>) {}
void VideoRecorder::finish() {}
VideoRecorder::Failure VideoRecorder::stop() { return {}; }
VideoRecorder::Failure VideoRecorder::take_failure() { return {}; }
std::uint64_t VideoRecorder::frames() const { return 0; }
const std::filesystem::path& VideoRecorder::path() const {
    static const std::filesystem::path none;
    return none;
}

#endif

} // namespace mw
