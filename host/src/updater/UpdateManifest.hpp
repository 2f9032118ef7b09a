#pragma once

#include <QByteArray>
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
};

// "linux-x86_64", "darwin-aarch64", …: operating system and processor, as the manifest keys them.
QString updatePlatformKey();

// Reads a manifest ({version, notes, pub_date, platforms: {key: {url, signature}}}) and answers
// the offer for the platform, or nothing when its version is not newer than the running one.
ServiceResult<std::optional<UpdateOffer>> readUpdateManifest(const QByteArray& json,
                                                             const QString& runningVersion,
                                                             const QString& platformKey);

// Compares dotted version numbers ("0.2.10" > "0.2.9"; a leading "v" is ignored); nothing when
// either is not such a number.
std::optional<int> compareVersions(const QString& a, const QString& b);

}  // namespace orvane
