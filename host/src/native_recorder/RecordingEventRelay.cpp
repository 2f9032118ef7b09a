#include "native_recorder/RecordingEventRelay.hpp"

#include <QMetaObject>
#include <memory>
#include <mutex>

namespace orvane {
namespace {

// The bridge while it exists, for threads that cannot hold a QPointer safely.
struct BridgeGate {
    std::mutex lock;
    CommandBridge* bridge = nullptr;
};

}  // namespace

NativeRecorder::EventSink relayRecordingEvents(CommandBridge* bridge) {
    auto gate = std::make_shared<BridgeGate>();
    gate->bridge = bridge;
    QObject::connect(bridge, &QObject::destroyed, [gate] {
        const std::lock_guard hold(gate->lock);
        gate->bridge = nullptr;
    });
    return [gate](const std::string& payload) {
        const std::lock_guard hold(gate->lock);
        if (gate->bridge == nullptr)
            return;
        // Queued calls to one object run in the order they were posted; a call still queued
        // when the bridge is deleted is discarded with it.
        QMetaObject::invokeMethod(
            gate->bridge,
            [bridge = gate->bridge, text = QString::fromStdString(payload)] {
                bridge->emitEventJson(QStringLiteral("native-recording-event"), text);
            },
            Qt::QueuedConnection);
    };
}

}  // namespace orvane
