// The configuration commands of the command-line tool: type, port get|set, snmp get|set, info and
// login. Each finds its device with a unicast search first (so its model and protocol level are
// known), then runs one exchange over TCP. The password comes from NODEWEAVE_PASSWORD or from
// standard input (--password-stdin), never from the command line.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace nw::cli {

struct ConfigOptions {
    std::string device;                                 // --device IP
    int port = 0;                                       // --port N (serial port, from 1)
    std::string from;                                   // --from FILE.json (port set)
    std::optional<std::string> name, location, contact; // snmp set
    bool json = false;
    bool password_stdin = false;
    double wait_seconds = 3.0; // --wait: how long the device may take to answer the search
    std::string bind;          // --bind ADDR for the search's UDP port
    std::string catalog;       // --catalog FILE instead of Portlyn.ini beside the program
};

int run_type(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_port_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_port_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_snmp_get(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_snmp_set(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_info(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
int run_login(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err);
// The old and the new password from standard input, one per line.
int run_password(const ConfigOptions& o, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace nw::cli
