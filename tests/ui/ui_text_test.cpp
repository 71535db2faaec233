// The two menu text tables, typed here from the interface's wording.
#include <gtest/gtest.h>

#include <string>

#include "ui/ui_text.h"

using namespace mw;

namespace {

// One expected string field in both languages. The pointer to member names the field without tying
// it to a table, so one row is read from the English and from the Spanish table with the same
// expression. The tests walk these rows together with the value lists further down; between them
// the two arrays have to cover the whole of UiText.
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
    {&UiText::fullscreen_label, "Fullscreen: ", "Pantalla completa: "},
    {&UiText::scale_label, "Scale: ", "Escala: "},
    {&UiText::fit_label, "Fit: ", "Ajuste: "},
    {&UiText::filter_label, "Filter: ", "Filtro: "},
    {&UiText::vsync_label, "VSync: ", "VSync: "},
    {&UiText::uncap_label, "Unlock FPS: ", "FPS sin limite: "},
    {&UiText::volume_label, "Volume: ", "Volumen: "},
    {&UiText::mono_label, "Mono: ", "Mono: "},
    {&UiText::language_label, "Language: ", "Idioma: "},
    {&UiText::gamepad_label, "Gamepad: ", "Mando: "},
    {&UiText::run_ahead_label, "Run-ahead: ", "Anticipacion: "},
    {&UiText::rewind_label, "Rewind: ", "Rebobinado: "},
    {&UiText::resampler_label, "FM resampling: ", "Remuestreo FM: "},
    {&UiText::frame_delay_label, "Automatic frame delay: ", "Retardo de cuadro automatico: "},
    {&UiText::stats_label, "Statistics (Home): ", "Estadisticas (Inicio): "},
    {&UiText::video_format_label, "Video recording: ", "Grabar video: "},
    {&UiText::video_scale_label, "MP4 video scale: ", "Escala del video MP4: "},
    {&UiText::sound_output_label, "Sound output (next start): ", "Salida de sonido (al reiniciar): "},
    {&UiText::debug_menu_label, "Debugger (F1): ", "Depurador (F1): "},
    {&UiText::input_keyboard, "Input: Keyboard", "Entrada: Teclado"},
    {&UiText::input_gamepad, "Input: Gamepad", "Entrada: Mando"},
    {&UiText::gamepad_none, "Gamepad: None", "Mando: Ninguno"},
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
    {&UiText::hint_idle, "Tab, Q, E: tabs. Enter: choose. Escape: close.",
     "Tab, Q, E: pestanas. Intro: elegir. Escape: cerrar."},
    {&UiText::msg_not_applied, "Changes not applied", "Cambios no aplicados"},
    {&UiText::conflict_format, "%s already on %s.", "%s ya esta en %s."},
    {&UiText::another_action, "another action", "otra accion"},
    {&UiText::msg_state_saved, "State %d saved", "Estado %d guardado"},
    {&UiText::msg_state_loaded, "State %d loaded", "Estado %d cargado"},
    {&UiText::msg_slot, "Slot %d", "Ranura %d"},
    {&UiText::msg_slot_empty, "No state in slot %d", "No hay estado en la ranura %d"},
    {&UiText::msg_save_failed, "Cannot save state %d: %s", "No se pudo guardar el estado %d: %s"},
    {&UiText::msg_load_failed, "Cannot load state %d: %s", "No se pudo cargar el estado %d: %s"},
    {&UiText::reason_not_a_state, "not a state file", "no es un archivo de estado"},
    {&UiText::reason_newer, "made by a newer version", "hecho con una version mas nueva"},
    {&UiText::reason_older, "made by an older version", "hecho con una version anterior"},
    {&UiText::reason_damaged, "the file is damaged", "el archivo esta danado"},
    {&UiText::reason_other_set, "made with another ROM set", "hecho con otro juego de ROM"},
    {&UiText::reason_unreadable, "the file cannot be read", "no se puede leer el archivo"},
    {&UiText::reason_unwritable, "the file cannot be written", "no se puede escribir el archivo"},
    {&UiText::msg_paused, "Paused", "En pausa"},
    {&UiText::msg_resumed, "Resumed", "Reanudado"},
    {&UiText::msg_screenshot, "Screenshot %s", "Captura %s"},
    {&UiText::msg_screenshot_failed, "Cannot save the screenshot: %s", "No se pudo guardar la captura: %s"},
    {&UiText::msg_rewind_disabled, "Rewind is off (Options, System)", "Rebobinado desactivado (Opciones, Sistema)"},
    {&UiText::msg_movie_desync, "The movie is desynchronised at frame %d",
     "La pelicula se ha desincronizado en el cuadro %d"},
    {&UiText::msg_movie_ended, "The movie has ended: the controls are yours",
     "La pelicula ha terminado: los controles son tuyos"},
    {&UiText::msg_movie_stopped, "The movie has stopped: the controls are yours",
     "La pelicula se ha detenido: los controles son tuyos"},
    {&UiText::msg_movie_unwritable, "The movie recording stopped: it cannot be written",
     "La grabacion se ha detenido: no se puede escribir"},
    {&UiText::msg_movie_off_timeline, "The movie recording stopped: that state is not on its timeline",
     "La grabacion se ha detenido: ese estado no esta en su linea de tiempo"},
    {&UiText::msg_movie_recording, "Recording %s", "Grabando %s"},
    {&UiText::msg_movie_recorded, "Movie saved: %s, %s", "Pelicula guardada: %s, %s"},
    {&UiText::msg_movie_record_failed, "Cannot record a movie: %s", "No se pudo grabar una pelicula: %s"},
    {&UiText::msg_movie_playing, "Playing %s", "Reproduciendo %s"},
    {&UiText::msg_movie_play_failed, "Cannot play the movie: %s", "No se pudo reproducir la pelicula: %s"},
    {&UiText::msg_clip_saved, "Clip saved: %s, %s", "Clip guardado: %s, %s"},
    {&UiText::msg_clip_failed, "Cannot save the clip: %s", "No se pudo guardar el clip: %s"},
    {&UiText::msg_clip_empty, "No rewind history to save as a clip", "No hay historial de rebobinado para guardar como clip"},
    {&UiText::frames_one, "1 frame", "1 cuadro"},
    {&UiText::msg_no_file_dialog, "No file dialog: start with --play-movie PATH",
     "Sin dialogo de archivos: inicia con --play-movie RUTA"},
    {&UiText::frames_many, "%d frames", "%d cuadros"},
    {&UiText::reason_not_a_movie, "not a movie file", "no es un archivo de pelicula"},
    {&UiText::reason_movie_playing, "a movie is playing", "se esta reproduciendo una pelicula"},
    {&UiText::reason_movie_recording, "a movie is being recorded", "se esta grabando una pelicula"},
    {&UiText::mark_recording, "REC %d", "REC %d"},
    {&UiText::mark_playing, "PLAY %d", "PLAY %d"},
    {&UiText::mark_fast_forward, "FAST x%d", "RAPIDO x%d"},
    {&UiText::mark_rewinding, "REWIND", "REBOBINANDO"},
    {&UiText::mark_paused, "PAUSED", "EN PAUSA"},
    {&UiText::stats_speed, "Speed", "Velocidad"},
    {&UiText::stats_emulating, "Emulating", "Emulacion"},
    {&UiText::stats_audio, "Audio queue", "Cola de audio"},
    {&UiText::stats_rate, "Rate control", "Control de ritmo"},
    {&UiText::stats_reruns, "Run-ahead re-runs", "Repeticiones de anticipacion"},
    {&UiText::stats_latency, "Input latency", "Latencia de entrada"},
    {&UiText::stats_no_press, "press a key", "pulse una tecla"},
    {&UiText::stats_delay, "Frame delay", "Retardo de cuadro"},
    {&UiText::record_movie, "Record movie", "Grabar pelicula"},
    {&UiText::play_movie, "Play movie", "Reproducir pelicula"},
    {&UiText::msg_video_recording, "Recording video %s", "Grabando video %s"},
    {&UiText::msg_video_recorded, "Video saved: %s, %s", "Video guardado: %s, %s"},
    {&UiText::msg_video_record_failed, "Cannot record a video: %s", "No se pudo grabar un video: %s"},
    {&UiText::msg_video_stopped, "The video recording stopped: %s", "La grabacion de video se ha detenido: %s"},
    {&UiText::reason_video_too_slow, "the encoder cannot keep up", "el codificador no da abasto"},
    {&UiText::reason_no_video, "this build records no video", "esta version no graba video"},
    {&UiText::mark_video, "VIDEO %d", "VIDEO %d"},
    {&UiText::debug_title, "Debug", "Depuracion"},
    {&UiText::debug_game, "Game", "Juego"},
    {&UiText::stage_select_label, "Stage select", "Selector de nivel"},
    {&UiText::fast_boot_label, "Fast boot", "Arranque rapido"},
    {&UiText::invincible_label, "Invincible", "Invencible"},
    {&UiText::untouchable_label, "Untouchable", "Intocable"},
    {&UiText::competition_label, "Competition mode: ", "Modo competicion: "},
    {&UiText::msg_competition_refused, "%s: off in competition mode", "%s: desactivado en modo competicion"},
    {&UiText::what_state_loads, "State loads", "Cargar estados"},
    {&UiText::what_rewind, "Rewind", "Rebobinado"},
    {&UiText::what_switches, "Stage select, fast boot, invincible, untouchable",
     "Seleccion de fase, arranque rapido, invencible, intocable"},
    {&UiText::what_debugger, "The debugger", "El depurador"},
    {&UiText::what_scripts, "Scripts", "Los scripts"},
    {&UiText::inputs_label, "Input display (End): ", "Entradas en pantalla (Fin): "},
    {&UiText::video_overlays_label, "Overlays in videos: ", "Capas en los videos: "},
};

