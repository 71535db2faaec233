// The player's keys through the run loop, driven by a presenter that hands
// out scripted requests: save slots and every way a slot can be refused,
// rewind, run-ahead, pause and frame advance, fast-forward, screenshots, and
// the messages each one shows. The board runs the demo set, whose picture
// and sound change every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "support/shown_in.h"
#include "support/demo_prepared_set.h"
#include "support/fake_time.h"
#include "support/recording_audio.h"
#include "support/scripted_presenter.h"
#include "session/session.h"
#include "shared/file_names.h"
#include "record/state_file.h"
#include "romset/fake_set.h"
#include "shared/file_io.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"
#include "shared/bytes.h"

namespace mw {
namespace {

using test::shown_in;


namespace fs = std::filesystem;
using Picture = std::vector<std::uint32_t>;

const PreparedSet& demo() { return test::demo_prepared_set(); }

using test::RecordingAudio;
using test::ScriptedPresenter;

std::vector<std::uint8_t> state_of(const Board& b) {
    std::vector<std::uint8_t> out;
    b.write_state(out);
    return out;
}

// A state without its picture: read into a board that shows something else,
// it gives the whole state back, the picture composed again from the video
// state; an idle frame keeps the reading board's picture.
TEST(BoardState, WithoutThePictureTheFrameIsComposedAgain) {
    auto fresh = [] {
        auto b = std::make_unique<Board>();
        b->load(demo());
        b->reset(false);
        return b;
    };
    auto run = [](Board& b, int frames) {
        for (int i = 0; i < frames; ++i) b.run_frame(InputState{});
    };
    auto a = fresh();
    int checked = 0;
    for (const int at : {60, 123, 200, 290}) {
        run(*a, at - int(a->frame_counter));
        ASSERT_FALSE(a->video.idle()) << at;
        std::vector<std::uint8_t> light;
        a->write_state(light, false);
        EXPECT_EQ(light.size() + kFramePixels * 4, state_of(*a).size());
        auto b = fresh();
        run(*b, 7);
        ASSERT_NE(b->frame, a->frame) << at;
        ASSERT_EQ(b->read_state(light, false), "") << at;
        EXPECT_EQ(state_of(*b), state_of(*a)) << at;
        EXPECT_EQ(b->frame, a->frame) << at;
        ++checked;
    }
    EXPECT_EQ(checked, 4);

    // Cleared video memory: the frame is idle and shows the last picture.
    std::fill_n(a->video.vram.begin(), 0x200, std::uint8_t(0));
    std::fill_n(a->video.sprite_ram.begin(), 0x80, std::uint8_t(0));
    ASSERT_TRUE(a->video.idle());
    std::vector<std::uint8_t> idle;
    a->write_state(idle, false);
    auto b = fresh();
    run(*b, 7);
    const std::vector<std::uint32_t> shown = b->video.last_frame;
    ASSERT_TRUE(b->video.have_last_frame);
    ASSERT_NE(shown, a->video.last_frame);
    ASSERT_EQ(b->read_state(idle, false), "");
    EXPECT_EQ(b->video.last_frame, shown);
    EXPECT_EQ(b->frame, shown);
    std::vector<std::uint8_t> again;
    b->write_state(again, false);
    EXPECT_EQ(again, idle);
    // A whole state is not one without the picture, nor the other way round.
    EXPECT_NE(b->read_state(state_of(*a), false), "");
    EXPECT_NE(b->read_state(idle, true), "");
}

class Player : public ::testing::Test {
protected:
    test::TempFolder data;
    test::FakeTime time;
    ScriptedPresenter* presenter = nullptr;
    RecordingAudio* audio = nullptr;

