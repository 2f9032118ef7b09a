#pragma once

#include "services/ServiceCommands.hpp"

namespace orvane {

// downloads_save_text {fileName, text}: saves the text as a file of the user's download folder
// (see DownloadsFolder) and answers its path.
void registerDownloadsCommands(ServiceCommands& commands);

}  // namespace orvane
