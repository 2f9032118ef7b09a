/*
 * Turns start and capture failures into what the user reads. On non-Apple builds a PulseAudio code
 * from a failed capture step is sorted into an unreachable server or a missing device, and the
 * engine's no-microphone message is replaced by advice; the address shown is worked out the way
 * libpulse looks for the server. Every other failure, and every failure on Apple builds, keeps
 * describe's text or the failure's own message.
 */
#include "Tapcorder/FailureText.hpp"

#include <cstdlib>
#include <variant>

#ifndef __APPLE__
#include <pulse/def.h>
#include <pulse/error.h>
#include <unistd.h>
#endif

namespace orvane::tapcorder {
namespace {

// The engine reports this when no input other than a monitor is there.
constexpr const char* noMicrophoneMessage = "no usable built-in microphone found";

#ifndef __APPLE__

// Where libpulse looks for the server: $PULSE_SERVER, else the socket in the runtime folder.
std::string soundServerAddress() {
    // An empty PULSE_SERVER counts as unset, as does an empty XDG_RUNTIME_DIR below.
    if (const char* server = std::getenv("PULSE_SERVER"); server != nullptr && *server != '\0')
        return server;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime)
        return std::string(runtime) + "/pulse/native";
    // The last fallback is built from the user id, e.g. uid 1000 gives
    // /run/user/1000/pulse/native.
    return "/run/user/" + std::to_string(::getuid()) + "/pulse/native";
}

// Codes meaning the server is there in name but cannot be reached or used, as opposed to
// PA_ERR_NOENTITY, which is handled as a missing device.
bool isUnreachable(int code) {
    switch (code) {
        case PA_ERR_ACCESS:
        case PA_ERR_CONNECTIONREFUSED:
        case PA_ERR_TIMEOUT:
        case PA_ERR_AUTHKEY:
        case PA_ERR_CONNECTIONTERMINATED:
        case PA_ERR_KILLED:
        case PA_ERR_INVALIDSERVER:
            return true;
        default:
            return false;
    }
}

// Falls back to "error N" with the numeric code when pa_strerror gives no text.
std::string reasonOf(int code) {
    const char* text = pa_strerror(code);
    return text != nullptr ? text : "error " + std::to_string(code);
}

#endif

}  // namespace

std::string startFailureText(const StartFailure& failure) {
    const auto* capture = std::get_if<CaptureError>(&failure);
#ifndef __APPLE__
    // Only osStatus errors carry a PulseAudio code in status; message errors are matched by text
    // below.
    if (capture != nullptr && capture->kind == CaptureError::Case::osStatus) {
        if (isUnreachable(capture->status))
            return "cannot reach the sound server at " + soundServerAddress() + " (" +
                   reasonOf(capture->status) +
                   "): check that PulseAudio or pipewire-pulse runs for this user with "
                   "`pactl info`";
        if (capture->status == PA_ERR_NOENTITY)
            return "the microphone or the system output is gone (" + reasonOf(capture->status) +
                   " in " + capture->text +
                   "): reconnect it or choose another one, and check `pactl list short sources`";
    }
    // Compared by exact text with the message builtInInputDeviceID returns when it finds no input.
    if (capture != nullptr && capture->kind == CaptureError::Case::message &&
        capture->text == noMicrophoneMessage)
        return "no microphone found: the sound server lists no input except monitors; connect a "
               "microphone and check `pactl list short sources`";
#else
    (void)capture;
#endif
    return describe(failure);
}

std::string captureFailureText(const CaptureFailure& failure) {
#ifndef __APPLE__
    // Only a lost capture gets the longer text; the original message is kept inside the
    // parentheses.
    if (failure.kind == CaptureFailure::Kind::captureLost)
        return "the sound server, the microphone or the system output went away during the "
               "recording and did not come back; the recording until then is kept (" +
               failure.message + ")";
#endif
    return failure.message;
}

}  // namespace orvane::tapcorder
