// The simulator's TCP sockets: per device a listener for the configuration protocol on port 23
// (55960 for the Lu family) and listeners on its probe ports, bound to the device's own
// addresses; the connections they accept, with the device's greeting, its replies and the faults
// it is told to show. Driven by the server loop's poll.
#pragma once

#include "fd.h"
#include "firmware_side.h"
#include "fleet_server.h"

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace nw::sim {

class TcpSide {
  public:
    explicit TcpSide(FleetServer& server) : server_(server) {}

    // Opens the listeners of every device, and again for devices whose addresses changed since.
    // Problems (an address two devices share, a port taken) are warned about once.
    void sync_listeners();

    // Adds this side's descriptors to a poll set and remembers where they start.
    // `now` must be the instant next_due_ms is asked with: a head that falls due between two
    // readings of the clock would get neither POLLOUT nor a time-out and wait a whole second.
    void add_poll_fds(std::vector<pollfd>& fds, Clock::time_point now);
    // Handles what the poll reported for the descriptors added last; addresses a device took
    // from the network values of a request go to `new_addresses`.
    void handle(const std::vector<pollfd>& fds, Clock::time_point now, std::vector<Ipv4>& new_addresses);
    // Sends what is due (delayed and split replies).
    void send_due(Clock::time_point now);
    // Milliseconds until the next timed send, or -1 when nothing waits.
    int next_due_ms(Clock::time_point now) const;

    void close_all();
    std::size_t listener_count() const { return listeners_.size(); }

  private:
    struct Listener {
        Fd fd;
        std::size_t device;
        Ipv4 ip;
        std::uint16_t port;
        bool probe;
        bool firmware = false; // a probe port the device serves its firmware protocol on
        FirmwareProtocol protocol = FirmwareProtocol::tcp_hex;
    };
    struct Outgoing {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        bool close_after = false;
    };
    struct Connection {
        Fd fd;
        std::size_t device;
        ConfigConnection state;
        std::deque<Outgoing> queue;
        bool replied = false;
        bool done = false;
        Clock::time_point last_activity;
        bool firmware = false;
        FirmwareConnection fw;
    };

    void open_device(std::size_t index);
    void accept_on(Listener& listener, Clock::time_point now);
    void serve(Connection& c, Clock::time_point now, std::vector<Ipv4>& new_addresses);
    void queue_reply(Connection& c, std::vector<std::uint8_t> reply, const std::vector<std::size_t>& record_ends,
                     Clock::time_point now);
    void flush(Connection& c, Clock::time_point now);
    void serve_firmware(Connection& c, const std::uint8_t* data, std::size_t length, Clock::time_point now);
    // Marks the connection done and tells the firmware side that it ended.
    void end(Connection& c);

    FleetServer& server_;
    std::vector<Listener> listeners_;
    std::vector<Connection> connections_;
    std::vector<std::vector<Ipv4>> bound_; // per device: the addresses its listeners are bound to
    std::size_t poll_first_ = 0;
    std::size_t poll_listeners_ = 0;
    std::size_t poll_connections_ = 0;
};

} // namespace nw::sim
