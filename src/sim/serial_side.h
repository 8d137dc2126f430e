// The serial data path of the simulated devices: for every port of a device with "serial_peer":
// "echo", the TCP link its settings name carries the serial line, and an echoing peer sits on
// that line. TCP server mode: the device listens on the port's local TCP port (on each of its
// addresses) and echoes what a connection sends to every connection. TCP client mode: the device
// connects to the port's destination, again after a second when that fails or the link drops.
// The links follow the port settings as the workstation changes them, and a restarting device
// drops its links and takes none until it is up again.
//
// Control commands (one line each, see control()):
//   serial MAC N [IP]        the port's data link as JSON
//   serial-send MAC N HEX    the serial line sends these bytes (to every connection)
//   serial-drop MAC N        the device drops the port's connections (reset)
#pragma once

#include "config_side.h"
#include "fd.h"
#include "fleet_server.h"

#include <poll.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nw::sim {

class SerialSide {
  public:
    explicit SerialSide(FleetServer& server) : server_(server) {}

    // Opens and closes listeners and client connections to match each port's settings and the
    // device's state.
    void sync(Clock::time_point now);
    void add_poll_fds(std::vector<pollfd>& fds);
    void handle(const std::vector<pollfd>& fds, Clock::time_point now);
    // Milliseconds until a client connection is tried again, or -1.
    int next_due_ms(Clock::time_point now) const;
    // Handles a "serial..." control line; nothing when the line is not one of them.
    std::optional<std::string> control(std::string_view line);
    void close_all() { peers_.clear(); }

  private:
    struct Connection {
        Fd fd;
        std::string out; // bytes waiting for room in the socket
        bool connecting = false;
    };
    struct Peer {
        std::size_t device = 0;
        int port = 0; // from 1
        DataLink link;
        std::vector<Fd> listeners;
        std::vector<Connection> connections;
        Clock::time_point retry_at{};
        std::uint64_t received = 0, sent = 0, accepted = 0, connected = 0, dropped = 0;
    };

    Peer* find(std::size_t device, int port);
    void open(Peer& p, Clock::time_point now);
    void close(Peer& p);
    void connect(Peer& p, Clock::time_point now);
    void send_to_all(Peer& p, const std::uint8_t* data, std::size_t length);
    void flush(Connection& c);

    FleetServer& server_;
    std::vector<Peer> peers_;
    struct Slot {
        std::size_t peer;
        int listener;   // index, or -1
        int connection; // index, or -1
    };
    std::vector<Slot> polled_;
    std::size_t poll_first_ = 0;
};

} // namespace nw::sim
