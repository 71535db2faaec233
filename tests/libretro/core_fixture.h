// What the core's tests share: the program's probe as the oracle (its
// last picture and, through --wav, every sound sample of the run), the
// int16 conversion the core documents worked out here on its own, and the
// generated sets.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/program_runner.h"
#if defined(_WIN32)
#include "platform/process.h"
#endif
#include "romset/fake_set.h"
#include "test_frontend.h"

namespace mw::test {

namespace fs = std::filesystem;

// The program's probe of a run.
struct ProbeOutput {
    std::vector<std::uint32_t> picture; // 0x00RRGGBB, from last_frame.ppm
    std::vector<float> sound;           // the WAV's float samples, interleaved stereo
    std::string err;
};

inline std::vector<std::uint32_t> read_ppm(const fs::path& path) {
    const std::string bytes = slurp(path);
    const std::string header = "P6\n288 224\n255\n";
    if (bytes.compare(0, header.size(), header) != 0 || bytes.size() != header.size() + 288 * 224 * 3) {
        return {};
    }
    std::vector<std::uint32_t> out(288 * 224);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + header.size() + i * 3);
        out[i] = std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    return out;
}

// The float samples of a WAV file's "data" chunk.
inline std::vector<float> read_wav_floats(const fs::path& path) {
    const std::string bytes = slurp(path);
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            std::vector<float> out(std::min<std::size_t>(size, bytes.size() - at - 8) / 4);
            std::memcpy(out.data(), bytes.data() + at + 8, out.size() * 4);
            return out;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// The program, headless, for `frames` frames from `set` (the demo when
// empty), nothing run ahead; `extra` adds options (the resampler, presses).
inline ProbeOutput probe(const fs::path& work, const fs::path& set, int frames, const std::vector<std::string>& extra) {
    const fs::path out = work / "probe";
    fs::remove_all(out);
    std::vector<std::string> args;
    if (set.empty()) {
        args.push_back("--demo");
    } else {
        args.push_back(set.string());
    }
    for (const std::string& a : {std::string("--data"), (work / "program-data").string(), std::string("--headless"),
                                 std::string("--probe"), std::to_string(frames), std::string("--probe-out"),
                                 out.string(), std::string("--run-ahead"), std::string("0"), std::string("--wav"),
                                 (work / "probe.wav").string()}) {
        args.push_back(a);
    }
    args.insert(args.end(), extra.begin(), extra.end());
#if defined(_WIN32)
    // No POSIX shell here: the program started directly, its dumps read from
    // its files.
    std::wstring command = L"\"" + fs::path(MW_PROGRAM).wstring() + L"\"";
    for (const std::string& a : args) {
        command += L" \"" + fs::path(a).wstring() + L"\"";
    }
    ProgramResult r;
    r.exit_code = run_command(command, fs::path(MW_PROGRAM).wstring()) ? 0 : 1;
#else
    const ProgramResult r = run_program(work, args);
#endif
    ProbeOutput p;
    p.err = r.err;
    if (r.exit_code == 0) {
        p.picture = read_ppm(out / "last_frame.ppm");
        p.sound = read_wav_floats(work / "probe.wav");
    }
    return p;
}

// The documented conversion: times 32768, clipped to the int16 range,
// rounded to the nearest integer, halves to even.
inline std::vector<std::int16_t> expected_int16(const std::vector<float>& in) {
    std::vector<std::int16_t> out;
    out.reserve(in.size());
    for (float x : in) {
        double v = double(x) * 32768.0;
        v = v > 32767.0 ? 32767.0 : (v < -32768.0 ? -32768.0 : v);
        out.push_back(std::int16_t(std::nearbyint(v)));
    }
    return out;
}

// A work folder with the generated MAME set in "mame".
class CoreTest : public ::testing::Test {
protected:
    TempFolder dir;
    fs::path mame() const { return dir.path() / "mame"; }
    fs::path system() const { return dir.path() / "system"; }
    void SetUp() override { write_fake_set(mame()); }
    // A front end with the work folder's system folder.
    std::unique_ptr<TestFrontend> frontend() {
        auto f = std::make_unique<TestFrontend>(MW_LIBRETRO_CORE);
        f->system_folder = system();
        return f;
    }
};

} // namespace mw::test
