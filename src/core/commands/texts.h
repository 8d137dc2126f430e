// Every text the core's commands show the operator, family by family: the desktop program
// translates them, and a test checks that each has its translation.
#pragma once

#include <vector>

namespace nw {

std::vector<const char*> core_texts();

} // namespace nw
