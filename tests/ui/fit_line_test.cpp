// Fitting the message line: a long file name loses its middle first (its
// folder and its end kept), then the whole line, never half a character.
// Widths are counted in bytes here, so every expected line is counted by hand.
#include <gtest/gtest.h>

#include <string>

#include "ui/fit_line.h"

namespace mw {
namespace {

float bytes(std::string_view s) { return float(s.size()); }

// 25 bytes of text, the folder "movies/" (7) and a 32-byte name: 64 in all.
const std::string kSaved = "Movie saved: 375 frames, movies/gloamrot-20270104-212048.mwmovie";

TEST(FitLine, TheNameShrinksInItsMiddleThenTheLine) {
    struct Case {
        std::string text;
        float width;
        std::string fitted;
    };
    const Case cases[] = {
        {"Slot 4", 6, "Slot 4"},          // fits exactly
        {kSaved, 64, kSaved},
        // 25 + 7 + 25 kept of the name + 3: 8 from its start, 17 from its end.
        {kSaved, 60, "Movie saved: 375 frames, movies/gloamrot...04-212048.mwmovie"},
        // 15 kept: 5 and 10.
        {kSaved, 50, "Movie saved: 375 frames, movies/gloam...48.mwmovie"},
        // Nine kept of the name would need 44: the line loses its middle
        // instead, 40 kept: 13 from the start, 27 from the end.
        {kSaved, 43, "Movie saved: ...rot-20270104-212048.mwmovie"},
        // No long name: the line itself, 27 kept (9 and 18).
        {"Cannot play the movie: not a movie file", 30, "Cannot pl...: not a movie file"},
        // A Windows folder is kept the same way: 17 of the name (5 and 12).
        {"Playing x\\abcdefghijklmnopqrstuvwxyz", 30, "Playing x\\abcde...opqrstuvwxyz"},
        {"Paused", 2, "..."},              // nothing fits: the mark of a cut alone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_line(c.text, c.width, bytes), c.fitted) << c.text << " in " << c.width;
    }
}

// A measure in other units (two pixels a byte) fits the same way.
TEST(FitLine, TheWidthIsTheMeasuresUnit) {
    const TextWidth pixels = [](std::string_view s) { return 2.0f * float(s.size()); };
    EXPECT_EQ(fit_line(kSaved, 100, pixels), "Movie saved: 375 frames, movies/gloam...48.mwmovie");
    EXPECT_EQ(fit_line(kSaved, 101, pixels), "Movie saved: 375 frames, movies/gloam...48.mwmovie");
}

// "n" with a tilde is two bytes (C3 B1): a cut moves to whole characters,
// the start shorter and the end shorter rather than split.
TEST(FitLine, ACutNeverSplitsACharacter) {
    const std::string enye = "\xC3\xB1";
    const std::string text = enye + "a" + enye + "a" + enye + "a"; // 9 bytes
    EXPECT_EQ(cut_middle(text, 9), text);
    EXPECT_EQ(cut_middle(text, 6), enye + "..." + "a" + enye + "a");  // head 2, tail from byte 5
    EXPECT_EQ(cut_middle(text, 5), "...a" + enye + "a");              // head 1 -> 0, tail 4 -> 5
    EXPECT_EQ(cut_middle(text, 4), "..." + enye + "a");               // head 1 -> 0, tail from byte 6
    EXPECT_EQ(cut_middle(text, 0), "...");
}

} // namespace
} // namespace mw
