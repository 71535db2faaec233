// The demo's program texts, embedded at build time (embed_asm.cmake).
#include "demo/demo_sources.h"

#include "demo_main_asm.h"
#include "demo_mcu_asm.h"
#include "demo_sound_asm.h"
#include "demo_sub_asm.h"

namespace mw::demo {

namespace {

template <std::size_t N>
std::string_view embedded(const unsigned char (&text)[N]) {
    return std::string_view(reinterpret_cast<const char*>(text), N - 1); // without the final 0
}

} // namespace

const DemoSources& demo_sources() {
    static const DemoSources sources{embedded(k_demo_main_text), embedded(k_demo_sub_text),
                                     embedded(k_demo_sound_text), embedded(k_demo_mcu_text)};
    return sources;
}

} // namespace mw::demo
