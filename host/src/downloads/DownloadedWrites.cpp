/*
 * Implements writes of page bytes that the web engine delivers as downloads of one piece at a
 * time. begin and beginSave register a Write under a random handle through start.
 * onDownloadRequested binds the engine download named after that handle, and its completion goes
 * through arrive. arrive either parks the outcome in `arrived` or hands it to the callback that
 * append installed, so a piece may land before or after append is called. appendPiece checks the
 * piece and copies it into the temporary, and finish checks the total and hands the temporary to
 * its placing call. Every failure goes through discard.
 */
#include "downloads/DownloadedWrites.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "config/AppConfig.hpp"
#include "downloads/DownloadsFolder.hpp"

namespace orvane {
namespace {

// start refuses a new write while this many are unfinished, so a 17th concurrent write fails.
constexpr std::size_t kMaxPendingWrites = 16;
const QString kOperation = QStringLiteral("write file");

ServiceError writeError(const QString& path, const QString& reason) {
    return failure(
        QStringLiteral("failed to write file at path: %1 with error: %2").arg(path, reason));
}

// A blob address keeps its creating origin in its path ("blob:<kUiScheme>://<kUiHost>/<id>" has
// that path), so only blobs made by the page itself pass.
bool fromThePage(const QUrl& url) {
    return url.scheme() == QStringLiteral("blob") &&
           url.path().startsWith(QString::fromLatin1(config::kUiScheme) + QStringLiteral("://") +
                                 config::kUiHost + QLatin1Char('/'));
}

// Copies `length` bytes by reading and writing, for file systems that cannot copy in the kernel.
int copyByReading(int from, int to, qint64 length) {
    // A 1 MiB buffer is allocated on each call, and no read asks for more than the bytes still
    // owed.
    std::vector<char> buffer(1 << 20);
    while (length > 0) {
        const ssize_t got =
            ::read(from, buffer.data(), size_t(std::min<qint64>(length, qint64(buffer.size()))));
        // An interrupted read is retried, not treated as a failure.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        // The source ended before `length` bytes. EIO lets the caller treat a short piece as a
        // failed write.
        if (got == 0)
            return EIO;
        if (const int error = FileSystem::writeAll(to, buffer.data(), got); error != 0)
            return error;
        length -= got;
    }
    return 0;
}

// Copies exactly `length` bytes from the position of `from` to that of `to`: 0 or an error
// number (EIO when the source ends early).
int copyAll(int from, int to, qint64 length) {
    qint64 left = length;
    while (left > 0) {
        // Null offsets make the kernel use and advance both descriptors' positions, so each call
        // continues where the last one stopped.
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(left), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        // The fallback is taken only when the very first call fails (left == length), before
        // either position has moved. copyByReading then copies everything from the same starting
        // point, and a failure after some progress is returned as an error.
        if (copied < 0 && left == length &&
            (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            return copyByReading(from, to, left);
        if (copied < 0)
            return errno;
        // Zero means the source hit its end early, reported like a short read.
        if (copied == 0)
            return EIO;
        left -= copied;
    }
    return 0;
}

}  // namespace

DownloadedWrites::DownloadedWrites(const FileSystem& files, QWebEngineProfile* profile,
                                   QObject* parent)
    : QObject(parent), files_(files) {
    // Every download the profile requests comes here, including unrelated ones, which
    // onDownloadRequested refuses.
    connect(profile, &QWebEngineProfile::downloadRequested, this,
            &DownloadedWrites::onDownloadRequested);
}

// false keeps waiting callbacks from being called during destruction. Pieces and temporaries are
// still removed and downloads cancelled.
DownloadedWrites::~DownloadedWrites() {
    while (!writes_.empty())
        discard(writes_.begin(), false);
}

ServiceResult<QString> DownloadedWrites::begin(const QString& path) {
    // The located folder descriptor is held for the whole write. Pieces and the temporary are made
    // relative to it.
    auto location = files_.locate(path, FileScope::Last::Follow, FileScope::Intent::Change);
    if (!location)
        return refusalError(location.error(), kOperation, path);
    ScopedLocation& target = location.value();
    // An existing target is examined without following a final link, so anything but a regular
    // file in its place, a link included, is refused with EISDIR.
    if (target.exists) {
        struct stat status {};
        if (::fstatat(target.folder.get(), target.name.constData(), &status, AT_SYMLINK_NOFOLLOW) !=
            0)
            return fileError(kOperation, target.path, errno);
        if (!S_ISREG(status.st_mode))
            return fileError(kOperation, target.path, EISDIR);
    }
    return start(std::move(target), Placement::Replace);
}

ServiceResult<QString> DownloadedWrites::beginSave(const DownloadFolder& folder,
                                                   const QString& fileName) {
    auto place = downloadPlace(folder, fileName);
    if (!place)
        return place.error();
    // No existence check is needed: BesideExisting placement never overwrites.
    return start(std::move(place.value()), Placement::BesideExisting);
}

ServiceResult<QString> DownloadedWrites::start(ScopedLocation target, Placement placement) {
    if (writes_.size() >= kMaxPendingWrites)
        return writeError(target.path, QStringLiteral("too many unfinished writes"));
    // The handle is a fixed prefix plus 32 hex digits from two 64-bit system-random words. For
    // example, words 1 and 0xab give 000…01 followed by 000…ab.
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    const QString handle = QStringLiteral("orvane-write-%1%2")
                               .arg(words[0], 16, 16, QLatin1Char('0'))
                               .arg(words[1], 16, 16, QLatin1Char('0'));
    // The name is hidden by its leading dot. Cutting the target name to 100 bytes bounds it at
    // 1+100+1+45+5 = 152 bytes, within the 255-byte name limit.
    const QByteArray piece = "." + target.name.left(100) + "." + handle.toLatin1() + ".part";
    Write write;
    write.target = std::move(target);
    write.placement = placement;
    write.piece = piece;
    writes_.emplace(handle, std::move(write));
    return handle;
}

// Only one piece per write may be awaited. A second append before the first is answered gets an
// error, but the write itself goes on.
void DownloadedWrites::append(const QString& handle, qint64 offset, qint64 length,
                              std::function<void(ServiceResult<bool>)> done) {
    auto write = writes_.find(handle);
    if (write == writes_.end()) {
        done(failure(QStringLiteral("no unfinished write with this handle")));
        return;
    }
    if (write->second.onArrival) {
        done(writeError(write->second.target.path,
                        QStringLiteral("the previous piece has not been appended yet")));
        return;
    }
    // The callback captures offset and length so appendPiece can check them against the piece when
    // it arrives.
    write->second.onArrival = [this, handle, offset, length,
                               done = std::move(done)](ServiceResult<qint64> received) {
        done(appendPiece(handle, offset, length, received));
    };
    // The download already finished before this call, so its parked outcome is delivered now
    // instead of through onDownloadRequested's handler.
    if (write->second.arrived) {
        ServiceResult<qint64> received = std::move(*write->second.arrived);
        write->second.arrived.reset();
        arrive(handle, std::move(received));
    }
}

ServiceResult<QString> DownloadedWrites::finish(const QString& handle, qint64 length) {
    auto found = writes_.find(handle);
    if (found == writes_.end())
        return failure(QStringLiteral("no unfinished write with this handle"));
    Write& write = found->second;
    const QString path = write.target.path;
    // Anything still in flight, or a total different from the bytes written, ends the write. For
    // example, pieces totalling 10 bytes with finish(h, 12) answer "10 of 12 bytes were written".
    if (write.download || write.arrived || write.onArrival || write.written != length) {
        const qint64 written = write.written;
        discard(found);
        return writeError(path,
                          QStringLiteral("%1 of %2 bytes were written").arg(written).arg(length));
    }
    // The temporary is created with the first piece, so a write of zero bytes makes an empty one
    // here, and finish(h, 0) yields an empty file.
    if (!write.file.valid()) {
        auto temporary = FileSystem::createTemporary(write.target);
        if (!temporary) {
            discard(found);
            return fileError(kOperation, path, temporary.error());
        }
        write.file = std::move(temporary.value().first);
        write.temporary = temporary.value().second;
    }
    // The entry is erased before placing, so the handle is gone whatever the outcome, and the
    // placing call takes the descriptor.
    Write finished = std::move(write);
    writes_.erase(found);
    if (finished.placement == Placement::BesideExisting)
        return keepUnderFreeName(finished.target, std::move(finished.file), finished.temporary);
    const int error = FileSystem::replaceWithTemporary(finished.target, std::move(finished.file),
                                                       finished.temporary);
    if (error != 0)
        return fileError(kOperation, path, error);
    return path;
}

// An unknown handle is ignored. A waiting append is answered through discard.
void DownloadedWrites::cancel(const QString& handle) {
    if (auto write = writes_.find(handle); write != writes_.end())
        discard(write);
}

void DownloadedWrites::onDownloadRequested(QWebEngineDownloadRequest* download) {
    // The page names its download after the handle, so the suggested name selects the write.
    const QString handle = download->suggestedFileName();
    auto write = writes_.find(handle);
    // A write accepts one piece at a time: a second download while one is running or parked
    // unappended is refused, like any download from another origin.
    if (write == writes_.end() || write->second.download || write->second.arrived ||
        !fromThePage(download->url())) {
        qWarning("Refused a download from the page: %s", qPrintable(download->url().toString()));
        download->cancel();
        return;
    }
    // Held through QPointer, so the field becomes null if the engine deletes the request.
    write->second.download = download;
    // The engine writes in the browser process, this one: through the held descriptor.
    download->setDownloadDirectory(
        QStringLiteral("/proc/self/fd/%1").arg(write->second.target.folder.get()));
    download->setDownloadFileName(QFile::decodeName(write->second.piece));
    connect(
        download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, handle] {
            // The write is looked up again, because discard may have erased it and cancelled this
            // download. In that case the handler does nothing.
            auto finished = writes_.find(handle);
            if (!download->isFinished() || finished == writes_.end() ||
                finished->second.download != download)
                return;
            // Cleared before arrive, so finish and the next download no longer see a piece in
            // flight.
            finished->second.download = nullptr;
            // A cancelled or interrupted download leaves a partial piece, which is removed. The
            // failure then ends the whole write once append receives it.
            if (download->state() != QWebEngineDownloadRequest::DownloadCompleted) {
                ::unlinkat(finished->second.target.folder.get(), finished->second.piece.constData(),
                           0);
                arrive(handle,
                       writeError(finished->second.target.path, download->interruptReasonString()));
                return;
            }
            // The received count is what appendPiece compares with the announced length.
            arrive(handle, download->receivedBytes());
        });
    download->accept();
}

void DownloadedWrites::arrive(const QString& handle, ServiceResult<qint64> outcome) {
    auto write = writes_.find(handle);
    if (write == writes_.end())
        return;
    // No append is waiting yet, so the outcome is parked for the next append.
    if (!write->second.onArrival) {
        write->second.arrived = std::move(outcome);
        return;
    }
    // The callback is moved out and cleared before it runs, so a new append made from within
    // `done` is accepted.
    auto onArrival = std::move(write->second.onArrival);
    write->second.onArrival = nullptr;
    onArrival(std::move(outcome));
}

ServiceResult<bool> DownloadedWrites::appendPiece(const QString& handle, qint64 offset,
                                                  qint64 length,
                                                  const ServiceResult<qint64>& received) {
    auto found = writes_.find(handle);
    if (found == writes_.end())
        return failure(QStringLiteral("no unfinished write with this handle"));
    Write& write = found->second;
    const QString path = write.target.path;
    const int folder = write.target.folder.get();
    // Every failure below ends the whole write, removing its piece and temporary.
    const auto fail = [&](ServiceError error) {
        discard(found);
        return error;
    };
    if (!received)
        return fail(received.error());
    // Pieces must follow each other with no gap or overlap. After 4096 bytes, only offset 4096 is
    // accepted.
    if (offset != write.written)
        return fail(writeError(path, QStringLiteral("a piece at offset %1 does not follow the %2 "
                                                    "bytes written")
                                         .arg(offset)
                                         .arg(write.written)));
    if (received.value() != length)
        return fail(writeError(path, QStringLiteral("a piece arrived with %1 of its %2 bytes")
                                         .arg(received.value())
                                         .arg(length)));
    // The temporary is created lazily at the first piece.
    if (!write.file.valid()) {
        auto temporary = FileSystem::createTemporary(write.target);
        if (!temporary)
            return fail(fileError(kOperation, path, temporary.error()));
        write.file = std::move(temporary.value().first);
        write.temporary = temporary.value().second;
    }
    // The piece is opened through the held folder without following a link at its name, then
    // checked as a regular file of exactly `length` bytes.
    const UniqueFd piece(
        ::openat(folder, write.piece.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!piece.valid())
        return fail(fileError(kOperation, path, errno));
    struct stat status {};
    if (::fstat(piece.get(), &status) != 0)
        return fail(fileError(kOperation, path, errno));
    if (!S_ISREG(status.st_mode) || status.st_size != length)
        return fail(fileError(kOperation, path, EIO));
    if (const int error = copyAll(piece.get(), write.file.get(), length); error != 0)
        return fail(fileError(kOperation, path, error));
    ::unlinkat(folder, write.piece.constData(), 0);
    // The count grows only after the whole piece is copied, and it is the offset the next piece
    // must give.
    write.written += length;
    return true;
}

void DownloadedWrites::discard(Writes::iterator found, bool answerWaiting) {
    // The entry is erased before the download is cancelled or the callback runs, so anything they
    // trigger finds no write under this handle.
    Write write = std::move(found->second);
    writes_.erase(found);
    if (write.download)
        write.download->cancel();
    const int folder = write.target.folder.get();
    ::unlinkat(folder, write.piece.constData(), 0);
    // A temporary exists only once a piece was appended or finish created one.
    if (write.file.valid())
        ::unlinkat(folder, write.temporary.constData(), 0);
    // A piece still awaited is answered: the write is over.
    if (write.onArrival && answerWaiting)
        write.onArrival(writeError(write.target.path, QStringLiteral("the write was cancelled")));
}

}  // namespace orvane
