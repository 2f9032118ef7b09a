/*
 * Lists a recordings data folder for the page. Each visible subfolder becomes an entry with its
 * stat, the stats of its visible files and the text of its meta.json. The projects folder is read
 * separately as labels, each label being a folder of symlinks. Failures stay local where possible:
 * an unreadable folder becomes an entry that carries its error, and a labels failure becomes
 * labelsError beside the folders. Only an unreadable data root fails the whole listing.
 */
#include "services/RecordingListing.hpp"

#include <QJsonArray>

namespace orvane {
namespace {

const QString kProjectsFolder = QStringLiteral("Проекты");
const QString kMetaFile = QStringLiteral("meta.json");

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

// Any failing stat or listing returns just the name and the error for this folder, dropping what
// was gathered so far.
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
        // Subfolders and names starting with a dot are left out of the files.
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
            if (text)
                meta = text.value();
        }
    }
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("stat"), stat.value()},
                       {QStringLiteral("files"), listed},
                       {QStringLiteral("meta"), meta.isUndefined() ? QJsonValue() : meta}};
}

ServiceResult<QJsonArray> readLabels(const FileSystem& files, const QString& projects) {
    auto exists = files.exists(projects);
    if (!exists)
        return exists.error();
    QJsonArray labels;
    // A missing projects folder means no labels, not an error.
    if (!exists.value())
        return labels;
    auto entries = files.readDir(projects);
    if (!entries)
        return entries.error();
    for (const QJsonValue& entry : entries.value()) {
        const QString label = nameOf(entry);
        if (!flag(entry, QStringLiteral("isDirectory")) || isHidden(label))
            continue;
        // One unreadable label folder fails the labels as a whole.
        auto links = files.readDir(projects + QLatin1Char('/') + label);
        if (!links)
            return links.error();
        QJsonArray names;
        for (const QJsonValue& link : links.value()) {
            // Only visible symlinks count as a label's links; plain files and folders inside it
            // are ignored.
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
    // Trailing slashes are cut so that joined paths have single separators: /data// becomes /data,
    // while / stays as it is.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    auto entries = files.readDir(root);
    if (!entries)
        return entries.error();
    QJsonArray folders;
    for (const QJsonValue& entry : entries.value()) {
        const QString name = nameOf(entry);
        // The projects folder holds labels, not recordings, so it is skipped here and read by
        // readLabels.
        if (!flag(entry, QStringLiteral("isDirectory")) || isHidden(name) ||
            name == kProjectsFolder)
            continue;
        folders.append(readFolder(files, root + QLatin1Char('/') + name, name));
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
