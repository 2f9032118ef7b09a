/*
 * Writes files for the page in two steps. begin checks the target path and hands out a random
 * handle. The page then downloads a blob under that handle's name, and whenFinished reports the
 * outcome. The engine writes into a hidden temporary beside the target through the held folder
 * descriptor, and complete checks it, syncs it and renames it over the target. settle and
 * whenFinished meet in writes_: whichever comes first stores its part until the other arrives.
 */
#include "services/DownloadedWrites.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include "app/AppConfig.hpp"

namespace orvane {
namespace {

// Limits how many handles may wait for their download at once.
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
    const QString operation = QStringLiteral("write file");
    auto location = files_.locate(path, FileScope::Last::Follow, FileScope::Intent::Change);
    if (!location)
        return refusalError(location.error(), operation, path);
    // An existing target must be a regular file; anything else is refused before a handle is
    // handed out.
    if (location.value().exists) {
        struct stat status {};
        if (::fstatat(location.value().folder.get(), location.value().name.constData(), &status,
                      AT_SYMLINK_NOFOLLOW) != 0)
            return fileError(operation, location.value().path, errno);
        if (!S_ISREG(status.st_mode))
            return fileError(operation, location.value().path, EISDIR);
    }
    if (writes_.size() >= kMaxPendingWrites)
        return writeError(location.value().path, QStringLiteral("too many unfinished writes"));
    // The handle carries 128 random bits as 32 hex digits, and the page must use it as the
    // download's file name.
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    const QString handle = QStringLiteral("orvane-write-%1%2")
                               .arg(words[0], 16, 16, QLatin1Char('0'))
                               .arg(words[1], 16, 16, QLatin1Char('0'));
    auto target = std::make_shared<ScopedLocation>(std::move(location.value()));
    // The temporary is hidden and sits in the target's folder, so the final rename stays within
    // one directory; the target name is cut to 100 bytes within it.
    const QByteArray temporary = "." + target->name.left(100) + "." + handle.toLatin1() + ".part";
    writes_.insert(handle, Write{std::move(target), temporary, std::nullopt, nullptr});
    return handle;
}

void DownloadedWrites::whenFinished(const QString& handle,
                                    std::function<void(ServiceResult<bool>)> done) {
    // Either a stored outcome is delivered at once and the entry erased, or the callback is kept
    // until settle.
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
    // Unknown handles, handles already settled and downloads not from the page's own blob URLs are
    // cancelled.
    if (write == writes_.end() || write->outcome || !fromThePage(download->url())) {
        qWarning("Refused a download from the page: %s", qPrintable(download->url().toString()));
        download->cancel();
        return;
    }
    // The engine writes in the browser process, this one: through the held descriptor.
    download->setDownloadDirectory(
        QStringLiteral("/proc/self/fd/%1").arg(write->target->folder.get()));
    download->setDownloadFileName(QFile::decodeName(write->temporary));
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this,
            [this, download, handle] {
                if (!download->isFinished())
                    return;
                auto finished = writes_.find(handle);
                if (finished == writes_.end())
                    return;
                // A cancelled or interrupted download leaves no temporary behind.
                if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
                    ::unlinkat(finished->target->folder.get(), finished->temporary.constData(), 0);
                    settle(handle,
                           writeError(finished->target->path, download->interruptReasonString()));
                    return;
                }
                settle(handle, complete(*finished, download->receivedBytes()));
            });
    download->accept();
}

ServiceResult<bool> DownloadedWrites::complete(const Write& write, qint64 expectedBytes) {
    const int folder = write.target->folder.get();
    const char* temporary = write.temporary.constData();
    const auto discard = [&](int error) {
        ::unlinkat(folder, temporary, 0);
        return fileError(QStringLiteral("write file"), write.target->path, error);
    };
    const int descriptor = ::openat(folder, temporary, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return discard(errno);
    struct stat status {};
    // The temporary must still be a regular file of exactly the received size before it may
    // replace the target.
    const bool complete = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                          status.st_size == expectedBytes;
    const bool synced = complete && ::fsync(descriptor) == 0;
    // errno is kept here because close may change it.
    const int syncError = errno;
    ::close(descriptor);
    if (!complete)
        return discard(EIO);
    if (!synced)
        return discard(syncError);
    struct stat old {};
    // The permission bits of an existing target carry over to its replacement.
    if (::fstatat(folder, write.target->name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode))
        ::fchmodat(folder, temporary, old.st_mode & 07777, 0);
    if (::renameat(folder, temporary, folder, write.target->name.constData()) != 0)
        return discard(errno);
    return true;
}

// Without a waiting callback the outcome is stored; a later whenFinished hands it over and erases
// the entry.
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
