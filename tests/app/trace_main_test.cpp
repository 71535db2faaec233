// --trace-main: the main CPU's instructions from where it stands, one line
// each, and no frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "app/startup.h"
#include "board/board.h"
#include "board/board_fixture.h"

namespace mw {
namespace {

TEST(TraceMain, StepsTheMainCpuOnly) {
    auto board = std::make_unique<Board>();
    board->load(test::make_set(test::BoardPrograms{}));
    board->reset(false);
    const std::uint64_t cycles_before = board->main_cpu.total_cycles;
    ::testing::internal::CaptureStdout();
    trace_main_cpu(board->main_cpu, 3);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(board->frame_counter, 0u);
    // the idle program is one BRA to itself; each line's total is the one
    // before plus its instruction's cycles, the last one the CPU's count
    EXPECT_EQ(out.substr(0, 8), "PC=F000 ");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    std::istringstream lines(out);
    std::uint64_t total = cycles_before;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t cyc = line.find(" cyc=");
        const std::size_t tot = line.find(" total=");
        ASSERT_NE(cyc, std::string::npos) << line;
        ASSERT_NE(tot, std::string::npos) << line;
        total += std::stoull(line.substr(cyc + 5, tot - cyc - 5));
        EXPECT_EQ(std::stoull(line.substr(tot + 7)), total) << line;
    }
    EXPECT_GT(total, cycles_before);
    EXPECT_EQ(board->main_cpu.total_cycles, total);
}

} // namespace
} // namespace mw
