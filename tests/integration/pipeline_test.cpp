// The receive pipeline and search cycles over real sockets in the private test network.
#include "testnet_env.h"

#include "discovery/discovery_service.h"
#include "discovery/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace nw::testing {
namespace {

using Clock = std::chrono::steady_clock;

class Pipeline : public ::testing::Test {
protected:
    void SetUp() override {
        if (!in_testnet()) GTEST_SKIP() << "needs the private test network (scripts/testnet.sh)";
    }
};

// Records events and hands slots back only when asked, to see what the ring does when the window
// thread falls behind.
// The endpoint also hears its own broadcast searches (as on a real LAN), so replies are counted
// apart from everything else that arrives.
class HoldingSink : public PipelineSink {
public:
    // Runs under the mutex, and the slot is never released here, so slot_data stays valid for the
    // tests to read. Datagrams are classified only once pipeline has been set; until then they are
    // counted but never as replies.
    void post_datagram(int slot, int length) override {
        std::lock_guard lock(mutex);
        datagrams.emplace_back(slot, length);
        const std::uint8_t* bytes = pipeline ? pipeline->slot_data(slot) : nullptr;
        if (bytes && classify(bytes, static_cast<std::size_t>(length)) == OP_DEVICE_REPLY) ++replies;
    }
    // Atomic and updated without the mutex, so tests can poll it while the worker runs.
    void post_tick() override { ++ticks; }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return datagrams.size();
    }
    std::size_t reply_count() {
        std::lock_guard lock(mutex);
        return replies;
    }
    // Set by the test after the pipeline is built; left null, no datagram is counted as a reply.
    ReceivePipeline* pipeline = nullptr;
    std::mutex mutex;
    std::vector<std::pair<int, int>> datagrams;
    std::size_t replies = 0;
    std::atomic<int> ticks{0};
};

