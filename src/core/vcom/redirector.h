// The workstation's side of the virtual COM redirector: the operations of its automation interface
// (the port list: ports, item, add, remove, is_redirector_port, is_available; each port's
// remote_host, remote_port, listen_port, listen_enabled, connect_enabled and restore_connection)
// over the control socket of nodeweave-vcomd.
//
// One VcomRedirector is one user operation: it connects when made and lets go when it ends, so
// nothing stays open between operations. The daemon stages the changes of a connection and makes
// them live together when it ends (or at commit()), so a port is never live half set.
//
// The first failing call ends the operation's redirector steps: it writes
// "Error accessing COM API: <reason>\n" to the error stream, and every later call of the same
// operation fails at once without a word. Changes already made stay.
#pragma once

#include "vcom/vcom_protocol.h"

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw {

class VcomRedirector {
  public:
    // Connects to `socket` (the daemon's default socket when empty); a failure is reported at
    // once, and every call then fails.
    explicit VcomRedirector(std::ostream& errors, std::filesystem::path socket = {});
    // Commits what is staged and closes.
    ~VcomRedirector();
    VcomRedirector(const VcomRedirector&) = delete;
    VcomRedirector& operator=(const VcomRedirector&) = delete;

    bool failed() const { return failed_; }
    // The reason of the failure, as it was reported; empty while none.
    const std::string& error() const { return error_; }

    // The port list. Names are "COM%d" texts as the list holds them: a name the redirector does
    // not know, "---" included, makes the call fail.
    std::optional<std::vector<int>> ports();
    bool add(std::string_view name);
    bool remove(std::string_view name);
    std::optional<bool> is_redirector_port(std::string_view name);
    std::optional<bool> is_available(std::string_view name);
    // The port's six fields.
    std::optional<VcomPortConfig> item(std::string_view name);

    // One field each.
    bool put_remote_host(std::string_view name, std::string_view host);
    bool put_remote_port(std::string_view name, int port);
    bool put_listen_port(std::string_view name, int port);
    bool put_listen_enabled(std::string_view name, bool on);
    bool put_connect_enabled(std::string_view name, bool on);
    bool put_restore_connection(std::string_view name, bool on);

    // The port's live state: link, applications, byte counters, last error.
    std::optional<std::vector<std::pair<std::string, std::string>>> status(std::string_view name);
    // Makes what is staged live now, and tells whether that worked.
    bool commit();

    // Unmapping as the list does it: connect_enabled 0, listen_enabled 0, then remove.
    bool unmap(std::string_view name);

  private:
    std::optional<std::string> call(const std::string& line);
    std::optional<std::string> call_named(std::string_view verb, std::string_view name,
                                          std::string_view rest = {});
    bool fail(const std::string& reason);

    std::ostream& errors_;
    int fd_ = -1;
    bool failed_ = false;
    std::string error_;
    std::string pending_; // bytes read past the last reply line
};

// Starts nodeweave-vcomd for this user (root: the system one) when its socket does not answer,
// and waits up to `wait_ms` for it to answer. The program is looked for beside the running
// executable first, then on PATH. Only the default socket is served this way: with
// NODEWEAVE_VCOMD_SOCKET set, nothing is started. Returns an empty text on success, else why not.
std::string ensure_vcomd_running(int wait_ms = 3000);

// Whether the daemon's socket answers a PING.
bool vcomd_answers(const std::filesystem::path& socket);

} // namespace nw
