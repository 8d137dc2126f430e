// nodeweave: the management utility's commands for scripts and headless machines.
#include "cli.h"

#include "tools/launchers.h"

#include <iostream>

int main(int argc, char** argv) {
    // The console `nodeweave open ping` opens in a terminal.
    if (const auto rc = nw::run_ping_console_if_asked(argc, argv, std::cin, std::cout)) return *rc;
    return nw::cli::run(argc, argv, std::cin, std::cout, std::cerr);
}
