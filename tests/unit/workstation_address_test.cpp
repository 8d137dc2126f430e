// The workstation address a request carries: which source wins, which interface addresses count,
// and the system's own sources inside a private network namespace that holds only the loopback.
#include "platform/host.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

namespace nw {
namespace {

// Dereferences the parse result unchecked, so every text passed here must be a well-formed dotted
// quad.
Ipv4 ip(const char* text) { return *parse_ipv4(text); }

TEST(WorkstationAddress, EachSourceInItsTurn) {
    const std::optional<Ipv4> none;
    struct Case {
        const char* what;
        const char* destination;
        std::optional<Ipv4> bound, route, interface, host;
        const char* expected;
        const char* asked; // the sources consulted, in order: r(oute), i(nterface), h(ost name)
    } cases[] = {
        {"the bound adapter wins over everything", "198.18.1.10", ip("198.18.0.9"), ip("198.18.0.1"), ip("10.0.0.1"),
         ip("10.0.0.2"), "198.18.0.9", ""},
        {"bound for the limited broadcast too", "255.255.255.255", ip("198.18.0.9"), none, ip("10.0.0.1"), none,
         "198.18.0.9", ""},
        {"a bind to every adapter is no bound adapter", "198.18.1.10", ip("0.0.0.0"), ip("198.18.0.1"), none, none,
         "198.18.0.1", "r"},
        {"unicast: the route's source", "198.18.1.10", none, ip("198.18.0.1"), ip("10.0.0.1"), ip("10.0.0.2"),
         "198.18.0.1", "r"},
        {"a subnet's broadcast follows its route", "198.19.255.255", none, ip("198.18.0.1"), ip("10.0.0.1"), none,
         "198.18.0.1", "r"},
        {"limited broadcast: the first interface address", "255.255.255.255", none, ip("198.18.0.1"), ip("10.0.0.1"),
         ip("10.0.0.2"), "10.0.0.1", "i"},
        {"no route: the host name's address", "198.18.1.10", none, none, ip("10.0.0.1"), ip("10.0.0.2"), "10.0.0.2",
         "rh"},
        {"no interface: the host name's address", "255.255.255.255", none, ip("198.18.0.1"), none, ip("10.0.0.2"),
         "10.0.0.2", "ih"},
        {"a loopback host name is never used", "198.18.1.10", none, none, none, ip("127.0.1.1"), "0.0.0.0", "rh"},
        {"nothing answers", "255.255.255.255", none, none, none, none, "0.0.0.0", "ih"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string asked;
        AddressSources sources;
        sources.route_source = [&](Ipv4 to) {
            EXPECT_EQ(format_ipv4(to), c.destination);
            asked += 'r';
            return c.route;
        };
        sources.first_interface = [&] {
            asked += 'i';
            return c.interface;
        };
        sources.host_name = [&] {
            asked += 'h';
            return c.host;
        };
        EXPECT_EQ(format_ipv4(workstation_address_for(ip(c.destination), c.bound, sources)), c.expected);
        // An empty expectation proves that a bound adapter returns before any source is called.
        EXPECT_EQ(asked, c.asked);
    }
}

// The first field of each entry orders the interfaces and the second holds the flags. Across the
// rows, the pick comes from the lowest first field, in listing order within it, and skips entries
// that are down, flagged loopback, in 127/8 or 0.0.0.0.
TEST(WorkstationAddress, FirstInterfaceAddressSkipsWhatCannotBeOnTheWire) {
    using List = std::vector<InterfaceAddress>;
    const unsigned up = IFF_UP, loop = IFF_UP | IFF_LOOPBACK;
    struct Case {
        const char* what;
        List list;
        const char* expected; // nullptr: none
    } cases[] = {
        {"the loopback interface", {{1, loop, ip("127.0.0.1")}, {2, up, ip("198.18.0.1")}}, "198.18.0.1"},
        {"an interface that is down", {{2, 0, ip("10.0.0.1")}, {3, up, ip("198.18.0.1")}}, "198.18.0.1"},
        {"a loopback address on another interface", {{2, up, ip("127.0.0.5")}, {3, up, ip("198.18.0.1")}},
         "198.18.0.1"},
        {"an unset address", {{2, up, ip("0.0.0.0")}, {3, up, ip("198.18.0.1")}}, "198.18.0.1"},
        {"interface order, not listing order", {{3, up, ip("10.0.0.3")}, {2, up, ip("10.0.0.2")}}, "10.0.0.2"},
        {"an interface's addresses in listing order", {{2, up, ip("198.18.0.1")}, {2, up, ip("198.18.0.9")}},
         "198.18.0.1"},
        {"only the loopback", {{1, loop, ip("127.0.0.1")}}, nullptr},
        {"no address at all", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = first_interface_address(c.list);
        // gtest evaluates the streamed message only when the check fails, so *got is read only
        // when an address was wrongly found.
        if (c.expected == nullptr) EXPECT_FALSE(got.has_value()) << format_ipv4(*got);
        else EXPECT_EQ(got ? format_ipv4(*got) : "none", c.expected);
    }
}

// In a network namespace of its own, whose only interface is the loopback: first down (no route
// anywhere), then up. The thread that enters it is the only one that sees it; nothing is sent.
TEST(WorkstationAddress, SystemSourcesInALoopbackOnlyNamespace) {
    // GTEST_SKIP inside the lambda would only return from the lambda, so the reason is carried out
    // and the skip is issued after join.
    std::string skipped;
    // unshare(CLONE_NEWNET) moves only the calling thread into the new namespace, so the rest of
    // the test process keeps its own network.
    std::thread inside([&] {
        // Creating a network namespace needs privilege, so an unprivileged run skips here rather
        // than fails.
        if (::unshare(CLONE_NEWNET) != 0) {
            skipped = std::string("cannot make a network namespace: ") + std::strerror(errno);
            return;
        }
        AddressSources sources = system_address_sources();
        sources.host_name = [] { return std::optional<Ipv4>(ip("127.0.1.1")); }; // as many systems resolve it

        EXPECT_FALSE(route_source_address(ip("127.0.0.1")).has_value());
        EXPECT_FALSE(route_source_address(ip("198.18.1.10")).has_value());
        // No route and a loopback host name leave the unset address.
        EXPECT_EQ(workstation_address_for(ip("198.18.1.10"), std::nullopt, sources), 0u);
        // The bound address is returned even though no interface here holds it.
        EXPECT_EQ(workstation_address_for(ip("198.18.1.10"), ip("198.18.0.9"), sources), ip("198.18.0.9"));

        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        // Zero-initialised, so strncpy with IFNAMSIZ - 1 always leaves the name terminated.
        ifreq request{};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        // Reads the flags and writes them back with IFF_UP added, keeping the others; && skips the
        // write when the read fails.
        const bool raised = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                            (request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP),
                             ::ioctl(fd, SIOCSIFFLAGS, &request) == 0);
        ::close(fd);
        // The socket is already closed, so a failing assert, which returns from the lambda, leaves
        // no descriptor open.
        ASSERT_TRUE(raised) << std::strerror(errno);

        // A loopback destination is reached from the loopback address: that is where it leaves from.
        EXPECT_EQ(route_source_address(ip("127.0.0.2")), std::optional<Ipv4>(ip("127.0.0.1")));
        EXPECT_EQ(workstation_address_for(ip("127.0.0.2"), std::nullopt, sources), ip("127.0.0.1"));
        // The loopback is no interface for the limited broadcast; and still no route elsewhere.
        EXPECT_FALSE(first_interface_address(list_interface_addresses()).has_value());
        // The limited broadcast asks the interfaces first, finds only the loopback, and the host
        // name is loopback too, so the result stays 0.
        EXPECT_EQ(workstation_address_for(kLimitedBroadcast, std::nullopt, sources), 0u);
        EXPECT_EQ(workstation_address_for(ip("198.18.1.10"), std::nullopt, sources), 0u);
    });
    inside.join();
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

} // namespace
} // namespace nw
