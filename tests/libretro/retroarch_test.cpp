// Debian's RetroArch as the front end: the built core run for a few hundred
// frames under a virtual X display with the null audio driver, the last
// frame kept as a raw screenshot, which must be the program's probe frame to
// the pixel; once without content (the demo) and once with a generated
// gloamrot.zip. RetroArch needs a D-Bus session bus: it runs under
// dbus-run-session.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <fstream>

#include "core_fixture.h"
#include "romset/fake_zip.h"

namespace mw::test {
namespace {

// An 8-bit RGB or RGBA PNG as 0x00RRGGBB pixels; empty when unreadable.
std::vector<std::uint32_t> read_png(const fs::path& path, unsigned& width, unsigned& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    width = image.width;
    height = image.height;
    std::vector<std::uint32_t> out(std::size_t(width) * height);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = std::uint32_t(rgb[i * 3]) << 16 | std::uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    }
    return out;
}

struct RetroArchCase {
    const char* name;
    bool zip;   // a generated gloamrot.zip as content; else none (the demo)
    int frames;
};
const RetroArchCase kRetroArchCases[] = {
    {"no_content", false, 240},
    {"zip", true, 120},
};

class RetroArch : public CoreTest, public ::testing::WithParamInterface<RetroArchCase> {};

TEST_P(RetroArch, ScreenshotIsTheProgramsProbeFrame) {
    const RetroArchCase& c = GetParam();
    const fs::path ra = dir.path() / "retroarch";
    fs::create_directories(ra / "system");
    fs::create_directories(ra / "shots");
    const fs::path zip = dir.path() / "gloamrot.zip";
    if (c.zip) {
        write_zip(zip, fake_set_entries());
    }
    const fs::path info_folder = fs::path(MW_LIBRETRO_CORE).parent_path();
    {
        std::ofstream cfg(ra / "retroarch.cfg");
        cfg << "audio_driver = \"null\"\n"
               "video_driver = \"gl\"\n"
               "video_vsync = \"false\"\n"
               "video_threaded = \"false\"\n"
               "video_fullscreen = \"false\"\n"
               "video_gpu_screenshot = \"false\"\n" // the core's own frame, not the scaled window
               "gamemode_enable = \"false\"\n"
               "pause_nonactive = \"false\"\n"
               "config_save_on_exit = \"false\"\n"
               "system_directory = \"" << (ra / "system").string() << "\"\n"
            << "savefile_directory = \"" << (ra / "saves").string() << "\"\n"
            << "savestate_directory = \"" << (ra / "saves").string() << "\"\n"
            << "screenshot_directory = \"" << (ra / "shots").string() << "\"\n"
            << "libretro_info_path = \"" << info_folder.string() << "\"\n";
    }
    const fs::path shot = ra / "shots" / "last.png";
    std::string cmd = "cd " + shell_quote(ra.string()) + " && HOME=" + shell_quote(ra.string()) +
                      " XDG_CONFIG_HOME=" + shell_quote((ra / "config").string()) +
                      " timeout 300 xvfb-run -a dbus-run-session -- retroarch -v --config=" +
                      shell_quote((ra / "retroarch.cfg").string()) + " -L " + shell_quote(MW_LIBRETRO_CORE) +
                      " --max-frames=" + std::to_string(c.frames) + " --max-frames-ss --max-frames-ss-path=" +
                      shell_quote(shot.string());
    if (c.zip) {
        cmd += " " + shell_quote(zip.string());
    }
    cmd += " >" + shell_quote((ra / "log.txt").string()) + " 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string log = slurp(ra / "log.txt");
    ASSERT_EQ(status, 0) << log;
    // The core's lines through RetroArch's log.
    EXPECT_NE(log.find("[libretro INFO] Loaded set 'gloamrot'"), std::string::npos) << log;
    EXPECT_EQ(log.find("[libretro INFO] Extracting " + zip.string()) != std::string::npos, c.zip) << log;

    unsigned width = 0, height = 0;
    const std::vector<std::uint32_t> seen = read_png(shot, width, height);
    ASSERT_EQ(width, 288u) << log;
    ASSERT_EQ(height, 224u);

    const ProbeOutput want = probe(dir.path(), c.zip ? zip : fs::path(), c.frames, {});
    ASSERT_EQ(want.picture.size(), seen.size()) << want.err;
    EXPECT_TRUE(seen == want.picture) << "RetroArch's frame " << c.frames << " is not the program's";
}

INSTANTIATE_TEST_SUITE_P(Runs, RetroArch, ::testing::ValuesIn(kRetroArchCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mw::test
