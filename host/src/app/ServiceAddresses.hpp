#pragma once

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include "common/Result.hpp"

namespace orvane {

// The addresses of the online services the application talks to. Each has a compiled-in default
// and can be replaced through an environment variable (tests point them at local fakes).
struct ServiceAddresses {
    QUrl transcriptionApi;        // ORVANE_TRANSCRIPTION_API_URL, REST (http/https)
    QUrl transcriptionStreaming;  // ORVANE_TRANSCRIPTION_STREAMING_URL, WebSocket (ws/wss)
    QUrl makerServer;             // ORVANE_SERVER_URL (http/https)
    QUrl updateManifest;          // ORVANE_UPDATE_MANIFEST_URL, default: the server's manifest
};

// Reads the addresses from the environment; a variable that is set but not a usable address of
// its kind is an error naming the variable.
Result<ServiceAddresses, QString> loadServiceAddresses(const QProcessEnvironment& env);

// The addresses as the page receives them (window.__orvaneHostConfig.serviceAddresses; the
// bridge module also puts them on window.__orvane.serviceAddresses).
QJsonObject serviceAddressesToJson(const ServiceAddresses& addresses);

}  // namespace orvane