    // A windowed session (fake clock, no window) or a headless one.
    std::unique_ptr<Session> session(bool headless = true, RunConfig cfg = {}) {
        cfg.headless = headless;
        cfg.data_folder = data.path();
        auto s = std::make_unique<Session>(std::move(cfg));
        s->load(demo());
        s->reset(false);
        s->clock = time.clock();
        auto p = std::make_unique<ScriptedPresenter>();
        p->keep_pictures = true;
        presenter = p.get();
        s->presenter = std::move(p);
        auto a = std::make_unique<RecordingAudio>();
        audio = a.get();
        s->set_audio(std::move(a));
        s->input_backend = make_null_input();
        return s;
    }
};

PlayerRequests press(bool PlayerRequests::*key) {
    PlayerRequests r;
    r.*key = true;
    return r;
}

// ---- run-ahead -------------------------------------------------------------

TEST_F(Player, RunAheadShowsTheBoardFramesLaterAndKeepsTheRealTimeline) {
    for (const int ahead : {1, 2}) {
        constexpr int kFrames = 150;
        RunConfig cfg;
        cfg.run_ahead = ahead;
        auto a = session(true, cfg);
        RecordingAudio* ahead_audio = audio;
        ASSERT_EQ(a->run(kFrames), kFrames);

        auto plain = session(true);
        RecordingAudio* plain_audio = audio;
        ASSERT_EQ(plain->run(kFrames), kFrames);
        // The real timeline and its sound are those of the plain run.
        EXPECT_EQ(state_of(a->board), state_of(plain->board)) << ahead;
        EXPECT_EQ(ahead_audio->samples, plain_audio->samples) << ahead;
        EXPECT_EQ(a->board.frame, plain->board.frame) << ahead;

        // What was shown is the plain run's picture `ahead` frames later.
        for (int i = 0; i < ahead; ++i) plain->run_frame();
        EXPECT_TRUE(std::equal(a->shown_picture().begin(), a->shown_picture().end(), plain->board.frame.begin()))
            << ahead;
        EXPECT_NE(a->board.frame, plain->board.frame) << "the demo's picture moves every frame";
    }
}

// A state loaded with run-ahead on is shown at once: the picture the
// player sees is the loaded board's, before any frame runs (the frames
// ahead shown before the load belong to the timeline left behind).
TEST_F(Player, ALoadedStateIsShownBeforeAnyFrameRuns) {
    for (const int ahead : {1, 2}) {
        SCOPED_TRACE(std::to_string(ahead) + " ahead");
        RunConfig cfg;
        cfg.run_ahead = ahead;
        auto s = session(true, cfg);
        for (int i = 0; i < 30; ++i) s->run_frame();
        const Picture at_save = s->board.frame;
        ASSERT_FALSE(std::ranges::equal(s->shown_picture(), at_save)) << "run-ahead shows a later frame";
        const fs::path path = data / "mid.mwstate";
        s->save_state(path);
        for (int i = 0; i < 30; ++i) s->run_frame();
        ASSERT_FALSE(std::ranges::equal(s->shown_picture(), at_save));

        s->load_state(path);
        EXPECT_EQ(s->board.frame_counter, 30u);
        EXPECT_TRUE(std::ranges::equal(s->shown_picture(), at_save));
        // The same picture as a board of its own that reads the file.
        Board check;
        check.load(demo());
        check.reset(false);
        ASSERT_EQ(decode_state_file(read_whole_file(path), check), "");
        EXPECT_EQ(check.frame, at_save);
    }
}

// Paused, a slot loaded by its key shows the loaded game on the next
// picture drawn, with no frame run in between.
TEST_F(Player, ASlotLoadedWhilePausedIsShownWithRunAhead) {
    RunConfig cfg;
    cfg.run_ahead = 2;
    auto s = session(false, cfg);
    s->options.state_slot = 2;
    Picture at_save;
    std::size_t shown_before_load = 0;
    presenter->quit_at = 100;
    presenter->requests = [&](int pass) {
        if (pass == 30) {
            at_save = s->board.frame;
            return press(&PlayerRequests::save_state);
        }
        if (pass == 60) return press(&PlayerRequests::toggle_pause);
        if (pass == 90) {
            shown_before_load = presenter->shown.size();
            return press(&PlayerRequests::load_state);
        }
        return PlayerRequests{};
    };
    s->run(0);
    ASSERT_TRUE(s->paused);
    // Passes 0-59 ran frames 1-60; the load put frame 30 back.
    EXPECT_EQ(s->board.frame_counter, 30u);
    ASSERT_GT(presenter->shown.size(), shown_before_load);
    EXPECT_NE(presenter->shown[shown_before_load - 1], at_save) << "the paused picture before the load";
    EXPECT_EQ(presenter->shown[shown_before_load], at_save) << "the first picture drawn after the load";
    EXPECT_EQ(presenter->shown.back(), at_save);
}

TEST_F(Player, RunAheadFromTheOptionAndTheCommandLineWins) {
    auto s = session();
    s->options.run_ahead = 2;
    EXPECT_EQ(s->run_ahead_frames(), 2);
    s->options.run_ahead = 7;
    EXPECT_EQ(s->run_ahead_frames(), 2);
    s->config.run_ahead = 0;
    EXPECT_EQ(s->run_ahead_frames(), 0);
    s->config.run_ahead = 1;
    s->options.run_ahead = 0;
    EXPECT_EQ(s->run_ahead_frames(), 1);
}

// ---- save slots ------------------------------------------------------------

TEST_F(Player, SaveAndLoadASlotByKeys) {
    auto s = session(false);
    s->options.state_slot = 3;
    std::vector<std::uint8_t> saved;
    Picture shown_after_save;
    presenter->requests = [&](int pass) {
        if (pass == 60) {
            saved = state_of(s->board);
            return press(&PlayerRequests::save_state);
        }
        if (pass == 61) shown_after_save = presenter->shown.back();
        if (pass == 120) return press(&PlayerRequests::load_state);
        if (pass == 121) {
            // The frame after the load is the frame after the save.
            EXPECT_EQ(s->board.frame_counter, 61u);
            EXPECT_EQ(presenter->shown.back(), shown_after_save);
        }
        return PlayerRequests{};
    };
    s->run(122);
    const fs::path slot = data / "states" / "gloamrot-3.mwstate";
    ASSERT_TRUE(fs::exists(slot));
    EXPECT_FALSE(fs::exists(data / "states" / "gloamrot-3.mwstate.bak"));
    EXPECT_EQ(presenter->messages, (std::vector<std::string>{"State 3 saved", "State 3 loaded"}));

    // The file holds the state of the moment of the save.
    Board check;
    check.load(demo());
    check.reset(false);
    const std::vector<std::uint8_t> file = read_whole_file(slot);
    ASSERT_EQ(decode_state_file(file, check), "");
    EXPECT_EQ(state_of(check), saved);

    // Saving again keeps the first file as the backup.
    s->save_slot();
    EXPECT_EQ(read_whole_file(data / "states" / "gloamrot-3.mwstate.bak"), file);
    EXPECT_NE(read_whole_file(slot), file);
}

TEST_F(Player, SlotKeysStepAndWrapAndMarkTheOptions) {
    auto s = session();
    s->options.state_slot = 8;
    s->options.dirty = false;
    s->handle_player_requests(PlayerRequests{.slot_step = 1});
    EXPECT_EQ(s->options.state_slot, 9);
    EXPECT_TRUE(s->options.dirty);
    s->handle_player_requests(PlayerRequests{.slot_step = 1});
    EXPECT_EQ(s->options.state_slot, 0);
    s->handle_player_requests(PlayerRequests{.slot_step = -1});
    EXPECT_EQ(s->options.state_slot, 9);
    s->handle_player_requests(PlayerRequests{.slot_step = -12}); // several presses in one pass
    EXPECT_EQ(s->options.state_slot, 7);
    s->options.language = 1;
    s->handle_player_requests(PlayerRequests{.slot_step = 1});
    EXPECT_EQ(presenter->messages,
              (std::vector<std::string>{"Slot 9", "Slot 0", "Slot 9", "Slot 7", "Ranura 8"}));
    EXPECT_EQ(s->slot_path(8), data / "states" / "gloamrot-8.mwstate");
}

// Rewrites a state file's header field and its checksum.
void patch_header(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = std::uint8_t(value >> (8 * i));
    const std::span<const std::uint8_t> bytes(file);
    const std::uint64_t sum = fnv1a64(bytes.subspan(kStateHeaderSize), fnv1a64(bytes.first(56)));
    for (int i = 0; i < 8; ++i) file[56 + std::size_t(i)] = std::uint8_t(sum >> (8 * i));
}

TEST_F(Player, EveryRefusedSlotLeavesTheGameAsItWas) {
    auto s = session();
    for (int i = 0; i < 30; ++i) s->run_frame();
    const std::vector<std::uint8_t> good = encode_state_file(s->board, "test");
    for (int i = 0; i < 30; ++i) s->run_frame();

    // A state of another set: the demo set with one byte changed.
    Board other;
    {
        PreparedSet set = demo();
        set.voice_rom[0] ^= 1;
        other.load(set);
        other.reset(false);
    }
    const std::vector<std::uint8_t> foreign = encode_state_file(other, "test");

    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make; // writes the slot file (or nothing)
        int language;
        const char* message;
        bool error_line; // also reported on standard error
    };
    const auto write = [](std::vector<std::uint8_t> bytes) {
        return [bytes](const fs::path& p) { write_whole_file(p, bytes); };
    };
    std::vector<std::uint8_t> flipped = good;
    flipped[flipped.size() / 2] ^= 0x20;
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() - 9));
    std::vector<std::uint8_t> newer = good;
    patch_header(newer, 8, kStateFormat + 1);
    std::vector<std::uint8_t> older = good;
    patch_header(older, 8, 0);
    const std::string text = "options=1\n";
    const std::vector<Case> cases = {
        {"empty", [](const fs::path&) {}, 0, "No state in slot 4", false},
        {"empty, Spanish", [](const fs::path&) {}, 1, "No hay estado en la ranura 4", false},
        {"flipped byte", write(flipped), 0, "Cannot load state 4: the file is damaged", true},
        {"cut short", write(cut), 0, "Cannot load state 4: the file is damaged", true},
        {"not a state", write(std::vector<std::uint8_t>(text.begin(), text.end())), 0,
         "Cannot load state 4: not a state file", true},
        {"another set", write(foreign), 0, "Cannot load state 4: made with another ROM set", true},
        {"another set, Spanish", write(foreign), 1, "No se pudo cargar el estado 4: hecho con otro juego de ROM", true},
        {"newer format", write(newer), 0, "Cannot load state 4: made by a newer version", true},
        {"older format", write(older), 0, "Cannot load state 4: made by an older version", true},
        {"a folder", [](const fs::path& p) { fs::create_directories(p); }, 0,
         "Cannot load state 4: the file cannot be read", true},
    };
    s->options.state_slot = 4;
    const fs::path slot = s->slot_path(4);
    for (const Case& c : cases) {
        fs::remove_all(data / "states");
        fs::create_directories(data / "states");
        c.make(slot);
        s->options.language = c.language;
        presenter->messages.clear();
        const std::vector<std::uint8_t> before = state_of(s->board);
        const Picture picture_before(s->shown_picture().begin(), s->shown_picture().end());
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(s->load_slot()) << c.name;
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(presenter->messages, std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(state_of(s->board), before) << c.name;
        EXPECT_TRUE(std::equal(picture_before.begin(), picture_before.end(), s->shown_picture().begin())) << c.name;
        EXPECT_EQ(out, "") << c.name;
        if (c.error_line) {
            EXPECT_EQ(err.rfind("Cannot load state ", 0), 0u) << c.name << ": " << err;
            EXPECT_NE(err.find("gloamrot-4.mwstate"), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "") << c.name;
        }
    }
    // And the good file loads.
    fs::remove_all(slot);
    write_whole_file(slot, good);
    EXPECT_TRUE(s->load_slot());
    EXPECT_EQ(s->board.frame_counter, 30u);
}

