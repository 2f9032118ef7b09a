/*
 * Writes downloaded bytes into a folder without ever replacing an existing file. The bytes first
 * go to a hidden .part file with a random name, which is created exclusively and synced to disk.
 * link() then gives them their visible name, trying numberedName's variants in turn. The temporary
 * name is unlinked on every way out, whether the save succeeds or fails.
 */
#include "services/DownloadsFolder.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>

#include "services/FileSystem.hpp"

namespace orvane {
namespace {

constexpr int kMostTries = 1000;
constexpr qsizetype kComponentLimitBytes = 255;

// Refuses empty names, ".", "..", names containing a slash or NUL, and hidden names, so the result
// is always one visible entry directly in the folder.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) &&
           !name.startsWith(QLatin1Char('.'));
}

}  // namespace

QString numberedName(const QString& fileName, int number) {
    if (number <= 1)
        return fileName;
    // Because of lastIndexOf, only the last extension moves: "archive.tar.gz" with 3 becomes
    // "archive.tar (3).gz". A dot at position 0, or no dot at all, puts the suffix at the end.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    if (dot <= 0)
        return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

ServiceResult<QString> saveToDownloads(const QString& folder, const QString& fileName,
                                       const QByteArray& content) {
    if (!isPlainName(fileName))
        return failure(QStringLiteral("invalid download name: %1").arg(fileName));
    // mkpath can fail without setting errno; EACCES is reported in that case.
    if (!QDir().mkpath(folder))
        return fileError(QStringLiteral("create directory"), folder, errno ? errno : EACCES);
    const QByteArray where = QFile::encodeName(folder);
    const QByteArray temporary = where + "/.orvane-download-" +
                                 QByteArray::number(QRandomGenerator::system()->generate64(), 36) +
                                 ".part";
    // O_EXCL with O_NOFOLLOW makes the call fail rather than reuse an existing file or follow a
    // link that already has this random name.
    const int descriptor =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return fileError(QStringLiteral("write file"), QFile::decodeName(temporary), errno);
    int writeError = FileSystem::writeAll(descriptor, content.constData(), content.size());
    if (writeError == 0 && ::fsync(descriptor) != 0)
        writeError = errno;
    ::close(descriptor);
    if (writeError != 0) {
        ::unlink(temporary.constData());
        return fileError(QStringLiteral("write file"), QFile::decodeName(temporary), writeError);
    }
    // link() never replaces: a taken name fails with EEXIST and the next one is tried.
    for (int number = 1; number <= kMostTries; ++number) {
        const QByteArray name = QFile::encodeName(numberedName(fileName, number));
        // A name longer than 255 encoded bytes ends the search, since higher numbers only make it
        // longer.
        if (name.size() > kComponentLimitBytes)
            break;
        const QByteArray target = where + '/' + name;
        if (::link(temporary.constData(), target.constData()) == 0) {
            ::unlink(temporary.constData());
            return QFile::decodeName(target);
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(temporary.constData());
            return fileError(QStringLiteral("write file"), QFile::decodeName(target), error);
        }
    }
    ::unlink(temporary.constData());
    return failure(QStringLiteral("no free name for %1 in %2").arg(fileName, folder));
}

}  // namespace orvane
