// The libretro core's work: the set found and prepared as the program does,
// the board run one frame per call, its outputs converted for the front end,
// and its state written and read as the program's state files.
#include "libretro/core.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>

#include "demo/demo_set.h"
#include "platform/input_backend.h"
#include "record/state_file.h"
#include "romset/prepared_set.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"
#include "shared/system_text.h"

namespace fs = std::filesystem;

namespace mw::libretro {

namespace {

constexpr std::uint32_t kStateFlagMovie = 2; // state file flags, bit 1: a movie follows

// What the front end hands over: gloamrot.zip, a folder, or any file of
// the set's folder (which stands for the folder).
fs::path set_source(const fs::path& content) {
    std::error_code ec;
    if (fs::is_directory(content, ec) || ascii_lower(content.extension().string()) == ".zip") {
        return content;
    }
    return content.parent_path();
}

// The source a prepared folder was built from, as a line of text: its path,
// size and time of last change. A prepared set is used again only for the
// same source, unchanged.
std::string source_mark(const fs::path& source) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(source, ec);
    std::string mark = system_text(ec ? source : absolute.lexically_normal());
    const auto size = fs::is_regular_file(source, ec) ? fs::file_size(source, ec) : 0;
    const auto changed = fs::last_write_time(source, ec);
    mark += "\n" + std::to_string(ec ? 0 : size) + "\n" +
            std::to_string(ec ? 0 : static_cast<long long>(changed.time_since_epoch().count())) + "\n";
    return mark;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

Core::Core(const Host& host) : host_(host) {}

void Core::log(retro_log_level level, const std::string& line) const {
    if (host_.log != nullptr) {
        host_.log(level, "%s\n", line.c_str());
    }
}

void Core::show(const std::string& line, unsigned frames) const {
    retro_message message{line.c_str(), frames};
    host_.environment(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

fs::path Core::data_folder() const {
    const char* folder = nullptr;
    if (!host_.environment(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &folder) || folder == nullptr || *folder == 0) {
        folder = nullptr;
        if (!host_.environment(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY, &folder) || folder == nullptr || *folder == 0) {
            folder = ".";
        }
    }
    return fs::path(folder) / "mirewick";
}

bool Core::load(const fs::path& content) {
    const ReportLine report = [this](const std::string& line) { log(RETRO_LOG_INFO, line); };
    try {
        const fs::path data = data_folder();
        fs::create_directories(data);
        PreparedSet set;
        if (content.empty()) {
            set = load_prepared_set(demo::write_and_prepare_demo(data, report));
        } else {
            const fs::path source = set_source(content);
            const fs::path prepared = data / "rom";
            const fs::path mark_file = data / "rom-source.txt";
            const std::string mark = source_mark(source);
            if (is_prepared_set(prepared) && read_text(mark_file) == mark) {
                set = load_prepared_set(prepared);
            } else {
                set = open_set(source, prepared, report);
                std::ofstream(mark_file, std::ios::binary | std::ios::trunc) << mark;
            }
        }
        board_->load(set);
        board_->reset(false);
        board_->sound.wants_unmute = false;
        log(RETRO_LOG_INFO, "Loaded set '" + set.name + "' (" + set.description + ")");
    } catch (const std::exception& e) {
        std::string text = message_text(e);
        while (!text.empty() && text.back() == '\n') {
            text.pop_back(); // a report ends its last line; the log and the message end it themselves
        }
        log(RETRO_LOG_ERROR, text);
        show(text);
        return false;
    }
    read_settings();
    state_size_ = encode_state_file(*board_, MW_VERSION, 0).size();
    describe_memory();
    return true;
}

// The main CPU's physical RAM: the work RAM, the plain RAM and the shared
// RAM (mirrored twice in its 4 KiB page), at their 23-bit addresses.
void Core::describe_memory() {
    MemoryMap& m = board_->memory;
    memory_map_.clear();
    const auto area = [this](std::uint64_t flags, std::vector<std::uint8_t>& ram, std::size_t start,
                             std::size_t select, const char* name) {
        retro_memory_descriptor d{};
        d.flags = flags;
        d.ptr = ram.data();
        d.start = start;
        d.select = select;
        d.len = ram.size();
        d.addrspace = name;
        memory_map_.push_back(d);
    };
    area(RETRO_MEMDESC_SYSTEM_RAM, m.work_ram, 0x300000, 0, "work");
    area(0, m.plain_ram, 0x2FC000, 0, "plain");
    area(0, m.shared_ram, 0x2FF000, 0x7FF000, "shared");
    retro_memory_map map{memory_map_.data(), unsigned(memory_map_.size())};
    host_.environment(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

void Core::read_settings() { settings_ = mw::libretro::read_settings(host_.environment); }

InputState Core::pad_input() const {
    InputState in;
    NullInput().poll(in); // the bytes of a headless run with nothing pressed
    if (settings_.switches.stage_select) {
        in.press(InputState::kDips, InputState::kDipStageSelect); // as the program's input does
    }
    for (const PadButton& b : kPadButtons) {
        if (host_.input_state(0, RETRO_DEVICE_JOYPAD, 0, b.id) != 0) {
            in.press(b.byte, b.bit);
        }
    }
    return in;
}

void Core::ask_fast_forward(bool on) {
    if (on == fast_forward_asked_) {
        return;
    }
    retro_fastforwarding_override ff{};
    ff.ratio = 0.0f; // as fast as the front end can
    ff.fastforward = on;
    ff.notification = false;
    ff.inhibit_toggle = on;
    host_.environment(RETRO_ENVIRONMENT_SET_FASTFORWARDING_OVERRIDE, &ff);
    fast_forward_asked_ = on;
}

void Core::run() {
    bool changed = false;
    if (host_.environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &changed) && changed) {
        read_settings();
    }
    host_.input_poll();
    const InputState in = pad_input();

    Board& b = *board_;
    b.switches = settings_.switches;
    b.sound.set_rate(kSampleRate);
    b.sound.set_band_limited(settings_.band_limited);
    b.run_frame(in);
    b.sound.wants_unmute = false; // nothing here is ever muted

    // 0xAARRGGBB is XRGB8888 as it stands.
    host_.video(b.frame.data(), kScreenWidth, kScreenHeight, std::size_t(kScreenWidth) * sizeof(std::uint32_t));
    to_int16(b.samples, sound_);
    host_.audio_batch(sound_.data(), kFramesPerBlock);
    // Fast boot and the game's busy wait run unpaced, as in the program.
    ask_fast_forward(b.runs_unpaced(settings_.switches.fast_boot));
}

bool Core::save_state(std::span<std::uint8_t> out) const {
    const std::vector<std::uint8_t> file = encode_state_file(*board_, MW_VERSION, 0);
    if (file.size() > out.size()) {
        log(RETRO_LOG_ERROR, "The state needs " + std::to_string(file.size()) + " bytes, the front end gave " +
                                 std::to_string(out.size()));
        return false;
    }
    std::copy(file.begin(), file.end(), out.begin());
    std::fill(out.begin() + std::ptrdiff_t(file.size()), out.end(), std::uint8_t(0));
    return true;
}

bool Core::load_state(std::span<const std::uint8_t> file) {
    // The padding after a state without a movie is not the file's.
    StateHeader header;
    if (read_state_header(file, header) && (header.flags & kStateFlagMovie) == 0 &&
        file.size() - kStateHeaderSize > header.stored_size) {
        file = file.first(kStateHeaderSize + header.stored_size);
    }
    StateRefusal kind = StateRefusal::None;
    const std::string refused = decode_state_file(file, *board_, kind);
    if (!refused.empty()) {
        log(RETRO_LOG_ERROR, "Cannot load state: " + refused);
        show("Cannot load state: " + refused);
        return false;
    }
    board_->sound.wants_unmute = false;
    return true;
}

} // namespace mw::libretro
