/*
 * Finds the folder downloads go to and saves new files into it without overwriting any.
 * openDownloadFolder tries the configured folder, then home/Downloads, then home, keeping the
 * first that reachInHome resolves inside home. downloadPlace turns a plain name into a
 * ScopedLocation with its own copy of the folder descriptor. saveToDownloads writes content into a
 * temporary beside it. keepUnderFreeName, also used for finished page saves, syncs that temporary
 * and links it under the first free numbered name.
 */
#include "downloads/DownloadsFolder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <cerrno>
#include <optional>

#include "fs/FileSystem.hpp"

namespace orvane {
namespace {

// Names are tried up to "name (1000)".
constexpr int kMostTries = 1000;
constexpr qsizetype kComponentLimitBytes = 255;
const QString kOperation = QStringLiteral("write file");

// A leading dot is refused too, so a download can neither be hidden nor name the folder itself or
// its parent.
bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0')) &&
           !name.startsWith(QLatin1Char('.'));
}

// The folder at `path` reached through the scope (made when missing); nothing when it lies
// outside `home` or outside the scope.
std::optional<ServiceResult<DownloadFolder>> reachInHome(const FileSystem& files,
                                                         const QString& realHome,
                                                         const QString& path) {
    const QString operation = QStringLiteral("open directory");
    auto location = files.locateCreatingFolders(path);
    // A path outside the scope yields nothing, so the caller moves to the next candidate. Other
    // refusals are returned as errors.
    if (!location && location.error().forbidden())
        return std::nullopt;
    if (!location)
        return refusalError(location.error(), operation, path);
    const ScopedLocation& at = location.value();
    // The separator check keeps "/home/user2" from counting as inside "/home/user".
    if (at.real != realHome && !at.real.startsWith(realHome + QLatin1Char('/')))
        return std::nullopt;
    // EEXIST is tolerated for a folder made between the lookup and mkdirat.
    if (!at.exists && ::mkdirat(at.folder.get(), at.name.constData(), 0777) != 0 && errno != EEXIST)
        return fileError(QStringLiteral("create directory"), path, errno);
    // O_PATH gives a descriptor usable only as a base for *at calls. With O_DIRECTORY, a file in
    // the folder's place fails here with an error.
    UniqueFd opened(::openat(at.folder.get(), at.name.constData(),
                             O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid())
        return fileError(operation, path, errno);
    return DownloadFolder{std::move(opened), QDir::cleanPath(path)};
}

}  // namespace

QString numberedName(const QString& fileName, int number) {
    if (number <= 1)
        return fileName;
    // The suffix goes before the last dot: ("archive.tar.gz", 3) gives "archive.tar (3).gz". A
    // name with no dot, or only a leading one, gets it at the end: "README (2)".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = QStringLiteral(" (%1)").arg(number);
    if (dot <= 0)
        return fileName + suffix;
    return fileName.left(dot) + suffix + fileName.mid(dot);
}

ServiceResult<DownloadFolder> openDownloadFolder(const FileSystem& files, const QString& home,
                                                 const QString& configured) {
    const QString realHome = FileScope::realFolder(home);
    // Candidates are tried in order: configured, home/Downloads, home.
    QStringList candidates{home + QStringLiteral("/Downloads"), home};
    if (!configured.isEmpty())
        candidates.prepend(configured);
    for (const QString& candidate : candidates) {
        if (auto folder = reachInHome(files, realHome, candidate))
            return std::move(*folder);
        // Reached only when a candidate lies outside home or the scope. Any other error has
        // already been returned.
        qWarning("The download folder %s lies outside the home folder and is passed over",
                 qPrintable(candidate));
    }
    return forbiddenPath(home);
}

ServiceResult<ScopedLocation> downloadPlace(const DownloadFolder& folder, const QString& fileName) {
    const QByteArray name = QFile::encodeName(fileName);
    if (!isPlainName(fileName) || name.size() > kComponentLimitBytes)
        return failure(QStringLiteral("invalid download name: %1").arg(fileName));
    // The place gets its own descriptor, so the DownloadFolder stays open when the place is
    // consumed.
    UniqueFd opened(::fcntl(folder.folder.get(), F_DUPFD_CLOEXEC, 0));
    if (!opened.valid())
        return fileError(QStringLiteral("open directory"), folder.path, errno);
    ScopedLocation place;
    place.folder = std::move(opened);
    place.name = name;
    place.path = QDir::cleanPath(folder.path + QLatin1Char('/') + fileName);
    // The real path is set to the cleaned path without further resolution.
    place.real = place.path;
    return place;
}

ServiceResult<QString> keepUnderFreeName(const ScopedLocation& place, UniqueFd file,
                                         const QByteArray& temporary) {
    const int folder = place.folder.get();
    const QString folderPath = QFileInfo(place.path).path();
    const QString fileName = QFile::decodeName(place.name);
    // Every return removes the hidden name. After a successful link, the content stays under the
    // new name.
    const auto finish = [&](ServiceResult<QString> outcome) {
        ::unlinkat(folder, temporary.constData(), 0);
        return outcome;
    };
    // The content is synced and the descriptor closed before any name is linked, so a visible name
    // never shows partial content.
    if (::fsync(file.get()) != 0)
        return finish(fileError(kOperation, place.path, errno));
    if (::close(file.release()) != 0)
        return finish(fileError(kOperation, place.path, errno));
    // linkat() never replaces: a taken name fails with EEXIST and the next one is tried.
    for (int number = 1; number <= kMostTries; ++number) {
        const QString name = numberedName(fileName, number);
        const QByteArray encoded = QFile::encodeName(name);
        // A suffix that pushes the name past 255 bytes stops the search. A 250-byte name can still
        // become "… (2)" at 254 bytes but not "… (100)" at 256.
        if (encoded.size() > kComponentLimitBytes)
            break;
        const QString path = folderPath + QLatin1Char('/') + name;
        if (::linkat(folder, temporary.constData(), folder, encoded.constData(), 0) == 0) {
            // The folder is synced so the new entry is on disk. A failure of this sync is not
            // reported.
            if (const int opened = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                opened >= 0) {
                ::fsync(opened);
                ::close(opened);
            }
            return finish(path);
        }
        if (errno != EEXIST)
            return finish(fileError(kOperation, path, errno));
    }
    return finish(failure(QStringLiteral("no free name for %1 in %2").arg(fileName, folderPath)));
}

ServiceResult<QString> saveToDownloads(const DownloadFolder& folder, const QString& fileName,
                                       const QByteArray& content) {
    auto place = downloadPlace(folder, fileName);
    if (!place)
        return place.error();
    auto temporary = FileSystem::createTemporary(place.value());
    if (!temporary)
        return fileError(kOperation, place.value().path, temporary.error());
    auto [file, name] = std::move(temporary.value());
    if (const int error = FileSystem::writeAll(file.get(), content.constData(), content.size());
        error != 0) {
        ::unlinkat(place.value().folder.get(), name.constData(), 0);
        return fileError(kOperation, place.value().path, error);
    }
    return keepUnderFreeName(place.value(), std::move(file), name);
}

}  // namespace orvane
