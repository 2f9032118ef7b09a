#pragma once

#include "services/ServiceCommands.hpp"

namespace orvane {

// Starts the application's executable anew once this process has ended (the installed one,
// which an update may just have replaced), then ends this process. A waiting shell stands
// between the two, so that the new process never meets the old one's window, tray icon or
// debugging port; it inherits none of the old one's descriptors.
ServiceResult<bool> relaunchApplication();

// process_exit {code} ends the application; process_relaunch restarts it. Neither returns.
void registerProcessCommands(ServiceCommands& commands);

}  // namespace orvane
