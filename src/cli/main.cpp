// nodeweave: the management utility's commands for scripts and headless machines.
#include "cli.h"

#include <iostream>

#include <sys/prctl.h>

int main(int argc, char** argv) {
    // Passwords pass through this process: no core dump of it, and no other process of the user
    // reads its memory.
    ::prctl(PR_SET_DUMPABLE, 0);
    return nw::cli::run(argc, argv, std::cin, std::cout, std::cerr);
}
