/*
 * Runs the receive and tick workers and the shared state through which they are started, paused
 * and stopped. One mutex and one condition variable carry every stop, pause, park and ring-space
 * change, while the WakeSignal interrupts a receive worker blocked on the socket. The in-flight
 * count rises in the receive worker and falls through release_slot, so the worker stalls at 512
 * unreleased datagrams. pause_receiving waits for the worker to acknowledge that it has parked,
 * and the destructor calls stop so neither thread outlives the object.
 */
#include "discovery/receive_pipeline.h"

#include "platform/log.h"

#include <chrono>
#include <cstring>

namespace nw {

ReceivePipeline::ReceivePipeline(std::function<UdpEndpoint*()> endpoint, PipelineSink& sink,
                                 PipelineTiming timing)
    : endpoint_(std::move(endpoint)), sink_(sink), timing_(timing) {}

ReceivePipeline::~ReceivePipeline() { stop(); }

bool ReceivePipeline::start() {
    if (running()) return true;
    if (!ring_.create("NodeweaveBackup.tmp")) return false;
    // Cleared before the threads start, so a pipeline that was stopped earlier can be started
    // again.
    stop_ = false;
    receive_thread_ = std::thread([this] { receive_loop(); });
    tick_thread_ = std::thread([this] { tick_loop(); });
    return true;
}

void ReceivePipeline::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so a worker that has checked its wait predicate but not yet blocked
        // cannot miss the notify.
        stop_ = true;
    }
    changed_.notify_all();
    wake_.signal();
    if (receive_thread_.joinable()) receive_thread_.join();
    if (tick_thread_.joinable()) tick_thread_.join();
}

void ReceivePipeline::pause_receiving() {
    std::unique_lock lock(mutex_);
    receive_paused_ = true;
    wake_.signal();
    changed_.notify_all();
    // Without a receive thread there is nothing to park, so the call returns at once.
    if (!receive_thread_.joinable()) return;
    // Wait until the worker has parked, so no datagram is posted after this returns.
    changed_.wait(lock, [this] { return receive_parked_ || stop_.load(); });
}

void ReceivePipeline::resume_receiving() {
    {
        std::lock_guard lock(mutex_);
        receive_paused_ = false;
    }
    changed_.notify_all();
}

void ReceivePipeline::pause_ticks() { ticks_paused_ = true; }
void ReceivePipeline::resume_ticks() { ticks_paused_ = false; }

void ReceivePipeline::release_slot(int slot) {
    if (slot < 0 || slot >= kRingSlots) return;
    // fetch_sub returns the old count, so only the release that takes a full ring from 512 back to
    // 511 wakes a worker that may be waiting for space.
    if (in_flight_.fetch_sub(1) == kRingSlots) {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
}

bool ReceivePipeline::idle(std::uint32_t ms) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(ms),
                      [this] { return stop_.load() || receive_paused_.load(); });
    return !stop_.load();
}

void ReceivePipeline::receive_loop() {
    std::uint8_t buffer[kReceiveBuffer];
    int slot = 0;
    while (!stop_.load()) {
        if (receive_paused_.load()) {
            std::unique_lock lock(mutex_);
            receive_parked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !receive_paused_.load() || stop_.load(); });
            receive_parked_ = false;
            // A signal sent by pause_receiving would otherwise make the next wait return woken at
            // once.
            wake_.drain();
            continue;
        }
        UdpEndpoint* endpoint = endpoint_();
        if (endpoint == nullptr) {
            idle(timing_.retry_delay_ms);
            continue;
        }
        // Back-pressure: the next slot is free only when fewer than 512 are still unread.
        if (in_flight_.load() >= kRingSlots) {
            ++full_waits_;
            std::unique_lock lock(mutex_);
            changed_.wait_for(lock, std::chrono::milliseconds(200), [this] {
                return in_flight_.load() < kRingSlots || stop_.load() || receive_paused_.load();
            });
            continue;
        }
        // A bounded wait, so that stop and pause are seen even if a wake-up were lost.
        const WaitResult ready = endpoint->wait_readable(wake_.fd(), 250);
        if (ready == WaitResult::woken) {
            wake_.drain();
            continue;
        }
        if (ready == WaitResult::timeout) continue;

        Ipv4 source_ip = 0;
        std::uint16_t source_port = 0;
        bool soft = false;
        const int length = ready == WaitResult::closed
                               ? 0
                               : endpoint->receive(buffer, sizeof buffer, source_ip, source_port, &soft);
        // A soft failure retries at once, while any other short read first waits the retry delay.
        if (length < 2 && soft) continue;
        if (length < 2) {
            if (!idle(timing_.retry_delay_ms)) break;
            // A send failure closes the endpoint; it comes back here within the retry delay.
            if (length == 0 && !receive_paused_.load()) endpoint->open(1);
            continue;
        }
        if (static_cast<std::size_t>(length) > ring_.slot_size()) {
            // Longer than a slot: neither written past it nor handed on cut short.
            log_line(LogCategory::discovery, "datagram of %d bytes from %s exceeds the ring slot; dropped", length,
                     format_ipv4(source_ip).c_str());
            continue;
        }
        std::uint8_t* target = ring_.slot(slot);
        if (target == nullptr) continue;
        std::memcpy(target, buffer, static_cast<std::size_t>(length));
        // Counted before posting, so the window thread's release of this slot cannot run before
        // the increment.
        ++in_flight_;
        const std::int64_t now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count();
        std::int64_t unset = 0;
        // Replaces only a zero, so first_post_ns_ keeps the first post since reset_timing.
        first_post_ns_.compare_exchange_strong(unset, now_ns);
        last_post_ns_ = now_ns;
        sink_.post_datagram(slot, length);
        // Slots are used round-robin, 0 to 511 and then back to 0.
        slot = (slot + 1) % kRingSlots;
    }
    std::lock_guard lock(mutex_);
    // Marks the worker parked on exit too, so a pause_receiving that is waiting while stop runs
    // still returns.
    receive_parked_ = true;
    changed_.notify_all();
}

void ReceivePipeline::tick_loop() {
    while (true) {
        {
            std::unique_lock lock(mutex_);
            if (changed_.wait_for(lock, std::chrono::milliseconds(timing_.tick_interval_ms),
                                  [this] { return stop_.load(); }))
                return;
        }
        // While ticks are paused the loop keeps its interval and only skips posting.
        if (!ticks_paused_.load()) sink_.post_tick();
    }
}

} // namespace nw