// The value lists, unused entries null.
struct ListRow {
    // Points to a list field in the same way that Row points to a single string. The two lists
    // beside it have the full length of a TextList, and the places after the last name given are
    // null.
    TextList UiText::*field;
    TextList english;
    TextList spanish;
};

// The position in a list is the value of the setting it names: entry 2 of run_ahead_values is "2
// frames", and entry 7 of filter_names is "HD". Reordering a list would therefore change the
// meaning of stored values, not just the display. The language names are the same in both columns.
const ListRow kLists[] = {
    {&UiText::off_on, {"Off", "On"}, {"No", "Si"}},
    {&UiText::fit_values, {"Integer", "Stretch"}, {"Entero", "Estirar"}},
    {&UiText::resampler_values, {"Hold", "Band-limited"}, {"Retencion", "Limitado en banda"}},
    {&UiText::language_names, {"English", "Espanol"}, {"English", "Espanol"}},
    {&UiText::run_ahead_values, {"Off", "1 frame", "2 frames"}, {"No", "1 cuadro", "2 cuadros"}},
    {&UiText::video_format_values, {"MKV (exact)", "MP4 (compact)"}, {"MKV (exacto)", "MP4 (compacto)"}},
    {&UiText::filter_names,
     {"Sharp", "Smooth", "CRT lines", "CRT mask", "CRT phosphor", "Contrast", "Sharpen", "HD"},
     {"Nitido", "Suave", "CRT lineas", "CRT mascara", "CRT fosforo", "Contraste", "Nitidez", "HD"}},
};

