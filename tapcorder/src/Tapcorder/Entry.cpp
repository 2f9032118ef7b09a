#include <memory>
#include <string>
#include <vector>

#include "PulseAudioCapturePlatform.hpp"
#include "TapcorderMain.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return orvane::tapcorder::TapcorderMain::main(
        arguments, [] { return std::make_shared<orvane::tapcorder::PulseAudioCapturePlatform>(); });
}
