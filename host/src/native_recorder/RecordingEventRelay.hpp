#pragma once

#include "bridge/CommandBridge.hpp"
#include "native_recorder/NativeRecorder.hpp"

namespace orvane {

// An event sink for the native recorder that hands each payload, in order, to the bridge's
// thread as `native-recording-event`. Payloads that arrive after the bridge is gone are dropped.
NativeRecorder::EventSink relayRecordingEvents(CommandBridge* bridge);

}  // namespace orvane
