#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace orvane::config {

// The minisign public key that update packages must be signed with (Base64 of the public-key
// file). ORVANE_UPDATE_PUBLIC_KEY replaces it, as the service addresses can be replaced; whoever
// can set this process's environment can already replace its executable.
inline const QString kUpdatePublicKey = QStringLiteral(
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNUNDODEyNDNGNjlBNUYyRgpSV1F2WDVyMlF4TE"
    "lYQ0tKTThkQkZUUloyUHR4ZmRSNTgwcU9xTGIwT1JJSDRsUkxoQzBlRHd3Tgo=");

inline QString updatePublicKey(const QProcessEnvironment& env) {
    return env.value(QStringLiteral("ORVANE_UPDATE_PUBLIC_KEY"), kUpdatePublicKey);
}

// The largest update package the updater downloads; ORVANE_UPDATE_MAX_BYTES replaces it.
inline constexpr qint64 kUpdateMaxDownloadBytes = 500LL * 1000 * 1000;

inline qint64 updateMaxDownloadBytes(const QProcessEnvironment& env) {
    bool ok = false;
    const qint64 bytes = env.value(QStringLiteral("ORVANE_UPDATE_MAX_BYTES")).toLongLong(&ok);
    return ok && bytes > 0 ? bytes : kUpdateMaxDownloadBytes;
}

}  // namespace orvane::config
