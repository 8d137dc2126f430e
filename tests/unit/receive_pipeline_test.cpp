// The receive worker over a loopback socket pair: datagrams too short to be anything are counted
// and dropped without holding up the ones behind them.
#include "discovery/receive_pipeline.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace nw {
namespace {

using Clock = std::chrono::steady_clock;

class RecordingSink : public PipelineSink {
public:
    void post_datagram(int, int length) override {
        std::lock_guard lock(mutex);
        lengths.push_back(length);
    }
    void post_tick() override {}
    std::vector<int> snapshot() {
        std::lock_guard lock(mutex);
        return lengths;
    }
    std::mutex mutex;
    std::vector<int> lengths;
};

template <typename F> bool eventually(F done, int limit_ms = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(ReceivePipelineShortDatagrams, AreCountedAndDoNotStallTheNext) {
    struct Case {
        std::size_t length;
        int count;
    } cases[] = {{0, 1}, {0, 200}, {1, 1}, {1, 200}};
    const Ipv4 loopback = htonl(INADDR_LOOPBACK);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " datagrams of " << c.length << " bytes");
        UdpEndpoint endpoint(0, 0);
        endpoint.set_bind_address("127.0.0.1");
        ASSERT_EQ(endpoint.open(0), 1);
        const std::uint16_t port = endpoint.local_port();
        ASSERT_NE(port, 0);
        RecordingSink sink;
        // A retry delay far longer than the wait below: a worker that mistakes a short datagram
        // for a closed socket sleeps through the rest of the test.
        ReceivePipeline pipeline([&] { return &endpoint; }, sink, {60000, 60000});
        ASSERT_TRUE(pipeline.start());

        auto sender = UdpSocket::create();
        ASSERT_TRUE(sender);
        ASSERT_EQ(sender->bind(loopback, 0), 0);
        const std::vector<std::uint8_t> small(c.length, 0x5A), whole(300, 0xA5);
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(sender->send_to(small.data(), small.size(), loopback, port), static_cast<long>(c.length));
        ASSERT_EQ(sender->send_to(whole.data(), whole.size(), loopback, port), 300);

        EXPECT_TRUE(eventually([&] { return !sink.snapshot().empty(); }));
        EXPECT_EQ(sink.snapshot(), std::vector<int>{300}); // only the whole one reaches the ring
        EXPECT_EQ(endpoint.short_datagrams(), static_cast<std::uint64_t>(c.count));
        EXPECT_TRUE(endpoint.is_open());
        pipeline.stop();
    }
}

} // namespace
} // namespace nw
