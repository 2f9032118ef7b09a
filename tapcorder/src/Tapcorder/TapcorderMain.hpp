#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TapcorderKit/CapturePlatform.hpp"

namespace orvane::tapcorder {

// The file descriptors the helper talks through.
struct HelperChannels {
    int input = 0;        // control lines
    int output = 1;       // event lines and the version line
    int error = 2;        // usage text
    int stopSignal = -1;  // readable once a stop signal arrived (-1: none is watched)
};

using PlatformFactory = std::function<std::shared_ptr<CapturePlatform>()>;

// The whole run of the capture helper, from its arguments to its exit code.
class TapcorderMain {
  public:
    static int main(const std::vector<std::string>& arguments, const PlatformFactory& makePlatform,
                    HelperChannels channels = {});
};

}  // namespace orvane::tapcorder
