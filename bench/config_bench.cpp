// Reading device settings over the configuration protocol, through the real exchanges, against the
// floor of the same request/reply round trips on a bare TCP socket, in the same private network
// and the same run. Two loads: every port of one 16-port device, and every port plus the device
// information of every device of the fleet. Prints the medians, their ratio, and how many
// exchanges failed or waited out a time-out. Run it with scripts/bench-config.sh.
#include "config/config_exchanges.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Target {
    nw::DeviceRecord record;
    int ports = 0;
    std::uint16_t tcp_port = 0;
};

// One request and the replies it starts, on a bare socket: send, then one blocking receive.
bool bare_round_trip(int fd, const std::uint8_t* request, std::size_t length) {
    if (::send(fd, request, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) return false;
    std::uint8_t buffer[2048];
    return ::recv(fd, buffer, sizeof buffer, 0) > 0;
}

// The floor of one exchange: connect, take the greeting, the same requests the exchange sends,
// one receive each, close.
bool bare_exchange(const Target& t, const std::vector<std::vector<std::uint8_t>>& requests) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = t.record.ip;
    a.sin_port = htons(t.tcp_port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    std::uint8_t greeting[1024];
    ok = ok && ::recv(fd, greeting, sizeof greeting, 0) > 0;
    for (const auto& r : requests)
        ok = ok && bare_round_trip(fd, r.data(), r.size());
    ::close(fd);
    return ok;
}

std::vector<std::uint8_t> request_of(std::size_t (*build)(std::string_view, std::uint8_t, std::uint8_t*,
                                                          std::size_t),
                                     std::uint8_t port) {
    std::vector<std::uint8_t> r(nw::kMaxRequest);
    r.resize(build("", port, r.data(), r.size()));
    return r;
}

struct Load {
    std::vector<Target> targets;
    bool with_info = false;
};

struct Tally {
    int exchanges = 0;
    int failed = 0;
    int slow = 0; // took as long as one reply wait or more: a time-out was waited out
};

double run_exchanges(const Load& load, const nw::ConfigContext& context, Tally& tally) {
    const auto start = Clock::now();
    for (const Target& t : load.targets) {
        for (int port = 1; port <= t.ports; ++port) {
            const auto one = Clock::now();
            const bool ok = nw::get_port_settings(t.record, port, context).has_value();
            ++tally.exchanges;
            tally.failed += !ok;
            tally.slow += ms_since(one) >= context.timings.reply_wait_ms;
        }
        if (load.with_info) {
            const auto one = Clock::now();
            const bool ok = nw::get_device_info(t.record, context).has_value();
            ++tally.exchanges;
            tally.failed += !ok;
            tally.slow += ms_since(one) >= context.timings.reply_wait_ms;
        }
    }
    return ms_since(start);
}

double run_bare(const Load& load, int& failed) {
    const auto start = Clock::now();
    for (const Target& t : load.targets) {
        for (int port = 1; port <= t.ports; ++port) {
            const auto p = static_cast<std::uint8_t>(port);
            failed += !bare_exchange(
                t, {request_of(nw::build_get_port, p), request_of(nw::build_get_delimiters, p)});
        }
        if (load.with_info) {
            std::vector<std::uint8_t> info(160);
            info.resize(nw::build_get_info("", info.data(), info.size()));
            failed += !bare_exchange(t, {info});
        }
    }
    return ms_since(start);
}

struct Result {
    double bare_ms = 0;
    double exchange_ms = 0;
    Tally tally;
    int bare_failed = 0;
};

Result measure(const Load& load, const nw::ConfigContext& context, int rounds) {
    std::vector<double> bare, piped;
    Result r;
    // Alternating, so that drift in the network or the simulator hits both sides alike.
    for (int i = 0; i < rounds; ++i) {
        bare.push_back(run_bare(load, r.bare_failed));
        piped.push_back(run_exchanges(load, context, r.tally));
    }
    r.bare_ms = median(bare);
    r.exchange_ms = median(piped);
    return r;
}

void report(const char* what, const Load& load, const Result& r, int rounds) {
    int exchanges_per_round = 0;
    for (const Target& t : load.targets)
        exchanges_per_round += t.ports + (load.with_info ? 1 : 0);
    std::printf("%s: %zu device(s), %d exchanges per round, %d rounds\n", what, load.targets.size(),
                exchanges_per_round, rounds);
    std::printf("  median bare TCP round trips: %.2f ms, exchanges: %.2f ms\n", r.bare_ms, r.exchange_ms);
    std::printf("  ratio exchanges / bare: %.2f (goal <= 1.5)\n", r.exchange_ms / std::max(r.bare_ms, 0.001));
    std::printf("  exchanges failed: %d, waited out a time-out: %d; bare exchanges failed: %d\n",
                r.tally.failed, r.tally.slow, r.bare_failed);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: config_bench FLEET.json [ROUNDS] [PORTLYN.ini]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    nw::ConfigContext context;
    if (argc > 3) context.catalog = nw::ModelCatalog(argv[3]);

    std::ifstream in(argv[1]);
    const auto fleet = nlohmann::json::parse(in, nullptr, false);
    if (fleet.is_discarded() || !fleet.contains("devices")) {
        std::fprintf(stderr, "config_bench: cannot read %s\n", argv[1]);
        return 2;
    }
    Load all{{}, true};
    Load sixteen{{}, false};
    for (const auto& d : fleet["devices"]) {
        Target t;
        std::strncpy(t.record.model, d.value("model", "").c_str(), sizeof t.record.model - 1);
        t.record.ip = *nw::parse_ipv4(d.at("ip").get<std::string>());
        t.record.protocol_level = static_cast<std::uint8_t>(d.value("protocol_level", 0));
        t.ports = d.value("serial_ports", 1);
        if (t.ports == 0 || !d.value("password", "").empty()) continue;
        t.tcp_port = nw::config_port(nw::resolve_config_type(t.record, context.catalog));
        all.targets.push_back(t);
        if (t.ports == 16 && sixteen.targets.empty()) sixteen.targets.push_back(t);
    }
    if (sixteen.targets.empty() || all.targets.empty()) {
        std::fprintf(stderr, "config_bench: the fleet needs a 16-port device\n");
        return 2;
    }

    const Result one = measure(sixteen, context, rounds);
    const Result many = measure(all, context, std::max(1, rounds / 3));
    report("all ports of one 16-port device", sixteen, one, rounds);
    report("all ports and the device information of every device", all, many, std::max(1, rounds / 3));
    const bool clean = one.tally.failed + one.tally.slow + many.tally.failed + many.tally.slow == 0;
    return clean ? 0 : 1;
}
