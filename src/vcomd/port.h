// One virtual COM port: its pseudo-terminal bridged to one TCP connection.
//
// Connect role (the device is the TCP server): the port connects when the first application opens
// it and lets go after the last one closed it, once the application's last bytes went out (at most
// kLingerAfterClose), which frees the device's server slot. With restore_connection set a failed or
// lost connection is tried again, 1, 2, 4 ... 30 seconds apart, while an application has the port
// open; without it, each open makes one attempt.
//
// Listen role (the device is the TCP client): the port listens while it is mapped, and a new
// connection replaces the current one, so a device that restarted is never locked out by its own
// half-open old connection.
//
// While there is no connection the application's bytes are read and dropped, so a writer never
// blocks on a dead link; while a connection is being made they wait in the pseudo-terminal. Device
// bytes that arrive while no application has the port open are dropped, as a closed COM port
// would. Every TCP connection has TCP_NODELAY, keepalive (10 s idle, then 3 probes 5 s apart) and
// a 30 s user time-out, so a dead peer frees the port.
#pragma once

#include "pty.h"
#include "unique_fd.h"

#include "vcom/vcom_protocol.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace nw::vcomd {

using Clock = std::chrono::steady_clock;

enum class FdKind : std::uint8_t { master, tcp, listener };

// The event loop as a port sees it: descriptors registered with a token the loop hands back.
class Poller {
  public:
    virtual ~Poller() = default;
    virtual std::uint64_t add(int fd, std::uint32_t events, int com, FdKind kind) = 0;
    virtual void modify(std::uint64_t token, int fd, std::uint32_t events) = 0;
    virtual void remove(std::uint64_t token, int fd) = 0;
};

struct PortCounters {
    std::uint64_t to_device = 0;           // application bytes sent to the device
    std::uint64_t from_device = 0;         // device bytes handed to the application
    std::uint64_t dropped_to_device = 0;   // application bytes dropped, no connection
    std::uint64_t dropped_from_device = 0; // device bytes dropped, port not open
    std::uint32_t connections = 0;         // connections made or accepted
};

struct PortTimings {
    std::chrono::milliseconds first_backoff{1000};
    std::chrono::milliseconds max_backoff{30000};
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds linger_after_close{2000};
    std::chrono::milliseconds listen_retry{5000};
};

class Port {
  public:
    Port(int com, VcomPortConfig config, std::unique_ptr<Pty> pty, Poller& poller, const PortTimings& timings,
         bool verbose);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    int com() const { return com_; }
    const VcomPortConfig& config() const { return config_; }
    const Pty& pty() const { return *pty_; }
    int applications() const { return apps_; }

    // New fields: the TCP side starts over when the role or the endpoint changed.
    void reconfigure(const VcomPortConfig& config, Clock::time_point now);

    void on_event(FdKind kind, std::uint64_t token, std::uint32_t events, Clock::time_point now);
    // An application opened (+1) or closed (-1) the port, as the open watch saw it.
    void on_open_change(int delta, Clock::time_point now);
    // The watch lost events: the opens are counted again.
    void recount(Clock::time_point now);
    // Runs what fell due; the next instant something is due, or nothing.
    void on_timer(Clock::time_point now);
    Clock::time_point next_due() const;

    // One line "name=COMn path=... link=up apps=1 ..." for STATUS.
    std::string status_text() const;

  private:
    enum class Link : std::uint8_t { none, connecting, up, lingering };

    bool connect_role() const;
    void set_apps(int apps, Clock::time_point now);
    void start_connect(Clock::time_point now);
    void connected(Clock::time_point now);
    void link_lost(const std::string& why, Clock::time_point now, bool retry);
    void close_tcp();
    void open_listener(Clock::time_point now);
    void accept_connections(Clock::time_point now);
    void adopt(UniqueFd fd, const std::string& peer, Clock::time_point now);
    void from_application(Clock::time_point now);
    void to_device(Clock::time_point now);
    void from_device(Clock::time_point now);
    void to_application();
    void drain_reset_connection(Clock::time_point now);
    void check_linger_done(Clock::time_point now);
    void update_interest();
    void note(const std::string& text) const;

    int com_;
    VcomPortConfig config_;
    std::unique_ptr<Pty> pty_;
    Poller& poller_;
    PortTimings timings_;
    bool verbose_;

    int apps_ = 0;
    Link link_ = Link::none;
    bool accepted_ = false;     // the connection came to our listener
    bool master_empty_ = false; // the last read of the master found nothing
    UniqueFd tcp_;
    UniqueFd listener_;
    std::string peer_;
    std::string last_error_;
    PortCounters counters_;

    std::uint64_t master_token_ = 0, tcp_token_ = 0, listener_token_ = 0;
    std::uint32_t master_events_ = 0, tcp_events_ = 0;

    // Bytes on their way: application -> device, device -> application.
    std::vector<std::uint8_t> out_, in_;
    std::size_t out_at_ = 0, out_len_ = 0, in_at_ = 0, in_len_ = 0;

    Clock::time_point reconnect_at_ = Clock::time_point::max();
    Clock::time_point connect_deadline_ = Clock::time_point::max();
    Clock::time_point linger_deadline_ = Clock::time_point::max();
    Clock::time_point listen_retry_at_ = Clock::time_point::max();
    std::chrono::milliseconds backoff_;
};

} // namespace nw::vcomd
