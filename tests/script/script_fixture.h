// What the script tests share: a board from assembled programs, a script
// written into a temporary data folder and started on it, its printed lines
// kept, and frames run as the session runs them around the script's part.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_fixture.h"
#include "romset/fake_set.h"
#include "script/script_host.h"

namespace mw::test {

// 16-bit counter at 0x0110 bumped by every pass of the loop at F003, which
// runs thousands of times a frame.
// F000 8E 12 34  ldx #$1234
// F003 BE 01 10  ldx $0110
// F006 30 01     leax 1,x
// F008 BF 01 10  stx $0110
// F00B 20 F6     bra $F003
inline const char* const kCounterMain = R"(
  org $F000
start:  ldx #$1234
loop:   ldx $0110
        leax 1,x
        stx $0110
        bra loop
  org $FFFE
  fdb start
)";

struct ScriptRun {
    TempFolder folder;
    std::unique_ptr<Board> board;
    ScriptHost host;
    std::vector<std::string> lines; // print's output, a line each
    ScriptSetup setup;

    explicit ScriptRun(const char* main = kCounterMain) {
        BoardPrograms p;
        p.main = main;
        board = make_board(p);
        setup.scripts_folder = folder / "data" / "scripts";
        setup.program_version = "test";
        setup.set_name = "test";
        setup.print = [this](std::string_view text) {
            std::string line(text);
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
            }
            lines.push_back(line);
        };
    }

    // Writes the script as "<folder>/<name>" and starts it.
    bool start(const std::string& text, const std::string& name = "test.lua") {
        setup.path = folder / name;
        std::ofstream(setup.path, std::ios::binary) << text;
        return host.start(setup, *board, {});
    }

    // One frame as the session runs it: the script's input and callbacks
    // before, the frame (stepped by the script when it hooks memory), its turn after.
    InputState frame(InputState in = {}) {
        host.before_frame(*board, in, {});
        if (host.runs_frame()) {
            host.run_frame(*board, in);
        } else {
            board->run_frame(in);
        }
        host.after_frame(*board, {});
        return in;
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            frame();
        }
    }
    std::string output() const {
        std::string all;
        for (const std::string& l : lines) {
            all += l + "\n";
        }
        return all;
    }
};

inline std::vector<std::uint8_t> board_state(const Board& b) {
    std::vector<std::uint8_t> s;
    b.write_state(s);
    return s;
}

} // namespace mw::test
