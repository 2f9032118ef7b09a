#include "FileReadSchemeHandler.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

#include "AppConfig.hpp"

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
    if (job->requestMethod() != "GET" || url.host() != config::kUiHost) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    std::unique_ptr<QFile> file = transfers_.takeRead(path);
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The whole file goes to the job at once: the engine pulls a device in small reads, which
    // halves the rate for a file on disk compared with one buffer in memory.
    auto* body = new QBuffer(job);
    body->setData(file->readAll());
    if (file->error() != QFileDevice::NoError) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    body->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("application/octet-stream"), body);
}

}  // namespace orvane
