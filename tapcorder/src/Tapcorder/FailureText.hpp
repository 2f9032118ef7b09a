#pragma once

#include <string>

#include "TapcorderKit/ProcessTapRecorder.hpp"

namespace orvane::tapcorder {

// The texts of the helper's error events, the one place where a failure becomes what the user
// reads. On Linux the failures a user can mend name their cause and what to do:
//   cannot reach the sound server at SOCKET (REASON): check that PulseAudio or pipewire-pulse
//     runs for this user with `pactl info`
//   no microphone found: the sound server lists no input except monitors; connect a microphone
//     and check `pactl list short sources`
//   the microphone or the system output is gone (REASON in STEP): reconnect it or choose another
//     one, and check `pactl list short sources`
//   the sound server, the microphone or the system output went away during the recording and
//     did not come back; the recording until then is kept (DETAIL)
// Every other failure keeps the engine's own description.
std::string startFailureText(const StartFailure& failure);
std::string captureFailureText(const CaptureFailure& failure);

}  // namespace orvane::tapcorder
