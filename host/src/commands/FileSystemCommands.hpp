#pragma once

#include "bridge/CommandRegistry.hpp"
#include "downloads/DownloadedWrites.hpp"
#include "fs/AppFolders.hpp"
#include "fs/FileSystem.hpp"
#include "fs/FileTransfers.hpp"

namespace orvane {

// The file-system operations as commands of the page: fs_exists, fs_read_text_file,
// fs_read_file (a one-time read address), fs_stream_file and fs_stream_end (an address for
// media elements, served until it is ended), fs_write_text_file, fs_write_file_download with
// fs_write_file_download_append, _finish and _cancel (bytes written by the engine, in pieces),
// fs_mkdir, fs_read_dir, fs_stat, fs_remove, fs_rename. Each takes `path` (or `oldPath` and
// `newPath`) and the optional `baseDir`.
void registerFileSystemCommands(CommandRegistry& commands, const AppFolders& folders,
                                const FileSystem& files, FileTransfers& transfers,
                                DownloadedWrites& downloads);

}  // namespace orvane
