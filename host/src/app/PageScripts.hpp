#pragma once

#include <QJsonObject>
#include <QWebEngineScriptCollection>

#include "common/Result.hpp"

namespace orvane {

// Installs the scripts that run in the page before its own: Qt's web channel client and the
// host's settings for the page (window.__orvaneHostConfig). Fails when Qt's web channel client
// is missing from the Qt installation.
Status<QString> installPageScripts(QWebEngineScriptCollection& scripts,
                                   const QJsonObject& hostConfig);

}  // namespace orvane
