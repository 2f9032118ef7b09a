#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "services/FileSystem.hpp"

class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace orvane {

// Large writes that the web engine performs itself. The page announces a write (the path is
// scope-checked and a handle is answered), makes a blob: address of the bytes and downloads it
// under the handle's name; only a download from the page's own origin whose name is a pending
// handle is accepted, written to a hidden temporary file beside the target and renamed onto the
// target once complete. Every other download is refused, so downloads never reach outside the
// scope. A failed or cancelled download leaves the target as it was.
class DownloadedWrites : public QObject {
    Q_OBJECT
  public:
    DownloadedWrites(const FileSystem& files, QWebEngineProfile* profile, QObject* parent);

    ServiceResult<QString> begin(const QString& path);
    // Calls `done` once the download under `handle` has ended (at once if it already has).
    void whenFinished(const QString& handle, std::function<void(ServiceResult<bool>)> done);

  private:
    struct Write {
        QString target;
        QString temporary;
        std::optional<ServiceResult<bool>> outcome;
        std::function<void(ServiceResult<bool>)> done;
    };

    void onDownloadRequested(QWebEngineDownloadRequest* download);
    void settle(const QString& handle, ServiceResult<bool> outcome);

    const FileSystem& files_;
    QHash<QString, Write> writes_;
};

}  // namespace orvane
