// Exporting the settings of a fleet of 4-port devices: one device after the other against several
// at once (the command line's bulk export), in the same run against the same simulated devices.
// Prints the medians of both and their ratio (goal: concurrent at most a quarter of sequential),
// and checks that both ways wrote byte-identical files. Run it with scripts/bench-settings.sh.
#include "commands/settings_file.h"
#include "common/fixed_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads every device with at most `jobs` at once and writes its file into `dir`; the time taken
// in milliseconds, or a negative value when a device failed.
double export_all(const std::vector<nw::DeviceRecord>& devices, const nw::ConfigContext& context, int jobs,
                  const fs::path& dir) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    const auto start = Clock::now();
    const auto reads = nw::read_devices_settings(devices, context, jobs);
    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i].outcome != nw::Outcome::done) {
            std::fprintf(stderr, "settings_export_bench: %s: %s\n", nw::format_ipv4(devices[i].ip).c_str(),
                         reads[i].error.c_str());
            return -1;
        }
        const fs::path file = dir / nw::default_settings_file_name(devices[i]);
        if (const auto s = nw::write_settings_file(file, *reads[i].settings, reads[i].type, context.catalog); !s) {
            std::fprintf(stderr, "settings_export_bench: %s\n", s.error.c_str());
            return -1;
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: settings_export_bench FLEET.json CATALOG WORKDIR ROUNDS [JOBS]\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    const auto fleet = nlohmann::json::parse(in, nullptr, false);
    if (fleet.is_discarded() || !fleet.contains("devices")) {
        std::fprintf(stderr, "settings_export_bench: %s is not a fleet\n", argv[1]);
        return 2;
    }
    nw::ConfigContext context;
    context.catalog = nw::ModelCatalog(argv[2]);
    const fs::path work = argv[3];
    const int rounds = std::clamp(std::atoi(argv[4]), 1, 20);
    const int jobs = argc > 5 ? std::clamp(std::atoi(argv[5]), 1, nw::kMaxExportJobs) : nw::kDefaultExportJobs;

    std::vector<nw::DeviceRecord> devices;
    for (const auto& d : fleet["devices"]) {
        nw::DeviceRecord r;
        nw::put_bounded_text(r.model, sizeof r.model, d.value("model", ""));
        r.ip = *nw::parse_ipv4(d.value("ip", "0.0.0.0"));
        r.mac = *nw::parse_mac(d.value("mac", "02:00:00:00:00:00"));
        r.serial_ports = d.value("serial_ports", 1u);
        r.protocol_level = static_cast<std::uint8_t>(d.value("protocol_level", 0));
        r.logged_in = 1;
        devices.push_back(r);
    }

    std::vector<double> sequential, concurrent;
    for (int round = 0; round < rounds; ++round) {
        const double s = export_all(devices, context, 1, work / "sequential");
        const double c = export_all(devices, context, jobs, work / "concurrent");
        if (s < 0 || c < 0) return 1;
        sequential.push_back(s);
        concurrent.push_back(c);
    }
    int differing = 0;
    for (const auto& d : devices) {
        const std::string name = nw::default_settings_file_name(d);
        if (slurp(work / "sequential" / name) != slurp(work / "concurrent" / name)) {
            std::fprintf(stderr, "settings_export_bench: %s differs\n", name.c_str());
            ++differing;
        }
    }
    const double ms = median(sequential), mc = median(concurrent);
    const double ratio = ms > 0 ? mc / ms : 0;
    std::printf("devices %zu, rounds %d, jobs %d\n", devices.size(), rounds, jobs);
    std::printf("sequential export  median %.1f ms\n", ms);
    std::printf("concurrent export  median %.1f ms\n", mc);
    std::printf("ratio concurrent/sequential %.3f (goal <= 0.25): %s\n", ratio, ratio <= 0.25 ? "met" : "NOT met");
    std::printf("files byte-identical: %s\n", differing == 0 ? "yes" : "NO");
    return differing == 0 ? 0 : 1;
}