// Compares two list entries where either may be null. Two nulls are equal, and a null never equals
// a text, not even an empty one.
bool same_text(const char* a, const char* b) {
    // The null test has to come first, because building a std::string from a null pointer is
    // undefined. With two real strings the right-hand side compares characters and not addresses.
    return (a == nullptr || b == nullptr) ? a == b : std::string(a) == b;
}

// Expects a non-null string and reads up to its terminating zero. An empty string passes, since
// the loop finds nothing to reject.
bool pure_ascii(const char* s) {
    for (; *s != 0; ++s) {
        // The cast matters where char is signed: the byte 0xC3, which begins many accented letters
        // in UTF-8, would be -61 there and never compare greater than 0x7F.
        if (static_cast<unsigned char>(*s) > 0x7F) {
            return false;
        }
    }
    return true;
}

} // namespace

// The size check works at compile time: the size of UiText must equal one pointer for each row
// plus one TextList for each list row. A field added to UiText without its row makes the struct
// larger than the sum, and the file no longer compiles. It also requires that UiText holds no
// other kind of member.
TEST(UiText, BothTablesWordForWord) {
    // Every string field is in the rows above, every list in the lists.
    static_assert(sizeof(UiText) == std::size(kRows) * sizeof(const char*) + std::size(kLists) * sizeof(TextList));
    // Both tables are taken by reference, so the loops read the program's own texts and not
    // copies.
    const UiText& en = ui_text(0);
    const UiText& es = ui_text(1);
    for (const Row& r : kRows) {
        // EXPECT_STREQ compares the characters. A plain EXPECT_EQ on two char pointers would
        // compare addresses and could fail on equal texts.
        EXPECT_STREQ(en.*r.field, r.english);
        EXPECT_STREQ(es.*r.field, r.spanish);
    }
    for (const ListRow& l : kLists) {
        // Goes through the full length of the list and not just the names given, so an extra entry
        // in the program's table fails against the null expected in that place.
        for (std::size_t i = 0; i < l.english.size(); ++i) {
            // The parentheses are needed, because the index binds more tightly than the
            // pointer-to-member operator. The message gives the first name of the list and the
            // position, which is enough to find the entry.
            EXPECT_TRUE(same_text((en.*l.field)[i], l.english[i])) << l.english[0] << " " << i;
            EXPECT_TRUE(same_text((es.*l.field)[i], l.spanish[i])) << l.spanish[0] << " " << i;
        }
    }
}

