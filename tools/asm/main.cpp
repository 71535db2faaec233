// mwasm: command-line front end of the assembler. Writes a flat binary image
// from the lowest assembled address (or --base) to the highest, with gaps
// filled with 0xFF, and optionally a listing. With --cpp NAME out.h it writes
// instead a C++ header defining NAME as the assembled chunks and symbols
// (shared/assembled.h); the build assembles the demo's programs that way.
#include "mwasm.h"

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Turns one assembly source into either a flat binary or a C++ header. main reads the options into
// locals, loads the whole source and hands it to assemble, which returns chunks, listing and
// errors together. The listing is written before errors end the run, so a failed assembly still
// leaves one to read. After that the --cpp branch returns early, and otherwise the chunks are laid
// into one image. Exit status 2 stands for a bad command line or a bad header name, 1 for a failed
// file or assembly.
void usage() {
    std::fprintf(stderr,
                 "usage: mwasm [--isa 6809|6301] [-o out.bin] [-l listing.txt] [--base ADDR] file.asm\n"
                 "       mwasm [--isa 6809|6301] [-l listing.txt] --cpp NAME out.h file.asm\n");
}

// Accepts $E000, 0xE000 and plain decimal. The prefix is cut off first because strtol does not
// know "$". The range is left to the caller.
bool parse_number(const std::string& s, long& out) {
    std::string t = s;
    int base = 10;
    if (t.starts_with("$")) {
        t = t.substr(1);
        base = 16;
    } else if (t.starts_with("0x") || t.starts_with("0X")) {
        t = t.substr(2);
        base = 16;
    }
    // A bare "$" or "0x" ends up empty here. strtol would read it as 0 with nothing left over, so
    // it has to be refused before the call.
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtol(t.c_str(), &end, base);
    // Trailing text such as the "z" in "12z" leaves end short of the terminator and fails the
    // parse.
    return *end == '\0';
}

} // namespace

int main(int argc, char** argv) {
    using mw::asmr::Isa;
    Isa isa = Isa::M6809;
    std::string input, output, listing_path, cpp_name, cpp_path;
    // -1 means that --base was not given. The option check refuses negative values, so the marker
    // cannot come from the command line.
    long base = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the current option and moves the loop index past it, so the
        // loop does not see it again as an option or input name. Captures i by reference for that
        // reason. Ends the program when nothing follows.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--isa") {
            std::string v = value();
            if (v == "6809") isa = Isa::M6809;
            else if (v == "6301" || v == "63701" || v == "6801") isa = Isa::HD6301;
            else {
                std::fprintf(stderr, "mwasm: unknown isa '%s'\n", v.c_str());
                return 2;
            }
        } else if (arg == "-o") {
            output = value();
        } else if (arg == "--cpp") {
            // Two calls take two arguments, and their order fixes the syntax: the name first, then
            // the path.
            cpp_name = value();
            cpp_path = value();
        } else if (arg == "-l") {
            listing_path = value();
        } else if (arg == "--base") {
            // The tests run left to right, so base is range-checked only after a successful parse.
            if (!parse_number(value(), base) || base < 0 || base > 0xFFFF) {
                std::fprintf(stderr, "mwasm: bad --base address\n");
                return 2;
            }
        } else if (arg == "-h" || arg == "--help") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            usage();
            return 2;
        } else if (input.empty()) {
            input = arg;
        } else {
            usage();
            return 2;
        }
    }
    // A header carries the chunks with their own addresses, so -o and --base cannot be combined
    // with --cpp. A listing still can.
    if (input.empty() || (!cpp_path.empty() && (!output.empty() || base >= 0))) {
        usage();
        return 2;
    }
    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mwasm: cannot read %s\n", input.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();

    mw::asmr::Assembly result = mw::asmr::assemble(source, isa);
    if (!listing_path.empty()) {
        std::ofstream list(listing_path);
        list << result.listing;
        if (!list) {
            std::fprintf(stderr, "mwasm: cannot write %s\n", listing_path.c_str());
            return 1;
        }
    }
    for (const std::string& e : result.errors) std::fprintf(stderr, "%s: %s\n", input.c_str(), e.c_str());
    if (!result.ok) return 1;

    if (!cpp_path.empty()) {
        std::string header;
        try {
            // Only the last path component is passed on, so the directory given on the command
            // line does not end up in the header.
            header = mw::asmr::cpp_header(result, cpp_name, std::filesystem::path(input).filename().string());
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "mwasm: %s\n", e.what());
            return 2;
        }
        std::ofstream out(cpp_path, std::ios::binary);
        out << header;
        // Closing first flushes the buffer, so a write that fails only at that point still shows
        // in the test below.
        out.close();
        if (!out) {
            std::fprintf(stderr, "mwasm: cannot write %s\n", cpp_path.c_str());
            std::remove(cpp_path.c_str()); // no half header for the build to take as done
            return 1;
        }
        return 0;
    }

    // The default name swaps the extension for .bin: "a/demo.asm" gives "a/demo.bin". A dot counts
    // only after the last separator, so "dir.v1/prog" becomes "dir.v1/prog.bin" and the directory
    // name stays whole.
    if (output.empty()) {
        output = input;
        std::size_t dot = output.find_last_of('.');
        std::size_t slash = output.find_last_of("/\\");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) output.resize(dot);
        output += ".bin";
    }
    // The start values lie outside the address range on opposite sides. With no bytes assembled,
    // high stays below low and the image stays empty.
    long low = 0x10000, high = -1;
    for (const auto& c : result.chunks) {
        // An empty chunk has an address but no last byte, so it must not widen the range.
        if (c.bytes.empty()) continue;
        low = std::min<long>(low, c.address);
        high = std::max<long>(high, c.address + static_cast<long>(c.bytes.size()) - 1);
    }
    // An explicit base replaces the lowest address in both directions: a lower one adds 0xFF
    // padding in front, a higher one cuts off the bytes below it.
    if (base >= 0) low = base;
    std::vector<std::uint8_t> image;
    // Two bytes at $E000 and one at $E010 give low $E000 and high $E010, so 17 bytes, 14 of them
    // filler.
    if (high >= low) image.assign(static_cast<std::size_t>(high - low + 1), 0xFF);
    for (const auto& c : result.chunks)
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            long addr = c.address + static_cast<long>(i);
            // The low test drops bytes below a raised base, which would otherwise index before the
            // image. Where chunks overlap, the later one in source order wins.
            if (addr >= low && addr <= high) image[static_cast<std::size_t>(addr - low)] = c.bytes[i];
        }
    std::ofstream out(output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "mwasm: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes from $%04lX\n", output.c_str(), image.size(), low);
    return 0;
}
