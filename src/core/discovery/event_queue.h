// A thread-safe queue of pipeline events for a program without a GUI event loop: the workers post,
// the main thread waits and hands each event to the discovery service.
#pragma once

#include "discovery/receive_pipeline.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace nw {

class DiscoveryService;

class EventQueue : public PipelineSink {
public:
    void post_datagram(int slot, int length) override;
    void post_tick() override;

    // Handles events until the deadline passes or `done` (checked after each event) says so.
    // Returns the number of events handled.
    int dispatch_until(DiscoveryService& service, std::chrono::steady_clock::time_point deadline,
                       const std::function<bool()>& done = {});

private:
    struct Event {
        bool tick;
        int slot;
        int length;
    };
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Event> events_;
};

} // namespace nw
