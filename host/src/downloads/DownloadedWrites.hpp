#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <unordered_map>

#include "downloads/DownloadsFolder.hpp"
#include "fs/FileSystem.hpp"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace orvane {

// Writes of bytes from the page, which the web engine performs itself as downloads (it cannot
// hand request bodies to the host). The page announces a write (the path is scope-checked and a
// handle answered), then sends the bytes in pieces, one at a time: it makes a blob: address of a
// piece, downloads it under the handle's name and asks for it to be appended at its offset with
// its length. Only a download from the page's own origin whose name is a pending handle is
// accepted; the engine writes it beside the target through the held folder descriptor
// (/proc/self/fd/N), so a folder swapped for a link meanwhile changes nothing. The host checks
// that the piece arrived whole and follows the bytes written so far, appends it to a hidden
// temporary file and removes it. Finishing checks the total, syncs the temporary and renames it
// onto the target: nothing appears under the target's name before the last piece is written and
// on disk. Every other download is refused, so downloads never reach outside the scope. Any
// failure, a cancelled write or one left unfinished when the host ends leaves the target as it
// was and no file behind. Pieces keep the engine's memory bounded: it holds a blob's bytes in
// this process until the download is over.
//
// A save into the user's download folder goes the same way, except that it never replaces a
// file: once complete, the file takes the first free name ("name (2).ext", ...; see
// DownloadsFolder).
class DownloadedWrites : public QObject {
    Q_OBJECT
  public:
    DownloadedWrites(const FileSystem& files, QWebEngineProfile* profile, QObject* parent);
    ~DownloadedWrites() override;

    // A write onto the file at `path`, a path of the page checked against the scope.
    ServiceResult<QString> begin(const QString& path);
    // A save of a new file named after `fileName` into the open download folder.
    ServiceResult<QString> beginSave(const DownloadFolder& folder, const QString& fileName);
    // Calls `done` once the piece downloaded under `handle` has arrived and been appended (or
    // refused: a failure ends the whole write).
    void append(const QString& handle, qint64 offset, qint64 length,
                std::function<void(ServiceResult<bool>)> done);
    // Puts the written bytes in the target's place, if they are `length` bytes, and answers
    // the path of the file written.
    ServiceResult<QString> finish(const QString& handle, qint64 length);
    void cancel(const QString& handle);

  private:
    enum class Placement { Replace, BesideExisting };
    struct Write {
        ScopedLocation target;
        Placement placement = Placement::Replace;
        QByteArray piece;  // name of the file the engine downloads a piece into
        UniqueFd file;     // the temporary being assembled, from the first piece on
        QByteArray temporary;
        qint64 written = 0;
        QPointer<QWebEngineDownloadRequest> download;  // the piece on its way
        std::optional<ServiceResult<qint64>> arrived;  // its size, or why it failed
        std::function<void(ServiceResult<qint64>)> onArrival;
    };
    using Writes = std::unordered_map<QString, Write>;

    ServiceResult<QString> start(ScopedLocation target, Placement placement);

    void onDownloadRequested(QWebEngineDownloadRequest* download);
    void arrive(const QString& handle, ServiceResult<qint64> outcome);
    ServiceResult<bool> appendPiece(const QString& handle, qint64 offset, qint64 length,
                                    const ServiceResult<qint64>& received);
    // Ends a write: its download stops, its files are removed.
    void discard(Writes::iterator write, bool answerWaiting = true);

    const FileSystem& files_;
    Writes writes_;
};

}  // namespace orvane
