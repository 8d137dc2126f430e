// nodeweave: the management utility's commands for scripts and headless machines.
#include "cli.h"

#include <iostream>

int main(int argc, char** argv) {
    return nw::cli::run(argc, argv, std::cin, std::cout, std::cerr);
}
