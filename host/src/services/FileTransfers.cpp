#include "FileTransfers.hpp"

#include <QRandomGenerator>

namespace orvane {
namespace {

// Reads that the page never fetched, and writes it never finished, are dropped beyond these.
constexpr std::size_t kMaxPendingReads = 64;
constexpr std::size_t kMaxOpenWrites = 16;

ServiceError writeError(const QString& path, const QString& reason) {
    return failure(
        QStringLiteral("failed to write file at path: %1 with error: %2").arg(path, reason));
}

}  // namespace

FileTransfers::FileTransfers(const FileSystem& files) : files_(files) {}

QString FileTransfers::newToken() {
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QStringLiteral("%1%2")
        .arg(words[0], 16, 16, QLatin1Char('0'))
        .arg(words[1], 16, 16, QLatin1Char('0'));
}

ServiceResult<QString> FileTransfers::startRead(const QString& path) {
    auto file = files_.openForReading(path);
    if (!file)
        return file.error();
    if (reads_.size() >= kMaxPendingReads)
        reads_.erase(reads_.begin());
    const QString token = newToken();
    reads_.emplace(token, std::move(file.value()));
    return kReadPathPrefix + token;
}

std::unique_ptr<QFile> FileTransfers::takeRead(const QString& urlPath) {
    if (!urlPath.startsWith(kReadPathPrefix))
        return nullptr;
    const auto found = reads_.find(urlPath.mid(kReadPathPrefix.size()));
    if (found == reads_.end())
        return nullptr;
    std::unique_ptr<QFile> file = std::move(found->second);
    reads_.erase(found);
    return file;
}

ServiceResult<QString> FileTransfers::beginWrite(const QString& path) {
    auto target = files_.checked(path);
    if (!target)
        return target.error();
    if (writes_.size() >= kMaxOpenWrites)
        return writeError(target.value(), QStringLiteral("too many unfinished writes"));
    auto file = std::make_unique<QSaveFile>(target.value());
    if (!file->open(QIODevice::WriteOnly))
        return writeError(target.value(), file->errorString());
    const QString handle = newToken();
    writes_.emplace(handle, Write{target.value(), std::move(file)});
    return handle;
}

ServiceResult<bool> FileTransfers::appendWrite(const QString& handle, const QByteArray& base64) {
    const auto found = writes_.find(handle);
    if (found == writes_.end())
        return failure(QStringLiteral("no unfinished write with this handle"));
    Write& write = found->second;
    auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        const QString path = write.path;
        writes_.erase(found);
        return writeError(path, QStringLiteral("the data is not Base64"));
    }
    if (write.file->write(decoded.decoded) != decoded.decoded.size()) {
        const ServiceError error = writeError(write.path, write.file->errorString());
        writes_.erase(found);
        return error;
    }
    return true;
}

ServiceResult<bool> FileTransfers::finishWrite(const QString& handle) {
    const auto found = writes_.find(handle);
    if (found == writes_.end())
        return failure(QStringLiteral("no unfinished write with this handle"));
    Write write = std::move(found->second);
    writes_.erase(found);
    if (!write.file->commit())
        return writeError(write.path, write.file->errorString());
    return true;
}

void FileTransfers::abortWrite(const QString& handle) {
    // Dropping the save file without committing removes its temporary file.
    writes_.erase(handle);
}

}  // namespace orvane
