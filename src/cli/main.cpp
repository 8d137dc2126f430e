// nodeweave: the management utility's commands for scripts and headless machines.
#include "cli.h"

#include "tools/launchers.h"

#include <iostream>

#include <sys/prctl.h>

int main(int argc, char** argv) {
    // Passwords pass through this process: no core dump of it, and no other process of the user
    // reads its memory.
    ::prctl(PR_SET_DUMPABLE, 0);
    // The console `nodeweave open ping` opens in a terminal.
    if (const auto rc = nw::run_ping_console_if_asked(argc, argv, std::cin, std::cout)) return *rc;
    return nw::cli::run(argc, argv, std::cin, std::cout, std::cerr);
}
