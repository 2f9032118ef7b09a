#pragma once

#include <QFile>
#include <QString>
#include <memory>
#include <unordered_map>

#include "services/FileSystem.hpp"

namespace orvane {

// Reads of file bytes into the page without JSON arrays of numbers: the page asks for a read of
// a path (scope-checked and opened at once) and receives a one-time address under the page's own
// origin; it fetches that address with XMLHttpRequest as an array buffer, and the scheme handler
// streams the open file. (Writes go the other way through DownloadedWrites.)
class FileTransfers {
  public:
    // URL path prefix under which read addresses are served.
    static inline const QString kReadPathPrefix = QStringLiteral("/.orvane-file/");

    explicit FileTransfers(const FileSystem& files);

    // The address path of a one-time read of the file.
    ServiceResult<QString> startRead(const QString& path);
    // The open file of a read address, taken out of the table (each address works once).
    std::unique_ptr<QFile> takeRead(const QString& urlPath);

  private:
    static QString newToken();

    const FileSystem& files_;
    std::unordered_map<QString, std::unique_ptr<QFile>> reads_;
};

}  // namespace orvane
