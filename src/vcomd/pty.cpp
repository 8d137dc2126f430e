/*
 * Creates and names the pseudo-terminal behind a virtual COM port, then serves queries on it. The
 * master is opened non-blocking and unlocked, and a slave is opened and held. The slave's path is
 * published as a symbolic link, made under a temporary name and renamed into place. set_raw,
 * first_open and last_close act on the held slave, while line_settings reads the settings through
 * the master. count_openers scans /proc for other processes' descriptors on the pts node, and two
 * free functions clean and check the link folder.
 */
#include "pty.h"

#include "vcom/vcom_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nw::vcomd {

namespace {

// These caps bound the /proc scan in count_openers. When either is passed, the scan stops early
// and returns the count found so far, which may then be lower than the true number.
constexpr int kMaxProcesses = 65536;         // /proc entries looked at in one count
constexpr int kMaxDescriptorsSeen = 1 << 20; // descriptors looked at in one count

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Turns a termios speed code into a baud number for line_settings. Any code not listed gives 0,
// which shows as baud=0.
speed_t speed_value(speed_t code) {
    switch (code) {
    case B50:
        return 50;
    case B75:
        return 75;
    case B110:
        return 110;
    case B134:
        return 134;
    case B150:
        return 150;
    case B200:
        return 200;
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B1800:
        return 1800;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    case B460800:
        return 460800;
    case B500000:
        return 500000;
    case B576000:
        return 576000;
    case B921600:
        return 921600;
    case B1000000:
        return 1000000;
    default:
        return 0;
    }
}

} // namespace

