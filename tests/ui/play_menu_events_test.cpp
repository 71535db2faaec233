// The play menu's data events on the edited settings and their labels in
// both languages, "pending", Apply, closing, restart and quit.
#include <functional>
#include <string>
#include <utility>

#include "play_menu_fixture.h"
#include "ui/ui_text.h"

namespace mw::test {
namespace {

struct EventCase {
    const char* event;
    std::function<void(Options&)> start;  // options before opening
    std::function<bool(const MenuModel&)> changed;
    const char* variable;  // label that shows the change
    const char* english;
    const char* spanish;
};

const EventCase kEventCases[] = {
    {"full", [](Options&) {}, [](const MenuModel& m) { return m.fullscreen; }, "full_label", "Fullscreen: On",
     "Pantalla completa: Si"},
    {"full", [](Options& o) { o.fullscreen = true; }, [](const MenuModel& m) { return !m.fullscreen; }, "full_label",
     "Fullscreen: Off", "Pantalla completa: No"},
    {"fit", [](Options&) {}, [](const MenuModel& m) { return m.stretch; }, "fit_label", "Fit: Stretch",
     "Ajuste: Estirar"},
    {"fit", [](Options& o) { o.stretch = true; }, [](const MenuModel& m) { return !m.stretch; }, "fit_label",
     "Fit: Integer", "Ajuste: Entero"},
    {"filter_up", [](Options&) {}, [](const MenuModel& m) { return m.image_filter == 1; }, "filter_label",
     "Filter: Smooth", "Filtro: Suave"},
    {"filter_down", [](Options&) {}, [](const MenuModel& m) { return m.image_filter == 7; }, "filter_label",
     "Filter: HD", "Filtro: HD"},
    {"filter_up", [](Options& o) { o.image_filter = 7; }, [](const MenuModel& m) { return m.image_filter == 0; },
     "filter_label", "Filter: Sharp", "Filtro: Nitido"},
    {"filter_down", [](Options& o) { o.image_filter = 5; }, [](const MenuModel& m) { return m.image_filter == 4; },
     "filter_label", "Filter: CRT phosphor", "Filtro: CRT fosforo"},
    {"vsync", [](Options&) {}, [](const MenuModel& m) { return !m.vsync; }, "vsync_label", "VSync: Off", "VSync: No"},
    {"uncap", [](Options&) {}, [](const MenuModel& m) { return m.uncap_fps; }, "uncap_label", "Unlock FPS: On",
     "FPS sin limite: Si"},
    {"mono", [](Options&) {}, [](const MenuModel& m) { return m.mono_audio; }, "mono_label", "Mono: On", "Mono: Si"},
    {"scale_down", [](Options&) {}, [](const MenuModel& m) { return m.scale == 2; }, "scale_label", "Scale: 2x",
     "Escala: 2x"},
    {"scale_up", [](Options&) {}, [](const MenuModel& m) { return m.scale == 4; }, "scale_label", "Scale: 4x",
     "Escala: 4x"},
    {"scale_up", [](Options& o) { o.scale = 6; }, [](const MenuModel& m) { return m.scale == 6; }, "scale_label",
     "Scale: 6x", "Escala: 6x"},
    {"scale_down", [](Options& o) { o.scale = 1; }, [](const MenuModel& m) { return m.scale == 1; }, "scale_label",
     "Scale: 1x", "Escala: 1x"},
    {"vol_down", [](Options&) {}, [](const MenuModel& m) { return m.volume == 95; }, "vol_label", "Volume: 95%",
     "Volumen: 95%"},
    {"vol_up", [](Options&) {}, [](const MenuModel& m) { return m.volume == 100; }, "vol_label", "Volume: 100%",
     "Volumen: 100%"},
    {"vol_down", [](Options& o) { o.volume = 3; }, [](const MenuModel& m) { return m.volume == 0; }, "vol_label",
     "Volume: 0%", "Volumen: 0%"},
    {"vol_up", [](Options& o) { o.volume = 97; }, [](const MenuModel& m) { return m.volume == 100; }, "vol_label",
     "Volume: 100%", "Volumen: 100%"},
    {"runahead_up", [](Options&) {}, [](const MenuModel& m) { return m.run_ahead == 1; }, "runahead_label",
     "Run-ahead: 1 frame", "Anticipacion: 1 cuadro"},
    {"runahead_up", [](Options& o) { o.run_ahead = 1; }, [](const MenuModel& m) { return m.run_ahead == 2; },
     "runahead_label", "Run-ahead: 2 frames", "Anticipacion: 2 cuadros"},
    {"runahead_up", [](Options& o) { o.run_ahead = 2; }, [](const MenuModel& m) { return m.run_ahead == 2; },
     "runahead_label", "Run-ahead: 2 frames", "Anticipacion: 2 cuadros"},
    {"runahead_down", [](Options& o) { o.run_ahead = 1; }, [](const MenuModel& m) { return m.run_ahead == 0; },
     "runahead_label", "Run-ahead: Off", "Anticipacion: No"},
    {"runahead_down", [](Options&) {}, [](const MenuModel& m) { return m.run_ahead == 0; }, "runahead_label",
     "Run-ahead: Off", "Anticipacion: No"},
    {"rewind", [](Options&) {}, [](const MenuModel& m) { return !m.rewind; }, "rewind_label", "Rewind: Off",
     "Rebobinado: No"},
    {"rewind", [](Options& o) { o.rewind = false; }, [](const MenuModel& m) { return m.rewind; }, "rewind_label",
     "Rewind: On", "Rebobinado: Si"},
};

// A value out of range in the record shows clamped.
TEST_F(PlayMenuTest, RunAheadOutOfRangeOpensClamped) {
    options.run_ahead = 7;
    open();
    EXPECT_EQ(menu.edited().run_ahead, 2);
    EXPECT_EQ(menu.variable_text("runahead_label"), "Run-ahead: 2 frames");
}

TEST_F(PlayMenuTest, EachEventChangesItsValueAndLabelInBothLanguages) {
    for (const EventCase& c : kEventCases) {
        for (int language : {0, 1}) {
            PlayMenu m{labels, pads};
            Options o;
            c.start(o);
            o.language = language;
            m.load();
            m.open_menu(o);
            ASSERT_TRUE(m.fire(c.event)) << c.event;
            EXPECT_TRUE(c.changed(m.edited())) << c.event << " language " << language;
            EXPECT_EQ(m.variable_text(c.variable), language == 1 ? c.spanish : c.english)
                << c.event << " language " << language;
        }
    }
}

TEST_F(PlayMenuTest, UnknownEventsAreRefused) {
    open();
    for (const char* e : {"", "tab4", "b8k", "b0x", "volume_up", "Apply", "tab"}) {
        EXPECT_FALSE(menu.fire(e)) << e;
    }
    EXPECT_EQ(menu.pending(), 0);
}

TEST_F(PlayMenuTest, VolumeDownTwiceShowsNinety) {
    open();
    fire_all({"vol_down", "vol_down"});
    EXPECT_EQ(menu.edited().volume, 90);
    EXPECT_EQ(text("vol_label"), "Volume: 90%");
}

TEST_F(PlayMenuTest, LanguageArrowsToggleAndRelabelEverything) {
    open(0);
    EXPECT_EQ(text("title"), "Options");
    EXPECT_EQ(text("lang_label"), "Language: English");
    ASSERT_TRUE(menu.fire("lang_down"));
    EXPECT_EQ(menu.edited().language, 1);
    EXPECT_EQ(text("title"), "Opciones");
    EXPECT_EQ(text("tab_controls"), "Controles");
    EXPECT_EQ(text("lang_label"), "Idioma: Espanol");
    EXPECT_EQ(text("apply_label"), "Aplicar");
    EXPECT_EQ(text("reset_label"), "Reiniciar");
    EXPECT_EQ(text("quit_label"), "Salir");
    EXPECT_EQ(text("binds_reset"), "Restablecer controles");
    EXPECT_EQ(text("bind_left"), "Izquierda");
    EXPECT_EQ(text("k0"), "Up");  // key names come from the platform
    EXPECT_EQ(text("p0"), "Cruz arriba");
    EXPECT_EQ(text("pad_label"), "Mando: Ninguno");
    EXPECT_EQ(menu.map_label(), "Entrada: Teclado");
    ASSERT_TRUE(menu.fire("lang_up"));
    EXPECT_EQ(menu.edited().language, 0);
    EXPECT_EQ(text("lang_label"), "Language: English");
    EXPECT_EQ(text("pad_label"), "Gamepad: None");
    // The live record keeps its language until Apply.
    EXPECT_EQ(options.language, 0);
    ASSERT_TRUE(menu.fire("lang_up"));
    EXPECT_EQ(options.language, 0);
    ASSERT_TRUE(menu.fire("apply"));
    EXPECT_EQ(options.language, 1);
}

TEST_F(PlayMenuTest, OpeningKeepsLoadedValuesInRange) {
    options.scale = 9;
    options.volume = -20;
    options.gamepad = -4;
    options.image_filter = 12;
    options.language = 5;
    menu.load();
    menu.open_menu(options);
    EXPECT_EQ(menu.edited().scale, 6);
    EXPECT_EQ(menu.edited().volume, 0);
    EXPECT_EQ(menu.edited().gamepad, 0);
    EXPECT_EQ(menu.edited().image_filter, 7);
    EXPECT_EQ(menu.edited().language, 1);
    EXPECT_EQ(menu.pending(), 0);  // what was loaded counts as applied
    EXPECT_EQ(menu.edited().tab, 0);
}

TEST_F(PlayMenuTest, PendingGoesToOneAndBackToZero) {
    open();
    const int apply = element("apply");
    EXPECT_EQ(menu.pending(), 0);
    EXPECT_TRUE(menu.element_has_class(apply, "idle"));
    ASSERT_TRUE(menu.fire("scale_up"));
    EXPECT_EQ(menu.pending(), 1);
    EXPECT_FALSE(menu.element_has_class(apply, "idle"));
    ASSERT_TRUE(menu.fire("scale_down"));
    EXPECT_EQ(menu.pending(), 0);
    EXPECT_TRUE(menu.element_has_class(apply, "idle"));
    // Every compared setting counts; the tab does not.
    const std::pair<const char*, const char*> there_and_back[] = {
        {"full", "full"},          {"fit", "fit"},     {"filter_up", "filter_down"}, {"vsync", "vsync"},
        {"uncap", "uncap"},        {"mono", "mono"},   {"vol_down", "vol_up"},       {"lang_up", "lang_down"},
        {"runahead_up", "runahead_down"}, {"rewind", "rewind"}, {"map_up", "map_down"}};
    for (const auto& [change, undo] : there_and_back) {
        ASSERT_TRUE(menu.fire(change));
        const bool is_setting = std::string(change) != "map_up";  // which bindings are shown is not a setting
        EXPECT_EQ(menu.pending(), is_setting ? 1 : 0) << change;
        ASSERT_TRUE(menu.fire(undo));
        EXPECT_EQ(menu.pending(), 0) << change;
    }
    ASSERT_TRUE(menu.fire("tab3"));
    EXPECT_EQ(menu.pending(), 0);
    ASSERT_TRUE(menu.fire("b2k"));
    menu.capture_key(4, false);
    EXPECT_EQ(menu.pending(), 1);
}

TEST_F(PlayMenuTest, ApplyWithNothingPendingLeavesTheOptionsAlone) {
    open();
    options.volume = 40;  // changed behind the menu's back
    options.dirty = false;
    ASSERT_TRUE(menu.fire("apply"));
    EXPECT_EQ(options.volume, 40);
    EXPECT_FALSE(options.dirty);
    EXPECT_FALSE(menu.flush_applied(options));
    menu.close_menu();
    EXPECT_EQ(options.volume, 40);
    EXPECT_FALSE(options.dirty);
}

TEST_F(PlayMenuTest, ApplyCopiesTheSettingsAndMarksTheRecordDirty) {
    options.invincible = true;
    options.stage_select = true;
    options.debug_menu = true;
    options.skip_checksum = false;
    open();
    fire_all({"full", "fit", "filter_up", "vsync", "uncap", "mono", "scale_up", "vol_down", "lang_up", "runahead_up",
              "runahead_up", "rewind"});
    ASSERT_TRUE(menu.fire("b4k"));
    menu.capture_key(44, false);  // Space for attack
    ASSERT_TRUE(menu.fire("b4p"));
    menu.capture_pad_button(101);
    ASSERT_TRUE(menu.fire("apply"));

    EXPECT_TRUE(options.fullscreen);
    EXPECT_TRUE(options.stretch);
    EXPECT_EQ(options.image_filter, 1);
    EXPECT_FALSE(options.vsync);
    EXPECT_TRUE(options.uncap_fps);
    EXPECT_TRUE(options.mono_audio);
    EXPECT_EQ(options.scale, 4);
    EXPECT_EQ(options.volume, 95);
    EXPECT_EQ(options.language, 1);
    EXPECT_EQ(options.keys[4], 44);
    EXPECT_EQ(options.pads[4], 101);
    EXPECT_EQ(options.run_ahead, 2);
    EXPECT_FALSE(options.rewind);
    EXPECT_TRUE(options.dirty);
    // Cheats, fast boot and the debug switch are not the play menu's.
    EXPECT_TRUE(options.invincible);
    EXPECT_TRUE(options.stage_select);
    EXPECT_TRUE(options.debug_menu);
    EXPECT_FALSE(options.skip_checksum);
    EXPECT_EQ(menu.pending(), 0);
    EXPECT_TRUE(menu.element_has_class(element("apply"), "idle"));

    // The presenter's next flush writes the same values once more.
    Options other;
    EXPECT_TRUE(menu.flush_applied(other));
    EXPECT_EQ(other.volume, 95);
    EXPECT_EQ(other.keys[4], 44);
    EXPECT_TRUE(other.dirty);
    EXPECT_FALSE(menu.flush_applied(other));
}

TEST_F(PlayMenuTest, ClosingDropsUnappliedEditsAndKeepsAppliedOnes) {
    open();
    fire_all({"vol_down", "apply", "vol_down", "scale_up"});
    EXPECT_EQ(menu.filter_preview(), 0);
    menu.close_menu();
    EXPECT_FALSE(menu.is_open());
    EXPECT_EQ(options.volume, 95);
    EXPECT_EQ(options.scale, 3);
    EXPECT_EQ(menu.filter_preview(), -1);
    EXPECT_EQ(menu.gamepad_preview(), -1);
    menu.open_menu(options);
    EXPECT_EQ(menu.edited().volume, 95);
    EXPECT_EQ(menu.edited().scale, 3);
    EXPECT_EQ(menu.pending(), 0);
}

TEST_F(PlayMenuTest, ClosingFlushesAnApplyThePresenterHasNotFlushed) {
    open();
    fire_all({"mono", "apply"});
    options.mono_audio = false;  // as if something had overwritten it before the flush
    menu.close_menu();
    EXPECT_TRUE(options.mono_audio);
    Options other;
    EXPECT_FALSE(menu.flush_applied(other));
}

TEST_F(PlayMenuTest, FilterPreviewShowsTheEditedFilterWhileOpen) {
    options.image_filter = 2;
    open();
    EXPECT_EQ(menu.filter_preview(), 2);
    ASSERT_TRUE(menu.fire("filter_up"));
    EXPECT_EQ(menu.filter_preview(), 3);
    EXPECT_EQ(options.image_filter, 2);
    menu.close_menu();
    EXPECT_EQ(menu.filter_preview(), -1);
    EXPECT_EQ(options.image_filter, 2);
}

TEST_F(PlayMenuTest, ResetRestartsAndDropsUnappliedEdits) {
    open();
    fire_all({"scale_up", "apply", "vol_down", "tab3"});
    options.dirty = false;
    ASSERT_TRUE(menu.fire("reset"));
    EXPECT_FALSE(menu.is_open());
    EXPECT_TRUE(menu.take_restart_request());
    EXPECT_FALSE(menu.take_restart_request());
    EXPECT_EQ(options.scale, 4);      // applied earlier in this opening
    EXPECT_EQ(options.volume, 100);   // never applied
    EXPECT_TRUE(options.dirty);       // the close flushed the applied values
    menu.open_menu(options);
    EXPECT_EQ(menu.edited().volume, 100);
}

TEST_F(PlayMenuTest, QuitAsksOnceAndLeavesTheMenuOpen) {
    open();
    EXPECT_FALSE(menu.take_quit_request());
    ASSERT_TRUE(menu.fire("quit"));
    EXPECT_TRUE(menu.is_open());
    EXPECT_TRUE(menu.take_quit_request());
    EXPECT_FALSE(menu.take_quit_request());
}

TEST_F(PlayMenuTest, NothingOpensBeforeLoading) {
    EXPECT_FALSE(menu.is_available());
    menu.open_menu(options);
    EXPECT_FALSE(menu.is_open());
    menu.load();
    EXPECT_TRUE(menu.is_available());
    menu.open_menu(options);
    EXPECT_TRUE(menu.is_open());
    menu.unload();
    EXPECT_FALSE(menu.is_available());
    EXPECT_FALSE(menu.is_open());
}

TEST_F(PlayMenuTest, ResetControlsRestoresTheDefaultBindings) {
    options.keys = {4, 4, 4, 4, 4, 4, 4, 4};
    options.pads = {-1, -1, -1, -1, -1, -1, -1, -1};
    open();
    ASSERT_TRUE(menu.fire("binds_reset"));
    const std::array<std::int32_t, 8> keys{82, 81, 80, 79, 29, 27, 30, 34};
    const std::array<std::int32_t, 8> pad_buttons{11, 12, 13, 14, 2, 0, 6, 4};
    EXPECT_EQ(menu.edited().keys, keys);
    EXPECT_EQ(menu.edited().pads, pad_buttons);
    EXPECT_EQ(text("k4"), "Z");
    EXPECT_EQ(text("p5"), "A");
    EXPECT_EQ(menu.pending(), 1);
}

} // namespace
} // namespace mw::test
