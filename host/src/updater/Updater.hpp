#pragma once

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <functional>
#include <optional>

#include "updater/MinisignSignature.hpp"
#include "updater/UpdateManifest.hpp"

namespace orvane {

struct UpdaterSettings {
    QUrl manifest;
    QString publicKey;  // Base64 text of the minisign public-key file
    QString runningVersion;
    QString installFolder;    // the running executable's folder
    qint64 maxDownloadBytes;  // larger packages are refused
};

// Checks the update manifest, and downloads, verifies and installs the package it offers. The
// package streams to a temporary file, refused once it exceeds the size limit. Its signature is
// checked against the update public key before anything is replaced, and its trusted comment must
// name the offered version ("version:X"), so that an older signed package cannot be passed off as
// a newer one. A bad signature, a short or oversize download, an unreachable manifest or a
// running executable outside a per-user installation are errors and replace nothing.
class Updater : public QObject {
    Q_OBJECT
  public:
    using ProgressHandler = std::function<void(const QJsonObject&)>;

    Updater(UpdaterSettings settings, QObject* parent);

    // The offered update ({currentVersion, version, date, body, installation}), or null when none
    // is newer. `installation` says who updates the running installation: "user" (this updater),
    // "system" (the package manager) or "none" (nobody: a development build, a stray copy).
    void check(std::function<void(ServiceResult<QJsonValue>)> done);

    // Installs the version that the last check offered. Progress: {event: "Started", data:
    // {contentLength}}, {event: "Progress", data: {chunkLength}} per block, {event: "Finished"}.
    void downloadAndInstall(const QString& version, ProgressHandler progress,
                            std::function<void(ServiceResult<QJsonValue>)> done);

  private:
    void verifyAndInstall(const QString& packagePath,
                          const std::function<void(ServiceResult<QJsonValue>)>& done);

    UpdaterSettings settings_;
    QNetworkAccessManager network_;
    std::optional<UpdateOffer> offer_;
    bool installing_ = false;
};

}  // namespace orvane
