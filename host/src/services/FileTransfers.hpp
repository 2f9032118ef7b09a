#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <memory>
#include <unordered_map>

#include "FileSystem.hpp"

namespace orvane {

// Moves file bytes between the page and disk without JSON arrays of numbers.
//
// Reads: the page asks for a read of a path (scope-checked and opened at once) and receives a
// one-time address under the page's own origin; it fetches that address with XMLHttpRequest as
// an array buffer, and the scheme handler streams the open file. The web engine cannot hand
// request bodies to the host, so writes go the other way in Base64 chunks over the bridge: begin
// (scope check, a temporary file beside the target), chunks appended in order, finish (the
// temporary file replaces the target in one rename) or abort (the target is left as it was).
class FileTransfers {
  public:
    // URL path prefix under which read addresses are served.
    static inline const QString kReadPathPrefix = QStringLiteral("/.orvane-file/");

    explicit FileTransfers(const FileSystem& files);

    // The address path of a one-time read of the file.
    ServiceResult<QString> startRead(const QString& path);
    // The open file of a read address, taken out of the table (each address works once).
    std::unique_ptr<QFile> takeRead(const QString& urlPath);

    ServiceResult<QString> beginWrite(const QString& path);
    ServiceResult<bool> appendWrite(const QString& handle, const QByteArray& base64);
    ServiceResult<bool> finishWrite(const QString& handle);
    void abortWrite(const QString& handle);

  private:
    struct Write {
        QString path;
        std::unique_ptr<QSaveFile> file;
    };

    static QString newToken();

    const FileSystem& files_;
    std::unordered_map<QString, std::unique_ptr<QFile>> reads_;
    std::unordered_map<QString, Write> writes_;
};

}  // namespace orvane
