#pragma once

#include <QFile>
#include <QString>
#include <deque>
#include <memory>
#include <unordered_map>

#include "fs/FileSystem.hpp"

namespace orvane {

// Reads of file bytes into the page without JSON arrays of numbers: the page asks for a read of
// a path (scope-checked and opened at once) and receives a one-time address under the page's own
// origin; it fetches that address with XMLHttpRequest as an array buffer, and the scheme handler
// streams the open file. (Writes go the other way through DownloadedWrites.)
//
// A stream address is for media elements, which fetch the same address many times, each request
// for a byte range (the start, the index at the end, wherever the user seeks): it serves the file
// opened when the address was made until the page ends the stream, and every request gets its
// own reader of that open file, so that nothing is ever read into memory as a whole.
class FileTransfers {
  public:
    // URL path prefixes under which read and stream addresses are served.
    static inline const QString kReadPathPrefix = QStringLiteral("/.orvane-file/");
    static inline const QString kStreamPathPrefix = QStringLiteral("/.orvane-stream/");

    explicit FileTransfers(const FileSystem& files);

    // The address path of a one-time read of the file.
    ServiceResult<QString> startRead(const QString& path);
    // The open file of a read address, taken out of the table (each address works once).
    std::unique_ptr<QFile> takeRead(const QString& urlPath);

    // The address path of a stream of the file, valid until endStream.
    ServiceResult<QString> startStream(const QString& path);
    // A reader of its own, at the start, of the file of a stream address; null for an address
    // that is unknown or ended.
    std::unique_ptr<QFile> openStream(const QString& urlPath) const;
    // Closes the stream's file; later requests for its address fail.
    void endStream(const QString& urlPath);

  private:
    // Open files by token, with the order they were opened in, so that the oldest goes first
    // when there are too many.
    struct OpenFiles {
        std::unordered_map<QString, std::unique_ptr<QFile>> byToken;
        std::deque<QString> order;

        QString add(std::unique_ptr<QFile> file, std::size_t limit);
        void remove(const QString& token);
    };

    static QString newToken();

    const FileSystem& files_;
    OpenFiles reads_;
    OpenFiles streams_;
};

}  // namespace orvane
