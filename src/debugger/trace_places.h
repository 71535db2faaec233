// Where the language's `trace` may write. Scripts are passed between
// people, so a trace goes where its reader expects one: in the data
// folder's traces/, or beside the script that asked for it, unless the run
// allows any place (--debug-trace-anywhere).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mw {

struct TracePlaces {
    std::filesystem::path traces;        // where a plain relative path goes (made when needed); empty: nowhere
    std::filesystem::path script_folder; // where a path written "./..." goes; empty: `traces` as well
    bool anywhere = false;               // any path, as written, relative to the current folder
};

// The file a trace written as `written` goes to, or why not.
struct TracePlace {
    std::filesystem::path path;
    std::string error; // one line, without the command's name: "'../x' leads out of ..."
};

// A plain relative path lands in `traces`, one written "./..." in the
// script's folder, and an absolute one must lie in either. Neither `..` nor
// a link may lead out of the folder it starts in; a link that leads nowhere
// is refused as well, since writing it would make a file wherever it
// points. The traces folder is made when a path lands in it.
TracePlace trace_place(const TracePlaces& places, std::string_view written);

} // namespace mw
