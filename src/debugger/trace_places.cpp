// Where `trace` may write (see trace_places.h).
#include "debugger/trace_places.h"

#include <system_error>

#include "platform/system.h"

namespace mw {

namespace fs = std::filesystem;

namespace {

fs::path path_of(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// The path with every link that exists followed and `.`/`..` taken away.
fs::path resolved(const fs::path& p) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(p, ec), ec);
    return ec ? fs::absolute(p).lexically_normal() : out;
}

// `p` lies in `folder` (at any depth, not the folder itself).
bool lies_in(const fs::path& p, const fs::path& folder) {
    const fs::path rel = p.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

struct Folder {
    fs::path path;
    const char* name; // "the traces folder"
};

std::string quoted(std::string_view written) { return "'" + std::string(written) + "'"; }

std::string folder_text(const Folder& f) { return std::string(f.name) + " (" + path_to_system_text(f.path) + ")"; }

// `written` taken within `folder`: the file, or why not.
TracePlace within(const Folder& folder, const fs::path& target, std::string_view written, bool make_folders) {
    const fs::path root = resolved(folder.path);
    const fs::path plain = fs::absolute(target).lexically_normal();
    if (!lies_in(plain, fs::absolute(folder.path).lexically_normal()))
        return {{}, quoted(written) + " leads out of " + folder_text(folder)};
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(target, ec)) && !fs::exists(target, ec))
        return {{}, quoted(written) + " is a link that leads nowhere"};
    if (make_folders) {
        fs::create_directories(root, ec);
        if (!ec) fs::create_directories(resolved(target).parent_path(), ec);
        if (ec) return {{}, "cannot make " + path_to_system_text(target.parent_path()) + " (" + ec.message() + ")"};
    }
    if (!lies_in(resolved(target), root)) return {{}, quoted(written) + " leads out of " + folder_text(folder) + " through a link"};
    return {target, {}};
}

bool script_relative(std::string_view written) {
#ifdef _WIN32
    if (written.starts_with(".\\")) return true;
#endif
    return written.starts_with("./");
}

} // namespace

TracePlace trace_place(const TracePlaces& places, std::string_view written) {
    const fs::path path = path_of(written);
    if (places.anywhere) return {path, {}};
    if (places.traces.empty()) return {{}, "no traces folder to write " + quoted(written) + " in"};
    const Folder traces{places.traces, "the traces folder"};
    const Folder script{places.script_folder.empty() ? places.traces : places.script_folder,
                        places.script_folder.empty() ? "the traces folder" : "the script's folder"};
    const bool script_is_traces = places.script_folder.empty();
    if (path.is_absolute() || path.has_root_name() || path.has_root_directory()) {
        const fs::path plain = path.lexically_normal();
        if (lies_in(plain, fs::absolute(traces.path).lexically_normal())) return within(traces, path, written, true);
        if (!script_is_traces && lies_in(plain, fs::absolute(script.path).lexically_normal()))
            return within(script, path, written, false);
        return {{}, quoted(written) + " is not in " + folder_text(traces) +
                        (script_is_traces ? "" : " or " + folder_text(script)) +
                        "; --debug-trace-anywhere allows any place"};
    }
    if (script_relative(written)) return within(script, script.path / path, written, script_is_traces);
    return within(traces, traces.path / path, written, true);
}

} // namespace mw
