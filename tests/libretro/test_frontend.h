// A small libretro front end of the tests' own: it opens the built core
// (MW_LIBRETRO_CORE) with the system's loader, installs its callbacks and
// keeps what the core hands back — the last picture, every sound sample,
// the log lines and messages, the options and memory maps it declared —
// and answers the core's questions from fields a test sets (the system
// folder, the options' values, the pad's buttons, the language). The API's
// callbacks carry no context, so one front end is live at a time.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "libretro.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace mw::test {

class TestFrontend {
public:
    // What the front end answers.
    std::filesystem::path system_folder;    // empty: no system folder
    std::map<std::string, std::string> option_values;
    std::set<unsigned> held;                // RETRO_DEVICE_ID_JOYPAD_* held this frame
    unsigned language = RETRO_LANGUAGE_ENGLISH;

    // What the core handed back.
    std::vector<std::uint32_t> picture;     // the last frame, 0x00RRGGBB rows from the top
    unsigned width = 0, height = 0;
    std::vector<std::int16_t> sound;        // every sample, interleaved stereo
    std::vector<std::size_t> batch_frames;  // stereo frames of each audio batch
    std::vector<std::string> log_lines;
    std::vector<std::string> messages;
    std::vector<retro_core_option_v2_definition> english_options, local_options;
    std::vector<std::string> variable_keys; // from SET_VARIABLES, when used
    std::vector<retro_input_descriptor> input_descriptors;
    std::vector<retro_memory_descriptor> memory_map;
    std::vector<bool> fast_forward;         // each fast-forward override asked
    bool no_game_supported = false;
    int pixel_format = -1;

    // The front end runs in `language_code` (RETRO_LANGUAGE_*) from the start.
    explicit TestFrontend(const std::filesystem::path& core_file, unsigned language_code = RETRO_LANGUAGE_ENGLISH)
        : language(language_code) {
        if (live_ != nullptr) {
            throw std::runtime_error("one front end at a time");
        }
#if defined(_WIN32)
        handle_ = LoadLibraryW(core_file.wstring().c_str());
#else
        handle_ = dlopen(core_file.string().c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
        if (handle_ == nullptr) {
            throw std::runtime_error("cannot open " + core_file.string());
        }
        live_ = this;
#define MW_BIND(name) bind(name, #name)
        MW_BIND(retro_set_environment);
        MW_BIND(retro_set_video_refresh);
        MW_BIND(retro_set_audio_sample);
        MW_BIND(retro_set_audio_sample_batch);
        MW_BIND(retro_set_input_poll);
        MW_BIND(retro_set_input_state);
        MW_BIND(retro_init);
        MW_BIND(retro_deinit);
        MW_BIND(retro_api_version);
        MW_BIND(retro_get_system_info);
        MW_BIND(retro_get_system_av_info);
        MW_BIND(retro_reset);
        MW_BIND(retro_run);
        MW_BIND(retro_serialize_size);
        MW_BIND(retro_serialize);
        MW_BIND(retro_unserialize);
        MW_BIND(retro_load_game);
        MW_BIND(retro_unload_game);
        MW_BIND(retro_get_memory_data);
        MW_BIND(retro_get_memory_size);
#undef MW_BIND
        retro_set_environment(&environment);
        retro_set_video_refresh(&video);
        retro_set_audio_sample(&sample);
        retro_set_audio_sample_batch(&batch);
        retro_set_input_poll(&poll);
        retro_set_input_state(&input);
        retro_init();
    }
    ~TestFrontend() {
        if (loaded_) {
            retro_unload_game();
        }
        retro_deinit();
#if defined(_WIN32)
        FreeLibrary(static_cast<HMODULE>(handle_));
#else
        dlclose(handle_);
#endif
        live_ = nullptr;
    }
    TestFrontend(const TestFrontend&) = delete;
    TestFrontend& operator=(const TestFrontend&) = delete;

    // Loads the content at `path`, or no content when it is empty.
    bool load(const std::filesystem::path& path) {
        content_path_ = path.string();
        retro_game_info info{};
        info.path = content_path_.c_str();
        loaded_ = retro_load_game(path.empty() ? nullptr : &info);
        return loaded_;
    }
    void unload() {
        if (loaded_) {
            retro_unload_game();
            loaded_ = false;
        }
    }
    // `frames` frames, each with `press(frame index)` deciding the buttons.
    template <typename Press>
    void run(int frames, Press press) {
        for (int i = 0; i < frames; ++i) {
            held = press(i);
            retro_run();
        }
    }
    void run(int frames) {
        run(frames, [this](int) { return held; });
    }
    void set_option(const std::string& key, const std::string& value) {
        option_values[key] = value;
        options_changed_ = true;
    }
    std::vector<std::uint8_t> serialize() {
        std::vector<std::uint8_t> state(retro_serialize_size());
        if (!retro_serialize(state.data(), state.size())) {
            throw std::runtime_error("retro_serialize failed");
        }
        return state;
    }
    bool unserialize(const std::vector<std::uint8_t>& state) { return retro_unserialize(state.data(), state.size()); }
    std::string log_text() const {
        std::string all;
        for (const std::string& l : log_lines) {
            all += l;
        }
        return all;
    }

    // The core's functions.
    void (*retro_set_environment)(retro_environment_t) = nullptr;
    void (*retro_set_video_refresh)(retro_video_refresh_t) = nullptr;
    void (*retro_set_audio_sample)(retro_audio_sample_t) = nullptr;
    void (*retro_set_audio_sample_batch)(retro_audio_sample_batch_t) = nullptr;
    void (*retro_set_input_poll)(retro_input_poll_t) = nullptr;
    void (*retro_set_input_state)(retro_input_state_t) = nullptr;
    void (*retro_init)() = nullptr;
    void (*retro_deinit)() = nullptr;
    unsigned (*retro_api_version)() = nullptr;
    void (*retro_get_system_info)(retro_system_info*) = nullptr;
    void (*retro_get_system_av_info)(retro_system_av_info*) = nullptr;
    void (*retro_reset)() = nullptr;
    void (*retro_run)() = nullptr;
    std::size_t (*retro_serialize_size)() = nullptr;
    bool (*retro_serialize)(void*, std::size_t) = nullptr;
    bool (*retro_unserialize)(const void*, std::size_t) = nullptr;
    bool (*retro_load_game)(const retro_game_info*) = nullptr;
    void (*retro_unload_game)() = nullptr;
    void* (*retro_get_memory_data)(unsigned) = nullptr;
    std::size_t (*retro_get_memory_size)(unsigned) = nullptr;

private:
    static inline TestFrontend* live_ = nullptr;
    void* handle_ = nullptr;
    bool loaded_ = false;
    bool options_changed_ = false;
    std::string content_path_;
    std::string system_text_;

    template <typename F>
    void bind(F& f, const char* name) {
#if defined(_WIN32)
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)));
#else
        f = reinterpret_cast<F>(dlsym(handle_, name));
