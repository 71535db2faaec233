// The libretro API's functions. The API keeps no context of its own, so the
// callbacks the front end installs and the one core it runs live here, for
// the time between retro_init and retro_deinit; everything else is the
// core's (libretro/core.h).
#include <cstring>
#include <memory>

#include "libretro.h"

#include "libretro/core.h"
#include "libretro/core_options.h"
#include "shared/types.h"
#include "ui/ui_text.h"

namespace {

mw::libretro::Host host;
std::unique_ptr<mw::libretro::Core> core;

void describe_input() {
    using mw::libretro::kPadButtons;
    const mw::UiText& t = mw::ui_text(0);
    const char* names[] = {t.action_up,   t.action_down, t.action_left,  t.action_right, t.action_attack,
                           t.action_jump, t.action_start, t.action_coin, "Test switch"};
    static_assert(std::size(names) == std::size(kPadButtons));
    retro_input_descriptor d[std::size(kPadButtons) + 1]{};
    for (std::size_t i = 0; i < std::size(kPadButtons); ++i) {
        d[i] = {0, RETRO_DEVICE_JOYPAD, 0, kPadButtons[i].id, names[i]};
    }
    host.environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, d);
}

} // namespace

RETRO_API void retro_set_environment(retro_environment_t environment) {
    host.environment = environment;
    bool no_game = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    mw::libretro::declare_options(environment);
}
RETRO_API void retro_set_video_refresh(retro_video_refresh_t video) { host.video = video; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t batch) { host.audio_batch = batch; }
RETRO_API void retro_set_input_poll(retro_input_poll_t poll) { host.input_poll = poll; }
RETRO_API void retro_set_input_state(retro_input_state_t state) { host.input_state = state; }

RETRO_API void retro_init(void) {
    retro_log_callback log{};
    host.log = host.environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &log) ? log.log : nullptr;
}
RETRO_API void retro_deinit(void) { core.reset(); }
RETRO_API unsigned retro_api_version(void) { return RETRO_API_VERSION; }

RETRO_API void retro_get_system_info(retro_system_info* info) {
    std::memset(info, 0, sizeof *info);
    info->library_name = "Mirewick";
    info->library_version = MW_VERSION;
    info->valid_extensions = "zip";
    info->need_fullpath = true;
    info->block_extract = true; // the set is unpacked by the core, as the program does
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    std::memset(info, 0, sizeof *info);
    info->geometry.base_width = info->geometry.max_width = mw::kScreenWidth;
    info->geometry.base_height = info->geometry.max_height = mw::kScreenHeight;
    info->geometry.aspect_ratio = float(mw::libretro::Core::kAspect);
    info->timing.fps = mw::libretro::Core::kFramesPerSecond;
    info->timing.sample_rate = double(mw::kSampleRate);
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}
RETRO_API void retro_reset(void) {
    if (core) {
        core->reset();
    }
}
RETRO_API void retro_run(void) {
    if (core) {
        core->run();
    }
}

RETRO_API size_t retro_serialize_size(void) { return core ? core->state_size() : 0; }
RETRO_API bool retro_serialize(void* data, size_t size) {
    return core && core->save_state(std::span<std::uint8_t>(static_cast<std::uint8_t*>(data), size));
}
RETRO_API bool retro_unserialize(const void* data, size_t size) {
    return core && core->load_state(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size));
}
RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API bool retro_load_game(const retro_game_info* game) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!host.environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        if (host.log != nullptr) {
            host.log(RETRO_LOG_ERROR, "The front end does not take XRGB8888 pictures\n");
        }
        return false;
    }
    describe_input();
    auto loaded = std::make_unique<mw::libretro::Core>(host);
    if (!loaded->load(game != nullptr && game->path != nullptr ? game->path : "")) {
        return false;
    }
    core = std::move(loaded);
    return true;
}
RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }
RETRO_API void retro_unload_game(void) { core.reset(); }
RETRO_API unsigned retro_get_region(void) { return RETRO_REGION_NTSC; }

RETRO_API void* retro_get_memory_data(unsigned id) {
    return core && id == RETRO_MEMORY_SYSTEM_RAM ? core->board().memory.work_ram.data() : nullptr;
}
RETRO_API size_t retro_get_memory_size(unsigned id) {
    return core && id == RETRO_MEMORY_SYSTEM_RAM ? core->board().memory.work_ram.size() : 0;
}
