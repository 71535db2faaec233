// The player's save slots and screenshots (see slots.h).
#include "session/slots.h"

#include <algorithm>
#include <system_error>

#include "platform/png_writer.h"
#include "platform/system.h"
#include "shared/file_io.h"
#include "shared/file_names.h"
#include "ui/ui_text.h"

namespace mw {

namespace {

const char* refusal_text(const UiText& t, StateRefusal kind) {
    switch (kind) {
    case StateRefusal::NotAState: return t.reason_not_a_state;
    case StateRefusal::NewerFormat: return t.reason_newer;
    case StateRefusal::OlderFormat: return t.reason_older;
    case StateRefusal::OtherSet: return t.reason_other_set;
    case StateRefusal::Damaged: return t.reason_damaged;
    case StateRefusal::None: break;
    }
    return t.reason_unreadable;
}

} // namespace

PictureWriter png_picture_writer() {
    return [](const std::filesystem::path& path, std::span<const std::uint32_t> argb, int width, int height,
              std::string& error) { return write_png(path, argb, width, height, error); };
}

int step_slot(int slot, int step) { return ((std::clamp(slot, 0, 9) + step) % 10 + 10) % 10; }

std::filesystem::path Slots::path(int slot) const {
    return data_subfolder(data_folder, "states") / (set_name + "-" + std::to_string(slot) + ".mwstate");
}

Notice Slots::save(const Board& board, int slot, std::span<const std::uint8_t> movie, bool& ok) const {
    const UiText& t = ui_text(language);
    const std::filesystem::path file = path(slot);
    std::filesystem::path backup = file;
    backup += ".bak";
    ok = false;
    try {
        const std::vector<std::uint8_t> bytes = encode_state_file(board, MW_VERSION, 3, movie);
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec); // else the write says so
        write_keeping_backup(file, backup, bytes);
    } catch (const std::exception& e) {
        return {fill_text(t.msg_save_failed, slot, t.reason_unwritable),
                "Cannot save state " + path_to_system_text(file) + ": " + e.what()};
    }
    ok = true;
    return {fill_text(t.msg_state_saved, slot), {}};
}

Notice Slots::loaded(int slot, const std::string& why, StateRefusal kind) const {
    const UiText& t = ui_text(language);
    if (why.empty()) {
        return {fill_text(t.msg_state_loaded, slot), {}};
    }
    return {fill_text(t.msg_load_failed, slot, refusal_text(t, kind)),
            "Cannot load state " + path_to_system_text(path(slot)) + ": " + why};
}

Notice Slots::empty(int slot) const { return {fill_text(ui_text(language).msg_slot_empty, slot), {}}; }

Notice Slots::stepped(int slot) const { return {fill_text(ui_text(language).msg_slot, slot), {}}; }

Notice Slots::screenshot(const Writer& write, std::filesystem::path& written) const {
    const UiText& t = ui_text(language);
    written.clear();
    const std::filesystem::path folder = data_subfolder(data_folder, "screenshots");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path file = dated_file_path(folder, set_name, local_time_now(), ".png");
    std::string error;
    if (!write(file, error)) {
        return {fill_text(t.msg_screenshot_failed, error),
                "Cannot save the screenshot " + path_to_system_text(file) + ": " + error};
    }
    written = file;
    return {fill_text(t.msg_screenshot, path_to_system_text(folder_and_name(file))), {}};
}

} // namespace mw