std::unique_ptr<Pty> Pty::create(int com, const PtyOptions& options, std::string& error) {
    std::unique_ptr<Pty> pty(new Pty());
    // O_NOCTTY keeps the daemon from taking the terminal as its controlling terminal, and
    // O_CLOEXEC keeps the descriptor out of child processes.
    pty->master_.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty->master_.valid()) {
        error = errno_text("posix_openpt");
        return nullptr;
    }
    // The master must be non-blocking for the event loop, and grantpt and unlockpt must run before
    // the slave can be opened. On any failure the returned null drops the unique_ptr, which closes
    // what was opened; link_ is still empty, so the destructor unlinks nothing.
    const int flags = ::fcntl(pty->master(), F_GETFL);
    if (flags < 0 || ::fcntl(pty->master(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        ::grantpt(pty->master()) != 0 || ::unlockpt(pty->master()) != 0) {
        error = errno_text("pseudo-terminal set-up");
        return nullptr;
    }
    char name[128] = {};
    if (::ptsname_r(pty->master(), name, sizeof name) != 0) {
        error = errno_text("ptsname");
        return nullptr;
    }
    pty->pts_ = name;
    // The held slave is opened before set_raw because the line settings are made through it.
    pty->held_.reset(::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!pty->held_.valid()) {
        error = errno_text(name);
        return nullptr;
    }
    pty->set_raw();
    if (options.system) {
        // Serial ports belong to the dialout group on Debian; its members may open ours too.
        if (const group* g = ::getgrnam("dialout")) {
            // If no dialout group exists, the default ownership stays and creation still succeeds.
            // A failing chown or chmod fails the whole creation.
            if (::chown(name, 0, g->gr_gid) != 0 || ::chmod(name, 0660) != 0) {
                error = errno_text("owner of the pseudo-terminal");
                return nullptr;
            }
        }
    }

    const std::filesystem::path link = options.link_dir / vcom_link_name(com);
    // The temporary name is the link name with a leading dot and ".new" plus the process id, which
    // is the pattern remove_stale_links also removes. The unlink first clears a leftover of this
    // same process.
    const std::filesystem::path temp =
        options.link_dir / ("." + vcom_link_name(com) + ".new" + std::to_string(::getpid()));
    ::unlink(temp.c_str());
    if (::symlink(name, temp.c_str()) != 0) {
        error = errno_text(temp.c_str());
        return nullptr;
    }
    // rename replaces an existing link in one step, so a reader sees either the old target or the
    // new one. On failure the temporary link is removed.
    if (::rename(temp.c_str(), link.c_str()) != 0) {
        error = errno_text(link.c_str());
        ::unlink(temp.c_str());
        return nullptr;
    }
    pty->link_ = link;
    return pty;
}

Pty::~Pty() {
    if (!link_.empty()) {
        // Only our own link: another program may have put something there since.
        char target[256] = {};
        // readlink adds no terminating zero, so only the n bytes read are compared with the pts
        // path.
        const ssize_t n = ::readlink(link_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == pts_) ::unlink(link_.c_str());
    }
}

void Pty::set_raw() {
    termios t{};
    if (::tcgetattr(held_.get(), &t) != 0) return;
    ::cfmakeraw(&t);
    // CLOCAL ignores modem control lines and CREAD enables receiving. VMIN 1 with VTIME 0 makes a
    // blocking read return as soon as one byte is there.
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(held_.get(), TCSANOW, &t);
}

void Pty::first_open() {
    ::ioctl(held_.get(), TIOCEXCL);
    ::tcflush(held_.get(), TCIFLUSH);
}

void Pty::last_close() {
    ::ioctl(held_.get(), TIOCNXCL);
    ::tcflush(held_.get(), TCIFLUSH);
    set_raw();
}

std::string Pty::line_settings() const {
    termios t{};
    // The master reports the slave's settings.
    if (::tcgetattr(master_.get(), &t) != 0) return {};
    // Only the output speed is reported. CRTSCTS wins over IXON when both are set.
    std::string out = "baud=" + std::to_string(speed_value(::cfgetospeed(&t)));
    out += " stop_bits=" + std::string((t.c_cflag & CSTOPB) ? "2" : "1");
    out += " flow=" + std::string((t.c_cflag & CRTSCTS) ? "rtscts" : (t.c_iflag & IXON) ? "xonxoff" : "none");
    return out;
}

int Pty::count_openers() const {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return -1;
    const std::string self = std::to_string(::getpid());
    int count = 0;
    int processes = 0;
    int seen = 0;
    while (dirent* e = ::readdir(proc)) {
        if (++processes > kMaxProcesses || seen > kMaxDescriptorsSeen) break;
        // Entries not starting with a digit are not processes. The daemon's own entry is skipped
        // so that its master and held slave are not counted.
        if (e->d_name[0] < '0' || e->d_name[0] > '9' || self == e->d_name) continue;
        const std::string fd_dir = std::string("/proc/") + e->d_name + "/fd";
        DIR* fds = ::opendir(fd_dir.c_str());
        if (fds == nullptr) continue; // gone, or another user's
        while (dirent* f = ::readdir(fds)) {
            if (++seen > kMaxDescriptorsSeen) break;
            if (f->d_name[0] == '.') continue;
            char target[64] = {};
            const std::string path = fd_dir + "/" + f->d_name;
            const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
            // A descriptor counts only when its link target equals the pts path exactly.
            if (n > 0 && pts_.compare(0, std::string::npos, target, static_cast<std::size_t>(n)) == 0)
                ++count;
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return count;
}

int remove_stale_links(const std::filesystem::path& link_dir) {
    int removed = 0;
    DIR* dir = ::opendir(link_dir.c_str());
    if (dir == nullptr) return 0;
    int budget = 65536;
    while (dirent* e = ::readdir(dir)) {
        if (--budget < 0) break;
        const std::string name = e->d_name;
        // A name is considered only if it starts with ttyNW, or is a temporary ".ttyNW…new…" name.
        // It is removed only if it is a symbolic link whose target starts with /dev/pts/; plain
        // files and other links are left alone.
        const bool ours = name.rfind("ttyNW", 0) == 0 ||
                          (name.rfind(".ttyNW", 0) == 0 && name.find(".new") != std::string::npos);
        if (!ours) continue;
        const std::filesystem::path path = link_dir / name;
        char target[256] = {};
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, static_cast<std::size_t>(n)).rfind("/dev/pts/", 0) != 0) continue;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

bool link_name_free(const std::filesystem::path& link_dir, int com) {
    struct stat st {};
    const std::filesystem::path path = link_dir / vcom_link_name(com);
    // The name is free only when lstat fails with ENOENT. lstat does not follow links, so a
    // dangling link still counts as taken, and any other error also reports the name as not free.
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

} // namespace nw::vcomd
