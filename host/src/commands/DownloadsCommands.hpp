#pragma once

#include "bridge/CommandRegistry.hpp"
#include "downloads/DownloadedWrites.hpp"

namespace orvane {

// Saves into the user's download folder (see DownloadsFolder), never over an existing file:
// downloads_save_text {fileName, text} answers the saved file's path;
// downloads_save_file_download {fileName} answers the handle of a write whose bytes the engine
// downloads piece by piece (see DownloadedWrites): fs_write_file_download_append takes each
// piece, fs_write_file_download_finish answers the saved file's path and
// fs_write_file_download_cancel drops what was written.
void registerDownloadsCommands(CommandRegistry& commands, DownloadedWrites& writes,
                               const FileSystem& files, const QString& home);

}  // namespace orvane