TEST_F(Player, ASaveThatCannotBeWrittenSaysSo) {
    auto s = session();
    s->run_frame();
    std::ofstream(data / "states") << "a file where the folder should be";
    s->options.state_slot = 2;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(s->save_slot());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(presenter->messages, std::vector<std::string>{"Cannot save state 2: the file cannot be written"});
    EXPECT_EQ(err.rfind("Cannot save state ", 0), 0u) << err;
}

// ---- rewind ----------------------------------------------------------------

TEST_F(Player, RewindWalksBackThroughTheFramesShownAndPlayGoesOnFromThere) {
    constexpr int kPlay = 300;  // five seconds
    constexpr int kBack = 180;  // three seconds held
    auto s = session(false);
    std::map<std::uint64_t, Picture> picture_at; // by the board's frame counter
    std::vector<bool> paused_while_rewinding;
    presenter->requests = [&](int pass) {
        if (pass > 0 && pass <= kPlay) picture_at[s->board.frame_counter] = presenter->shown.back();
        PlayerRequests r;
        r.rewind_held = pass >= kPlay && pass < kPlay + kBack;
        if (pass > kPlay && pass <= kPlay + kBack) paused_while_rewinding.push_back(audio->paused);
        return r;
    };
    const int frames = s->run(kPlay + 20);
    EXPECT_EQ(frames, kPlay + 20);
    // Every rewind pass showed the recorded picture of one frame earlier.
    ASSERT_EQ(presenter->shown.size(), std::size_t(kPlay + kBack + 20));
    for (int k = 1; k <= kBack; ++k) {
        const Picture& p = presenter->shown[std::size_t(kPlay + k - 1)];
        EXPECT_EQ(p, picture_at.at(std::uint64_t(kPlay - k))) << k;
    }
    // Silent: paused, nothing queued, the backlog dropped once.
    EXPECT_EQ(std::count(paused_while_rewinding.begin(), paused_while_rewinding.end(), false), 0);
    EXPECT_EQ(audio->blocks, kPlay + 20);
    EXPECT_EQ(audio->clears, 1);
    // Play went on from frame kPlay - kBack as if it had always been there.
    EXPECT_EQ(s->board.frame_counter, std::uint64_t(kPlay - kBack + 20));
    auto straight = session();
    straight->options.rewind = false;
    for (int i = 0; i < kPlay - kBack + 20; ++i) straight->run_frame();
    EXPECT_EQ(state_of(s->board), state_of(straight->board));
}

