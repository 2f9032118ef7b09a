/*
 * Reads the update manifest JSON and decides whether it offers this platform a newer version.
 * versionParts turns version text into number lists, and compareVersions pads them to equal length
 * before comparing. readUpdateManifest compares versions first and looks at the platform entry
 * only when the manifest is newer. It then checks that entry's address and signature.
 * updatePlatformKey builds the key that selects the entry.
 */
#include "updater/UpdateManifest.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QSysInfo>

namespace orvane {
namespace {

ServiceError invalidManifest(const QString& reason) {
    return failure(QStringLiteral("invalid update manifest: %1").arg(reason));
}

// For example, "v1.2.3-beta+5" loses "v", "+5" and "-beta" and gives [1, 2, 3]. Empty text or
// "1..2" gives nothing, since an empty part is not a number.
std::optional<QList<int>> versionParts(QString text) {
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('v')))
        text.remove(0, 1);
    // Build metadata and pre-release tags are not compared.
    text = text.section(QLatin1Char('+'), 0, 0).section(QLatin1Char('-'), 0, 0);
    QList<int> parts;
    for (const QString& part : text.split(QLatin1Char('.'))) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number < 0)
            return std::nullopt;
        parts.append(number);
    }
    return parts;
}

}  // namespace

QString updatePlatformKey() {
    QString os = QSysInfo::kernelType();  // "linux", "darwin", "winnt"
    if (os == QStringLiteral("winnt"))
        os = QStringLiteral("windows");
    QString cpu = QSysInfo::currentCpuArchitecture();
    // Renaming "arm64" to "aarch64" gives both spellings one manifest key, such as
    // "darwin-aarch64".
    if (cpu == QStringLiteral("arm64"))
        cpu = QStringLiteral("aarch64");
    return os + QLatin1Char('-') + cpu;
}

std::optional<int> compareVersions(const QString& a, const QString& b) {
    auto left = versionParts(a);
    auto right = versionParts(b);
    if (!left || !right)
        return std::nullopt;
    // Padding with zeros makes "1.2" equal "1.2.0". For "0.2.10" against "0.2.9", the third parts
    // 10 and 9 give 1.
    while (left->size() < right->size())
        left->append(0);
    while (right->size() < left->size())
        right->append(0);
    for (qsizetype i = 0; i < left->size(); ++i) {
        if ((*left)[i] != (*right)[i])
            return (*left)[i] < (*right)[i] ? -1 : 1;
    }
    return 0;
}

ServiceResult<std::optional<UpdateOffer>> readUpdateManifest(const QByteArray& json,
                                                             const QString& runningVersion,
                                                             const QString& platformKey) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error, or valid JSON that is not an object such as an array, is refused.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return invalidManifest(QStringLiteral("not a JSON object"));
    const QJsonObject manifest = document.object();
    const QString version = manifest.value(QStringLiteral("version")).toString();
    // A missing version reads as empty text, which versionParts refuses, so the manifest is
    // invalid.
    const auto order = compareVersions(version, runningVersion);
    if (!order)
        return invalidManifest(
            QStringLiteral("the version \"%1\" is not a version number").arg(version));
    // An equal or older version is success with no offer, and the platform entry is not required
    // then.
    if (*order <= 0)
        return std::optional<UpdateOffer>();
    const QJsonObject platform =
        manifest.value(QStringLiteral("platforms")).toObject().value(platformKey).toObject();
    // Strict parsing plus the scheme check accept only well-formed http and https addresses.
    const QUrl url(platform.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    const QString signature = platform.value(QStringLiteral("signature")).toString();
    if (platform.isEmpty())
        return invalidManifest(QStringLiteral("no package for %1").arg(platformKey));
    if (!url.isValid() ||
        (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return invalidManifest(
            QStringLiteral("the package address of %1 is not valid").arg(platformKey));
    if (signature.isEmpty())
        return invalidManifest(
            QStringLiteral("the package of %1 has no signature").arg(platformKey));
    // Missing notes or pub_date read as empty strings.
    return std::optional<UpdateOffer>(
        UpdateOffer{version, manifest.value(QStringLiteral("notes")).toString(),
                    manifest.value(QStringLiteral("pub_date")).toString(), url, signature});
}

}  // namespace orvane
