// Content the core is given: gloamrot.zip prepared once into the system
// folder and used again after, and whatever is not the set refused with the
// program's own message, through the front end's log and its messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "core_fixture.h"
#include "romset/fake_zip.h"

namespace mw::test {
namespace {

std::string core_error(const TestFrontend& f) {
    // The last line logged, without its newline.
    if (f.log_lines.empty()) {
        return {};
    }
    std::string line = f.log_lines.back();
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    return line;
}

TEST_F(CoreTest, ZipPreparedOnceThenUsedAsItIs) {
    const fs::path zip = dir.path() / "gloamrot.zip";
    write_zip(zip, fake_set_entries());
    const auto contains = [](const TestFrontend& f, const std::string& what) {
        return f.log_text().find(what) != std::string::npos;
    };
    std::vector<std::uint8_t> first_state;
    {
        auto f = frontend();
        ASSERT_TRUE(f->load(zip)) << f->log_text();
        EXPECT_TRUE(contains(*f, "Extracting ")) << f->log_text();
        EXPECT_TRUE(contains(*f, "Prepared set 'gloamrot'")) << f->log_text();
        EXPECT_TRUE(fs::is_regular_file(system() / "mirewick" / "rom" / "mainrom.bin"));
        f->run(20);
        first_state = f->serialize();
    }
    {
        auto f = frontend();
        ASSERT_TRUE(f->load(zip)) << f->log_text();
        EXPECT_FALSE(contains(*f, "Extracting ")) << f->log_text();
        EXPECT_FALSE(contains(*f, "Prepared set")) << f->log_text();
        f->run(20);
        EXPECT_TRUE(f->serialize() == first_state); // the same set, the same run
    }
    {
        // Another source prepares again.
        auto f = frontend();
        ASSERT_TRUE(f->load(mame() / "mw_voi-0.bin")) << f->log_text();
        EXPECT_TRUE(contains(*f, "Prepared set 'gloamrot'")) << f->log_text();
        f->run(20);
        EXPECT_TRUE(f->serialize() == first_state); // the folder holds the same files
    }
}

// Nothing reaches standard output or standard error: preparing a zip, the
// demo, a run, a state, a refusal all speak through the front end.
TEST_F(CoreTest, NothingOnTheConsole) {
    const fs::path zip = dir.path() / "gloamrot.zip";
    write_zip(zip, fake_set_entries());
    const fs::path captured = dir.path() / "console.txt";
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = dup(1), err = dup(2);
    const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    dup2(file, 1);
    dup2(file, 2);
    bool loaded = false;
    {
        auto f = frontend();
        loaded = f->load(zip);
        f->run(30);
        const std::vector<std::uint8_t> state = f->serialize();
        f->unserialize(std::vector<std::uint8_t>(state.begin(), state.begin() + 100));
        f->unload();
        loaded = f->load({}) && loaded;
        f->run(30);
        f->unload();
        write_bytes(dir.path() / "other.zip", {1, 2, 3});
        loaded = !f->load(dir.path() / "other.zip") && loaded;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    close(file);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(slurp(captured), "");
}

// Content that is not the set: the core says what the program says.
struct Refusal {
    const char* name;
    // Writes the content under `root`; returns {what the core loads, what the program is given}.
    std::pair<fs::path, fs::path> (*write)(const fs::path& root);
};

std::vector<ZipEntry> set_without(const std::string& name) {
    std::vector<ZipEntry> entries = fake_set_entries();
    std::erase_if(entries, [&](const ZipEntry& e) { return e.name == name; });
    return entries;
}

const Refusal kRefusals[] = {
    {"zip_of_something_else",
     [](const fs::path& root) {
         const fs::path zip = root / "gloamrot.zip";
         write_zip(zip, {ZipEntry::file("readme.txt", {'h', 'i'})});
         return std::pair{zip, zip};
     }},
    {"clone_zip",
     [](const fs::path& root) {
         const fs::path zip = root / "gloamrot2.zip";
         write_zip(zip, fake_set_entries());
         return std::pair{zip, zip};
     }},
    {"zip_missing_a_file",
     [](const fs::path& root) {
         const fs::path zip = root / "gloamrot.zip";
         write_zip(zip, set_without(std::string(kFakeSetFiles[29].name)));
         return std::pair{zip, zip};
     }},
    {"not_a_zip",
     [](const fs::path& root) {
         const fs::path zip = root / "gloamrot.zip";
         write_bytes(zip, std::vector<std::uint8_t>(300, 0x42));
         return std::pair{zip, zip};
     }},
    {"file_of_another_folder",
     [](const fs::path& root) {
         fs::create_directories(root / "notes");
         write_bytes(root / "notes" / "notes.txt", {'n', 'o'});
         return std::pair{root / "notes" / "notes.txt", root / "notes"};
     }},
};

class CoreRefusals : public CoreTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CoreRefusals, WithTheProgramsMessage) {
    const fs::path root = dir.path() / "content";
    fs::create_directories(root);
    const auto [content, program_source] = GetParam().write(root);

    const ProgramResult program =
        run_program(dir.path(), {program_source.string(), "--data", (dir.path() / "program-data").string(),
                                 "--headless", "--frames", "1"});
    ASSERT_EQ(program.exit_code, 1) << program.out;
    ASSERT_EQ(program.err.rfind("error: ", 0), 0u) << program.err;
    std::string said = program.err.substr(7);
    while (!said.empty() && said.back() == '\n') {
        said.pop_back();
    }

    auto f = frontend();
    EXPECT_FALSE(f->load(content));
    EXPECT_EQ(core_error(*f), said);
    ASSERT_FALSE(f->messages.empty());
    EXPECT_EQ(f->messages.back(), said);
    EXPECT_FALSE(fs::exists(system() / "mirewick" / "rom" / "mainrom.bin"));
}

INSTANTIATE_TEST_SUITE_P(Content, CoreRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace mw::test
