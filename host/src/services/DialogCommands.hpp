#pragma once

#include "services/FolderDialog.hpp"
#include "services/ServiceCommands.hpp"

namespace orvane {

// dialog_open {directory, multiple, title} → a path, a list of paths, or null when cancelled.
void registerDialogCommands(ServiceCommands& commands, FolderDialog& dialog);

}  // namespace orvane