// From the game's first frames on: the boot's idle frames (kept with their
// picture) and the drawn ones (composed again) both come back exactly.
TEST_F(Player, RewindBackToTheFirstFrameGivesEveryStateAndPictureAgain) {
    auto s = session(false);
    std::map<std::uint64_t, std::pair<std::uint64_t, Picture>> at; // state hash, picture
    int idle_frames = 0;
    for (int i = 0; i < 150; ++i) {
        s->run_frame();
        idle_frames += s->board.video.idle() ? 1 : 0;
        at[s->board.frame_counter] = {fnv1a64(state_of(s->board)), s->board.frame};
    }
    ASSERT_GT(idle_frames, 0);
    ASSERT_LT(idle_frames, 150);
    while (s->rewind_step()) {
        const auto& want = at.at(s->board.frame_counter);
        ASSERT_EQ(fnv1a64(state_of(s->board)), want.first) << s->board.frame_counter;
        ASSERT_TRUE(std::ranges::equal(s->shown_picture(), want.second)) << s->board.frame_counter;
    }
    EXPECT_EQ(s->board.frame_counter, 1u);
}

TEST_F(Player, RewindStopsAtTheOldestFrame) {
    auto s = session(false);
    for (int i = 0; i < 5; ++i) s->run_frame();
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(s->rewind_step()) << i;
    EXPECT_EQ(s->board.frame_counter, 1u);
    EXPECT_FALSE(s->rewind_step());
    EXPECT_EQ(s->board.frame_counter, 1u);
}

