#pragma once

#include "bridge/ServiceError.hpp"

namespace orvane {

// Starts the application's executable anew once this process has ended (the installed one,
// which an update may just have replaced), then ends this process. A waiting shell stands
// between the two, so that the new process never meets the old one's window, tray icon or
// debugging port; it inherits none of the old one's descriptors.
ServiceResult<bool> relaunchApplication();

}  // namespace orvane
