/*
 * Keeps one running copy per user by holding a non-blocking exclusive flock on a lock file named
 * for the user. The descriptor stays open in fd_ for the object's life, and the destructor's close
 * gives the lock up.
 */
#include "platform/single_instance.h"

#include "platform/tick.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>

namespace nw {

SingleInstance::SingleInstance(std::string name, std::string directory) {
    if (directory.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        const char* tmp = std::getenv("TMPDIR");
        directory = runtime && *runtime ? runtime : (tmp && *tmp ? tmp : "/tmp");
    }
    // The user id in the name gives each user a separate file: for uid 1000 the path is
    // directory/name-1000.lock.
    path_ = directory + "/" + name + "-" + std::to_string(::getuid()) + ".lock";
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

bool SingleInstance::acquire(int tries, const std::function<void()>& wait) {
    if (fd_ >= 0) return true;
    for (int attempt = 0; attempt < tries; ++attempt) {
        if (attempt > 0) {
            if (wait) wait();
            else sleep_ms(1000);
        }
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        // A lock held by another copy makes flock fail at once, so the descriptor is closed and
        // the next try opens the file again.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

} // namespace nw
