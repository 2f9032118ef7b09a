/*
 * Gives files one-time read addresses: startRead opens the file and stores it under a random
 * token, and takeRead hands the open file over once and forgets the token.
 */
#include "services/FileTransfers.hpp"

#include <QRandomGenerator>

namespace orvane {
namespace {

// Reads that the page never fetched are dropped beyond this many.
constexpr std::size_t kMaxPendingReads = 64;

}  // namespace

FileTransfers::FileTransfers(const FileSystem& files) : files_(files) {}

QString FileTransfers::newToken() {
    // Two system-random 64-bit words, each written as 16 zero-padded hex digits, make a 32-digit
    // token.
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
    // At the cap one pending read is dropped to make room; the map is unordered, so the dropped
    // one is not necessarily the oldest.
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

}  // namespace orvane
