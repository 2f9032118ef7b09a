/*
 * Serves the page's file reads on its URL scheme. Requests whose decoded path starts with the
 * transfer read prefix are answered with the file FileTransfers hands over for that path. Every
 * other request goes to the wrapped page-files handler, which this object adopts as a child.
 */
#include "services/FileReadSchemeHandler.hpp"

#include <QWebEngineUrlRequestJob>

#include "app/AppConfig.hpp"

namespace orvane {

FileReadSchemeHandler::FileReadSchemeHandler(QWebEngineUrlSchemeHandler* pageFiles,
                                             FileTransfers& transfers, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), pageFiles_(pageFiles), transfers_(transfers) {
    pageFiles_->setParent(this);
}

void FileReadSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(FileTransfers::kReadPathPrefix)) {
        pageFiles_->requestStarted(job);
        return;
    }
    // Only GET requests for the UI host are served; any other request under the read prefix is
    // denied instead of being passed on.
    if (job->requestMethod() != "GET" || url.host() != config::kUiHost) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::unique_ptr<QFile> file = transfers_.takeRead(path);
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the open file as the response body and deletes it with itself.
    QFile* body = file.release();
    body->setParent(job);
    job->reply(QByteArrayLiteral("application/octet-stream"), body);
}

}  // namespace orvane
