// Movies through the program: a headless recording with scripted inputs
// plays back to the very same dumps and sound without them and verifies; a
// movie from a state verifies; one doctored input byte is reported at the
// next checkpoint; every refusal is one line and exit code 1.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "support/program_runner.h"
#include "record/movie_file.h"
#include "romset/fake_set.h"

namespace mw {
namespace {

namespace fs = std::filesystem;
using test::slurp;

const char* const kDumps[] = {"last_frame.ppm",     "last_spriteram.bin", "last_objects.bin",
                              "last_vram.bin",      "last_palette_r.bin", "last_palette_g.bin",
                              "last_palette_b.bin", "last_tmap_control.bin", "status.json"};

class MovieProgram : public ::testing::Test {
protected:
    test::TempFolder dir;
    test::ProgramResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (dir / "data").string(), "--demo"});
        return test::run_program(dir.path(), args);
    }
    static std::string last_line(const std::string& text) {
        const std::size_t end = text.find_last_not_of('\n');
        const std::size_t start = text.rfind('\n', end);
        return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
    }
    Movie read(const fs::path& p) {
        const std::string bytes = slurp(p);
        Movie m;
        MovieRefusal kind = MovieRefusal::None;
        EXPECT_EQ("", decode_movie(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), m, kind));
        return m;
    }
    void write(const fs::path& p, const Movie& m) {
        const std::vector<std::uint8_t> bytes = encode_movie(m);
        test::write_bytes(p, bytes);
    }
};

TEST_F(MovieProgram, RecordedRunPlaysBackAndVerifies) {
    const std::string movie = (dir / "run.mwmovie").string();
    test::ProgramResult r = run({"--probe", "700", "--coin-frame", "100", "--start-frame", "200", "--right-frame",
                                 "250", "--probe-out", (dir / "rec").string(), "--wav", (dir / "rec.wav").string(),
                                 "--record-movie", movie});
    ASSERT_EQ(0, r.exit_code) << r.err;
    const Movie m = read(movie);
    EXPECT_EQ(700u, m.frames());
    EXPECT_EQ(MovieStart::PowerOn, m.start);
    ASSERT_EQ(2u, m.checkpoints.size());
    EXPECT_EQ(600u, m.checkpoints[0].frame);
    EXPECT_EQ(700u, m.checkpoints[1].frame);
    // The scripted presses are in the movie like any other input.
    EXPECT_TRUE(m.inputs[100].pressed(InputState::kSystem, InputState::kCoin1));
    EXPECT_TRUE(m.inputs[250].pressed(InputState::kPlayer, InputState::kRight));
    EXPECT_FALSE(m.inputs[99].pressed(InputState::kSystem, InputState::kCoin1));

    // Played back without the scripted inputs: the same run to the byte
    // (status.json aside, which names the scripted frames of its own run).
    r = run({"--probe", "700", "--probe-out", (dir / "play").string(), "--wav", (dir / "play.wav").string(),
             "--play-movie", movie});
    ASSERT_EQ(0, r.exit_code) << r.err;
    for (const char* dump : kDumps) {
        if (std::string(dump) != "status.json") {
            EXPECT_EQ(slurp(dir / "rec" / dump), slurp(dir / "play" / dump)) << dump;
        }
    }
    const std::string status = slurp(dir / "play" / "status.json");
    EXPECT_NE(std::string::npos, status.find("\"coin_frame\": -1")) << status;
    EXPECT_EQ(std::regex_replace(slurp(dir / "rec" / "status.json"), std::regex("\"(coin|start|right)_frame\": [0-9-]+"), ""),
              std::regex_replace(status, std::regex("\"(coin|start|right)_frame\": [0-9-]+"), ""));
    EXPECT_EQ(slurp(dir / "rec.wav"), slurp(dir / "play.wav"));

    r = run({"--verify-movie", movie});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_TRUE(std::regex_match(last_line(r.out), std::regex("700 frames, hash [0-9A-F]{16}, ok"))) << r.out;
    const std::string ok_line = last_line(r.out);

    // One input byte changed at frame 300 shows at the checkpoint after it.
    Movie doctored = m;
    doctored.inputs[300].press(InputState::kSystem, InputState::kCoin1);
    doctored.inputs[301].press(InputState::kSystem, InputState::kCoin1);
    write(dir / "doctored.mwmovie", doctored);
    r = run({"--verify-movie", (dir / "doctored.mwmovie").string()});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_EQ("desynchronised at frame 600", last_line(r.out));

    // The same movie verifies to the same hash again.
    r = run({"--verify-movie", movie});
    EXPECT_EQ(ok_line, last_line(r.out));
}

