// Saving into a slot and taking a screenshot when things go wrong: a disk
// that fills up part-way, a run killed at any moment. Each failure says so
// (standard error and the line over the game), and every file that was
// there before stays whole: the slot, its backup, the earlier pictures. No
// half-written file is left under a final name. POSIX: the full disk is a
// child process's file-size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../child_process.h"
#include "support/demo_prepared_set.h"
#include "support/scripted_presenter.h"
#include "session/session.h"
#include "record/state_file.h"
#include "romset/fake_set.h"
#include "shared/file_io.h"

namespace mw {
namespace {

namespace fs = std::filesystem;

const PreparedSet& demo() { return test::demo_prepared_set(); }

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_text(const fs::path& p) {
    const std::vector<std::uint8_t> b = test::read_bytes(p);
    return std::string(b.begin(), b.end());
}

// Standard error of the calling (child) process goes to `path`.
void send_stderr_to(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    ::close(fd);
}

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override {
        RunConfig cfg;
        cfg.headless = true;
        cfg.data_folder = data_.path();
        session_ = std::make_unique<Session>(std::move(cfg));
        session_->load(demo());
        session_->reset(false);
        auto p = std::make_unique<test::ScriptedPresenter>();
        presenter_ = p.get();
        session_->presenter = std::move(p);
        session_->set_audio(make_null_audio());
        session_->input_backend = make_null_input();
        session_->options.state_slot = 4;
    }
    Session& s() { return *session_; }
    void run(int frames) {
        for (int i = 0; i < frames; ++i) {
            s().run_frame();
        }
    }
    fs::path slot() const { return data_ / "states" / "gloamrot-4.mwstate"; }
    fs::path backup() const { return data_ / "states" / "gloamrot-4.mwstate.bak"; }
    // A slot file and a backup of two different moments.
    void save_twice() {
        run(10);
        ASSERT_TRUE(s().save_slot());
        run(10);
        ASSERT_TRUE(s().save_slot());
        run(10);
        old_slot_ = read_whole_file(slot());
        old_backup_ = read_whole_file(backup());
        ASSERT_NE(old_slot_, old_backup_);
    }
    // The file is a whole state file of this set.
    static bool loads(const std::vector<std::uint8_t>& file) {
        Board b;
        b.load(demo());
        b.reset(false);
        return decode_state_file(file, b).empty();
    }

    test::TempFolder data_;
    std::unique_ptr<Session> session_;
    test::ScriptedPresenter* presenter_ = nullptr;
    std::vector<std::uint8_t> old_slot_;
    std::vector<std::uint8_t> old_backup_;
};

TEST_F(SaveFaults, AFullDiskLeavesTheSlotAndItsBackupWhole) {
    save_twice();
    const fs::path err_path = data_ / "stderr.txt";
    // Room for half the state file; in the second case there is no backup
    // yet, and none may appear.
    for (const bool without_backup : {false, true}) {
        if (without_backup) {
            fs::remove(backup());
        }
        const int code = test::run_in_child(
            [&] {
                send_stderr_to(err_path);
                const bool saved = s().save_slot();
                return !saved && presenter_->messages.back() == "Cannot save state 4: the file cannot be written"
                           ? 0
                           : 1;
            },
            test::ChildLimits{.file_size = long(old_slot_.size() / 2)});
        EXPECT_EQ(code, 0) << without_backup;
        EXPECT_EQ(read_text(err_path), "Cannot save state " + slot().string() + ": Cannot write " + slot().string() + "\n");
        EXPECT_EQ(read_whole_file(slot()), old_slot_);
        if (without_backup) {
            EXPECT_EQ(names_in(data_ / "states"), std::vector<std::string>{"gloamrot-4.mwstate"});
        } else {
            EXPECT_EQ(read_whole_file(backup()), old_backup_);
            EXPECT_EQ(names_in(data_ / "states"),
                      (std::vector<std::string>{"gloamrot-4.mwstate", "gloamrot-4.mwstate.bak"}));
        }
    }
    // The slot still loads, and the next save with room works as before.
    const std::uint64_t frame = s().board.frame_counter;
    EXPECT_TRUE(s().load_slot());
    EXPECT_LT(s().board.frame_counter, frame);
    EXPECT_TRUE(s().save_slot());
    EXPECT_EQ(read_whole_file(backup()), old_slot_);
    EXPECT_EQ(names_in(data_ / "states"), (std::vector<std::string>{"gloamrot-4.mwstate", "gloamrot-4.mwstate.bak"}));
}

// Killed at random moments of saving over and over: the slot is always a
// whole state file that loads (the old one or a new one), so is the backup,
// and the next save leaves nothing else behind.
TEST_F(SaveFaults, ASaveKilledAtAnyMomentLeavesAWholeSlot) {
    save_twice();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(s().save_slot());
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    std::mt19937 rng(815);
    std::uniform_int_distribution<long> delay(0, std::max<long>(1, long(took.count()) * 3));
    for (int round = 0; round < 16; ++round) {
        write_whole_file(slot(), old_slot_);
        write_whole_file(backup(), old_backup_);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            send_stderr_to("/dev/null");
            ::close(ready[0]);
            const char go = 1;
            if (write(ready[1], &go, 1) != 1) _exit(1);
            for (;;) {
                s().run_frame();
                s().save_slot();
            }
        }
        ::close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);

