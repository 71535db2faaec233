// Whole-file reads and the write-then-rename used for every prepared output.
#include "romset/file_io.h"

#include <fstream>
#include <ios>
#include <system_error>

#include "shared/error.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

// A folder opens as a stream on some systems; it is never a readable file.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// The temporary name sits in the same folder, so the rename never crosses
// file systems and replaces the old file in one step.
fs::path temporary_beside(const fs::path& path) {
    fs::path tmp = path;
    tmp += ".tmp";
    return tmp;
}

void write_then_rename(const fs::path& path, const char* data, std::size_t size, std::ios::openmode mode) {
    const fs::path tmp = temporary_beside(path);
    bool ok = false;
    {
        std::ofstream out(tmp, mode | std::ios::out | std::ios::trunc);
        if (out) {
            out.write(data, static_cast<std::streamsize>(size));
            out.close();
            ok = !out.fail();
        }
    }
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, path, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(tmp, ec);
        throw Error("Cannot write " + path.string());
    }
}

} // namespace

std::vector<std::uint8_t> read_whole_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || is_folder(path)) {
        throw Error("Cannot open " + path.string());
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(0, std::ios::beg);
    if (end < 0) {
        throw Error("Cannot open " + path.string());
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(end));
    if (!bytes.empty()) {
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

std::vector<std::uint8_t> read_exact(const fs::path& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in || is_folder(path)) {
        throw Error("Cannot open " + path.string());
    }
    std::vector<std::uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (static_cast<std::size_t>(in.gcount()) != size) {
        throw Error(path.filename().string() + " size mismatch");
    }
    return bytes;
}

void write_whole_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    write_then_rename(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), std::ios::binary);
}

void write_text_file(const fs::path& path, std::string_view text) {
    write_then_rename(path, text.data(), text.size(), std::ios::openmode{});
}

} // namespace mw
