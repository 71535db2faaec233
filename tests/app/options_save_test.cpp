// The run loop's saving of the live options: a file that cannot be written
// keeps the options dirty, is tried again on every pass, and is reported
// once, not once per frame.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "board/machine.h"
#include "romset/fake_set.h"
#include "ui/options.h"

namespace mw {
namespace {

namespace fs = std::filesystem;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(OptionsSave, AnUnwritableFileStaysDirtyAndIsReportedOnce) {
    test::TempFolder tmp;
    fs::create_directory(tmp / "options.cfg"); // a folder in the way: every save fails
    RunConfig config;
    config.headless = true;
    config.options_path = (tmp / "options.cfg").string();
    Machine m(std::move(config));
    m.options.volume = 42;
    m.options.dirty = true;

    testing::internal::CaptureStderr();
    m.run(5);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Cannot write " + (tmp / "options.cfg").string() +
                       ": the settings stay unsaved until it can be written\n");
    EXPECT_TRUE(m.options.dirty);

    // Once the way is clear the next pass saves.
    fs::remove(tmp / "options.cfg");
    testing::internal::CaptureStderr();
    m.run(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(m.options.dirty);
    EXPECT_EQ(load_options(tmp / "options.cfg").volume, 42);
}

} // namespace
} // namespace mw
