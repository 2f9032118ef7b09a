#include "bridge/CommandBridge.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QtDebug>
#include <cmath>

namespace orvane {
namespace {

// The JSON text of any value, also of a bare scalar (QJsonDocument only takes containers).
QString toJsonText(const QJsonValue& value) {
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool isCallId(const QJsonValue& value) {
    const double id = value.toDouble(-1);
    return value.isDouble() && id >= 0 && id <= 9007199254740991.0 && std::floor(id) == id;
}

}  // namespace

CommandBridge::CommandBridge(const CommandRegistry& commands, QObject* parent)
    : QObject(parent), commands_(commands) {}

void CommandBridge::call(const QString& message) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
    const QJsonObject call = document.object();
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !isCallId(call.value(QStringLiteral("id")))) {
        qWarning("Ignored a malformed command call from the page: %s",
                 qPrintable(message.left(200)));
        return;
    }
    const double id = call.value(QStringLiteral("id")).toDouble();
    const QJsonValue command = call.value(QStringLiteral("command"));
    const QJsonValue args = call.value(QStringLiteral("args"));
    if (!command.isString()) {
        reply(id, QStringLiteral("malformed command call: the command name must be a string"));
        return;
    }
    if (!args.isObject() && !args.isUndefined() && !args.isNull()) {
        reply(id, QStringLiteral("invalid args for command `%1`: the arguments must be an object")
                      .arg(command.toString()));
        return;
    }
    QPointer<CommandBridge> self(this);
    commands_.dispatch(command.toString(), args.toObject(), [self, id](CommandResult result) {
        if (self)
            self->reply(id, result);
    });
}

void CommandBridge::emitEvent(const QString& name, const QJsonValue& payload) {
    emit eventEmitted(name, toJsonText(payload));
}

void CommandBridge::emitEventJson(const QString& name, const QString& payloadJson) {
    emit eventEmitted(name, payloadJson);
}

void CommandBridge::reply(double id, const CommandResult& result) {
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("ok"), result.ok()}};
    if (result.ok()) {
        message.insert(QStringLiteral("value"), result.value());
    } else {
        message.insert(QStringLiteral("error"), result.error());
    }
    emit replied(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

}  // namespace orvane
