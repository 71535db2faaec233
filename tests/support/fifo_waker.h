// While it lives, opens a FIFO for writing again and again and closes it,
// so that a reader waiting on the FIFO wakes up (to read nothing) rather
// than hang the test. POSIX only.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace mw::test {

class FifoWaker {
public:
    explicit FifoWaker(std::filesystem::path fifo)
        : fifo_(std::move(fifo)), thread_([this] {
              while (!done_) {
                  const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0) {
                      ::close(fd);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
          }) {}
    FifoWaker(const FifoWaker&) = delete;
    FifoWaker& operator=(const FifoWaker&) = delete;
    ~FifoWaker() {
        done_ = true;
        thread_.join();
    }

private:
    std::filesystem::path fifo_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace mw::test
