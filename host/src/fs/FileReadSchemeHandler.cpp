#include "fs/FileReadSchemeHandler.hpp"

#include <QWebEngineUrlRequestJob>

#include "config/AppConfig.hpp"
#include "fs/SchemeRange.hpp"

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
    // Only the page itself fetches these addresses: a frame of another origin, a sandboxed one
    // (whose origin is opaque) included, is refused.
    const QUrl initiator = job->initiator();
    const bool fromPage = initiator.scheme() == QString::fromLatin1(config::kUiScheme) &&
                          initiator.host() == config::kUiHost;
    if (job->requestMethod() != "GET" || url.host() != config::kUiHost || !fromPage) {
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
    replyWithinRange(job, QByteArrayLiteral("application/octet-stream"), file.release());
}

}  // namespace orvane
