#pragma once

#include "bridge/CommandRegistry.hpp"
#include "system/FolderDialog.hpp"

namespace orvane {

// dialog_open {directory, multiple, title} → a path, a list of paths, or null when cancelled.
// `folderChosen` hears of each single folder the user chose.
void registerDialogCommands(CommandRegistry& commands, FolderDialog& dialog,
                            std::function<void(const QString& folder)> folderChosen);

}  // namespace orvane
