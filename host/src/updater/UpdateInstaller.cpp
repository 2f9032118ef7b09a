/*
 * Replaces a per-user installation folder with the content of an update package.
 * replaceableInstallation gates every change. installUpdatePackage unpacks with the system tar
 * into a QTemporaryDir beside the installation, checks the content and copies the folder
 * permissions. It then swaps the two folders with renameat2, after which the QTemporaryDir
 * destructor deletes whatever its path holds. On any failure it returns early, and the destructor
 * deletes the staged folder.
 */
#include "updater/UpdateInstaller.hpp"

#include <fcntl.h>
#include <stdio.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>

namespace orvane {
namespace {

ServiceError installFailed(const QString& reason) {
    return failure(QStringLiteral("failed to install the update: %1").arg(reason));
}

}  // namespace

ServiceResult<Installation> replaceableInstallation(const QString& folder) {
    auto installation = findInstallation(folder);
    if (!installation)
        return installFailed(installation.error().message);
    // Any kind other than User is refused, naming the folder.
    if (installation.value().kind != Installation::Kind::User) {
        return installFailed(
            QStringLiteral("%1 is a system installation, updated by the package manager")
                .arg(installation.value().folder));
    }
    return installation;
}

Status<ServiceError> installUpdatePackage(const QString& packagePath,
                                          const QString& installFolder) {
    auto installation = replaceableInstallation(installFolder);
    if (!installation)
        return installation.error();
    const QString folder = installation.value().folder;
    // Beside the installation, so that the exchange stays within one file system.
    QTemporaryDir staging(QFileInfo(folder).path() + QStringLiteral("/.orvane.update-XXXXXX"));
    if (!staging.isValid())
        return installFailed(QStringLiteral("cannot create a folder beside %1: %2")
                                 .arg(folder, staging.errorString()));

    QProcess tar;
    tar.setProgram(QStringLiteral("tar"));
    // --no-same-owner makes the unpacked files belong to the running user, whatever owners the
    // archive records.
    tar.setArguments({QStringLiteral("-xzf"), packagePath, QStringLiteral("-C"), staging.path(),
                      QStringLiteral("--no-same-owner")});
    tar.start();
    // A run longer than 120000 ms (two minutes), a crash or a nonzero exit all count as failure,
    // and tar's error output goes into the message.
    if (!tar.waitForFinished(120000) || tar.exitStatus() != QProcess::NormalExit ||
        tar.exitCode() != 0) {
        return installFailed(
            QStringLiteral("the package cannot be unpacked: %1")
                .arg(QString::fromLocal8Bit(tar.readAllStandardError()).trimmed()));
    }
    if (auto content = checkPackageContent(staging.path()); !content)
        return installFailed(content.error().message);
    // The new folder takes over the installation path, so it gets the old folder's permissions
    // first.
    if (!QFile::setPermissions(staging.path(), QFile(folder).permissions()))
        return installFailed(QStringLiteral("cannot set the permissions of the new folder"));

    const QByteArray from = QFile::encodeName(staging.path());
    const QByteArray to = QFile::encodeName(folder);
    // RENAME_EXCHANGE swaps both existing paths in one step. On failure neither path changes, and
    // the staging folder is removed on return.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
        return installFailed(QStringLiteral("cannot replace %1: %2")
                                 .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The staging path now holds the old installation; QTemporaryDir removes it.
    return {};
}

}  // namespace orvane
