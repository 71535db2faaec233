// A script's shapes in a real window under a private X server: drawn over
// the picture the window shows, never into the board's picture.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "session/session.h"
#include "support/demo_window.h"

namespace mw {
namespace {

class ScriptWindow : public test::DemoWindow {};

TEST_F(ScriptWindow, ShapesAreDrawnOverThePictureNotIntoIt) {
    constexpr int kFrames = 30;
    std::ofstream(data / "box.lua") << "while true do\n"
                                       "  gui.box(10, 20, 19, 29, 0xFFFF0000, 0xFFFF0000)\n"
                                       "  gui.pixel(200, 100, 0xFF00FF00)\n"
                                       "  emu.frameadvance()\n"
                                       "end\n";
    Session& m = open_window(3);
    m.config.lua_path = data / "box.lua";
    // The window as shown, read back before it closes.
    struct {
        std::vector<std::uint32_t> shot;
        int width = 0, height = 0;
        bool ok = false;
    } shots_;
    auto* shots = &shots_;
    presenter->on_shutdown = [&] { shots->ok = window->read_output(shots->shot, shots->width, shots->height); };
    ASSERT_TRUE(m.start_script()) << m.script.error();
    ASSERT_EQ(m.run(kFrames), kFrames);

    RunConfig probe;
    probe.headless = true;
    Session reference(probe);
    reference.load(set);
    reference.reset(false);
    ASSERT_EQ(reference.run(kFrames), kFrames);
    EXPECT_EQ(reference.board.frame, m.board.frame); // the board's picture holds no shape

    ASSERT_TRUE(shots->ok);
    ASSERT_EQ(shots->width, 288 * 3);
    ASSERT_EQ(shots->height, 224 * 3);
    const auto shown = [&](int px, int py) {
        return shots->shot[std::size_t(py) * std::size_t(shots->width) + std::size_t(px)] & 0xFFFFFF;
    };
    const auto board = [&](int px, int py) { return reference.board.frame[std::size_t(py) * 288 + std::size_t(px)] & 0xFFFFFF; };
    // Inside the box (picture pixels 10-19, 20-29), every window pixel is red.
    for (int py = 21 * 3; py < 29 * 3; ++py) {
        for (int px = 11 * 3; px < 19 * 3; ++px) {
            ASSERT_EQ(shown(px, py), 0xFF0000u) << px << "," << py;
        }
    }
    EXPECT_EQ(shown(200 * 3 + 1, 100 * 3 + 1), 0x00FF00u);
    // Away from the shapes the window shows the board's picture.
    std::size_t mismatches = 0;
    for (int py = 120 * 3; py < 224 * 3; ++py) {
        for (int px = 0; px < 288 * 3; ++px) {
            mismatches += shown(px, py) != board(px / 3, py / 3);
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

} // namespace
} // namespace mw
