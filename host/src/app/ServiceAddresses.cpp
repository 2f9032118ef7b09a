/*
 * Reads the four service addresses from the environment, each falling back to a compiled-in
 * default, and checks and normalizes each one the same way. The server is read before the manifest
 * because the manifest's default is the normalized server address with the configured manifest
 * path appended. The first unusable address stops the load with its error. The JSON form hands
 * each address to the page as a string.
 */
#include "app/ServiceAddresses.hpp"

#include <QStringList>

#include "config/AppConfig.hpp"

namespace orvane {
namespace {

const QString kDefaultTranscriptionApi = QStringLiteral("https://api.assemblyai.com");
const QString kDefaultTranscriptionStreaming = QStringLiteral("wss://streaming.assemblyai.com");
const QString kDefaultMakerServer = QStringLiteral("https://orvane.app");

// An address is usable when it is absolute, of one of the allowed schemes, has a host and no
// user name, query or fragment; its origin then goes into the security policy verbatim.
Result<QUrl, QString> readAddress(const QProcessEnvironment& env, const QString& variable,
                                  const QString& fallback, const QStringList& schemes) {
    // An unset variable falls back to the default; one that is set, even to blank, is used and
    // then checked, so a blank value fails since it has no host.
    const QString text = env.value(variable, fallback).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const bool usable = url.isValid() && schemes.contains(url.scheme()) && !url.host().isEmpty() &&
                        url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
    if (!usable) {
        return QStringLiteral("%1 is not a valid %2 address: \"%3\"")
            .arg(variable, schemes.join(QStringLiteral("/")), text);
    }
    // Example: a path of /api/ becomes /api, and a path that is only / is emptied, so the origin
    // alone remains and paths appended later do not start with a doubled slash.
    QUrl address = url.adjusted(QUrl::StripTrailingSlash);
    if (address.path() == QStringLiteral("/"))
        address.setPath(QString());
    return address;
}

}  // namespace

Result<ServiceAddresses, QString> loadServiceAddresses(const QProcessEnvironment& env) {
    const QStringList web{QStringLiteral("https"), QStringLiteral("http")};
    const QStringList socket{QStringLiteral("wss"), QStringLiteral("ws")};

    auto api = readAddress(env, QStringLiteral("ORVANE_TRANSCRIPTION_API_URL"),
                           kDefaultTranscriptionApi, web);
    if (!api)
        return api.error();
    auto streaming = readAddress(env, QStringLiteral("ORVANE_TRANSCRIPTION_STREAMING_URL"),
                                 kDefaultTranscriptionStreaming, socket);
    if (!streaming)
        return streaming.error();
    auto server = readAddress(env, QStringLiteral("ORVANE_SERVER_URL"), kDefaultMakerServer, web);
    if (!server)
        return server.error();
    // The fallback is built from the already normalized server address, so a trailing slash set in
    // ORVANE_SERVER_URL does not reach the manifest address.
    auto manifest = readAddress(env, QStringLiteral("ORVANE_UPDATE_MANIFEST_URL"),
                                server.value().toString() + config::kUpdateManifestPath, web);
    if (!manifest)
        return manifest.error();
    return ServiceAddresses{api.value(), streaming.value(), server.value(), manifest.value()};
}

QJsonObject serviceAddressesToJson(const ServiceAddresses& addresses) {
    return QJsonObject{
        {QStringLiteral("transcriptionRestUrl"), addresses.transcriptionApi.toString()},
        {QStringLiteral("transcriptionStreamingUrl"), addresses.transcriptionStreaming.toString()},
        {QStringLiteral("makerServerUrl"), addresses.makerServer.toString()},
        {QStringLiteral("updateManifestUrl"), addresses.updateManifest.toString()},
    };
}

}  // namespace orvane