#endif
        if (f == nullptr) {
            throw std::runtime_error(std::string("the core lacks ") + name);
        }
    }

    static void log(retro_log_level, const char* format, ...) {
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        live_->log_lines.emplace_back(text);
    }

    static void keep_options(const retro_core_options_v2* o, std::vector<retro_core_option_v2_definition>& into) {
        into.clear();
        for (const retro_core_option_v2_definition* d = o->definitions; d->key != nullptr; ++d) {
            into.push_back(*d);
        }
    }

    static bool environment(unsigned cmd, void* data) {
        TestFrontend& f = *live_;
        switch (cmd) {
        case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
            f.no_game_supported = *static_cast<const bool*>(data);
            return true;
        case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
            static_cast<retro_log_callback*>(data)->log = &log;
            return true;
        case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
            *static_cast<unsigned*>(data) = 2;
            return true;
        case RETRO_ENVIRONMENT_GET_LANGUAGE:
            *static_cast<unsigned*>(data) = f.language;
            return true;
        case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL: {
            const auto* intl = static_cast<const retro_core_options_v2_intl*>(data);
            keep_options(intl->us, f.english_options);
            if (intl->local != nullptr) {
                keep_options(intl->local, f.local_options);
            }
            return true;
        }
        case RETRO_ENVIRONMENT_SET_VARIABLES:
            for (const auto* v = static_cast<const retro_variable*>(data); v->key != nullptr; ++v) {
                f.variable_keys.emplace_back(v->key);
            }
            return true;
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* v = static_cast<retro_variable*>(data);
            const auto it = f.option_values.find(v->key);
            v->value = it == f.option_values.end() ? nullptr : it->second.c_str();
            return it != f.option_values.end();
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = f.options_changed_;
            f.options_changed_ = false;
            return true;
        case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
            if (f.system_folder.empty()) {
                return false;
            }
            f.system_text_ = f.system_folder.string();
            *static_cast<const char**>(data) = f.system_text_.c_str();
            return true;
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            f.pixel_format = int(*static_cast<const retro_pixel_format*>(data));
            return f.pixel_format == RETRO_PIXEL_FORMAT_XRGB8888;
        case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
            f.input_descriptors.clear();
            for (const auto* d = static_cast<const retro_input_descriptor*>(data); d->description != nullptr; ++d) {
                f.input_descriptors.push_back(*d);
            }
            return true;
        case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
            const auto* map = static_cast<const retro_memory_map*>(data);
            f.memory_map.assign(map->descriptors, map->descriptors + map->num_descriptors);
            return true;
        }
        case RETRO_ENVIRONMENT_SET_MESSAGE:
            f.messages.emplace_back(static_cast<const retro_message*>(data)->msg);
            return true;
        case RETRO_ENVIRONMENT_SET_FASTFORWARDING_OVERRIDE:
            f.fast_forward.push_back(static_cast<const retro_fastforwarding_override*>(data)->fastforward);
            return true;
        default:
            return false;
        }
    }
    static void video(const void* data, unsigned width, unsigned height, std::size_t pitch) {
        TestFrontend& f = *live_;
        if (data == nullptr) {
            return; // a duplicate frame
        }
        f.width = width;
        f.height = height;
        f.picture.resize(std::size_t(width) * height);
        for (unsigned y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(data) + y * pitch);
            for (unsigned x = 0; x < width; ++x) {
                f.picture[std::size_t(y) * width + x] = row[x] & 0xFFFFFF; // XRGB: the top byte means nothing
            }
        }
    }
    static void sample(std::int16_t left, std::int16_t right) {
        live_->sound.push_back(left);
        live_->sound.push_back(right);
        live_->batch_frames.push_back(1);
    }
    static std::size_t batch(const std::int16_t* data, std::size_t frames) {
        live_->sound.insert(live_->sound.end(), data, data + frames * 2);
        live_->batch_frames.push_back(frames);
        return frames;
    }
    static void poll() {}
    static std::int16_t input(unsigned port, unsigned device, unsigned, unsigned id) {
        return port == 0 && device == RETRO_DEVICE_JOYPAD && live_->held.count(id) ? 1 : 0;
    }
};

} // namespace mw::test