TEST(UiText, EveryStringIsAscii) {
    // These two numbers reach both tables; the other numbers tried in the last test give the table
    // of language 0 again.
    for (int language : {0, 1}) {
        const UiText& t = ui_text(language);
        for (const Row& r : kRows) {
            // The strings are read straight from the tables, so the rule applies to the program's
            // texts themselves. The field must not be null here, unlike a list entry.
            EXPECT_TRUE(pure_ascii(t.*r.field)) << t.*r.field;
        }
        for (const ListRow& l : kLists) {
            for (const char* name : t.*l.field) {
                // The unused places of a list are null and pass before pure_ascii could read
                // through them. The message is built only on failure, when the name is known not
                // to be null.
                EXPECT_TRUE(name == nullptr || pure_ascii(name)) << name;
            }
        }
    }
}

TEST(UiText, OnlyLanguageOneIsSpanish) {
    // Besides 0, numbers beyond the two languages on either side: 2 and 100 above, -1 below. Each
    // falls back to English, so a caller gets a usable table even for an unknown language number.
    for (int language : {0, 2, -1, 100}) {
        // Compares addresses, so the fallback must be the English table itself and not another one
        // with the same words.
        EXPECT_EQ(&ui_text(language), &ui_text(0)) << language;
    }
    // Shows that there really are two tables. The title on the next line then settles that number
    // 1 is the Spanish one, which the address alone would not tell.
    EXPECT_NE(&ui_text(1), &ui_text(0));
    EXPECT_STREQ(ui_text(1).title, "Opciones");
}

TEST(UiText, FrameCountsOfOneAreSingular) {
    struct Case {
        int language;
        int frames;
        const char* text;
    };
    for (const Case& c : {Case{0, 1, "1 frame"}, Case{0, 0, "0 frames"}, Case{0, 375, "375 frames"},
                          Case{1, 1, "1 cuadro"}, Case{1, 2, "2 cuadros"}}) {
        EXPECT_EQ(frames_text(ui_text(c.language), c.frames), c.text) << c.language << " " << c.frames;
    }
    EXPECT_EQ(fill_text(ui_text(0).msg_clip_saved, frames_text(ui_text(0), 1), "movies/a-clip.mwmovie"),
              "Clip saved: 1 frame, movies/a-clip.mwmovie");
}
