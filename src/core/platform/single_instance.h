// One running copy per user: a lock on a file in the user's runtime directory, held for the
// program's life and released by the system even if the program dies.
#pragma once

#include <functional>
#include <string>

namespace nw {

class SingleInstance {
public:
    // `name` names the lock ("NodeweaveExecuteOnce"); `directory` defaults to $XDG_RUNTIME_DIR or
    // the temporary directory.
    explicit SingleInstance(std::string name, std::string directory = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries to take the lock up to `tries` times, waiting `wait` between tries (so a copy that is
    // still closing gets time to go). True when this copy now holds it.
    bool acquire(int tries = 6, const std::function<void()>& wait = {});
    bool held() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace nw
