#pragma once

#include "bridge/CommandBridge.hpp"
#include "bridge/CommandRegistry.hpp"
#include "updater/Updater.hpp"

namespace orvane {

// The page's event that carries download progress.
inline const QString kUpdaterProgressEvent = QStringLiteral("updater-download-progress");

// updater_check → the offered update or null; updater_download_and_install {version}, with
// progress as kUpdaterProgressEvent events.
void registerUpdaterCommands(CommandRegistry& commands, Updater& updater, CommandBridge& bridge);

}  // namespace orvane
