#include "fs/FileTransfers.hpp"

#include <QRandomGenerator>
#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

namespace orvane {
namespace {

// Reads that the page never fetched are dropped beyond this many.
constexpr std::size_t kMaxPendingReads = 64;
// Streams that the page never ended are closed beyond this many (a player is open for one
// recording at a time).
constexpr std::size_t kMaxOpenStreams = 16;

// The token of an address path under `prefix`, or an empty string.
QString tokenOf(const QString& urlPath, const QString& prefix) {
    return urlPath.startsWith(prefix) ? urlPath.mid(prefix.size()) : QString();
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

QString FileTransfers::OpenFiles::add(std::unique_ptr<QFile> file, std::size_t limit) {
    while (byToken.size() >= limit && !order.empty()) {
        byToken.erase(order.front());
        order.pop_front();
    }
    const QString token = newToken();
    byToken.emplace(token, std::move(file));
    order.push_back(token);
    return token;
}

void FileTransfers::OpenFiles::remove(const QString& token) {
    if (byToken.erase(token) > 0)
        order.erase(std::find(order.begin(), order.end(), token));
}

ServiceResult<QString> FileTransfers::startRead(const QString& path) {
    auto file = files_.openForReading(path);
    if (!file)
        return file.error();
    return kReadPathPrefix + reads_.add(std::move(file.value()), kMaxPendingReads);
}

std::unique_ptr<QFile> FileTransfers::takeRead(const QString& urlPath) {
    const QString token = tokenOf(urlPath, kReadPathPrefix);
    const auto found = reads_.byToken.find(token);
    if (found == reads_.byToken.end())
        return nullptr;
    std::unique_ptr<QFile> file = std::move(found->second);
    reads_.remove(token);
    return file;
}

ServiceResult<QString> FileTransfers::startStream(const QString& path) {
    auto file = files_.openForReading(path, QStringLiteral("stream file"));
    if (!file)
        return file.error();
    return kStreamPathPrefix + streams_.add(std::move(file.value()), kMaxOpenStreams);
}

std::unique_ptr<QFile> FileTransfers::openStream(const QString& urlPath) const {
    const auto found = streams_.byToken.find(tokenOf(urlPath, kStreamPathPrefix));
    if (found == streams_.byToken.end())
        return nullptr;
    // Opening the descriptor's entry in /proc gives the same file (even when it has been renamed
    // or replaced since) with a read position of its own, so that requests never disturb each
    // other.
    const QFile& opened = *found->second;
    const QByteArray entry = "/proc/self/fd/" + QByteArray::number(opened.handle());
    const int descriptor = ::open(entry.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return nullptr;
    auto reader = std::make_unique<QFile>(opened.fileName());
    if (!reader->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return nullptr;
    }
    return reader;
}

void FileTransfers::endStream(const QString& urlPath) {
    streams_.remove(tokenOf(urlPath, kStreamPathPrefix));
}

}  // namespace orvane
