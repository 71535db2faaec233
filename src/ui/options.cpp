// "options.cfg": read and written by walking the settings table, with its
// limits and older spellings; written whole through a synced temporary file.
#include "ui/options.h"

#include <cstdio>

#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "shared/file_sync.h"
#include "ui/settings.h"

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
    for (const OldSpelling& old : kOldSpellings) {
        if (key == old.key) {
            if (parse_bool(value) && !image_filter_seen) {
                set_setting(*find_setting(old.setting), o, old.value);
            }
            return;
        }
    }
    const Setting* s = find_setting(key);
    if (s == nullptr) {
        return;
    }
    for (const OldSpelling& old : kOldSpellings) {
        image_filter_seen = image_filter_seen || key == old.setting;
    }
    if (s->kind == SettingKind::Switch) {
        set_setting(*s, o, parse_bool(value) ? 1 : 0);
        return;
    }
    for (const ValueAlias& alias : s->aliases) {
        if (value == alias.text) {
            set_setting(*s, o, alias.value);
            return;
        }
    }
    // A value that is not a number leaves the field as it was.
    if (const std::optional<std::int32_t> v = parse_int(value)) {
        set_setting(*s, o, clamp_setting(*s, *v));
    }
}

namespace {

// A larger file is no options file of ours; reading it whole could take any
// amount of memory.
constexpr std::uintmax_t kMaxOptionsFile = 64 * 1024;

// The file's text, or the reason it cannot be read. Only a regular file is
// opened: a FIFO would block the start, a device could be endless.
std::optional<std::string> read_options_text(const fs::path& path, std::string& problem) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec) {
        problem = ec.message();
        return std::nullopt;
    }
    if (!fs::is_regular_file(st)) {
        problem = "not a regular file";
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxOptionsFile) {
        problem = ec ? ec.message() : "larger than 64 KiB";
        return std::nullopt;
    }
    std::ifstream in(path);
    if (!in) {
        problem = "cannot be opened for reading";
        return std::nullopt;
    }
    // Read with a cap as well: the file may grow after its size was taken.
    std::string text(static_cast<std::size_t>(kMaxOptionsFile) + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        problem = "read error";
        return std::nullopt;
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxOptionsFile) {
        problem = "larger than 64 KiB";
        return std::nullopt;
    }
    return text;
}

std::FILE* open_text_for_writing(const fs::path& path) {
#if defined(_WIN32)
    return _wfopen(path.c_str(), L"w");
#else
    return std::fopen(path.c_str(), "w");
#endif
}

// Follows a chain of symbolic links to the file they finally name (which may
// not exist yet). A relative link is read against the folder it lies in.
fs::path link_target(const fs::path& path) {
    fs::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) {
            return p;
        }
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) {
            return p;
        }
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

// A file the user made read-only (no write permission for anyone) is theirs
// to keep, even for a user whom the system would let write it.
bool writable_regular_or_missing(const fs::path& target, fs::perms& perms) {
    std::error_code ec;
    const fs::file_status st = fs::status(target, ec);
    if (st.type() == fs::file_type::not_found) {
        perms = fs::perms::unknown;
        return true;
    }
    if (ec || !fs::is_regular_file(st)) {
        return false;
    }
    perms = st.permissions();
    constexpr fs::perms any_write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    if ((perms & any_write) == fs::perms::none) {
        return false;
    }
    std::ofstream probe(target, std::ios::app);
    return static_cast<bool>(probe);
}

} // namespace

Options parse_options_text(std::string_view text) {
    Options o;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3); // UTF-8 byte-order mark, as some editors write it
    }
    bool image_filter_seen = false;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) {
            line = line.substr(0, hash);
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        parse_option_line(trim(line.substr(0, eq)), trim(line.substr(eq + 1)), o, image_filter_seen);
    }
    o.dirty = false;
    return o;
}

LoadedOptions load_options_file(const fs::path& path) {
    LoadedOptions loaded;
    Options& o = loaded.options;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (st.type() == fs::file_type::not_found) {
        // Nothing there (or a link to nothing yet): a first run creates it.
        save_options(path, o);
        return loaded;
    }
    const std::optional<std::string> text = read_options_text(path, loaded.unreadable);
    if (!text) {
        return loaded;
    }
    o = parse_options_text(*text);
    return loaded;
}

Options load_options(const fs::path& path) { return load_options_file(path).options; }

bool save_options(const fs::path& path, const Options& o) {
    // A link named like the file stays a link: its target is what changes.
    const fs::path target = link_target(path);
    fs::perms perms = fs::perms::unknown;
    if (!writable_regular_or_missing(target, perms)) {
        return false;
    }
    // Written beside the target and renamed over it: a crash or a full disk
    // midway leaves the previous file whole instead of a short one. Whatever
    // stands under the temporary name (a leftover, a link) is removed first,
    // never written through.
    fs::path tmp = target;
    tmp += ".tmp";
    std::error_code ec;
    fs::remove(tmp, ec);
    std::string text = "# Mirewick options. Edited by the Escape menu and the F1 menu.\n";
    for (const Setting& s : kSettings) {
        const std::int32_t v = setting_value(s, o);
        text += s.key;
        text += '=';
        text += std::to_string(s.written_clamped ? clamp_setting(s, v) : v);
        text += '\n';
    }
    bool ok = false;
    if (std::FILE* out = open_text_for_writing(tmp)) {
        ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
        ok = flush_to_disk(out) && ok;
        ok = std::fclose(out) == 0 && ok;
    } else {
        return false;
    }
    if (ok && perms != fs::perms::unknown) {
        // The new file keeps the old one's permissions (a private file stays private).
        fs::permissions(tmp, perms, ec);
        ok = !ec;
    }
    if (ok) {
        fs::rename(tmp, target, ec);
        ok = !ec;
    }
    if (ok) {
        sync_folder(target.parent_path());
    }
    if (!ok) {
        fs::remove(tmp, ec);
    }
    return ok;
}

} // namespace mw
