#pragma once

#include <cstdint>
#include <vector>

namespace orvane {

// The process `root` and all its descendants (children, their children and so on), as the
// system lists them now; a process that ends while they are read is left out.
std::vector<std::int64_t> processTree(std::int64_t root);

}  // namespace orvane
