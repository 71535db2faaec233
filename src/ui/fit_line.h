// Fitting a line of text into a width: the message line over the game
// shortens a long file name in its middle, keeping its folder and its end
// (the time and the extension), before it cuts anything else.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace mw {

// How wide a text is, in the caller's unit (pixels of a font, characters).
using TextWidth = std::function<float(std::string_view)>;

// `text` unchanged when it fits `width`. Otherwise its longest run without
// spaces (the file name) loses the middle of its part after the last '/'
// (or '\\') for "...": a third of what is kept from the start, the rest from the end.
// When that part cannot fit keeping at least nine of its bytes, the whole
// line is cut the same way.
// Never splits a UTF-8 sequence. The result fits unless not even "..." does.
std::string fit_line(const std::string& text, float width, const TextWidth& measure);

// `text` with only `keep` of its bytes kept around "..." in the middle:
// keep / 3 from the start, the rest from the end, both moved to whole UTF-8
// characters. `text` itself when it has `keep` bytes or fewer.
std::string cut_middle(std::string_view text, std::size_t keep);

} // namespace mw
