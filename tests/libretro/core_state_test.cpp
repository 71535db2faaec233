// The core's states: a round trip continues exactly, the size stays fixed,
// the bytes are a state file the program reads (and the other way round),
// and a damaged state or one of another set is refused without touching the
// board.
#include <gtest/gtest.h>

#include <fstream>

#include "core_fixture.h"

namespace mw::test {
namespace {

struct Tail {
    std::vector<std::uint32_t> picture;
    std::vector<std::int16_t> sound;
    std::vector<std::uint8_t> state;
};

// `frames` more frames with a pad pattern that moves the demo's player.
Tail run_on(TestFrontend& f, int frames) {
    f.sound.clear();
    f.run(frames, [](int i) {
        return i % 20 < 10 ? std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_RIGHT, RETRO_DEVICE_ID_JOYPAD_B}
                           : std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_LEFT};
    });
    return {f.picture, f.sound, f.serialize()};
}

class CoreStates : public CoreTest, public ::testing::WithParamInterface<bool> {
protected:
    fs::path content() const { return GetParam() ? mame() : fs::path(); }
};

TEST_P(CoreStates, RoundTripContinuesExactly) {
    auto f = frontend();
    ASSERT_TRUE(f->load(content()));
    f->run(50);
    const std::vector<std::uint8_t> saved = f->serialize();
    const Tail straight = run_on(*f, 40);
    f->unload();

    ASSERT_TRUE(f->load(content()));
    f->run(7); // somewhere else entirely
    ASSERT_TRUE(f->unserialize(saved)) << f->log_text();
    const Tail again = run_on(*f, 40);
    EXPECT_TRUE(again.picture == straight.picture);
    EXPECT_TRUE(again.sound == straight.sound);
    EXPECT_TRUE(again.state == straight.state);
}

TEST_P(CoreStates, SizeStaysFixed) {
    auto f = frontend();
    ASSERT_TRUE(f->load(content()));
    const std::size_t size = f->retro_serialize_size();
    ASSERT_GT(size, 64u);
    for (int frames : {1, 30, 200}) {
        f->run(frames);
        EXPECT_EQ(f->retro_serialize_size(), size);
        std::vector<std::uint8_t> state(size);
        EXPECT_TRUE(f->retro_serialize(state.data(), state.size()));
        EXPECT_FALSE(f->retro_serialize(state.data(), size - 1)); // never cut short
    }
}

// The core's state is a state file: the program started from it shows, N
// frames on, the picture the core shows N frames on.
TEST_P(CoreStates, TheProgramContinuesTheCoresState) {
    auto f = frontend();
    ASSERT_TRUE(f->load(content()));
    f->run(60);
    const std::vector<std::uint8_t> saved = f->serialize();
    const fs::path file = dir.path() / "core.mwstate";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(saved.data()), std::streamsize(saved.size()));
    f->run(45);
    const ProbeOutput program = probe(dir.path(), content().empty() ? fs::path() : mame(), 45,
                                      {"--audio-resampler", "1", "--load-state", file.string()});
    ASSERT_EQ(program.picture.size(), 288u * 224u) << program.err;
    EXPECT_TRUE(program.picture == f->picture);
    EXPECT_TRUE(expected_int16(std::vector<float>(program.sound.end() - 792 * 2, program.sound.end())) ==
                std::vector<std::int16_t>(f->sound.end() - 792 * 2, f->sound.end()));
}

INSTANTIATE_TEST_SUITE_P(Content, CoreStates, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "set" : "demo"); });

// Damage of every kind: the refusal is logged and shown, and the board is
// exactly as it was.
struct Damage {
    const char* name;
    void (*apply)(std::vector<std::uint8_t>&);
};
const Damage kDamages[] = {
    {"payload_byte", [](std::vector<std::uint8_t>& s) { s[s.size() / 2] ^= 0x01; }},
    {"magic", [](std::vector<std::uint8_t>& s) { s[0] = 'X'; }},
    {"checksum", [](std::vector<std::uint8_t>& s) { s[60] ^= 0x80; }},
    {"cut_short", [](std::vector<std::uint8_t>& s) { s.resize(s.size() / 3); }},
    {"header_only", [](std::vector<std::uint8_t>& s) { s.resize(40); }},
    {"empty", [](std::vector<std::uint8_t>& s) { s.clear(); }},
    {"newer_format", [](std::vector<std::uint8_t>& s) { s[8] = 0x7F; }},
};

class CoreDamagedStates : public CoreTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(CoreDamagedStates, RefusedWithoutTouchingTheBoard) {
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    f->run(30);
    std::vector<std::uint8_t> state = f->serialize();
    f->run(20);
    const std::vector<std::uint8_t> before = f->serialize();
    GetParam().apply(state);
    f->log_lines.clear();
    EXPECT_FALSE(f->unserialize(state));
    EXPECT_NE(f->log_text().find("Cannot load state: "), std::string::npos) << f->log_text();
    EXPECT_FALSE(f->messages.empty());
    EXPECT_TRUE(f->serialize() == before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CoreDamagedStates, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A state of the demo does not go into the generated set, nor the other way.
TEST_F(CoreTest, StateOfAnotherSetRefused) {
    auto f = frontend();
    ASSERT_TRUE(f->load({}));
    f->run(10);
    const std::vector<std::uint8_t> demo_state = f->serialize();
    f->unload();
    ASSERT_TRUE(f->load(mame()));
    f->run(10);
    const std::vector<std::uint8_t> before = f->serialize();
    EXPECT_FALSE(f->unserialize(demo_state));
    EXPECT_NE(f->log_text().find("Cannot load state: "), std::string::npos);
    EXPECT_TRUE(f->serialize() == before);
}

} // namespace
} // namespace mw::test
