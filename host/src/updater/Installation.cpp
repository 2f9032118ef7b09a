/*
 * Decides whether a folder is an installation the updater may replace, and whether an unpacked
 * update package holds the right content. Both questions share two checks: markerKind reads the
 * marker file, and foreignEntries lists every name not in installationFileNames. findInstallation
 * also requires the canonical path to end in lib followed by the host's folder name.
 * checkPackageContent also requires the marker to say user and the host to be an executable
 * regular file.
 */
#include "updater/Installation.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvane {
namespace {

// The marker holds a single short word, so any file larger than 64 bytes is refused without being
// read.
constexpr qint64 kMaxMarkerSize = 64;

ServiceError notAnInstallation(const QString& folder, const QString& reason) {
    return failure(
        QStringLiteral("%1 is not an installation of Orvane made by its package (%2); updates "
                       "are installed only there")
            .arg(folder, reason));
}

// The names in `folder` that an installation may not hold.
QStringList foreignEntries(const QString& folder) {
    // Hidden and system entries are counted as well, so a ".cache" folder or a socket makes the
    // folder foreign.
    QStringList foreign;
    const QStringList known = installationFileNames();
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden |
                                                      QDir::System | QDir::NoDotAndDotDot)) {
        if (!known.contains(name))
            foreign.append(name);
    }
    return foreign;
}

std::optional<Installation::Kind> markerKind(const QString& folder) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(kInstallationMarker);
    const QFileInfo info(path);
    // A symlink is refused, so the marker cannot point at a file outside the folder.
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxMarkerSize)
        return std::nullopt;
    QFile marker(path);
    if (!marker.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Surrounding white space is trimmed, so "user\n" is accepted. The comparison is
    // case-sensitive, so "User" is refused.
    const QByteArray kind = marker.readAll().trimmed();
    if (kind == "user")
        return Installation::Kind::User;
    if (kind == "system")
        return Installation::Kind::System;
    return std::nullopt;
}

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    // The file must be a regular file reached without a link and have the executable bit set.
    return !info.isSymLink() && info.isFile() && info.isExecutable();
}

}  // namespace

QStringList installationFileNames() {
    return {QStringLiteral("orvane"), QStringLiteral("tapcorder"), QStringLiteral("orvane-server"),
            QString::fromLatin1(kInstallationMarker)};
}

ServiceResult<Installation> findInstallation(const QString& folder) {
    // The canonical path has all links resolved, and it is empty when the folder does not exist.
    const QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty())
        return notAnInstallation(folder, QStringLiteral("the folder does not exist"));
    const QFileInfo self(real);
    // For example, "/home/u/.local/lib/orvane" passes this check, while a build tree's folder does
    // not.
    if (self.fileName() != QStringLiteral("orvane") ||
        QFileInfo(self.path()).fileName() != QStringLiteral("lib"))
        return notAnInstallation(real, QStringLiteral("it is not a folder <prefix>/lib/orvane"));
    const auto kind = markerKind(real);
    if (!kind)
        return notAnInstallation(real, QStringLiteral("it has no valid marker file %1")
                                           .arg(QLatin1String(kInstallationMarker)));
    if (const QStringList foreign = foreignEntries(real); !foreign.isEmpty())
        return notAnInstallation(real, QStringLiteral("it also holds %1, which the package did "
                                                      "not install")
                                           .arg(foreign.join(QStringLiteral(", "))));
    return Installation{real, *kind};
}

Status<ServiceError> checkPackageContent(const QString& folder) {
    // A missing or unreadable marker gives nullopt, which differs from User, so it is refused just
    // as "system" is.
    if (markerKind(folder) != Installation::Kind::User)
        return failure(QStringLiteral("the package is not a per-user installation (no marker %1 "
                                      "saying \"user\")")
                           .arg(QLatin1String(kInstallationMarker)));
    if (!isExecutableFile(folder + QStringLiteral("/orvane")))
        return failure(QStringLiteral("the package holds no executable orvane"));
    if (const QStringList foreign = foreignEntries(folder); !foreign.isEmpty())
        return failure(QStringLiteral("the package holds files that do not belong to an "
                                      "installation: %1")
                           .arg(foreign.join(QStringLiteral(", "))));
    return {};
}

}  // namespace orvane
