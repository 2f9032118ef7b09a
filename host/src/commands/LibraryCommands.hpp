#pragma once

#include "bridge/CommandRegistry.hpp"
#include "fs/AppFolders.hpp"
#include "fs/FileSystem.hpp"

namespace orvane {

// library_list_recordings {path}: the recordings list of the data folder at `path` in one
// call (see RecordingListing).
void registerLibraryCommands(CommandRegistry& commands, const AppFolders& folders,
                             const FileSystem& files);

}  // namespace orvane
