#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace nw::cli {

struct SearchOptions {
    std::string broadcast;          // --broadcast ADDR
    std::vector<std::string> ips;   // --ip SPEC...
    std::vector<std::string> macs;  // --mac SPEC...
    int rate = 10;                  // --rate N (range sweep, requests per second)
    double wait_seconds = 3.0;      // --wait SECONDS
    std::string sort = "ip";        // --sort KEY
    bool descending = false;
    bool terminal_only = false;
    std::string bind;               // --bind ADDR
    bool json = false;
};

// One search cycle through the real endpoint, pipeline and table; prints the devices found.
// Returns the process exit code.
int run_search(const SearchOptions& options, std::ostream& out, std::ostream& err);

} // namespace nw::cli
