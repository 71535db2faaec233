// Builds the demo set: takes the four programs (assembled at build time),
// draws the art, and lays both out in the chips of the MAME set exactly
// where the board will look for them after preparation.
//
// Where things go (the prepared "mainrom.bin" is the 4 MiB program image the
// main and sub CPUs see from physical 0x400000, eight 512 KiB slots each
// holding one 64 KiB program chip eight times over):
//   main CPU   window 7 after reset, 0x7FE000  -> "mw3_prg7.bin" $E000-$FFFF
//   sub CPU    window 7 = 0x600000 | SUB_WIN7 << 13 (set by the main CPU)
//   data       blocks of DATA_HI/MAPx_BLK/PALx_BLK (maps and palettes)
//   sound CPU  fixed window $C000-$FFFF        -> "mw1_snd0b.bin" $0000-$3FFF
//   MCU        internal ROM $F000-$FFFF        -> "vlx07-07b2.mcu"
//   chime      voice bank CHIME_BANK           -> "mw_voi-N.bin"
//   tiles      "mw_chr-0..5.bin" (pixels), "mw_chr-8.bin" (mask)
//   sprites    "mw_obj-0..7.bin"
#include "demo/demo_set.h"

#include <map>

#include "demo/demo_art.h"
#include "demo_main_assembled.h"
#include "demo_mcu_assembled.h"
#include "demo_sound_assembled.h"
#include "demo_sub_assembled.h"
#include "shared/file_io.h"
#include "romset/rom_set.h"
#include "romset/rom_source.h"
#include "shared/error.h"
#include "shared/system_text.h"

namespace mw::demo {

namespace {

constexpr std::uint32_t kRomBase = 0x400000;    // physical start of the program image
constexpr std::uint32_t kWindowSize = 0x2000;   // one bank window
constexpr std::uint32_t kVoiceChipSize = 0x20000;
constexpr std::uint32_t kVoiceBankSize = 0x8000; // the MCU's voice window

int symbol(const AssembledProgram& program, const char* program_name, std::string_view name) {
    for (const AssembledSymbol& s : program.symbols) {
        if (s.name == name) {
            return s.value;
        }
    }
    throw Error(std::string("demo: ") + program_name + " lacks the symbol " + std::string(name));
}

// Which bank of 32 KiB the MCU's voice window shows for a voice bank register
// value: the upper six bits pick one of six 128 KiB parts, the low two bits
// one of its four banks (the first part with its halves swapped).
int voice_bank(int value) {
    switch (value & 0xFC) {
    case 0xF8: return (value ^ 2) & 3;
    case 0xF4: return 4 + (value & 3);
    case 0xEC: return 8 + (value & 3);
    case 0xDC: return 12 + (value & 3);
    case 0xBC: return 16 + (value & 3);
    case 0x7C: return 20 + (value & 3);
    default: return value & 3;
    }
}

class Chips {
public:
    explicit Chips(const SetDescriptor& set) : set_(set) {
        for (const RomFile& f : common_rom_files()) {
            add(f);
        }
        for (const RomFile& f : set.specific_files) {
            add(f);
        }
    }

    std::vector<std::uint8_t>& chip(const std::string& name) {
        const auto it = chips_.find(name);
        if (it == chips_.end()) {
            throw Error("demo: no chip " + name);
        }
        return it->second;
    }

    // A byte of the program image at physical address `physical`: the slot's
    // chip, at the offset modulo its 64 KiB (every slot mirrors its chip).
    void put_physical(std::uint32_t physical, std::uint8_t value) {
        if (physical < kRomBase || physical >= kRomBase + kMainRomSize) {
            throw Error("demo: physical address outside the program image");
        }
        const std::uint32_t offset = physical - kRomBase;
        const std::uint32_t slot = offset & ~(kMainSlotSize - 1);
        for (const RomSlot& s : set_.program_roms) {
            if (s.offset == slot) {
                chip(s.name)[offset % kProgramRomSize] = value;
                return;
            }
        }
        throw Error("demo: no program chip for that slot");
    }

    // An assembled program seen through an 8 KiB window at `logical_base`
    // that shows physical `physical_base`.
    void put_window(const AssembledProgram& program, std::uint16_t logical_base, std::uint32_t physical_base) {
        for (const AssembledChunk& c : program.chunks) {
            for (std::size_t i = 0; i < c.bytes.size(); ++i) {
                const std::uint32_t a = std::uint32_t(c.address) + std::uint32_t(i);
                if (a < logical_base || a >= std::uint32_t(logical_base) + kWindowSize) {
                    throw Error("demo: program byte outside its window");
                }
                put_physical(physical_base + (a - logical_base), c.bytes[i]);
            }
        }
    }

    // An assembled program into one chip, `org_base` at offset 0.
    void put_chip(const AssembledProgram& program, const std::string& name, std::uint32_t org_base) {
        std::vector<std::uint8_t>& bytes = chip(name);
        for (const AssembledChunk& c : program.chunks) {
            for (std::size_t i = 0; i < c.bytes.size(); ++i) {
                const std::uint32_t a = std::uint32_t(c.address) + std::uint32_t(i);
                if (a < org_base || a - org_base >= bytes.size()) {
                    throw Error("demo: program byte outside " + name);
                }
                bytes[a - org_base] = c.bytes[i];
            }
        }
    }

    void put_block(std::uint32_t physical, const std::vector<std::uint8_t>& data) {
        if (data.size() > kWindowSize) {
            throw Error("demo: data block larger than a window");
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            put_physical(physical + std::uint32_t(i), data[i]);
        }
    }

