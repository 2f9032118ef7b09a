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

}  // namespace orvane::config
