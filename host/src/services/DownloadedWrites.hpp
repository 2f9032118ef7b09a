#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "services/FileSystem.hpp"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace orvane {

// Large writes that the web engine performs itself. The page announces a write (the path is
// scope-checked and a handle is answered), makes a blob: address of the bytes and downloads it
// under the handle's name; only a download from the page's own origin whose name is a pending
// handle is accepted, written to a hidden temporary file beside the target and renamed onto the
// target once complete and synced to disk. The folder of the target is held open from the start
// and the engine writes through that descriptor (/proc/self/fd/N), so a folder swapped for a link
// meanwhile changes nothing. Every other download is refused, so downloads never reach outside
// the scope. A failed, short or cancelled download leaves the target as it was and no temporary
// file behind.
class DownloadedWrites : public QObject {
    Q_OBJECT
  public:
    DownloadedWrites(const FileSystem& files, QWebEngineProfile* profile, QObject* parent);

    ServiceResult<QString> begin(const QString& path);
    // Calls `done` once the download under `handle` has ended (at once if it already has).
    void whenFinished(const QString& handle, std::function<void(ServiceResult<bool>)> done);

  private:
    struct Write {
        std::shared_ptr<ScopedLocation> target;
        QByteArray temporary;
        std::optional<ServiceResult<bool>> outcome;
        std::function<void(ServiceResult<bool>)> done;
    };

    void onDownloadRequested(QWebEngineDownloadRequest* download);
    ServiceResult<bool> complete(const Write& write, qint64 expectedBytes);
    void settle(const QString& handle, ServiceResult<bool> outcome);

    const FileSystem& files_;
    QHash<QString, Write> writes_;
};

}  // namespace orvane
