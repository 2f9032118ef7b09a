#include "fs/FileReadSchemeHandler.hpp"

#include <QWebEngineUrlRequestJob>

#include "config/AppConfig.hpp"

namespace orvane {

FileReadSchemeHandler::FileReadSchemeHandler(QWebEngineUrlSchemeHandler* pageFiles,
                                             FileTransfers& transfers, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), pageFiles_(pageFiles), transfers_(transfers) {
    pageFiles_->setParent(this);
}

void FileReadSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QString path = url.path(QUrl::FullyDecoded);
    const bool read = path.startsWith(FileTransfers::kReadPathPrefix);
    const bool stream = path.startsWith(FileTransfers::kStreamPathPrefix);
    if (!read && !stream) {
        pageFiles_->requestStarted(job);
        return;
    }
    if (job->requestMethod() != "GET" || url.host() != config::kUiHost) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::unique_ptr<QFile> file = read ? transfers_.takeRead(path) : transfers_.openStream(path);
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the open file as the response body and deletes it with itself. The file is
    // seekable, so the engine answers a request for a byte range from that range alone.
    QFile* body = file.release();
    body->setParent(job);
    job->reply(QByteArrayLiteral("application/octet-stream"), body);
}

}  // namespace orvane
