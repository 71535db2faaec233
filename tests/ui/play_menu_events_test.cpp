// The play menu's data events on the edited settings and their labels in
// both languages, "pending", Apply, closing, restart and quit.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "play_menu_fixture.h"
#include "ui/ui_text.h"

namespace mw::test {
namespace {

// One click on a row: the value it leads to and the row's text in both
// languages, worked out by hand.
struct ClickCase {
    const char* row;
    int step;                              // -1 or +1 on a value row's arrows, 0 a click on the row
    std::function<void(Options&)> start;   // options before opening
    // A predicate on the edited settings, not an expected value, lets one table cover both
    // switches and numbers.
    std::function<bool(const Options&)> changed;
    const char* english;
    const char* spanish;
};

// An empty start function leaves the defaults, such as scale 3, volume 100 and image filter 0. The
// rows cover both ways of handling an end of a range. The image filter wraps: -1 from 0 gives 7,
// and +1 from 7 gives 0. Scale (1 to 6), volume (0 to 100, in steps of 5) and run-ahead (0 to 2)
// stop at the end: volume 3 goes down to 0, not -2, and 97 goes up to 100, not 102.
const ClickCase kClickCases[] = {
    {"fullscreen", 0, [](Options&) {}, [](const Options& m) { return m.fullscreen; }, "Fullscreen: On",
     "Pantalla completa: Si"},
    {"fullscreen", 0, [](Options& o) { o.fullscreen = true; }, [](const Options& m) { return !m.fullscreen; },
     "Fullscreen: Off", "Pantalla completa: No"},
    {"stretch", 0, [](Options&) {}, [](const Options& m) { return m.stretch; }, "Fit: Stretch", "Ajuste: Estirar"},
    {"stretch", 0, [](Options& o) { o.stretch = true; }, [](const Options& m) { return !m.stretch; }, "Fit: Integer",
     "Ajuste: Entero"},
    {"image_filter", 1, [](Options&) {}, [](const Options& m) { return m.image_filter == 1; }, "Filter: Smooth",
     "Filtro: Suave"},
    {"image_filter", -1, [](Options&) {}, [](const Options& m) { return m.image_filter == 7; }, "Filter: HD",
     "Filtro: HD"},
    {"image_filter", 1, [](Options& o) { o.image_filter = 7; }, [](const Options& m) { return m.image_filter == 0; },
     "Filter: Sharp", "Filtro: Nitido"},
    {"image_filter", -1, [](Options& o) { o.image_filter = 5; }, [](const Options& m) { return m.image_filter == 4; },
     "Filter: CRT phosphor", "Filtro: CRT fosforo"},
    {"vsync", 0, [](Options&) {}, [](const Options& m) { return !m.vsync; }, "VSync: Off", "VSync: No"},
    {"uncap_fps", 0, [](Options&) {}, [](const Options& m) { return m.uncap_fps; }, "Unlock FPS: On",
     "FPS sin limite: Si"},
    {"mono_audio", 0, [](Options&) {}, [](const Options& m) { return m.mono_audio; }, "Mono: On", "Mono: Si"},
    {"audio_resampler", 0, [](Options&) {}, [](const Options& m) { return !m.audio_resampler; },
     "FM resampling: Hold", "Remuestreo FM: Retencion"},
    {"audio_resampler", 0, [](Options& o) { o.audio_resampler = false; },
     [](const Options& m) { return m.audio_resampler; }, "FM resampling: Band-limited", "Remuestreo FM: Limitado en banda"},
    {"scale", -1, [](Options&) {}, [](const Options& m) { return m.scale == 2; }, "Scale: 2x", "Escala: 2x"},
    {"scale", 1, [](Options&) {}, [](const Options& m) { return m.scale == 4; }, "Scale: 4x", "Escala: 4x"},
    {"scale", 1, [](Options& o) { o.scale = 6; }, [](const Options& m) { return m.scale == 6; }, "Scale: 6x",
     "Escala: 6x"},
    {"scale", -1, [](Options& o) { o.scale = 1; }, [](const Options& m) { return m.scale == 1; }, "Scale: 1x",
     "Escala: 1x"},
    {"volume", -1, [](Options&) {}, [](const Options& m) { return m.volume == 95; }, "Volume: 95%", "Volumen: 95%"},
    {"volume", 1, [](Options&) {}, [](const Options& m) { return m.volume == 100; }, "Volume: 100%",
     "Volumen: 100%"},
    {"volume", -1, [](Options& o) { o.volume = 3; }, [](const Options& m) { return m.volume == 0; }, "Volume: 0%",
     "Volumen: 0%"},
    {"volume", 1, [](Options& o) { o.volume = 97; }, [](const Options& m) { return m.volume == 100; },
     "Volume: 100%", "Volumen: 100%"},
    {"run_ahead", 1, [](Options&) {}, [](const Options& m) { return m.run_ahead == 1; }, "Run-ahead: 1 frame",
     "Anticipacion: 1 cuadro"},
    {"run_ahead", 1, [](Options& o) { o.run_ahead = 1; }, [](const Options& m) { return m.run_ahead == 2; },
     "Run-ahead: 2 frames", "Anticipacion: 2 cuadros"},
    {"run_ahead", 1, [](Options& o) { o.run_ahead = 2; }, [](const Options& m) { return m.run_ahead == 2; },
     "Run-ahead: 2 frames", "Anticipacion: 2 cuadros"},
    {"run_ahead", -1, [](Options& o) { o.run_ahead = 1; }, [](const Options& m) { return m.run_ahead == 0; },
     "Run-ahead: Off", "Anticipacion: No"},
    {"run_ahead", -1, [](Options&) {}, [](const Options& m) { return m.run_ahead == 0; }, "Run-ahead: Off",
     "Anticipacion: No"},
    {"rewind", 0, [](Options&) {}, [](const Options& m) { return !m.rewind; }, "Rewind: Off", "Rebobinado: No"},
    {"rewind", 0, [](Options& o) { o.rewind = false; }, [](const Options& m) { return m.rewind; }, "Rewind: On",
     "Rebobinado: Si"},
};

// A value out of range in the record shows clamped.
TEST_F(PlayMenuTest, RunAheadOutOfRangeOpensClamped) {
    options.run_ahead = 7;
    open();
    // The stored 7 is brought down to 2, the top of the range, and the row's text is built from
    // the corrected value.
    EXPECT_EQ(menu.edited().run_ahead, 2);
    EXPECT_EQ(text("run_ahead"), "Run-ahead: 2 frames");
}

TEST_F(PlayMenuTest, EachClickChangesItsValueAndTextInBothLanguages) {
    for (const ClickCase& c : kClickCases) {
        for (int language : {0, 1}) {
            // A new menu and new Options for each case and language keep one click's result out of
            // the next check.
            PlayMenu m{labels, pads};
            Options o;
            c.start(o);
            // The language is set after start has run, so the loop's choice stands, and before
            // open_menu, which takes its copy of the options.
            o.language = language;
            m.open_menu(o);
            m.click(item_named(c.row), c.step);
            EXPECT_TRUE(c.changed(m.edited())) << c.row << " language " << language;
            EXPECT_EQ(m.text(item_named(c.row)), language == 1 ? c.spanish : c.english)
                << c.row << " language " << language;
        }
    }
}

// Every setting of the menu is one row of one tab, shown once: the key and
// pad bindings and the gamepad row each with their kind of input.
TEST_F(PlayMenuTest, EverySettingOfTheMenuAppearsOnce) {
    open();
    // One counter for each entry of kSettings, at the same index as the entry.
    std::vector<int> seen(std::size(kSettings), 0);
    for (bool gamepad : {false, true}) {
        // The arrow on input_kind is clicked only when the menu is not yet in the wanted kind,
        // since a click would otherwise switch it away.
        if (menu.gamepad_kind() != gamepad) {
            click("input_kind", 1);
        }
        for (int t = 0; t < kMenuTabs; ++t) {
            click(("tab" + std::to_string(t)).c_str());
            for (const MenuItem& i : menu.rows()) {
                // Rows that stand for no setting give a null pointer here and are not counted.
                if (const Setting* s = i.setting()) {
                    EXPECT_EQ(int(s->tab), t) << s->key;
                    // The gamepad row belongs with the pad bindings but is recognised by its key.
                    // Wrapping the name in a string_view makes the comparison look at the
                    // characters and not at a pointer.
                    const bool pad_side = s->kind == SettingKind::Pad || s->key == std::string_view("gamepad");
                    // A Controls row counts only in the pass whose kind of input it belongs to.
                    // Rows of other tabs count in both passes.
                    if (s->tab != MenuTab::Controls || pad_side == gamepad) {
                        ++seen[std::size_t(i.index)];
                    }
                }
            }
        }
    }
    for (std::size_t i = 0; i < std::size(kSettings); ++i) {
        const bool bound = kSettings[i].tab == MenuTab::Controls;
        // Rows outside Controls are listed under both kinds of input.
        const int expected = kSettings[i].tab == MenuTab::None ? 0 : bound ? 1 : 2;
        EXPECT_EQ(seen[i], expected) << kSettings[i].key;
    }
}

TEST_F(PlayMenuTest, VolumeDownTwiceShowsNinety) {
    open();
    // The second step starts from the edited 95, not from the 100 still in the options, so the two
    // clicks add up to 90.
    click("volume", -1); click("volume", -1);
    EXPECT_EQ(menu.edited().volume, 90);
    EXPECT_EQ(text("volume"), "Volume: 90%");
}

TEST_F(PlayMenuTest, LanguageArrowsToggleAndRelabelEverything) {
    open(0);
    EXPECT_EQ(std::string(ui_text(menu.language()).title), "Options");
    EXPECT_EQ(text("language"), "Language: English");
    // There are only two languages, so either arrow goes to the other one: -1 from 0 gives 1 and
    // does not stop at 0.
    click("language", -1);
    EXPECT_EQ(menu.edited().language, 1);
    EXPECT_EQ(std::string(ui_text(menu.language()).title), "Opciones");
    EXPECT_EQ(text("tab2"), "Controles");
    EXPECT_EQ(text("language"), "Idioma: Espanol");
    EXPECT_EQ(text("apply"), "Aplicar");
    EXPECT_EQ(text("restart"), "Reiniciar");
    EXPECT_EQ(text("quit"), "Salir");
    EXPECT_EQ(text("record_movie"), "Grabar pelicula");
    EXPECT_EQ(text("play_movie"), "Reproducir pelicula");
    EXPECT_EQ(text("reset_controls"), "Restablecer controles");
    // Action names, such as this one, come from the menu's own texts and change with the language.
    EXPECT_EQ(text("key2"), "Izquierda");
    EXPECT_EQ(slot("key0"), "Up");  // key names come from the platform
    EXPECT_EQ(slot("pad0"), "Cruz arriba");
    EXPECT_EQ(text("gamepad"), "Mando: Ninguno");
    EXPECT_EQ(text("input_kind"), "Entrada: Teclado");
    click("language", 1);
    EXPECT_EQ(menu.edited().language, 0);
    EXPECT_EQ(text("language"), "Language: English");
    EXPECT_EQ(text("gamepad"), "Gamepad: None");
    // The live record keeps its language until Apply.
    EXPECT_EQ(options.language, 0);
    click("language", 1);
    EXPECT_EQ(options.language, 0);
    // The language chosen by the arrows reaches the options only here.
    click("apply");
    EXPECT_EQ(options.language, 1);
}

TEST_F(PlayMenuTest, OpeningKeepsLoadedValuesInRange) {
    options.scale = 9;
    options.volume = -20;
    options.gamepad = -4;
    options.image_filter = 12;
    options.language = 5;
    // This calls open_menu directly because the fixture's open() would overwrite the out-of-range
    // language with 0.
    menu.open_menu(options);
    // Each value goes to the nearest end of its range: scale 9 to 6, volume -20 to 0, gamepad -4
    // to 0, filter 12 to 7 and language 5 to 1. The filter wraps under the arrows but is clamped
    // on opening.
    EXPECT_EQ(menu.edited().scale, 6);
    EXPECT_EQ(menu.edited().volume, 0);
    EXPECT_EQ(menu.edited().gamepad, 0);
    EXPECT_EQ(menu.edited().image_filter, 7);
    EXPECT_EQ(menu.edited().language, 1);
    EXPECT_EQ(menu.pending(), 0);  // what was loaded counts as applied
    EXPECT_EQ(menu.tab(), 0);
}

TEST_F(PlayMenuTest, PendingGoesToOneAndBackToZero) {
    open();
    // Apply can take the focus only while something is pending, and it then comes last in the
    // focus order, so looking at the last name is enough.
    auto apply_shown = [&] { return focus_ids().back() == "apply"; };
    EXPECT_FALSE(menu.pending());
    EXPECT_FALSE(apply_shown());
    click("scale", 1);
    EXPECT_TRUE(menu.pending());
    EXPECT_TRUE(apply_shown());
    // Pending compares the edited values with the applied ones and does not count clicks: 3 to 4
    // and back to 3 leaves nothing to apply.
    click("scale", -1);
    EXPECT_FALSE(menu.pending());
    EXPECT_FALSE(apply_shown());
    // Every setting of the menu with arrows or a switch counts, there and
    // back; which bindings are shown is no setting.
    for (const Setting& s : kSettings) {
        // Bindings change through a capture and not through arrows, so they are left out here and
        // checked at the end of the test.
        if (s.tab == MenuTab::None || s.kind == SettingKind::Key || s.kind == SettingKind::Pad ||
            s.key == std::string_view("gamepad")) {
            continue;
        }
        const MenuItem i = item_named(s.key);
        // A setting already at its top steps down, any other steps up. Volume opens at 100, goes
        // to 95 and returns to 100. An upward step there would be stopped at 100, and nothing
        // would become pending. The opposite step then has to restore the first value exactly.
        const int step = setting_value(s, menu.edited()) == s.hi ? -1 : +1;  // a step that changes it
        menu.click(i, step);
        EXPECT_TRUE(menu.pending()) << s.key;
        menu.click(i, -step);
        EXPECT_FALSE(menu.pending()) << s.key;
    }
    click("input_kind", 1);
    EXPECT_FALSE(menu.pending());
    // This returns to the keyboard bindings before key2 is captured below.
    click("input_kind", -1);
    click("tab3");
    EXPECT_EQ(menu.pending(), 0);
    click("key2");
    // Left moves from 80 to 4, so a changed binding counts as pending like any other setting.
    menu.capture_key(4, false);
    EXPECT_EQ(menu.pending(), 1);
}

TEST_F(PlayMenuTest, ApplyWithNothingPendingLeavesTheOptionsAlone) {
    open();
    options.volume = 40;  // changed behind the menu's back
    options.dirty = false;
    // The menu still holds the volume of 100 it copied on opening. If Apply copied without
    // checking for pending changes, it would put 100 over the 40.
    click("apply");
    EXPECT_EQ(options.volume, 40);
    EXPECT_FALSE(options.dirty);
    // Closing must not write the menu's copy back either.
    menu.close_menu();
    EXPECT_EQ(options.volume, 40);
    EXPECT_FALSE(options.dirty);
}

TEST_F(PlayMenuTest, ApplyCopiesTheSettingsAndMarksTheRecordDirty) {
    // These four are set before opening so that the end of the test can check that Apply leaves
    // them as they were.
    options.invincible = true;
    options.stage_select = true;
    options.debug_menu = true;
    options.skip_checksum = false;
    open();
    // Rows are looked up by name, so settings of different tabs can be clicked without changing
    // the tab first. Run-ahead is clicked twice to go from 0 through 1 to 2.
    click("fullscreen"); click("stretch"); click("image_filter", 1); click("vsync"); click("uncap_fps"); click("mono_audio"); click("audio_resampler"); click("scale", 1); click("volume", -1); click("language", 1); click("run_ahead", 1); click("run_ahead", 1); click("rewind");
    click("video_format", 1); click("video_scale", -1);
    click("key4");
    menu.capture_key(44, false);  // Space for attack
    click("pad4");
    // No default binding uses 101, labelled "RT", so the new value in the options can only come
    // from this capture.
    menu.capture_pad_button(101);
    click("apply");

    EXPECT_TRUE(options.fullscreen);
    EXPECT_TRUE(options.stretch);
    EXPECT_EQ(options.image_filter, 1);
    EXPECT_FALSE(options.vsync);
    EXPECT_TRUE(options.uncap_fps);
    EXPECT_TRUE(options.mono_audio);
    EXPECT_FALSE(options.audio_resampler);
    EXPECT_EQ(options.scale, 4);
    EXPECT_EQ(options.volume, 95);
    EXPECT_EQ(options.language, 1);
    EXPECT_EQ(options.keys[4], 44);
    EXPECT_EQ(options.pads[4], 101);
    EXPECT_EQ(options.run_ahead, 2);
    EXPECT_FALSE(options.rewind);
    EXPECT_EQ(options.video_format, 1);
    EXPECT_EQ(options.video_scale, 3);
    // Apply marks the record when it has copied something. With nothing pending it leaves the mark
    // alone, as the test before this one checks.
    EXPECT_TRUE(options.dirty);
    // Cheats, fast boot and the debug switch are not the play menu's.
    EXPECT_TRUE(options.invincible);
    EXPECT_TRUE(options.stage_select);
    EXPECT_TRUE(options.debug_menu);
    EXPECT_FALSE(options.skip_checksum);
    EXPECT_EQ(menu.pending(), 0);
    EXPECT_EQ(focus_ids().back(), "video_scale");  // Apply is idle: no longer focusable
}

TEST_F(PlayMenuTest, ClosingDropsUnappliedEditsAndKeepsAppliedOnes) {
    open();
    // The first volume step (100 to 95) is applied. The second (to 90) and the scale step (3 to 4)
    // are still pending when the menu closes and have to be dropped.
    click("volume", -1); click("apply"); click("volume", -1); click("scale", 1);
    EXPECT_EQ(menu.filter_preview(), 0);
    menu.close_menu();
    EXPECT_FALSE(menu.is_open());
    EXPECT_EQ(options.volume, 95);
    EXPECT_EQ(options.scale, 3);
    // Both previews give -1 while the menu is closed, which keeps "no preview" apart from the
    // valid filter 0.
    EXPECT_EQ(menu.filter_preview(), -1);
    EXPECT_EQ(menu.gamepad_preview(), -1);
    // Opening again takes a new copy of the options, so the applied 95 returns, the dropped edits
    // do not, and nothing is pending.
    menu.open_menu(options);
    EXPECT_EQ(menu.edited().volume, 95);
    EXPECT_EQ(menu.edited().scale, 3);
    EXPECT_EQ(menu.pending(), 0);
}

// A close that throws changes away is told once; one with nothing pending,
// or after Apply, is not.
TEST_F(PlayMenuTest, AClosingThatDropsChangesIsToldOnce) {
    struct Case {
        const char* name;
        std::vector<const char*> clicks; // each with step +1
        bool dropped;
    };
    const Case cases[] = {
        {"nothing changed", {}, false},
        {"a change not applied", {"scale"}, true},
        {"a change applied", {"scale", "apply"}, false},
        {"a change and its undoing", {"mono_audio", "mono_audio"}, false},
        {"applied, then changed again", {"scale", "apply", "mono_audio"}, true},
    };
    for (const Case& c : cases) {
        open();
        for (const char* name : c.clicks) {
            click(name, std::string(name) == "apply" ? 0 : 1);
        }
        EXPECT_FALSE(menu.take_dropped()) << c.name << ": told only after the close";
        menu.close_menu();
        EXPECT_EQ(menu.take_dropped(), c.dropped) << c.name;
        EXPECT_FALSE(menu.take_dropped()) << c.name << ": told once";
        menu.close_menu(); // already closed: nothing more to tell
        EXPECT_FALSE(menu.take_dropped()) << c.name;
        options = Options{};
    }
    // Reopening forgets a drop not yet told.
    open();
    click("scale", 1);
    menu.close_menu();
    open();
    EXPECT_FALSE(menu.take_dropped());
}

TEST_F(PlayMenuTest, FilterPreviewShowsTheEditedFilterWhileOpen) {
    options.image_filter = 2;
    open();
    EXPECT_EQ(menu.filter_preview(), 2);
    click("image_filter", 1);
    // The preview follows the edited filter at once, before any Apply, while the options still
    // hold 2.
    EXPECT_EQ(menu.filter_preview(), 3);
    EXPECT_EQ(options.image_filter, 2);
    menu.close_menu();
    EXPECT_EQ(menu.filter_preview(), -1);
    EXPECT_EQ(options.image_filter, 2);
}

TEST_F(PlayMenuTest, ResetRestartsAndDropsUnappliedEdits) {
    open();
    // Scale 4 is applied before the volume goes to 95, so one edit is in the options and one is
    // still pending when restart is clicked.
    click("scale", 1); click("apply"); click("volume", -1); click("tab3");
    options.dirty = false;
    click("restart");
    EXPECT_FALSE(menu.is_open());
    EXPECT_EQ(menu.take_commands(), std::vector<MenuCommand>{MenuCommand::Restart});
    // take_commands empties the queue as it returns it, so one click leads to a single restart
    // however often the caller asks.
    EXPECT_TRUE(menu.take_commands().empty());
    EXPECT_EQ(options.scale, 4);      // applied earlier in this opening
    EXPECT_EQ(options.volume, 100);   // never applied
    menu.open_menu(options);
    EXPECT_EQ(menu.edited().volume, 100);
}

TEST_F(PlayMenuTest, MovieRowsAskOnceAndCloseTheMenu) {
    const std::pair<const char*, MenuCommand> rows[] = {
        {"record_movie", MenuCommand::RecordMovie},
        {"play_movie", MenuCommand::PlayMovie},
    };
    for (const auto& [row, command] : rows) {
        // The row clicked in the previous round closed the menu, so each round has to open it
        // again.
        open();
        click(row);
        EXPECT_FALSE(menu.is_open()) << row;
        EXPECT_EQ(menu.take_commands(), std::vector<MenuCommand>{command}) << row;
        EXPECT_TRUE(menu.take_commands().empty()) << row;
    }
}

TEST_F(PlayMenuTest, QuitAsksOnceAndLeavesTheMenuOpen) {
    open();
    // Opening the menu queues no command of its own.
    EXPECT_TRUE(menu.take_commands().empty());
    click("quit");
    // Unlike restart and the movie rows, quit only queues its command and leaves the menu open.
    EXPECT_TRUE(menu.is_open());
    EXPECT_EQ(menu.take_commands(), std::vector<MenuCommand>{MenuCommand::Quit});
    EXPECT_TRUE(menu.take_commands().empty());
}

TEST_F(PlayMenuTest, NothingHappensWhileClosed) {
    // No open() comes first. The row names can still be looked up, but the clicks on them must
    // neither change a value nor queue a command.
    click("volume", -1);
    click("quit");
    menu.move_focus(1);
    EXPECT_FALSE(menu.is_open());
    EXPECT_TRUE(menu.take_commands().empty());
    EXPECT_EQ(menu.focused().kind, MenuItem::Kind::None);
    open();
    // The volume is still 100, so the click made while closed was not kept for the next opening.
    EXPECT_EQ(menu.edited().volume, 100);
}

TEST_F(PlayMenuTest, ResetControlsRestoresTheDefaultBindings) {
    // No default key is 4 and no default pad code is -1, so all sixteen bindings have to change
    // for the arrays below to match.
    options.keys = {4, 4, 4, 4, 4, 4, 4, 4};
    options.pads = {-1, -1, -1, -1, -1, -1, -1, -1};
    open();
    click("reset_controls");
    // The order is up, down, left, right, attack, jump and then the last two slots. Other tests
    // use these indices in names such as key4 and pad5.
    const std::array<std::int32_t, 8> keys{82, 81, 80, 79, 29, 27, 30, 34};
    const std::array<std::int32_t, 8> pad_buttons{11, 12, 13, 14, 2, 0, 6, 4};
    EXPECT_EQ(menu.edited().keys, keys);
    EXPECT_EQ(menu.edited().pads, pad_buttons);
    EXPECT_EQ(slot("key4"), "Z");
    EXPECT_EQ(slot("pad5"), "A");
    // All sixteen bindings differ from the options, yet pending is 1: it tells that there is
    // something to apply, not how much.
    EXPECT_EQ(menu.pending(), 1);
}

} // namespace
} // namespace mw::test
