// What the debugger's tests share: a small main program that counts, a
// board running it, and a command line run through the language.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "debugger/debug_script.h"
#include "debugger/debugger.h"
#include "board/board_fixture.h"

namespace mw::test {

// F000 8E 12 34  ldx #$1234   3 cycles
// F003 86 05     lda #$05     2
// F005 C6 06     ldb #$06     2
// F007 FD 01 00  std $0100    6
// F00A 7C 01 10  inc $0110    7
// F00D 20 FB     bra $F00A    3
inline const char* const kCountingMain = R"(
  org $F000
start:  ldx #$1234
        lda #$05
        ldb #$06
        std $0100
loop:   inc $0110
        bra loop
  org $FFFE
  fdb start
)";

inline std::unique_ptr<Board> board_with(const char* main) {
    BoardPrograms p;
    p.main = main;
    return make_board(p);
}

inline std::unique_ptr<Board> counting_board() { return board_with(kCountingMain); }

// Runs one line that must succeed; its output.
inline std::string command(Debugger& d, const std::string& line) {
    std::string out;
    const ScriptResult r = run_debug_command(d, line, out);
    EXPECT_TRUE(r.ok) << line << ": " << r.error;
    return out;
}

// Runs one line that must fail; why.
inline std::string error_of(Debugger& d, const std::string& line) {
    std::string out;
    const ScriptResult r = run_debug_command(d, line, out);
    EXPECT_FALSE(r.ok) << line;
    return r.error;
}

inline std::vector<std::uint8_t> state_of(const Board& b) {
    std::vector<std::uint8_t> s;
    b.write_state(s);
    return s;
}

} // namespace mw::test
