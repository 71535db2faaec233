// "options.cfg": reading with limits and old spellings, writing in the fixed
// 36-line form.
#include "ui/options.h"

#include <fstream>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace mw {

namespace {

// Leading white space, an optional sign, decimal digits; anything after the
// digits is ignored. Nothing when no digit comes first or the value does not
// fit in 32 bits.
std::optional<std::int32_t> parse_int(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    if (i >= s.size() || s[i] < '0' || s[i] > '9') {
        return std::nullopt;
    }
    std::int64_t magnitude = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (s[i] - '0');
        if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
            return std::nullopt;
        }
    }
    const std::int64_t v = negative ? -magnitude : magnitude;
    if (v > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

bool parse_bool(std::string_view s) {
    std::string lowered(s);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered == "1" || lowered == "true" || lowered == "on" || lowered == "yes";
}

// Sets the field from an integer value limited to lo..hi; a value that is not
// a number leaves the field as it was.
void set_int(std::int32_t& field, std::string_view value, std::int32_t lo, std::int32_t hi) {
    if (const std::optional<std::int32_t> v = parse_int(value)) {
        field = *v < lo ? lo : (*v > hi ? hi : *v);
    }
}

// "key0".."key7" / "pad0".."pad7" -> action number, else -1.
int binding_index(std::string_view key, std::string_view prefix) {
    if (key.size() == 4 && key.substr(0, 3) == prefix && key[3] >= '0' && key[3] <= '7') {
        return key[3] - '0';
    }
    return -1;
}

struct BoolKey {
    const char* key;
    bool Options::*field;
};

constexpr BoolKey kBoolKeys[] = {
    {"stage_select", &Options::stage_select}, {"skip_checksum", &Options::skip_checksum},
    {"invincible", &Options::invincible},     {"untouchable", &Options::untouchable},
    {"uncap_fps", &Options::uncap_fps},       {"debug_menu", &Options::debug_menu},
    {"mono_audio", &Options::mono_audio},     {"fullscreen", &Options::fullscreen},
    {"stretch", &Options::stretch},           {"vsync", &Options::vsync},
    {"rewind", &Options::rewind},
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    return s;
}

} // namespace

void parse_option_line(std::string_view key, std::string_view value, Options& o, bool& image_filter_seen) {
    for (const BoolKey& b : kBoolKeys) {
        if (key == b.key) {
            o.*b.field = parse_bool(value);
            return;
        }
    }
    if (key == "scale") {
        set_int(o.scale, value, 1, 6);
    } else if (key == "volume") {
        set_int(o.volume, value, 0, 100);
    } else if (key == "gamepad") {
        set_int(o.gamepad, value, 0, 15);
    } else if (key == "image_filter") {
        set_int(o.image_filter, value, 0, 7);
        image_filter_seen = true;
    } else if (key == "language") {
        if (value == "en" || value == "english") {
            o.language = 0;
        } else if (value == "es" || value == "spanish" || value == "espanol" || value == "espa\xC3\xB1ol") {
            o.language = 1;
        } else {
            set_int(o.language, value, 0, 1);
        }
    } else if (key == "linear_filter") {
        // Older files chose between sharp and smooth with this switch.
        if (parse_bool(value) && !image_filter_seen) {
            o.image_filter = 1;
        }
    } else if (key == "run_ahead") {
        set_int(o.run_ahead, value, 0, 2);
    } else if (key == "fast_forward_max") {
        set_int(o.fast_forward_max, value, 2, 16);
    } else if (key == "state_slot") {
        set_int(o.state_slot, value, 0, 9);
    } else if (const int k = binding_index(key, "key"); k >= 0) {
        set_int(o.keys[static_cast<std::size_t>(k)], value, 0, 511);
    } else if (const int p = binding_index(key, "pad"); p >= 0) {
        set_int(o.pads[static_cast<std::size_t>(p)], value, -1, 101);
    }
}

Options load_options(const fs::path& path) {
    Options o;
    std::ifstream in(path);
    if (!in) {
        save_options(path, o);
        return o;
    }
    bool image_filter_seen = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
            rest = rest.substr(0, hash);
        }
        const std::size_t eq = rest.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        parse_option_line(trim(rest.substr(0, eq)), trim(rest.substr(eq + 1)), o, image_filter_seen);
    }
    o.dirty = false;
    return o;
}

bool save_options(const fs::path& path, const Options& o) {
    // Written beside the target and renamed over it: a crash or a full disk
    // midway leaves the previous file whole instead of a short one.
    fs::path tmp = path;
    tmp += ".tmp";
    bool ok = false;
    {
        std::ofstream out(tmp, std::ios::trunc);
        if (!out) {
            return false;
        }
        out.imbue(std::locale::classic());
        auto b = [](bool v) { return v ? "1" : "0"; };
        out << "# Mirewick options. Edited by the Escape menu and the F1 menu.\n";
        out << "stage_select=" << b(o.stage_select) << "\n";
        out << "skip_checksum=" << b(o.skip_checksum) << "\n";
        out << "invincible=" << b(o.invincible) << "\n";
        out << "untouchable=" << b(o.untouchable) << "\n";
        out << "uncap_fps=" << b(o.uncap_fps) << "\n";
        out << "debug_menu=" << b(o.debug_menu) << "\n";
        out << "mono_audio=" << b(o.mono_audio) << "\n";
        out << "fullscreen=" << b(o.fullscreen) << "\n";
        out << "stretch=" << b(o.stretch) << "\n";
        out << "image_filter=" << o.image_filter << "\n";
        out << "language=" << (o.language < 0 ? 0 : (o.language > 1 ? 1 : o.language)) << "\n";
        out << "vsync=" << b(o.vsync) << "\n";
        out << "scale=" << o.scale << "\n";
        out << "volume=" << o.volume << "\n";
        out << "gamepad=" << o.gamepad << "\n";
        for (int i = 0; i < kActionCount; ++i) {
            out << "key" << i << "=" << o.keys[static_cast<std::size_t>(i)] << "\n";
            out << "pad" << i << "=" << o.pads[static_cast<std::size_t>(i)] << "\n";
        }
        out << "run_ahead=" << o.run_ahead << "\n";
        out << "rewind=" << b(o.rewind) << "\n";
        out << "fast_forward_max=" << o.fast_forward_max << "\n";
        out << "state_slot=" << o.state_slot << "\n";
        out.close();
        ok = !out.fail();
    }
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(tmp, ec);
    }
    return ok;
}

} // namespace mw