TEST_F(Player, TwentySecondsOfHistoryWithin32MiB) {
    auto s = session(false);
    for (int i = 0; i < 1260; ++i) s->run_frame();
    EXPECT_GE(s->history.buffer.frames_back(), 1200u);
    EXPECT_LE(s->history.buffer.memory_bytes(), std::size_t(32) << 20);
}

TEST_F(Player, AHeadlessRunKeepsNoHistory) {
    auto s = session(true);
    ASSERT_TRUE(s->options.rewind);
    for (int i = 0; i < 5; ++i) s->run_frame();
    EXPECT_EQ(s->history.buffer.frames_back(), 0u);
    EXPECT_EQ(s->history.buffer.newest().size(), 0u);
    EXPECT_FALSE(s->rewind_step());
    EXPECT_EQ(s->board.frame_counter, 5u);
}

TEST_F(Player, RewindOffRecordsNothingAndTheKeySaysSo) {
    auto s = session(false);
    s->options.rewind = false;
    presenter->requests = [](int pass) {
        PlayerRequests r;
        r.rewind_held = pass >= 5 && pass < 10;
        return r;
    };
    EXPECT_EQ(s->run(12), 12); // the held key rewinds nothing: every pass runs a frame
    EXPECT_EQ(s->history.buffer.newest().size(), 0u);
    EXPECT_EQ(presenter->messages, std::vector<std::string>{"Rewind is off (Options, System)"});
}

