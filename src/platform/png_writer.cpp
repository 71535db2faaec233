// The PNG writer: libpng with its errors turned into a returned reason.
#include "platform/png_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include <png.h>

#include "shared/file_sync.h"
#include "shared/system_text.h"

namespace fs = std::filesystem;

namespace mw {

namespace {

// libpng reports through these; an error ends in a jump back to the writer.
struct ErrorSink {
    char message[200] = "";
};

// Installed by encode when it creates the write struct, with the ErrorSink as its error pointer.
// libpng does not expect an error handler to return, so this copies the text, cut to fit the
// buffer, and jumps to the setjmp in encode.
[[noreturn]] void on_png_error(png_structp png, png_const_charp text) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    if (sink != nullptr) {
        std::snprintf(sink->message, sizeof sink->message, "%s", text != nullptr ? text : "libpng error");
    }
    png_longjmp(png, 1);
}

// Passing an empty handler keeps libpng from printing its warnings to stderr, and a warning does
// not stop the write.
void on_png_warning(png_structp, png_const_charp) {}

// A path's native characters are wide on Windows, hence the separate call there. The "b" matters
// on that platform too: text mode would expand every 0x0A byte and corrupt the PNG.
std::FILE* open_for_writing(const fs::path& path) {
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

// Encodes into an open file. `rows` is scratch that already holds one row of
// channels. No object with a destructor lives in this frame, so the jump
// back from an error skips nothing.
bool encode(std::FILE* file, const std::uint32_t* argb, int width, int height, bool alpha, std::uint8_t* row,
            ErrorSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_png_error, on_png_warning);
    if (png == nullptr) {
        std::snprintf(sink.message, sizeof sink.message, "%s", "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(sink.message, sizeof sink.message, "%s", "libpng could not start");
        return false;
    }
    // The first pass returns 0 and goes on; an error in a later libpng call lands here again with
    // 1. This must stay ahead of those calls, and png and info must not be reassigned after it, or
    // their values would be indeterminate after the jump.
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* src = argb + std::size_t(y) * std::size_t(width);
        std::uint8_t* out = row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = src[x];
            // PNG wants R, G, B, A byte order, so 0x80FF4020 becomes FF 40 20 80; shifting gives
            // the same bytes on any endianness.
            out[0] = std::uint8_t(p >> 16);
            out[1] = std::uint8_t(p >> 8);
            out[2] = std::uint8_t(p);
            if (alpha) {
                out[3] = std::uint8_t(p >> 24);
            }
            out += channels;
        }
        // libpng copies the row before filtering it, so one buffer serves the whole picture.
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool write_png(const fs::path& path, std::span<const std::uint32_t> argb, int width, int height, std::string& error) {
    // PNG allows 2^31 - 1 per side; far smaller limits keep the row
    // arithmetic well inside size_t everywhere.
    constexpr int kMaxSide = 1 << 16;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        error = "bad picture size " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    // A longer span is accepted; the pixels past width x height are ignored.
    if (argb.size() < std::size_t(width) * std::size_t(height)) {
        error = "too few pixels for " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    bool alpha = false;
    for (std::size_t i = 0; i < std::size_t(width) * std::size_t(height); ++i) {
        if ((argb[i] >> 24) != 0xFFu) {
            alpha = true;
            break;
        }
    }
    // Sized for RGBA, the larger case; it lives here because the jump inside encode must not skip
    // a destructor.
    std::vector<std::uint8_t> row(std::size_t(width) * 4);

    fs::path tmp = path;
    // Appends to the whole name, so shot.png becomes shot.png.tmp in the same folder, where a
    // rename needs no copy.
    tmp += ".tmp";
    std::FILE* file = open_for_writing(tmp);
    if (file == nullptr) {
        error = std::string("cannot create ") + system_text(tmp) + ": " + std::strerror(errno);
        return false;
    }
    ErrorSink sink;
    bool ok = encode(file, argb.data(), width, height, alpha, row.data(), sink);
    if (!ok) {
        // libpng says only "Write Error" when the file cannot take the bytes
        const int write_error = errno;
        error = std::ferror(file) ? std::string("cannot write ") + system_text(tmp) + ": " + std::strerror(write_error)
                                  : std::string(sink.message);
    }
    // Runs even after a failed encode; testing ok second keeps the earlier, more precise reason.
    if (!flush_to_disk(file) && ok) {
        ok = false;
        error = std::string("cannot write ") + system_text(tmp) + ": " + std::strerror(errno);
    }
    // The close is the left operand so that it happens on every path, and it must precede the
    // rename, as Windows normally refuses to rename an open file.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = std::string("cannot write ") + system_text(tmp) + ": " + std::strerror(errno);
    }
    std::error_code ec;
    if (ok) {
        fs::rename(tmp, path, ec);
        if (ec) {
            ok = false;
            error = "cannot rename " + system_text(tmp) + " to " + system_text(path) + ": " + ec.message();
        } else {
            sync_folder(path.parent_path());
        }
    }
    if (!ok) {
        // The outcome in ec is ignored, so error still holds the original reason.
        fs::remove(tmp, ec);
    }
    return ok;
}

} // namespace mw