// Waits (bounded) until `done` holds.
template <typename F> bool eventually(F done, int limit_ms = 10000) {
    // Checks every 20 ms until limit_ms (10 s by default) has passed, then checks once more so a
    // condition that turns true at the deadline still counts.
    const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Counts fleet devices whose faults.silent is not true, with a missing faults object treated as
// not silent; this is the number of replies expected per search.
int answering_devices() {
    int n = 0;
    for (const auto& d : fleet_devices())
        if (!d.value("faults", nlohmann::json::object()).value("silent", false)) ++n;
    return n;
}

TEST_F(Pipeline, StopEndsWhileTheReceiveWorkerWaits) {
    UdpEndpoint endpoint;
    ASSERT_EQ(endpoint.open(1), 1);
    HoldingSink sink;
    ReceivePipeline pipeline([&] { return &endpoint; }, sink, {50, 50});
    ASSERT_TRUE(pipeline.start());
    // Two ticks show the worker loop is running before stop is called.
    ASSERT_TRUE(eventually([&] { return sink.ticks.load() >= 2; }));
    pipeline.stop(); // nothing arrives: the worker is waiting on the socket
    EXPECT_FALSE(pipeline.running());
    EXPECT_EQ(sink.count(), 0u);
}

TEST_F(Pipeline, RingNeverOverwritesAnUnreadSlot) {
    UdpEndpoint endpoint;
    ASSERT_EQ(endpoint.open(1), 1);
    HoldingSink sink;
    ReceivePipeline pipeline([&] { return &endpoint; }, sink);
    sink.pipeline = &pipeline;
    ASSERT_TRUE(pipeline.start());

    const int per_search = answering_devices();
    // Sends enough searches to overflow the ring: with, say, 10 answering devices and 512 slots,
    // 512/10 + 4 = 55 searches give 550 replies, more than 512.
    const int searches = kRingSlots / per_search + 4;
    const int total = searches * per_search;
    ASSERT_GT(total, kRingSlots);
    const ManagementPacket search = build_search(0);
    for (int i = 0; i < searches; ++i) {
        ASSERT_EQ(endpoint.send_to(search.data(), kPacketSize, kLimitedBroadcast, kManagementPort), 1);
        // The 5 ms gap spaces out the broadcasts.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(eventually([&] { return sink.count() >= static_cast<std::size_t>(kRingSlots); }));
    // Nothing is read: the worker must stop at 512 and leave the rest in the socket buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_EQ(sink.count(), static_cast<std::size_t>(kRingSlots));
    EXPECT_GT(pipeline.ring_full_waits(), 0u);
    for (int i = 0; i < kRingSlots; ++i) {
        std::lock_guard lock(sink.mutex);
        // Slots are handed out in order, 0 to 511, and each one holds a 300-byte datagram.
        ASSERT_EQ(sink.datagrams[i].first, i);
        ASSERT_EQ(sink.datagrams[i].second, 300);
        ASSERT_EQ(pipeline.slot_data(i)[4], 0x92); // every slot still holds a whole datagram
    }
    // The window thread catches up: the rest arrive, none lost.
    for (int i = 0; i < kRingSlots; ++i) pipeline.release_slot(i);
    // Only replies are counted, so the endpoint's own broadcast searches do not hide a lost reply.
    ASSERT_TRUE(eventually([&] { return sink.reply_count() >= static_cast<std::size_t>(total); }));
    {
        std::lock_guard lock(sink.mutex);
        EXPECT_EQ(sink.datagrams[kRingSlots].first, 0); // after slot 511 comes slot 0
    }
    pipeline.stop();
    // After stop the count is exact, so no reply was lost or counted twice.
    EXPECT_EQ(sink.reply_count(), static_cast<std::size_t>(total));
}

TEST_F(Pipeline, PauseHoldsDatagramsUntilResume) {
    UdpEndpoint endpoint;
    ASSERT_EQ(endpoint.open(1), 1);
    HoldingSink sink;
    ReceivePipeline pipeline([&] { return &endpoint; }, sink);
    sink.pipeline = &pipeline;
    ASSERT_TRUE(pipeline.start());
    pipeline.pause_receiving();
    const ManagementPacket search = build_search(0);
    ASSERT_EQ(endpoint.send_to(search.data(), kPacketSize, kLimitedBroadcast, kManagementPort), 1);
    // The datagrams sent while paused must not reach the sink within 500 ms; after
    // resume_receiving every answering device's reply must arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sink.count(), 0u);
    pipeline.resume_receiving();
    EXPECT_TRUE(eventually([&] { return sink.reply_count() == static_cast<std::size_t>(answering_devices()); }));
    pipeline.stop();
}

TEST_F(Pipeline, EndpointClosedByAFailedSendReopens) {
    UdpEndpoint endpoint;
    ASSERT_EQ(endpoint.open(1), 1);
    HoldingSink sink;
    ReceivePipeline pipeline([&] { return &endpoint; }, sink, {500, 100});
    sink.pipeline = &pipeline;
    ASSERT_TRUE(pipeline.start());
    // A datagram too large for UDP fails to send; the endpoint closes itself.
    std::vector<std::uint8_t> huge(70000, 0);
    // send_to returns 0 on failure and, as is_open shows, closes the endpoint. The test never
    // reopens it, so the running pipeline has to reopen it within the 10 s wait.
    EXPECT_EQ(endpoint.send_to(huge.data(), huge.size(), kLimitedBroadcast, kManagementPort), 0);
    EXPECT_FALSE(endpoint.is_open());
    EXPECT_TRUE(eventually([&] { return endpoint.is_open(); }));
    const ManagementPacket search = build_search(0);
    ASSERT_EQ(endpoint.send_to(search.data(), kPacketSize, kLimitedBroadcast, kManagementPort), 1);
    EXPECT_TRUE(eventually([&] { return sink.reply_count() == static_cast<std::size_t>(answering_devices()); }));
    pipeline.stop();
}

TEST_F(Pipeline, MulticastSendJoinsTheGroupOnce) {
    UdpEndpoint endpoint;
    ASSERT_EQ(endpoint.open(1), 1);
    const ManagementPacket search = build_search(0);
    EXPECT_FALSE(endpoint.joined());
    // The first multicast send joins the group; the second send must still succeed while the
    // endpoint stays joined, and leave_group returns 1 and clears joined.
    EXPECT_EQ(endpoint.send_to(search.data(), kPacketSize, multicast_group(), kManagementPort), 1);
    EXPECT_TRUE(endpoint.joined());
    EXPECT_EQ(endpoint.send_to(search.data(), kPacketSize, multicast_group(), kManagementPort), 1);
    EXPECT_EQ(endpoint.leave_group(), 1);
    EXPECT_FALSE(endpoint.joined());
}

TEST_F(Pipeline, StaleBindAddressFallsBackToAllInterfaces) {
    UdpEndpoint endpoint;
    endpoint.set_bind_address("198.19.250.250"); // not an address of this host
    // The failed open resets the bind address to 0 (all interfaces), so the next open succeeds
    // without any other change.
    EXPECT_EQ(endpoint.open(1), 0);
    EXPECT_EQ(endpoint.bind_ip(), 0u);
    EXPECT_EQ(endpoint.open(1), 1);
    std::uint8_t buffer[16];
    Ipv4 ip;
    std::uint16_t port;
    endpoint.close();
    // receive on a closed endpoint returns 0 without blocking.
    EXPECT_EQ(endpoint.receive(buffer, sizeof buffer, ip, port), 0);
}

// A device that falls silent leaves the table at the start of the third search cycle after its
// last reply; the others stay.
TEST_F(Pipeline, SilentDeviceAgesOutAtTheThirdCycle) {
    DeviceTable table;
    DiscoverySettings settings;
    EventQueue events;
    DiscoveryObserver observer;
    DiscoveryService discovery(table, settings, observer, events);
    ASSERT_TRUE(discovery.start()); // the first cycle
    // Dispatches events for 700 ms so the cycle's replies reach the table before it is checked.
    auto collect = [&] { events.dispatch_until(discovery, Clock::now() + std::chrono::milliseconds(700)); };
    collect();
    const int all = answering_devices();
    ASSERT_EQ(table.count(), all);

    // Silence one device whose IP and MAC are unique in the fleet.
    std::string victim_mac, victim_ip;
    for (const auto& d : fleet_devices()) {
        int same = 0;
        // same counts every fleet entry, this one included, that shares this ip or this mac; 1
        // means both are unique, so removing this device's row cannot be confused with a
        // duplicate's.
        for (const auto& o : fleet_devices()) same += o.at("ip") == d.at("ip") || o.at("mac") == d.at("mac");
        if (same == 1 && !d.value("faults", nlohmann::json::object()).value("silent", false)) {
            victim_mac = d.at("mac");
            victim_ip = d.at("ip");
            break;
        }
    }
    ASSERT_FALSE(victim_mac.empty());
    ASSERT_EQ(sim_control("silent " + victim_mac + " on"), "ok");
    // Looks the victim up by its MAC text in every row of the table.
    auto present = [&] {
        for (int row = 0; row < table.count(); ++row)
            if (table.mac_text(row, true) == victim_mac) return true;
        return false;
    };
    discovery.search_cycle(true); // first cycle after the last reply
    collect();
    EXPECT_TRUE(present());
    discovery.search_cycle(true); // second
    collect();
    EXPECT_TRUE(present());
    EXPECT_EQ(table.count(), all);
    discovery.search_cycle(true); // third: gone at its start
    // Checked before collect(), because the removal happens when the cycle starts, not when
    // replies come in.
    EXPECT_FALSE(present());
    EXPECT_EQ(table.count(), all - 1);
    collect();
    EXPECT_EQ(table.count(), all - 1);

    ASSERT_EQ(sim_control("silent " + victim_mac + " off"), "ok");
    // With silence off, one cycle brings the device back.
    discovery.search_cycle(true);
    collect();
    EXPECT_TRUE(present());
    discovery.stop();
}

TEST_F(Pipeline, RescanKeepsLoginStateForDevicesThatAnswer) {
    DeviceTable table;
    DiscoverySettings settings;
    EventQueue events;
    DiscoveryObserver observer;
    std::uint32_t fake_now = 1000;
    // The clock lambda reads fake_now, so the test controls when a tick falls.
    DiscoveryService discovery(table, settings, observer, events, [&] { return fake_now; });
    ASSERT_TRUE(discovery.start());
    events.dispatch_until(discovery, Clock::now() + std::chrono::milliseconds(700));
    ASSERT_GT(table.count(), 0);
    table.get_item(0, true)->logged_in = 1;
    const std::string logged_in_mac = table.mac_text(0, true);

    // Login state is set only on row 0, so that row and its MAC show whether the rescan carries
    // the state back.
    discovery.rescan();
    EXPECT_TRUE(discovery.rescan_pending());
    events.dispatch_until(discovery, Clock::now() + std::chrono::milliseconds(700));
    // Relative to fake_now = 1000, a tick at 1999 leaves logged_in at 0, and the tick at 2000
    // restores it and ends the pending rescan.
    fake_now += 999; // ticks before a second has passed restore nothing
    discovery.on_tick_at(fake_now);
    EXPECT_EQ(table.get_item(0, true)->logged_in, 0);
    fake_now += 1;
    discovery.on_tick_at(fake_now);
    EXPECT_FALSE(discovery.rescan_pending());
    EXPECT_EQ(table.mac_text(0, true), logged_in_mac);
    EXPECT_EQ(table.get_item(0, true)->logged_in, 1);
    discovery.stop();
}

} // namespace
} // namespace nw::testing

