// Two worker threads between the network and the window thread. The receive worker waits on the
// UDP endpoint, copies each datagram into the next slot of the 512-slot ring and posts (slot,
// length); the tick worker posts a tick every 500 ms. Everything else - parsing, the table, the
// list - happens on the window thread when it handles those events, and it hands each slot back
// with release_slot() when done.
//
// The ring never overwrites a slot that the window thread has not released: when it falls 512
// datagrams behind, the receive worker stops taking datagrams and the socket's buffer holds them.
#pragma once

#include "discovery/udp_endpoint.h"
#include "platform/mapped_ring.h"
#include "platform/udp_socket.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace nw {

// Receives the workers' events; called from the worker threads, so an implementation queues them
// for the window thread.
class PipelineSink {
public:
    virtual ~PipelineSink() = default;
    virtual void post_datagram(int slot, int length) = 0;
    virtual void post_tick() = 0;
};

struct PipelineTiming {
    std::uint32_t tick_interval_ms = 500;
    std::uint32_t retry_delay_ms = 500; // after a failed receive, before trying (or reopening) again
};

class ReceivePipeline {
public:
    static constexpr std::size_t kReceiveBuffer = 1024;

    // `endpoint` is read afresh at every turn of the receive worker; it changes only while receiving
    // is paused.
    ReceivePipeline(std::function<UdpEndpoint*()> endpoint, PipelineSink& sink, PipelineTiming timing = {});
    ~ReceivePipeline();
    ReceivePipeline(const ReceivePipeline&) = delete;
    ReceivePipeline& operator=(const ReceivePipeline&) = delete;

    // Creates the ring and starts both workers; false when the ring cannot be created.
    bool start();
    // Ends both workers at once, even while a receive is waiting; safe to call twice.
    void stop();
    bool running() const { return receive_thread_.joinable(); }

    // Returns once the receive worker neither receives nor posts; datagrams wait in the socket.
    void pause_receiving();
    void resume_receiving();
    void pause_ticks();
    void resume_ticks();
    bool receiving_paused() const { return receive_paused_.load(); }

    // The bytes of a posted slot, valid until release_slot(slot).
    const std::uint8_t* slot_data(int slot) const { return ring_.slot(slot); }
    void release_slot(int slot);
    std::size_t slot_size() const { return ring_.slot_size(); }

    std::uint64_t ring_full_waits() const { return full_waits_.load(); }
    // When the first and the last datagram since reset_timing() were posted (steady clock, ns).
    std::int64_t first_post_ns() const { return first_post_ns_.load(); }
    std::int64_t last_post_ns() const { return last_post_ns_.load(); }
    void reset_timing() {
        first_post_ns_ = 0;
        last_post_ns_ = 0;
    }

private:
    void receive_loop();
    void tick_loop();
    // Sleeps up to `ms`, returning early on stop or pause; true when the worker should go on.
    bool idle(std::uint32_t ms);

    std::function<UdpEndpoint*()> endpoint_;
    PipelineSink& sink_;
    PipelineTiming timing_;
    MappedRing ring_;
    WakeSignal wake_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> receive_paused_{false};
    std::atomic<bool> ticks_paused_{false};
    bool receive_parked_ = false; // guarded by mutex_
    std::atomic<int> in_flight_{0};

    std::atomic<std::uint64_t> full_waits_{0};
    std::atomic<std::int64_t> first_post_ns_{0};
    std::atomic<std::int64_t> last_post_ns_{0};

    std::thread receive_thread_;
    std::thread tick_thread_;
};

} // namespace nw
