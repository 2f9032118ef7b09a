#pragma once

#include <QByteArray>
#include <QString>

#include "bridge/ServiceError.hpp"
#include "fs/FileScope.hpp"

namespace orvane {

// Saves what the user downloads from the desktop window into their download folder, never over an
// existing file: the name gets " (2)", " (3)", ... before its extension while it is taken. The
// content is written to a hidden file first and appears under its name only once complete and on
// disk.

class FileSystem;

// The download folder, open, and the path it was reached at.
struct DownloadFolder {
    UniqueFd folder;
    QString path;
};

// The folder downloads go to. The user's configured download folder (from the user-dirs file,
// which any program of the user may edit) is reached through the file scope, links followed by
// its walk, and made when missing; it is taken only when it lies in `home`. Otherwise
// `home`/Downloads is, under the same rule, and otherwise `home` itself; each folder passed over
// is logged. A folder in home that cannot be used (a file in its place) is an error.
ServiceResult<DownloadFolder> openDownloadFolder(const FileSystem& files, const QString& home,
                                                 const QString& configured);

// The place of a new download named `fileName` in the open download folder, with the name, which
// must be one plain visible name within the file system's limit.
ServiceResult<ScopedLocation> downloadPlace(const DownloadFolder& folder, const QString& fileName);

// Gives the complete hidden file `temporary` beside `place` (written through `file`) the first
// free one of the place's name, "name (2)", ...: it is synced, linked under that name, which
// never replaces a file, and its hidden name removed in every case. Answers the saved file's path.
ServiceResult<QString> keepUnderFreeName(const ScopedLocation& place, UniqueFd file,
                                         const QByteArray& temporary);

// Saves `content` as a new file of the download folder; answers its path.
ServiceResult<QString> saveToDownloads(const DownloadFolder& folder, const QString& fileName,
                                       const QByteArray& content);

// The name for the n-th try (1: the name itself): "notes.txt" -> "notes (2).txt".
QString numberedName(const QString& fileName, int number);

}  // namespace orvane
