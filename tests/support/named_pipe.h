// Runs code that opens a named pipe, without letting the test hang when the code waits for a
// writer: the bound is generous, and when it passes a writer is opened so that the reader's open
// returns and the test can end.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>

#include <fcntl.h>
#include <unistd.h>

namespace nw::testing {

// True when `run` came back within the bound.
template <typename F> bool returns_promptly(const std::filesystem::path& fifo, F run) {
    auto done = std::async(std::launch::async, run);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
    done.wait();
    return false;
}

} // namespace nw::testing
