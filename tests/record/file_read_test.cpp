// Reading a file whole refuses at once what is not a regular file — a FIFO
// (which would wait for a writer for ever), a device, a folder — and names a
// loop of links and a file too large for what it is; a movie read says the
// same in its own words.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "record/movie.h"
#include "romset/fake_set.h"
#include "shared/file_io.h"

#if !defined(_WIN32)
#include <sys/stat.h>

#include "support/fifo_waker.h"
#endif

namespace mw {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
using test::FifoWaker;
#endif

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(FileRead, OnlyARegularFileIsRead) {
    test::TempFolder dir;
    test::write_bytes(dir / "plain", {1, 2, 3});
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3}), read_whole_file(dir / "plain"));
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2}), read_exact(dir / "plain", 2));

    struct Case {
        fs::path path;
        std::string message; // of read_whole_file
        std::string reason;  // of read_movie_file
    };
    std::vector<Case> cases = {
        {dir / "missing", "Cannot open " + (dir / "missing").string(), "not found"},
        {dir.path(), "Cannot open " + dir.path().string(), "a folder, not a file"},
    };
#if !defined(_WIN32)
    ASSERT_EQ(0, ::mkfifo((dir / "fifo").c_str(), 0600));
    fs::create_symlink(dir / "loop_b", dir / "loop_a");
    fs::create_symlink(dir / "loop_a", dir / "loop_b");
    cases.push_back({dir / "fifo", "Cannot open " + (dir / "fifo").string() + ": a FIFO, not a regular file",
                     "a FIFO, not a regular file"});
    cases.push_back({"/dev/null", "Cannot open /dev/null: a device, not a regular file", "a device, not a regular file"});
    cases.push_back({dir / "loop_a", "Cannot open " + (dir / "loop_a").string() + ": a loop of symbolic links",
                     "a loop of symbolic links"});
    const FifoWaker waker(dir / "fifo");
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(c.message, error_of([&] { read_whole_file(c.path); }));
        EXPECT_EQ(c.message, error_of([&] { read_exact(c.path, 1); }));
        Movie m;
        m.author = "kept";
        MovieRefusal kind = MovieRefusal::Damaged;
        EXPECT_EQ(c.reason, read_movie_file(c.path, m, kind, 0));
        EXPECT_EQ(MovieRefusal::None, kind);
        EXPECT_EQ("kept", m.author);
    }
}

// A sparse file of 10 GB is refused by its size, before a byte is read.
TEST(FileRead, AFileTooLargeForAMovieIsNamedSo) {
    test::TempFolder dir;
    const fs::path big = dir / "big.mwmovie";
    test::write_bytes(big, {'M', 'W'});
    std::error_code ec;
    fs::resize_file(big, 10737418240ull, ec);
    if (ec) {
        GTEST_SKIP() << "no sparse file of 10 GB here: " << ec.message();
    }
    Movie m;
    MovieRefusal kind = MovieRefusal::Damaged;
    // 256 MiB of body and the 64-byte header: 268435456 + 64.
    EXPECT_EQ("too large (10737418240 bytes, at most 268435520)", read_movie_file(big, m, kind, 0));
    EXPECT_EQ(MovieRefusal::None, kind);
    EXPECT_EQ(big.string() + " is too large (10737418240 bytes, at most 1000)",
              error_of([&] { read_whole_file(big, 1000); }));
}

} // namespace
} // namespace mw
