// The assembly texts of the demo's four programs, for the tests that
// assemble them themselves (the demo set carries them assembled at build
// time: demo_programs() in demo_set.h).
#pragma once

#include <string_view>

namespace mw::demo {

struct DemoSources {
    std::string_view main;  // main CPU, 6809, window 7 from $E200
    std::string_view sub;   // sub CPU, 6809, its own window 7
    std::string_view sound; // sound CPU, 6809, fixed window $C000-$FFFF
    std::string_view mcu;   // MCU, HD63701, internal ROM $F000-$FFFF
};
const DemoSources& demo_sources();

} // namespace mw::demo
