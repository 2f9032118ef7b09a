#include "services/DownloadedWrites.hpp"

#include <cerrno>
#include <cstdio>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "app/AppConfig.hpp"

namespace orvane {
namespace {

constexpr qsizetype kMaxPendingWrites = 16;

ServiceError writeError(const QString& path, const QString& reason) {
    return failure(
        QStringLiteral("failed to write file at path: %1 with error: %2").arg(path, reason));
}

bool fromThePage(const QUrl& url) {
    return url.scheme() == QStringLiteral("blob") &&
           url.path().startsWith(QString::fromLatin1(config::kUiScheme) + QStringLiteral("://") +
                                 config::kUiHost + QLatin1Char('/'));
}

}  // namespace

DownloadedWrites::DownloadedWrites(const FileSystem& files, QWebEngineProfile* profile,
                                   QObject* parent)
    : QObject(parent), files_(files) {
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            &DownloadedWrites::onDownloadRequested);
}

ServiceResult<QString> DownloadedWrites::begin(const QString& path) {
    auto target = files_.checked(path);
    if (!target)
        return target.error();
    // The engine would create missing folders; a write into one fails as a file write does.
    if (!QFileInfo(QFileInfo(target.value()).path()).isDir())
        return fileError(QStringLiteral("write file"), target.value(), ENOENT);
    if (writes_.size() >= kMaxPendingWrites)
        return writeError(target.value(), QStringLiteral("too many unfinished writes"));
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    const QString handle = QStringLiteral("orvane-write-%1%2")
                               .arg(words[0], 16, 16, QLatin1Char('0'))
                               .arg(words[1], 16, 16, QLatin1Char('0'));
    const QFileInfo info(target.value());
    writes_.insert(handle,
                   Write{target.value(), QStringLiteral(".%1.%2.part").arg(info.fileName(), handle),
                         std::nullopt, nullptr});
    return handle;
}

void DownloadedWrites::whenFinished(const QString& handle,
                                    std::function<void(ServiceResult<bool>)> done) {
    auto write = writes_.find(handle);
    if (write == writes_.end()) {
        done(failure(QStringLiteral("no unfinished write with this handle")));
        return;
    }
    if (write->outcome) {
        const ServiceResult<bool> outcome = *write->outcome;
        writes_.erase(write);
        done(outcome);
        return;
    }
    write->done = std::move(done);
}

void DownloadedWrites::onDownloadRequested(QWebEngineDownloadRequest* download) {
    const QString handle = download->suggestedFileName();
    auto write = writes_.find(handle);
    if (write == writes_.end() || write->outcome || !fromThePage(download->url())) {
        qWarning("Refused a download from the page: %s", qPrintable(download->url().toString()));
        download->cancel();
        return;
    }
    download->setDownloadDirectory(QFileInfo(write->target).path());
    download->setDownloadFileName(write->temporary);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, download, handle] {
                if (!download->isFinished())
                    return;
                auto finished = writes_.find(handle);
                if (finished == writes_.end())
                    return;
                const QString temporary =
                    QFileInfo(finished->target).path() + QLatin1Char('/') + finished->temporary;
                if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
                    QFile::remove(temporary);
                    settle(handle, writeError(finished->target, download->interruptReasonString()));
                    return;
                }
                // Still inside the scope: the target's folder may have changed since the write
                // began.
                auto target = files_.checked(finished->target);
                if (!target) {
                    QFile::remove(temporary);
                    settle(handle, target.error());
                    return;
                }
                if (std::rename(QFile::encodeName(temporary).constData(),
                                QFile::encodeName(target.value()).constData()) != 0) {
                    QFile::remove(temporary);
                    settle(handle, fileError(QStringLiteral("write file"), target.value(), errno));
                    return;
                }
                settle(handle, true);
            });
    download->accept();
}

void DownloadedWrites::settle(const QString& handle, ServiceResult<bool> outcome) {
    auto write = writes_.find(handle);
    if (write == writes_.end())
        return;
    if (write->done) {
        auto done = std::move(write->done);
        writes_.erase(write);
        done(outcome);
        return;
    }
    write->outcome = std::move(outcome);
}

}  // namespace orvane
