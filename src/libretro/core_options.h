// The core's options as the front end shows them: the four user switches
// and the FM resampling, in English and Spanish, one table row each.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "libretro.h"

#include "board/board.h"

namespace mw::libretro {

// What the options set, read before every frame as the program reads its
// live options.
struct Settings {
    Switches switches;
    bool band_limited = true; // FM resampling: band-limited (the program's default) or held
};

// One option: its key, its field in Settings, and whether it is a switch
// (off / on) or the resampler (hold / band-limited).
struct OptionRow {
    const char* key;
    bool Switches::*field;   // a switch; null for the resampler
    const char* info_en;     // the front end's sublabel
    const char* info_es;
};
inline constexpr OptionRow kOptionRows[] = {
    {"mirewick_stage_select", &Switches::stage_select, "Choose the stage at the start of a game.",
     "Elegir el nivel al empezar una partida."},
    {"mirewick_fast_boot", &Switches::fast_boot,
     "Run the power-on checks unpaced (the front end fast-forwards until the game starts).",
     "Pasar las pruebas de arranque sin pausa (el frontend avanza rapido hasta que empieza el juego)."},
    {"mirewick_invincible", &Switches::invincible, "The player's health stays full.",
     "La salud del jugador no baja."},
    {"mirewick_untouchable", &Switches::untouchable, "Nothing hits the player.", "Nada golpea al jugador."},
    {"mirewick_fm_resampler", nullptr,
     "How the FM chip's sound reaches 48000 Hz: each sample held, or band-limited (cleaner).",
     "Como llega el sonido FM a 48000 Hz: cada muestra retenida, o limitado en banda (mas limpio)."},
};
inline constexpr const char* kOn = "enabled";
inline constexpr const char* kOff = "disabled";
inline constexpr const char* kHold = "hold";
inline constexpr const char* kBandLimited = "band-limited";

// The option definitions of one language (0 English, 1 Spanish), kept
// alive for the front end as long as the object lives.
class OptionTexts {
public:
    explicit OptionTexts(int language);
    retro_core_options_v2* options() { return &options_; }

private:
    std::deque<std::string> labels_; // every text the definitions point at (a deque: they never move)
    std::vector<retro_core_option_v2_definition> definitions_;
    retro_core_option_v2_category no_category_{};
    retro_core_options_v2 options_{};
};

// Hands the definitions to the front end: English and, when the front end
// runs in Spanish, Spanish; falls back to the plain variables of older
// front ends.
void declare_options(retro_environment_t environment);

// The settings as the front end holds them now; an option it does not
// answer keeps its default.
Settings read_settings(retro_environment_t environment);

} // namespace mw::libretro
