#include "fs/RecordingListing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <optional>

namespace orvane {
namespace {

const QString kProjectsFolder = QStringLiteral("Проекты");
const QString kMetaFile = QStringLiteral("meta.json");
// A recording's details take a few hundred bytes; a list of many folders carries each one into
// the page, so a larger one is left out like a damaged one.
constexpr qint64 kMaxListedMetaBytes = 1024 * 1024;

bool isHidden(const QString& name) {
    return name.startsWith(QLatin1Char('.'));
}

QString nameOf(const QJsonValue& entry) {
    return entry.toObject().value(QStringLiteral("name")).toString();
}

bool flag(const QJsonValue& entry, const QString& key) {
    return entry.toObject().value(key).toBool();
}

QJsonObject folderError(const QString& name, const ServiceError& error) {
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("error"), error.message}};
}

QJsonObject readFolder(const FileSystem& files, const QString& path, const QString& name) {
    auto stat = files.stat(path);
    if (!stat)
        return folderError(name, stat.error());
    auto entries = files.readDir(path);
    if (!entries)
        return folderError(name, entries.error());
    QJsonArray listed;
    QJsonValue meta;
    for (const QJsonValue& entry : entries.value()) {
        const QString fileName = nameOf(entry);
        if (flag(entry, QStringLiteral("isDirectory")) || isHidden(fileName))
            continue;
        const QString filePath = path + QLatin1Char('/') + fileName;
        auto fileStat = files.stat(filePath);
        if (!fileStat)
            return folderError(name, fileStat.error());
        listed.append(QJsonObject{{QStringLiteral("name"), fileName},
                                  {QStringLiteral("stat"), fileStat.value()}});
        if (fileName == kMetaFile) {
            // Like a damaged meta.json, one that cannot be read gives no duration.
            auto text = files.readTextFile(filePath);
            if (text && text.value().size() <= kMaxListedMetaBytes)
                meta = text.value();
        }
    }
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("stat"), stat.value()},
                       {QStringLiteral("files"), listed},
                       {QStringLiteral("meta"), meta.isUndefined() ? QJsonValue() : meta}};
}

// The text of a regular file in an open folder, or nothing when it cannot be read or is too large.
std::optional<QString> readTextAt(int folder, const char* name) {
    UniqueFd file(
        ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    QFile reader;
    if (!reader.open(file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    const QByteArray content = reader.read(kMaxListedMetaBytes + 1);
    if (reader.error() != QFileDevice::NoError || content.size() > kMaxListedMetaBytes)
        return std::nullopt;
    return QString::fromUtf8(content);
}

// The same answer as readFolder, read through descriptors from the open data folder: no link is
// followed on the way, so nothing outside the data folder is reached, and each entry costs one
// call instead of a walk of its whole path. A folder holding anything but plain files and
// folders, or one that fails on the way, gives nothing: readFolder then reads it by path.
std::optional<QJsonObject> readFolderBelow(int dataFolder, const QString& name) {
    const QByteArray encoded = QFile::encodeName(name);
    UniqueFd folder(
        ::openat(dataFolder, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid())
        return std::nullopt;
    auto stat = FileSystem::statAt(folder.get(), "", AT_EMPTY_PATH, false);
    if (!stat)
        return std::nullopt;
    const int listed = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (entries == nullptr) {
        if (listed >= 0)
            ::close(listed);
        return std::nullopt;
    }
    QJsonArray files;
    QJsonValue meta;
    bool complete = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(entries);
        if (entry == nullptr) {
            complete = errno == 0;
            break;
        }
        const QByteArray fileName(entry->d_name);
        if (fileName == "." || fileName == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::fstatat(folder.get(), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISDIR(status.st_mode))
                    type = DT_DIR;
                else if (S_ISREG(status.st_mode))
                    type = DT_REG;
            }
        }
        const QString decoded = QFile::decodeName(fileName);
        if (type == DT_DIR || isHidden(decoded))
            continue;
        auto fileStat = type == DT_REG ? FileSystem::statAt(folder.get(), entry->d_name, 0, false)
                                       : Result<QJsonObject, int>(EINVAL);
        if (!fileStat) {
            complete = false;
            break;
        }
        files.append(QJsonObject{{QStringLiteral("name"), decoded},
                                 {QStringLiteral("stat"), fileStat.value()}});
        if (decoded == kMetaFile) {
            // Like a damaged meta.json, one that cannot be read gives no duration.
            if (auto text = readTextAt(folder.get(), entry->d_name))
                meta = *text;
        }
    }
    ::closedir(entries);
    if (!complete)
        return std::nullopt;
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("stat"), stat.value()},
                       {QStringLiteral("files"), files},
                       {QStringLiteral("meta"), meta.isUndefined() ? QJsonValue() : meta}};
}

// The data folder opened for reading its folders, through the file service's scope.
UniqueFd openDataFolder(const FileSystem& files, const QString& root) {
    auto place = files.locate(root, FileScope::Last::Follow, FileScope::Intent::Read);
    if (!place || !place.value().exists)
        return UniqueFd();
    return UniqueFd(::openat(place.value().folder.get(), place.value().name.constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

ServiceResult<QJsonArray> readLabels(const FileSystem& files, const QString& projects) {
    auto exists = files.exists(projects);
    if (!exists)
        return exists.error();
    QJsonArray labels;
    if (!exists.value())
        return labels;
    auto entries = files.readDir(projects);
    if (!entries)
        return entries.error();
    for (const QJsonValue& entry : entries.value()) {
        const QString label = nameOf(entry);
        if (!flag(entry, QStringLiteral("isDirectory")) || isHidden(label))
            continue;
        auto links = files.readDir(projects + QLatin1Char('/') + label);
        if (!links)
            return links.error();
        QJsonArray names;
        for (const QJsonValue& link : links.value()) {
            if (flag(link, QStringLiteral("isSymlink")) && !isHidden(nameOf(link)))
                names.append(nameOf(link));
        }
        labels.append(
            QJsonObject{{QStringLiteral("name"), label}, {QStringLiteral("links"), names}});
    }
    return labels;
}

}  // namespace

ServiceResult<QJsonObject> listRecordings(const FileSystem& files, const QString& dataRoot) {
    QString root = dataRoot;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    auto entries = files.readDir(root);
    if (!entries)
        return entries.error();
    const UniqueFd dataFolder = openDataFolder(files, root);
    QJsonArray folders;
    for (const QJsonValue& entry : entries.value()) {
        const QString name = nameOf(entry);
        if (!flag(entry, QStringLiteral("isDirectory")) || isHidden(name) ||
            name == kProjectsFolder)
            continue;
        auto direct = dataFolder.valid() ? readFolderBelow(dataFolder.get(), name) : std::nullopt;
        folders.append(direct ? *direct : readFolder(files, root + QLatin1Char('/') + name, name));
    }
    QJsonObject listing{{QStringLiteral("folders"), folders}};
    auto labels = readLabels(files, root + QLatin1Char('/') + kProjectsFolder);
    if (labels)
        listing.insert(QStringLiteral("labels"), labels.value());
    else
        listing.insert(QStringLiteral("labelsError"), labels.error().message);
    return listing;
}

}  // namespace orvane
