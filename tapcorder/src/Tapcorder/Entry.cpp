/*
 * Runs the capture helper: the stop signals are installed first, then the arguments after the
 * program name, a PulseAudio capture platform factory and the signal pipe go to TapcorderMain,
 * whose result is the exit code.
 */
#include <memory>
#include <string>
#include <vector>

#include "Tapcorder/StopSignals.hpp"
#include "Tapcorder/TapcorderMain.hpp"
#include "TapcorderKit/PulseAudioCapturePlatform.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    orvane::tapcorder::HelperChannels channels;
    channels.stopSignal = orvane::tapcorder::installStopSignals();
    return orvane::tapcorder::TapcorderMain::main(
        arguments, [] { return std::make_shared<orvane::tapcorder::PulseAudioCapturePlatform>(); },
        channels);
}