TEST_F(Player, TurningRewindOffInTheMenuFreesTheHistory) {
    auto s = session(false);
    presenter->requests = [&](int pass) {
        if (pass == 10) {
            EXPECT_GT(s->history.buffer.frames_back(), 0u);
            s->options.rewind = false;
        }
        return PlayerRequests{};
    };
    s->run(20);
    EXPECT_EQ(s->history.buffer.frames_back(), 0u);
    EXPECT_EQ(s->history.buffer.newest().size(), 0u);
    EXPECT_LT(s->history.buffer.memory_bytes(), std::size_t(1) << 20); // the frame index alone
}

// ---- pause and frame advance ----------------------------------------------

TEST_F(Player, PauseHoldsTheGameAndFrameAdvanceRunsOneFrameWithItsSound) {
    auto s = session(false);
    std::vector<std::uint64_t> frame_at_pass;
    std::vector<bool> paused_at_pass;
    std::vector<std::string> mark_at_pass;
    presenter->requests = [&](int pass) {
        frame_at_pass.push_back(s->board.frame_counter);
        paused_at_pass.push_back(audio->paused);
        mark_at_pass.push_back(presenter->marks.empty() ? "" : presenter->marks.back());
        if (pass == 10 || pass == 30) return press(&PlayerRequests::toggle_pause);
        if (pass == 20) return press(&PlayerRequests::advance_frame);
        return PlayerRequests{};
    };
    EXPECT_EQ(s->run(30), 30);
    // Passes 10-29 are paused but for the one advance at pass 20; resumed at 30.
    EXPECT_EQ(frame_at_pass[10], 10u);
    EXPECT_EQ(frame_at_pass[20], 10u);
    EXPECT_EQ(frame_at_pass[21], 11u);
    EXPECT_EQ(frame_at_pass[30], 11u);
    EXPECT_EQ(s->board.frame_counter, 30u);
    EXPECT_EQ(audio->blocks, 30);
    EXPECT_TRUE(paused_at_pass[12]);  // audio paused by the paused passes
    EXPECT_FALSE(paused_at_pass[21]); // and playing for the advance
    EXPECT_TRUE(paused_at_pass[22]);
    EXPECT_FALSE(paused_at_pass[31]); // and after the resume
    EXPECT_EQ(presenter->shown.size(), 49u); // paused passes present the picture again
    EXPECT_EQ(presenter->messages, (std::vector<std::string>{"Paused", "Resumed"}));
    // The corner says so for the whole pause: before and after the advance,
    // gone once resumed.
    EXPECT_EQ(mark_at_pass[10], "");
    EXPECT_EQ(mark_at_pass[11], "PAUSED");
    EXPECT_EQ(mark_at_pass[20], "PAUSED");
    EXPECT_EQ(mark_at_pass[21], "PAUSED");
    EXPECT_EQ(mark_at_pass[29], "PAUSED");
    EXPECT_EQ(mark_at_pass[31], "");
    EXPECT_EQ(presenter->marks, (std::vector<std::string>{"PAUSED", ""}));
}

TEST_F(Player, FrameAdvanceWhileRunningDoesNothing) {
    auto s = session();
    EXPECT_FALSE(s->handle_player_requests(press(&PlayerRequests::advance_frame)));
    s->toggle_pause();
    EXPECT_TRUE(s->handle_player_requests(press(&PlayerRequests::advance_frame)));
}

