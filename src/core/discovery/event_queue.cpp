/*
 * Worker threads post datagram and tick events into a mutex-guarded deque and wake one waiter. On
 * the waiting thread, dispatch_until pops the events in arrival order and hands each one to the
 * DiscoveryService.
 */
#include "discovery/event_queue.h"

#include "discovery/discovery_service.h"

namespace nw {

void EventQueue::post_datagram(int slot, int length) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({false, slot, length});
    }
    ready_.notify_one();
}

void EventQueue::post_tick() {
    {
        std::lock_guard lock(mutex_);
        events_.push_back({true, 0, 0});
    }
    ready_.notify_one();
}

int EventQueue::dispatch_until(DiscoveryService& service, std::chrono::steady_clock::time_point deadline,
                               const std::function<bool()>& done) {
    int handled = 0;
    while (true) {
        Event event;
        {
            std::unique_lock lock(mutex_);
            // The predicate is tested before any wait, so events already queued are still handled
            // after the deadline has passed. A false result means the deadline came while the
            // queue was empty.
            if (!ready_.wait_until(lock, deadline, [this] { return !events_.empty(); })) return handled;
            event = events_.front();
            events_.pop_front();
        }
        if (event.tick) service.on_tick();
        else service.on_datagram_ready(event.slot, event.length);
        ++handled;
        if (done && done()) return handled;
    }
}

} // namespace nw
