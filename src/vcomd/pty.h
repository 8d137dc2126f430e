// The pseudo-terminal behind one virtual COM port, and its stable name.
//
// The daemon keeps the master and one slave descriptor of its own open for as long as the port is
// mapped: a pts node lives only while its master is open, and with a slave held the master never
// sees the hang-up an application's last close would cause, so the node (and the name pointing to
// it) never vanishes or changes between application opens. The held slave never reads, so it takes
// no bytes from applications.
//
// The name ttyNW<n> in the link folder is a symbolic link to the pts node, made atomically (a link
// under a temporary name, renamed over the final one) so a reader never finds it half made.
#pragma once

#include "unique_fd.h"

#include <filesystem>
#include <memory>
#include <string>

namespace nw::vcomd {

struct PtyOptions {
    std::filesystem::path link_dir;
    // The system daemon lets the dialout group open its ports (root:dialout 0660).
    bool system = false;
};

class Pty {
  public:
    // Opens a pseudo-terminal in raw mode and names it; nothing (with `error` set) on failure.
    static std::unique_ptr<Pty> create(int com, const PtyOptions& options, std::string& error);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int master() const { return master_.get(); }
    const std::string& pts_path() const { return pts_; }
    const std::filesystem::path& link_path() const { return link_; }

    // The first application opened the port: the port becomes exclusive, as a COM port is (a
    // second opener gets EBUSY), and anything left in its input is dropped.
    void first_open();
    // The last application closed it: the exclusive flag goes (also one a dead application left
    // behind), unread device bytes are dropped and the line settings go back to raw, so the next
    // opener starts as the first one did.
    void last_close();

    // The application's line settings as "baud=... stop_bits=... flow=..." (the pseudo-terminal
    // carries neither data bits nor parity).
    std::string line_settings() const;

    // How many descriptors of other processes have the pts node open, counted in /proc (only the
    // processes this daemon may look into); -1 when /proc cannot be read.
    int count_openers() const;

  private:
    Pty() = default;
    void set_raw();

    UniqueFd master_;
    UniqueFd held_;
    std::string pts_;
    std::filesystem::path link_;
};

// Removes leftover ttyNW<n> links (symbolic links into /dev/pts) from the link folder, as a daemon
// that ended without cleaning up leaves them. Returns how many were removed.
int remove_stale_links(const std::filesystem::path& link_dir);

// Whether the name of COM n is free in the link folder (nothing exists under it).
bool link_name_free(const std::filesystem::path& link_dir, int com);

} // namespace nw::vcomd
