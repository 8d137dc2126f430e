// An owned file descriptor, closed when its owner goes.
#pragma once

#include <unistd.h>

namespace nw::sim {

// Move-only owner of one descriptor; -1 means none is held, and moving leaves the source at -1 so
// only one owner closes it.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    // The self-move check keeps reset from closing the descriptor that is about to be taken.
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.fd_;
            o.fd_ = -1;
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    // Leaves -1 behind, so repeated calls and the destructor close the descriptor at most once.
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

} // namespace nw::sim