    // An image cut into equal chips "prefix0.bin", "prefix1.bin", ...
    void split(const std::vector<std::uint8_t>& image, const std::string& prefix, int first, int count) {
        for (int k = 0; k < count; ++k) {
            std::vector<std::uint8_t>& bytes = chip(prefix + std::to_string(first + k) + ".bin");
            const std::size_t from = std::size_t(k) * bytes.size();
            if (from + bytes.size() > image.size()) {
                throw Error("demo: image smaller than its chips");
            }
            std::copy(image.begin() + std::ptrdiff_t(from), image.begin() + std::ptrdiff_t(from + bytes.size()),
                      bytes.begin());
        }
    }

    std::vector<DemoFile> files() const {
        std::vector<DemoFile> out;
        for (const std::string& name : order_) {
            out.push_back({name, chips_.at(name)});
        }
        return out;
    }

private:
    void add(const RomFile& f) {
        const std::string name = f.name;
        const bool voice = name.rfind("mw_voi-", 0) == 0;
        const bool tiles = name.rfind("mw_chr-", 0) == 0;
        const std::uint8_t fill = voice ? 0x80 : (tiles ? 0x00 : 0xFF);
        chips_.emplace(name, std::vector<std::uint8_t>(f.size, fill));
        order_.push_back(name);
    }

    const SetDescriptor& set_;
    std::map<std::string, std::vector<std::uint8_t>> chips_;
    std::vector<std::string> order_;
};

} // namespace

const DemoPrograms& demo_programs() {
    static constexpr DemoPrograms programs{k_demo_main, k_demo_sub, k_demo_sound, k_demo_mcu};
    return programs;
}

std::vector<DemoFile> build_demo_set() {
    const DemoPrograms& programs = demo_programs();
    const AssembledProgram& main = programs.main;
    const AssembledProgram& sub = programs.sub;
    const AssembledProgram& sound = programs.sound;
    const AssembledProgram& mcu = programs.mcu;
    auto main_sym = [&](const char* n) { return symbol(main, "main CPU program", n); };
    auto sub_sym = [&](const char* n) { return symbol(sub, "sub CPU program", n); };
    auto mcu_sym = [&](const char* n) { return symbol(mcu, "MCU program", n); };

    Chips chips(gloamrot_set());

    // Programs.
    chips.put_window(main, 0xE000, 0x7FE000);
    chips.put_window(sub, 0xE000, 0x600000u | (std::uint32_t(main_sym("SUB_WIN7")) << 13));
    chips.put_chip(sound, gloamrot_set().first_sound_rom, 0xC000);
    chips.put_chip(mcu, "vlx07-07b2.mcu", 0xF000);

    // Art and the data blocks the main CPU copies from.
    ArtSymbols sym;
    sym.title_top_page = main_sym("TITLE_TOP");
    sym.title_bottom_page = main_sym("TITLE_BOT");
    sym.bulb_code = main_sym("BULB");
    sym.star_colour = sub_sym("STAR_COL");
    sym.window_colour = sub_sym("WINDOW_COL");
    sym.bulb_colour = sub_sym("BULB_COL");
    sym.sprite_orb = main_sym("SPR_ORB");
    sym.sprite_ghost = main_sym("SPR_GHOST");
    sym.sprite_bat = main_sym("SPR_BAT");
    sym.sprite_spark = main_sym("SPR_SPARK");
    sym.sprite_hero = main_sym("SPR_HERO");
    sym.sprite_shade = main_sym("SPR_SHADE");
    sym.sprite_small = main_sym("SPR_SMALL");
    const DemoArt art = draw_demo_art(sym);

    const std::uint32_t data_base = std::uint32_t(main_sym("DATA_HI")) << 21;
    auto block = [&](const char* n) { return data_base | (std::uint32_t(main_sym(n)) << 13); };
    chips.put_block(block("MAP0_BLK"), art.map0);
    chips.put_block(block("MAP1_BLK"), art.map1);
    chips.put_block(block("PAL0_BLK"), art.palette_sprites);
    chips.put_block(block("PAL1_BLK"), art.palette_tiles);

    chips.split(art.tile_gfx, "mw_chr-", 0, 6);
    chips.split(art.tile_mask, "mw_chr-", 8, 1);
    chips.split(art.sprite_gfx, "mw_obj-", 0, 8);

    // The chime, at the start of the voice bank the MCU selects.
    const std::vector<std::uint8_t> chime = synth_chime(mcu_sym("CHIME_RATE"));
    if (chime.size() > kVoiceBankSize) {
        throw Error("demo: the chime does not fit its voice bank");
    }
    const std::uint32_t voice_offset = std::uint32_t(voice_bank(mcu_sym("CHIME_BANK"))) * kVoiceBankSize;
    std::vector<std::uint8_t>& voice_chip = chips.chip("mw_voi-" + std::to_string(voice_offset / kVoiceChipSize) + ".bin");
    std::copy(chime.begin(), chime.end(), voice_chip.begin() + std::ptrdiff_t(voice_offset % kVoiceChipSize));

    return chips.files();
}

void write_demo_set(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const DemoFile& f : build_demo_set()) {
        write_whole_file(folder / f.name, f.bytes);
    }
}

std::filesystem::path write_and_prepare_demo(const std::filesystem::path& data_folder, const ReportLine& report) {
    const std::filesystem::path mame = data_folder / "demo" / "mame";
    const std::filesystem::path prepared = data_folder / "demo" / "rom";
    write_demo_set(mame);
    report("Demo set written to " + system_text(mame));
    prepare_set(scan_rom_folder(mame), prepared, false, report);
    return prepared;
}

} // namespace mw::demo
