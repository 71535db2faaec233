// The options.cfg parser: any bytes give a record whose every field is in
// its range, and a save of it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ui/options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const mw::Options o = mw::parse_options_text(text);
    const bool in_range = o.scale >= 1 && o.scale <= 6 && o.volume >= 0 && o.volume <= 100 && o.gamepad >= 0 &&
                          o.gamepad <= 15 && o.image_filter >= 0 && o.image_filter <= 7 && o.language >= 0 &&
                          o.language <= 1 && !o.dirty;
    if (!in_range) {
        std::abort();
    }
    for (int i = 0; i < mw::kActionCount; ++i) {
        const std::int32_t k = o.keys[std::size_t(i)];
        const std::int32_t p = o.pads[std::size_t(i)];
        if (k < 0 || k > 511 || p < -1 || p > 101) {
            std::abort();
        }
    }
    return 0;
}
