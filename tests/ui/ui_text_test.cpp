// The two menu text tables, typed here from the interface's wording.
#include <gtest/gtest.h>

#include <string>

#include "ui/ui_text.h"

using namespace mw;

namespace {

struct Row {
    const char* UiText::*field;
    const char* english;
    const char* spanish;
};

const Row kRows[] = {
    {&UiText::title, "Options", "Opciones"},
    {&UiText::lead, "", ""},
    {&UiText::tab_video, "Video", "Video"},
    {&UiText::tab_audio, "Audio", "Audio"},
    {&UiText::tab_controls, "Controls", "Controles"},
    {&UiText::tab_system, "System", "Sistema"},
    {&UiText::apply, "Apply", "Aplicar"},
    {&UiText::restart, "Restart", "Reiniciar"},
    {&UiText::quit, "Quit", "Salir"},
    {&UiText::reset_controls, "Reset controls", "Restablecer controles"},
    {&UiText::action_up, "Up", "Arriba"},
    {&UiText::action_down, "Down", "Abajo"},
    {&UiText::action_left, "Left", "Izquierda"},
    {&UiText::action_right, "Right", "Derecha"},
    {&UiText::action_attack, "Attack", "Ataque"},
    {&UiText::action_jump, "Jump", "Salto"},
    {&UiText::action_start, "Start", "Start"},
    {&UiText::action_coin, "Coin", "Moneda"},
    {&UiText::fullscreen_on, "Fullscreen: On", "Pantalla completa: Si"},
    {&UiText::fullscreen_off, "Fullscreen: Off", "Pantalla completa: No"},
    {&UiText::scale_prefix, "Scale: ", "Escala: "},
    {&UiText::fit_stretch, "Fit: Stretch", "Ajuste: Estirar"},
    {&UiText::fit_integer, "Fit: Integer", "Ajuste: Entero"},
    {&UiText::filter_prefix, "Filter: ", "Filtro: "},
    {&UiText::vsync_on, "VSync: On", "VSync: Si"},
    {&UiText::vsync_off, "VSync: Off", "VSync: No"},
    {&UiText::uncap_on, "Unlock FPS: On", "FPS sin limite: Si"},
    {&UiText::uncap_off, "Unlock FPS: Off", "FPS sin limite: No"},
    {&UiText::volume_prefix, "Volume: ", "Volumen: "},
    {&UiText::mono_on, "Mono: On", "Mono: Si"},
    {&UiText::mono_off, "Mono: Off", "Mono: No"},
    {&UiText::language_prefix, "Language: ", "Idioma: "},
    {&UiText::language_name, "English", "Espanol"},
    {&UiText::input_keyboard, "Input: Keyboard", "Entrada: Teclado"},
    {&UiText::input_gamepad, "Input: Gamepad", "Entrada: Mando"},
    {&UiText::gamepad_none, "Gamepad: None", "Mando: Ninguno"},
    {&UiText::gamepad_prefix, "Gamepad: ", "Mando: "},
    {&UiText::key_none, "None", "Ninguna"},
    {&UiText::button_none, "None", "Ninguno"},
    {&UiText::key_generic, "Key", "Tecla"},
    {&UiText::button_generic, "Button", "Boton"},
    {&UiText::dpad_up, "D-pad up", "Cruz arriba"},
    {&UiText::dpad_down, "D-pad down", "Cruz abajo"},
    {&UiText::dpad_left, "D-pad left", "Cruz izq."},
    {&UiText::dpad_right, "D-pad right", "Cruz der."},
    {&UiText::hint_key, "Press a key. Backspace clears. Escape cancels.",
     "Pulsa una tecla. Retroceso borra. Escape cancela."},
    {&UiText::hint_button, "Press a button. Backspace clears. Escape cancels.",
     "Pulsa un boton. Retroceso borra. Escape cancela."},
    {&UiText::hint_idle, "", ""},
    {&UiText::conflict_format, "%s already on %s.", "%s ya esta en %s."},
    {&UiText::another_action, "another action", "otra accion"},
    {&UiText::debug_title, "Debug", "Depuracion"},
    {&UiText::debug_game, "Game", "Juego"},
    {&UiText::stage_select_label, "Stage select", "Selector de nivel"},
    {&UiText::fast_boot_label, "Fast boot", "Arranque rapido"},
    {&UiText::invincible_label, "Invincible", "Invencible"},
    {&UiText::untouchable_label, "Untouchable", "Intocable"},
    // Run-ahead and rewind rows.
    {&UiText::run_ahead_prefix, "Run-ahead: ", "Anticipacion: "},
    {&UiText::run_ahead_off, "Off", "No"},
    {&UiText::frame_one, "frame", "cuadro"},
    {&UiText::frame_many, "frames", "cuadros"},
    {&UiText::rewind_on, "Rewind: On", "Rebobinado: Si"},
    {&UiText::rewind_off, "Rewind: Off", "Rebobinado: No"},
};

const char* const kEnglishFilters[8] = {"Sharp",    "Smooth",  "CRT lines", "CRT mask", "CRT phosphor",
                                        "Contrast", "Sharpen", "HD"};
const char* const kSpanishFilters[8] = {"Nitido",    "Suave",   "CRT lineas", "CRT mascara", "CRT fosforo",
                                        "Contraste", "Nitidez", "HD"};

bool pure_ascii(const char* s) {
    for (; *s != 0; ++s) {
        if (static_cast<unsigned char>(*s) > 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST(UiText, BothTablesWordForWord) {
    // Every string field is in the rows above: 62 strings plus the 8 filter names.
    static_assert(sizeof(UiText) == (std::size(kRows) + 8) * sizeof(const char*));
    const UiText& en = ui_text(0);
    const UiText& es = ui_text(1);
    for (const Row& r : kRows) {
        EXPECT_STREQ(en.*r.field, r.english);
        EXPECT_STREQ(es.*r.field, r.spanish);
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_STREQ(en.filter_names[static_cast<std::size_t>(i)], kEnglishFilters[i]);
        EXPECT_STREQ(es.filter_names[static_cast<std::size_t>(i)], kSpanishFilters[i]);
    }
}

TEST(UiText, EveryStringIsAscii) {
    for (int language : {0, 1}) {
        const UiText& t = ui_text(language);
        for (const Row& r : kRows) {
            EXPECT_TRUE(pure_ascii(t.*r.field)) << t.*r.field;
        }
        for (const char* name : t.filter_names) {
            EXPECT_TRUE(pure_ascii(name)) << name;
        }
    }
}

TEST(UiText, OnlyLanguageOneIsSpanish) {
    for (int language : {0, 2, -1, 100}) {
        EXPECT_EQ(&ui_text(language), &ui_text(0)) << language;
    }
    EXPECT_NE(&ui_text(1), &ui_text(0));
    EXPECT_STREQ(ui_text(1).language_name, "Espanol");
}
