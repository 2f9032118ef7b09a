#pragma once

#include <QByteArray>
#include <QString>

#include "bridge/ServiceError.hpp"
#include "fs/FileScope.hpp"

namespace orvane {

// Saves what the user downloads from the desktop window into their download folder (the XDG
// download directory, made when missing), never over an existing file: the name gets " (2)",
// " (3)", ... before its extension while it is taken. The content is written to a hidden file
// first and appears under its name only once complete and on disk.

// The place of a new download named `fileName` in `folder`: the folder, open (made when
// missing), and the name, which must be one plain visible name within the file system's limit.
ServiceResult<ScopedLocation> downloadPlace(const QString& folder, const QString& fileName);

// Gives the complete hidden file `temporary` beside `place` (written through `file`) the first
// free one of the place's name, "name (2)", ...: it is synced, linked under that name, which
// never replaces a file, and its hidden name removed in every case. Answers the saved file's path.
ServiceResult<QString> keepUnderFreeName(const ScopedLocation& place, UniqueFd file,
                                         const QByteArray& temporary);

// Saves `content` as a new file of the download folder; answers its path.
ServiceResult<QString> saveToDownloads(const QString& folder, const QString& fileName,
                                       const QByteArray& content);

// The name for the n-th try (1: the name itself): "notes.txt" -> "notes (2).txt".
QString numberedName(const QString& fileName, int number);

}  // namespace orvane
