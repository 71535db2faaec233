// A script's shapes in the window: drawn over the picture at its scale,
// never into the board's frame buffer.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/demo_launch.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_present.h"
#include "platform/xvfb.h"
#include "romset/fake_set.h"
#include "romset/prepared_set.h"
#include "session/session.h"

namespace mw {
namespace {

// Forwards to the SDL presenter and reads the window back before it closes.
class ShootingPresenter final : public IPresentBackend {
public:
    explicit ShootingPresenter(std::unique_ptr<SdlPresent> p) : inner(std::move(p)) {}
    bool init(const char* title, int scale) override { return inner->init(title, scale); }
    void present(std::span<const std::uint32_t> px, int w, int h) override { inner->present(px, w, h); }
    bool pump_events(bool& quit) override { return inner->pump_events(quit); }
    bool menu_open() override { return inner->menu_open(); }
    bool take_restart_request() override { return inner->take_restart_request(); }
    void set_vsync(bool on) override { inner->set_vsync(on); }
    void set_fullscreen(bool on) override { inner->set_fullscreen(on); }
    void show_shapes(const std::vector<OverlayShape>& shapes) override { inner->show_shapes(shapes); }
    void shutdown() override {
        shot_ok = inner->read_output(shot, width, height);
        inner->shutdown();
    }

    std::unique_ptr<SdlPresent> inner;
    std::vector<std::uint32_t> shot;
    int width = 0, height = 0;
    bool shot_ok = false;
};

TEST(ScriptWindow, ShapesAreDrawnOverThePictureNotIntoIt) {
    test::Xvfb x;
    const std::string err = x.start();
    ASSERT_TRUE(err.empty()) << err;
    test::TempFolder t;
    const PreparedSet set = load_prepared_set(prepare_demo(t.path()));
    constexpr int kFrames = 30;
    std::ofstream(t / "box.lua") << "while true do\n"
                                    "  gui.box(10, 20, 19, 29, 0xFFFF0000, 0xFFFF0000)\n"
                                    "  gui.pixel(200, 100, 0xFF00FF00)\n"
                                    "  emu.frameadvance()\n"
                                    "end\n";

    RunConfig windowed;
    windowed.scale = 3;
    windowed.data_folder = t / "data";
    windowed.lua_path = t / "box.lua";
    Session m(windowed);
    auto shooter = std::make_unique<ShootingPresenter>(std::make_unique<SdlPresent>(&m.options));
    ShootingPresenter* shots = shooter.get();
    m.presenter = std::move(shooter);
    m.input_backend = make_sdl_input(&m.options);
    m.set_audio(make_sdl_audio());
    m.load(set);
    m.reset(false);
    ASSERT_TRUE(m.start_script()) << m.script.error();
    ASSERT_EQ(m.run(kFrames), kFrames);

    RunConfig probe;
    probe.headless = true;
    Session reference(probe);
    reference.load(set);
    reference.reset(false);
    ASSERT_EQ(reference.run(kFrames), kFrames);
    EXPECT_EQ(reference.board.frame, m.board.frame); // the board's picture holds no shape

    ASSERT_TRUE(shots->shot_ok);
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
