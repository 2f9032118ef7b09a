#pragma once

#include <QPointer>

#include "app/MainTray.hpp"
#include "bridge/CommandRegistry.hpp"

namespace orvane {

// Registers update_tray_icon: {isRecording: boolean} switches the tray between its idle and
// recording looks. Without a tray it succeeds and does nothing.
void registerTrayCommand(CommandRegistry& commands, QPointer<MainTray> tray);

}  // namespace orvane