namespace nw::testing {
namespace {

TEST_F(Pipeline, TicksDrivePeriodicSearchesAndLocateRepeats) {
    struct Case {
        int seconds;
        int searches_in_20s;
    } cases[] = {{0, 0}, {4, 0}, {5, 4}, {7, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        DeviceTable table;
        DiscoverySettings settings;
        settings.search_seconds = c.seconds;
        EventQueue events;
        DiscoveryObserver observer;
        // 0xFFFFF000 is 4096 ms below the wrap, so the counter wraps between step 8 (+4000) and
        // step 9 (+4500).
        std::uint32_t now = 0xFFFFF000u; // the tick wraps during the run
        DiscoveryService discovery(table, settings, observer, events, [&] { return now; });
        std::vector<std::pair<int, std::string>> sent;
        // Records each packet the service sends, with its op and its destination as text.
        discovery.set_send_hook(
            [&](const ManagementPacket& p, Ipv4 to) { sent.emplace_back(p.op(), format_ipv4(to)); });
        ASSERT_TRUE(discovery.ensure_endpoint());

        DeviceRecord located;
        std::strcpy(located.model, "NS-2104");
        located.ip = make_ipv4(198, 18, 1, 1);
        located.locate_tick = now;
        located.manual = 1; // not aged away by the periodic cycles
        // A located device with locate_tick = now makes the service repeat the locate on ticks.
        table.add_or_refresh(located);

        int searches = 0, locates = 0;
        for (int step = 1; step <= 40; ++step) { // 20 s of 500 ms ticks
            now += 500;
            sent.clear();
            discovery.on_tick_at(now);
            for (const auto& [op, to] : sent) {
                searches += op == OP_SEARCH;
                if (op == OP_LOCATE) {
                    ++locates;
                    EXPECT_EQ(to, "255.255.255.255");
                    // Locates fall on steps 6, 12, 18, 24, 30 and 36, which gives the six expected
                    // in 40 steps whatever the search period.
                    EXPECT_EQ(step % 6, 0) << "a locate repeat every 3 s";
                }
            }
        }
        EXPECT_EQ(searches, c.searches_in_20s);
        EXPECT_EQ(locates, 6);
        discovery.stop();
    }
}

} // namespace
} // namespace nw::testing