        const std::vector<std::uint8_t> now = read_whole_file(slot());
        EXPECT_TRUE(loads(now)) << "round " << round;
        EXPECT_TRUE(loads(read_whole_file(backup()))) << "round " << round;
        ASSERT_TRUE(s().save_slot());
        EXPECT_EQ(read_whole_file(backup()), now) << round;
        EXPECT_EQ(names_in(data_ / "states"), (std::vector<std::string>{"gloamrot-4.mwstate", "gloamrot-4.mwstate.bak"}))
            << round;
    }
}

// The same without chance: the save runs in a child stopped at each of its
// system calls in turn, and at each stop (a moment it could be killed) the
// slot and the backup are whole state files.
TEST_F(SaveFaults, StoppedAtEverySystemCallOfASaveTheSlotIsWhole) {
    save_twice();
    run(5);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(2);
        }
        raise(SIGSTOP);
        _exit(s().save_slot() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "this system does not let a test trace its child";
    }
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
    int stops = 0;
    int signal = 0;
    for (;;) {
        ASSERT_EQ(ptrace(PTRACE_SYSCALL, pid, nullptr, signal), 0);
        signal = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (!WIFSTOPPED(status)) {
            break;
        }
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status); // not ours: handed on
            continue;
        }
        ++stops;
        ASSERT_TRUE(fs::exists(slot())) << "stop " << stops;
        ASSERT_TRUE(fs::exists(backup())) << "stop " << stops;
        EXPECT_TRUE(loads(read_whole_file(slot()))) << "stop " << stops;
        EXPECT_TRUE(loads(read_whole_file(backup()))) << "stop " << stops;
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(stops, 10); // entries and exits of the opens, writes and renames at least
    EXPECT_EQ(read_whole_file(backup()), old_slot_);
    EXPECT_NE(read_whole_file(slot()), old_slot_);
    EXPECT_EQ(names_in(data_ / "states"), (std::vector<std::string>{"gloamrot-4.mwstate", "gloamrot-4.mwstate.bak"}));
}

TEST_F(SaveFaults, AFullDiskLeavesNoPartOfAScreenshotAndTheEarlierOnesWhole) {
    run(20);
    const fs::path first = s().screenshot(false);
    ASSERT_FALSE(first.empty());
    const std::vector<std::uint8_t> first_bytes = read_whole_file(first);
    ASSERT_GT(first_bytes.size(), 200u);
    run(5);
    const fs::path err_path = data_ / "stderr.txt";
    const int code = test::run_in_child(
        [&] {
            send_stderr_to(err_path);
            const fs::path written = s().screenshot(false);
            const std::string& shown = presenter_->messages.back();
            return written.empty() && shown.rfind("Cannot save the screenshot: cannot write ", 0) == 0 ? 0 : 1;
        },
        test::ChildLimits{.file_size = long(first_bytes.size() / 2)});
    EXPECT_EQ(code, 0);
    const std::string err = read_text(err_path);
    EXPECT_EQ(err.rfind("Cannot save the screenshot " + (data_ / "screenshots").string() + "/gloamrot-", 0), 0u) << err;
    EXPECT_NE(err.find(": cannot write "), std::string::npos) << err;
    EXPECT_EQ(names_in(data_ / "screenshots"), std::vector<std::string>{first.filename().string()});
    EXPECT_EQ(read_whole_file(first), first_bytes);
}

} // namespace
} // namespace mw
