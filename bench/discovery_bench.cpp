// Discovery of a large simulated fleet through the real pipeline, against a bare receiver that only
// counts datagrams, in the same private network and the same run. Prints devices found per burst,
// datagrams lost and the ratio of the two times. Run it with scripts/bench.sh.
#include "discovery/discovery_service.h"
#include "discovery/event_queue.h"
#include "platform/udp_socket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Burst {
    int found = 0;
    double ms = 0;
};

// Sends one broadcast search and counts replies until `expected` arrived or the limit passed.
Burst bare_burst(nw::UdpSocket& socket, int expected, int limit_ms) {
    // One search packet is built and sent once per burst; every reply it starts is counted below.
    const nw::ManagementPacket search = nw::build_search(0);
    std::uint8_t buffer[1024];
    Burst burst;
    const auto start = Clock::now();
    socket.send_to(search.data(), nw::kPacketSize, nw::kLimitedBroadcast, nw::kManagementPort);
    // Each wait lasts at most 50 ms, so the limit is checked at least that often. Timeouts just go
    // round again. The loop ends once `expected` replies are counted, or on the first check after
    // `limit_ms`.
    while (burst.found < expected && ms_since(start) < limit_ms) {
        if (socket.wait_readable(-1, 50) != nw::WaitResult::readable) continue;
        std::uint32_t ip;
        std::uint16_t port;
        bool truncated;
        // Count replies only: the socket also hears its own broadcast search.
        long n;
        // Drains every datagram already queued before waiting again. A datagram counts only if it
        // is at least one packet long and starts with the reply opcode. Duplicates count each
        // time, and a drain can push `found` past `expected`.
        while ((n = socket.receive_from(buffer, sizeof buffer, ip, port, truncated)) > 0)
            burst.found += n >= static_cast<long>(nw::kPacketSize) && buffer[0] == nw::OP_DEVICE_REPLY;
    }
    // The time includes the whole last drain, not just the moment `expected` was reached.
    burst.ms = ms_since(start);
    return burst;
}

// The table is cleared before the clock starts, so clearing is outside the measured time. The
// returned count is the table's row count when dispatching stopped.
Burst pipeline_burst(nw::DiscoveryService& discovery, nw::EventQueue& events, int expected, int limit_ms) {
    nw::DeviceTable& table = discovery.table();
    table.clear_for_search(nw::SearchType::broadcast);
    const auto start = Clock::now();
    discovery.send_requests();
    // Dispatches queued events until the deadline passes or the table holds `expected` rows,
    // whichever comes first.
    events.dispatch_until(discovery, start + std::chrono::milliseconds(limit_ms),
                          [&] { return table.count() >= expected; });
    return {table.count(), ms_since(start)};
}

// Takes the vector by value, so the caller's order is kept. For an even size it picks the upper
// middle value: {1,2,3,4} gives 3. An empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // `atoi` gives 0 for text that is not a number. With 0 expected devices every burst ends at
    // once.
    const int expected = argc > 1 ? std::atoi(argv[1]) : 512;
    const int bursts = argc > 2 ? std::atoi(argv[2]) : 20;
    constexpr int kLimitMs = 5000;
    // Both sides wait this long between bursts, so late replies of one burst are not counted in
    // the next.
    constexpr int kSettleMs = 300; // lets stragglers of one burst drain before the next

    // All bare bursts run first in their own block, and the socket's lifetime ends with that
    // block. Only then does the pipeline open its endpoint on the same management port.
    std::vector<Burst> bare, piped;
    {
        auto socket = nw::UdpSocket::create();
        if (!socket || socket->bind(0, nw::kManagementPort) != 0 || socket->set_broadcast(true) != 0) {
            std::fprintf(stderr, "discovery_bench: cannot open UDP %u\n", nw::kManagementPort);
            return 1;
        }
        // Uses the same receive buffer size constant as the pipeline's endpoint, so both sides can
        // queue the same amount before datagrams are dropped.
        socket->set_receive_buffer(nw::UdpEndpoint::kReceiveBufferBytes);
        for (int i = 0; i < bursts; ++i) {
            bare.push_back(bare_burst(*socket, expected, kLimitMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            std::uint8_t sink[1024];
            std::uint32_t ip;
            std::uint16_t port;
            bool truncated;
            // Discards whatever arrived during the settle time, so the next bare burst starts from
            // an empty queue.
            while (socket->receive_from(sink, sizeof sink, ip, port, truncated) > 0) {
            }
        }
    }
    {
        nw::DeviceTable table;
        nw::DiscoverySettings settings;
        settings.search_seconds = 0;
        nw::EventQueue events;
        nw::DiscoveryObserver observer;
        nw::DiscoveryService discovery(table, settings, observer, events);
        // The endpoint and the workers start before the first burst, so their start-up is not
        // timed.
        if (!discovery.ensure_endpoint() || !discovery.pipeline().start()) {
            std::fprintf(stderr, "discovery_bench: cannot start the pipeline\n");
            return 1;
        }
        for (int i = 0; i < bursts; ++i) {
            piped.push_back(pipeline_burst(discovery, events, expected, kLimitMs));
            // The settle time is spent dispatching events, so late replies reach the service
            // instead of staying queued into the next burst.
            events.dispatch_until(discovery, Clock::now() + std::chrono::milliseconds(kSettleMs));
        }
        discovery.stop();
    }

    std::printf("burst  bare_found  bare_ms  pipeline_found  pipeline_ms\n");
    int lost = 0, complete = 0;
    std::vector<double> bare_ms, piped_ms;
    for (int i = 0; i < bursts; ++i) {
        std::printf("%5d  %10d  %7.2f  %14d  %11.2f\n", i + 1, bare[i].found, bare[i].ms, piped[i].found, piped[i].ms);
        // Adds each burst's shortfall. For example, 512 expected and 509 found adds 3.
        lost += expected - piped[i].found;
        complete += piped[i].found == expected;
        bare_ms.push_back(bare[i].ms);
        piped_ms.push_back(piped[i].ms);
    }
    // The 0.001 ms floor keeps a zero bare median from dividing by zero. Medians of 30 ms for the
    // pipeline and 20 ms for the bare receiver give 1.50.
    const double ratio = median(piped_ms) / std::max(median(bare_ms), 0.001);
    std::printf("devices expected per burst: %d\n", expected);
    std::printf("bursts complete through the pipeline: %d of %d\n", complete, bursts);
    std::printf("datagrams lost through the pipeline: %d\n", lost);
    std::printf("median time bare receiver: %.2f ms, pipeline: %.2f ms\n", median(bare_ms), median(piped_ms));
    std::printf("ratio pipeline / bare receiver: %.2f (goal <= 1.5)\n", ratio);
    // The exit status depends only on the pipeline bursts: 0 when every one found exactly
    // `expected` devices. Bare results and the ratio are only printed.
    return complete == bursts ? 0 : 1;
}
