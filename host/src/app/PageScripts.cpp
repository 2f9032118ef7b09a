/*
 * Adds two scripts to the collection, both run at document creation in the page's main world and
 * in the top frame only. The web channel client, read from Qt's resources, goes in first, then a
 * frozen object with the host's settings. When the client cannot be read, nothing is inserted.
 */
#include "app/PageScripts.hpp"

#include <QFile>
#include <QJsonDocument>
#include <QWebEngineScript>

namespace orvane {
namespace {

QWebEngineScript documentCreationScript(const QString& name, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

Status<QString> installPageScripts(QWebEngineScriptCollection& scripts,
                                   const QJsonObject& hostConfig) {
    QFile channelClient(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!channelClient.open(QIODevice::ReadOnly)) {
        return QStringLiteral("Qt's web channel client (qwebchannel.js) is missing");
    }
    scripts.insert(documentCreationScript(QStringLiteral("orvane-web-channel"),
                                          QString::fromUtf8(channelClient.readAll())));

    // Compact JSON is also a JavaScript object literal, so it is pasted into the script source as
    // it is.
    const QString config =
        QString::fromUtf8(QJsonDocument(hostConfig).toJson(QJsonDocument::Compact));
    scripts.insert(documentCreationScript(
        QStringLiteral("orvane-host-config"),
        QStringLiteral("window.__orvaneHostConfig = Object.freeze(%1);").arg(config)));
    return {};
}

}  // namespace orvane
