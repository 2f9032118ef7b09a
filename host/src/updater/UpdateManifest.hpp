#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

#include "bridge/ServiceError.hpp"

namespace orvane {

// What the update server offers this platform: the newest version and its signed package.
struct UpdateOffer {
    QString version;
    QString notes;    // may be empty
    QString pubDate;  // may be empty
    QUrl url;
    QString signature;
    // The platform's packages for a fresh installation, by kind ("deb", "archive"): file names
    // in the manifest's folder, for installations that this updater does not replace.
    QMap<QString, QString> packages;
};

// "linux-x86_64", "darwin-aarch64", …: operating system and processor, as the manifest keys them.
QString updatePlatformKey();

// Reads a manifest ({version, notes, pub_date, platforms: {key: {url, signature, packages}}},
// packages being {deb, archive} file names beside the manifest; unusable names are left out) and
// answers
// the offer for the platform, or nothing when its version is not newer than the running one.
ServiceResult<std::optional<UpdateOffer>> readUpdateManifest(const QByteArray& json,
                                                             const QString& runningVersion,
                                                             const QString& platformKey);

// Compares dotted version numbers ("0.2.10" > "0.2.9"; a leading "v" is ignored); nothing when
// either is not such a number.
std::optional<int> compareVersions(const QString& a, const QString& b);

}  // namespace orvane
