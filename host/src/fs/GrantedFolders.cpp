/*
 * Keeps the folders the user granted as a JSON array of {path, real} objects in a record file.
 * grant resolves the chosen folder, refuses system folders and rewrites the whole record from
 * load, so every call reads the file anew and nothing is kept between calls.
 */
#include "fs/GrantedFolders.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace orvane {
namespace {

// Folders of the system itself, never granted even when chosen.
bool isSystemFolder(const QString& real) {
    static const QStringList system{
        QStringLiteral("/bin"),   QStringLiteral("/boot"), QStringLiteral("/dev"),
        QStringLiteral("/etc"),   QStringLiteral("/lib"),  QStringLiteral("/lib32"),
        QStringLiteral("/lib64"), QStringLiteral("/proc"), QStringLiteral("/root"),
        QStringLiteral("/run"),   QStringLiteral("/sbin"), QStringLiteral("/sys"),
        QStringLiteral("/usr"),   QStringLiteral("/var")};
    // The root is refused outright; otherwise a folder matches itself or anything beneath it, so
    // /usr/local is refused but /usrdata is not.
    if (real == QStringLiteral("/"))
        return true;
    for (const QString& folder : system) {
        if (real == folder || real.startsWith(folder + QLatin1Char('/')))
            return true;
    }
    return false;
}

}  // namespace

GrantedFolders::GrantedFolders(QString recordPath) : recordPath_(std::move(recordPath)) {}

QList<GrantedFolders::Folder> GrantedFolders::load() const {
    QFile file(recordPath_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Folder> folders;
    // A record that is not valid JSON, or not an array, reads as an empty array and grants
    // nothing; entries are checked again here, so one naming a relative or system folder is
    // dropped.
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QString path = entry[QStringLiteral("path")].toString();
        const QString real = entry[QStringLiteral("real")].toString();
        if (QDir::isAbsolutePath(path) && QDir::isAbsolutePath(real) && !isSystemFolder(real))
            folders.append({QDir::cleanPath(path), QDir::cleanPath(real)});
    }
    return folders;
}

ServiceResult<std::optional<GrantedFolders::Folder>> GrantedFolders::grant(
    const QString& chosen) const {
    // canonicalFilePath is empty for a path that no longer exists, which falls into the refusal
    // below.
    const QString real = QFileInfo(chosen).canonicalFilePath();
    if (real.isEmpty() || !QFileInfo(real).isDir() || isSystemFolder(real))
        return std::optional<Folder>();
    const Folder folder{QDir::cleanPath(chosen), real};
    QList<Folder> folders = load();
    // Only an identical pair counts as already granted; the same path now leading elsewhere is
    // appended as a further entry.
    for (const Folder& known : folders) {
        if (known.path == folder.path && known.real == folder.real)
            return std::optional<Folder>(folder);
    }
    folders.append(folder);
    QJsonArray entries;
    for (const Folder& each : folders)
        entries.append(
            QJsonObject{{QStringLiteral("path"), each.path}, {QStringLiteral("real"), each.real}});
    QDir().mkpath(QFileInfo(recordPath_).path());
    // QSaveFile writes beside the record and renames on commit, so a failed write leaves the
    // previous record as it was.
    QSaveFile file(recordPath_);
    const QByteArray bytes = QJsonDocument(entries).toJson();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failure(QStringLiteral("failed to record the granted folder %1: %2")
                           .arg(folder.path, file.errorString()));
    return std::optional<Folder>(folder);
}

}  // namespace orvane