// ---- fast-forward ----------------------------------------------------------

TEST_F(Player, FastForwardRunsAtMostTheLimitMutedAndDropsItsSilenceAfter) {
    auto s = session(false);
    s->options.fast_forward_max = 4;
    s->options.skip_checksum = false;
    std::vector<bool> muted_at_pass;
    presenter->requests = [&](int pass) {
        muted_at_pass.push_back(audio->muted);
        PlayerRequests r;
        r.fast_forward_held = pass >= 10 && pass < 30;
        return r;
    };
    s->run(40);
    // Deadlines: 10 passes at 16.5 ms, 20 at a quarter of it, then 16.5 ms again.
    ASSERT_EQ(time.sleeps.size(), 39u);
    const std::int64_t start = time.sleeps[0] - 16'500'000;
    std::int64_t expected = start;
    for (std::size_t i = 0; i < 39; ++i) {
        expected += (i >= 10 && i < 30) ? 16'500'000 / 4 : 16'500'000;
        EXPECT_EQ(time.sleeps[i], expected) << i;
    }
    EXPECT_TRUE(muted_at_pass[20]);
    EXPECT_FALSE(muted_at_pass[35]);
    EXPECT_EQ(audio->blocks, 40); // the recording sees every frame
    EXPECT_EQ(audio->clears, 1);  // the queued silence, at the release
    // vsync off for the fast frames, back on after.
    EXPECT_EQ(presenter->vsync_calls, (std::vector<bool>{false, true}));
}

// ---- screenshots -----------------------------------------------------------

TEST_F(Player, ScreenshotsOfTheGamePictureAndOfTheWindow) {
    auto s = session();
    s->config.run_ahead = 1;
    for (int i = 0; i < 20; ++i) s->run_frame();
    std::vector<std::pair<fs::path, Picture>> written;
    s->write_picture = [&](const fs::path& p, std::span<const std::uint32_t> px, int w, int h, std::string&) {
        EXPECT_EQ(w, 288);
        EXPECT_EQ(h, 224);
        written.emplace_back(p, Picture(px.begin(), px.end()));
        std::ofstream(p) << "png";
        return true;
    };
    const fs::path game = s->screenshot(false);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, game);
    EXPECT_EQ(game.parent_path(), data / "screenshots");
    EXPECT_TRUE(std::equal(written[0].second.begin(), written[0].second.end(), s->shown_picture().begin()));
    const fs::path second = s->screenshot(false);
    EXPECT_NE(second, game); // never over an earlier one
    const fs::path window = s->screenshot(true);
    ASSERT_EQ(presenter->window_pictures.size(), 1u);
    EXPECT_EQ(presenter->window_pictures[0], window);
    EXPECT_EQ(window.parent_path(), data / "screenshots");
    ASSERT_EQ(presenter->messages.size(), 3u);
    EXPECT_EQ(presenter->messages[0], "Screenshot " + shown_in("screenshots", game));

    s->write_picture = [](const fs::path&, std::span<const std::uint32_t>, int, int, std::string& error) {
        error = "disk full";
        return false;
    };
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(s->screenshot(false), fs::path());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(presenter->messages.back(), "Cannot save the screenshot: disk full");
    EXPECT_NE(err.find("disk full"), std::string::npos);
}

TEST(ScreenshotPath, DateAndTimeAndTheFirstFreeNumber) {
    test::TempFolder dir;
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    const fs::path first = dated_file_path(dir.path(), "gloamrot", t, ".png");
    EXPECT_EQ(first, dir / "gloamrot-20261204-090507.png");
    std::ofstream(first) << "x";
    EXPECT_EQ(dated_file_path(dir.path(), "gloamrot", t, ".png"), dir / "gloamrot-20261204-090507-2.png");
    std::ofstream(dir / "gloamrot-20261204-090507-2.png") << "x";
    EXPECT_EQ(dated_file_path(dir.path(), "gloamrot", t, ".png"), dir / "gloamrot-20261204-090507-3.png");
}

} // namespace
} // namespace mw