TEST_F(MovieProgram, RecordsFromALoadedState) {
    const std::string state = (dir / "s.mwstate").string();
    ASSERT_EQ(0, run({"--probe", "150", "--coin-frame", "100", "--save-state-at", "150", state,
                      "--probe-out", (dir / "a").string()})
                     .exit_code);
    const std::string movie = (dir / "from_state.mwmovie").string();
    test::ProgramResult r = run({"--probe", "650", "--load-state", state, "--start-frame", "10", "--record-movie",
                                 movie, "--probe-out", (dir / "rec").string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    const Movie m = read(movie);
    EXPECT_EQ(MovieStart::State, m.start);
    EXPECT_FALSE(m.start_state.empty());
    r = run({"--probe", "650", "--play-movie", movie, "--probe-out", (dir / "play").string()});
    ASSERT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(slurp(dir / "rec" / "last_frame.ppm"), slurp(dir / "play" / "last_frame.ppm"));
    r = run({"--verify-movie", movie});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_TRUE(std::regex_match(last_line(r.out), std::regex("650 frames, hash [0-9A-F]{16}, ok"))) << r.out;
}

TEST_F(MovieProgram, RefusalsAreOneLineAndExitCodeOne) {
    const std::string good = (dir / "good.mwmovie").string();
    ASSERT_EQ(0, run({"--probe", "20", "--record-movie", good, "--probe-out", (dir / "p").string()}).exit_code);
    const std::string bytes = slurp(good);

    test::write_bytes(dir / "cut.mwmovie", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 3));
    std::vector<std::uint8_t> flipped(bytes.begin(), bytes.end());
    flipped[flipped.size() - 2] ^= 0x40;
    test::write_bytes(dir / "flipped.mwmovie", flipped);
    Movie other = read(good);
    other.set_identity ^= 1;
    write(dir / "other.mwmovie", other);
    std::vector<std::uint8_t> newer(bytes.begin(), bytes.end());
    newer[8] = 9;
    test::write_bytes(dir / "newer.mwmovie", newer);

    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.mwmovie", "not found"},
        {"cut.mwmovie", "damaged (cut short)"},
        {"flipped.mwmovie", "damaged (checksum mismatch)"},
        {"other.mwmovie", "recorded with another ROM set"},
        {"newer.mwmovie", "written by a newer version of Mirewick (movie format 9)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / c.file).string();
        test::ProgramResult r = run({"--verify-movie", path});
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ("Cannot play movie " + path + ": " + c.reason + "\n", r.err);
        r = run({"--probe", "5", "--play-movie", path, "--probe-out", (dir / "p").string()});
        EXPECT_EQ(1, r.exit_code);
        EXPECT_EQ("error: Cannot play movie " + path + ": " + c.reason + "\n", r.err);
    }
    // A path that cannot be written is refused before the run.
    const std::string nowhere = (dir / "no" / "such" / "folder" / "m.mwmovie").string();
    const test::ProgramResult r = run({"--probe", "5", "--record-movie", nowhere, "--probe-out", (dir / "p").string()});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("Cannot record movie " + nowhere)) << r.err;
}

} // namespace
} // namespace mw
