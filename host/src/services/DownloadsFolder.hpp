#pragma once

#include <QByteArray>
#include <QString>

#include "bridge/ServiceError.hpp"

namespace orvane {

// Saves what the user downloads from the desktop window into their download folder (the XDG
// download directory, made when missing), never over an existing file: the name gets " (2)",
// " (3)", ... before its extension while it is taken. The content is written to a hidden file
// first and appears under its name only once complete. Answers the saved file's path.
ServiceResult<QString> saveToDownloads(const QString& folder, const QString& fileName,
                                       const QByteArray& content);

// The name for the n-th try (1: the name itself): "notes.txt" -> "notes (2).txt".
QString numberedName(const QString& fileName, int number);

}  // namespace orvane
