#pragma once

#include "commands/ServiceCommands.hpp"
#include "fs/AppFolders.hpp"
#include "fs/FileSystem.hpp"

namespace orvane {

// library_list_recordings {path}: the recordings list of the data folder at `path` in one
// call (see RecordingListing).
void registerLibraryCommands(ServiceCommands& commands, const AppFolders& folders,
                             const FileSystem& files);

}  // namespace orvane
