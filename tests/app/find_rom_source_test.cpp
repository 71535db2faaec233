// The automatic search for a ROM source as one table: five candidate folders
// (data folder, current folder, program folder, the current folder's parent,
// the program folder's parent) searched in three passes (a prepared "rom"
// folder, then "gloamrot.zip" as a regular file, then a MAME ROM folder as
// "rom" or as the candidate itself), with the data folder's "rom" when
// nothing is found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "app/startup.h"

namespace fs = std::filesystem;

namespace mw {
namespace {

enum Folder { Data, Current, Program, CurrentParent, ProgramParent };

enum class Item {
    Prepared,           // rom/ with the seven images
    PreparedIncomplete, // rom/ with six of them
    Zip,                // gloamrot.zip, a regular file
    ZipLink,            // gloamrot.zip, a symbolic link to a regular file
    ZipFolder,          // gloamrot.zip, a folder
    MameInRom,          // rom/ holding the MAME set's files
    MameHere,           // the MAME set's files in the folder itself
};

struct Placed {
    Folder folder;
    Item item;
};

enum class Found { Rom, Zip, Here };

struct Case {
    const char* name;
    std::vector<Placed> placed;
    Folder where;  // the expected result's folder...
    Found what;    // ...and what in it
};

void touch(const fs::path& p) { std::ofstream(p, std::ios::binary) << "x"; }

void place(const fs::path& folder, Item item, const fs::path& scratch) {
    static const char* const kImages[] = {"mainrom.bin", "audiocpu.bin", "mcu.bin",    "voice.bin",
                                          "tgentmap.bin", "tgenmask.bin", "sprites.bin"};
    // The six files by which the set is recognised; sizes do not matter here.
    static const char* const kSignature[] = {"mw1_prg0.bin", "mw3_prg5.bin", "mw3_prg6.bin",
                                             "mw3_prg7.bin", "mw1_snd0b.bin", "vlx07-07b2.mcu"};
    switch (item) {
    case Item::Prepared:
    case Item::PreparedIncomplete:
        fs::create_directories(folder / "rom");
        for (const char* f : kImages) {
            if (item == Item::PreparedIncomplete && std::string(f) == "sprites.bin") {
                continue;
            }
            touch(folder / "rom" / f);
        }
        break;
    case Item::Zip: touch(folder / "gloamrot.zip"); break;
    case Item::ZipLink:
        touch(scratch / "elsewhere.zip");
        fs::create_symlink(scratch / "elsewhere.zip", folder / "gloamrot.zip");
        break;
    case Item::ZipFolder: fs::create_directories(folder / "gloamrot.zip"); break;
    case Item::MameInRom:
    case Item::MameHere: {
        const fs::path dir = item == Item::MameInRom ? folder / "rom" : folder;
        fs::create_directories(dir);
        for (const char* f : kSignature) {
            touch(dir / f);
        }
        break;
    }
    }
}

class FindRomSource : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root = fs::temp_directory_path() / ("mw-find-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(root);
        root = fs::canonical(root);
        saved_current = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(saved_current);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    fs::path saved_current;
};

TEST_F(FindRomSource, CandidatesAndPassesInOrder) {
    const std::vector<Case> cases = {
        {"nothing anywhere", {}, Data, Found::Rom},
        {"prepared in the last candidate", {{ProgramParent, Item::Prepared}}, ProgramParent, Found::Rom},
        {"first prepared candidate wins", {{Program, Item::Prepared}, {Current, Item::Prepared}}, Current, Found::Rom},
        {"prepared before any archive", {{Data, Item::Zip}, {CurrentParent, Item::Prepared}}, CurrentParent, Found::Rom},
        {"an incomplete prepared folder is not one",
         {{Data, Item::PreparedIncomplete}, {ProgramParent, Item::Prepared}}, ProgramParent, Found::Rom},
        {"first archive candidate wins", {{CurrentParent, Item::Zip}, {Program, Item::Zip}}, Program, Found::Zip},
        {"archive before a MAME folder", {{Data, Item::MameInRom}, {ProgramParent, Item::Zip}}, ProgramParent,
         Found::Zip},
        {"an archive folder is skipped", {{Data, Item::ZipFolder}, {Current, Item::MameHere}}, Current, Found::Here},
        {"rom before the candidate itself", {{Current, Item::MameHere}, {Current, Item::MameInRom}}, Current,
         Found::Rom},
        {"first MAME candidate wins", {{CurrentParent, Item::MameInRom}, {Data, Item::MameHere}}, Data, Found::Here},
        {"MAME folder in the last candidate", {{ProgramParent, Item::MameHere}}, ProgramParent, Found::Here},
#if !defined(_WIN32)
        {"a linked archive is skipped", {{Data, Item::ZipLink}, {ProgramParent, Item::Zip}}, ProgramParent,
         Found::Zip},
        {"only a linked archive: nothing found", {{Current, Item::ZipLink}}, Data, Found::Rom},
#endif
    };
    int n = 0;
    for (const Case& c : cases) {
        // Five distinct folders: root/<n>/data, root/<n>/a/cur, root/<n>/b/prog,
        // with root/<n>/a and root/<n>/b as the two parents.
        const fs::path base = root / std::to_string(n++);
        const fs::path folders[5] = {base / "data", base / "a" / "cur", base / "b" / "prog", base / "a", base / "b"};
        for (const fs::path& f : folders) {
            fs::create_directories(f);
        }
        const fs::path scratch = base / "scratch";
        fs::create_directories(scratch);
        for (const Placed& p : c.placed) {
            place(folders[p.folder], p.item, scratch);
        }
        fs::current_path(folders[Current]);
        const fs::path found = find_rom_source(folders[Program] / "mirewick", folders[Data]);
        fs::path expected = folders[c.where];
        if (c.what == Found::Rom) {
            expected /= "rom";
        } else if (c.what == Found::Zip) {
            expected /= "gloamrot.zip";
        }
        EXPECT_EQ(found.lexically_normal(), expected.lexically_normal()) << c.name;
    }
}

} // namespace
} // namespace mw
