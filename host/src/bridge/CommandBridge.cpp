/*
 * Takes each call from the page as JSON text, checks its envelope, hands it to the command
 * registry and sends the outcome back as the replied signal. The checks run in a fixed order:
 * size, JSON parsing, id, command name, then the shape of args. Any failure after a usable id has
 * been found is answered through reply(); a call with no usable id is dropped, and only the first
 * one dropped is logged. Events go out through eventEmitted, and payloads that are not yet text
 * are turned into JSON text first.
 */
#include "bridge/CommandBridge.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>
#include <cmath>
#include <optional>

namespace orvane {
namespace {

// The JSON text of any value, also of a bare scalar (QJsonDocument only takes containers).
QString toJsonText(const QJsonValue& value) {
    // Wraps the value in a one-element array and strips the brackets: 5 becomes [5] and then 5,
    // and "a" becomes ["a"] and then "a".
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

bool isCallId(const QJsonValue& value) {
    const double id = value.toDouble(-1);
    return value.isDouble() && id >= 0 && id <= 9007199254740991.0 && std::floor(id) == id;
}

// The id at the start of a message that is not valid JSON (cut short, nested too deep, damaged
// further on), as the page's bridge writes it: {"id": n, ...}.
std::optional<double> leadingCallId(const QString& message) {
    // Takes at most 16 digits, and they must be followed by a comma or a closing brace, so a start
    // like {"id": 12x does not match.
    static const QRegularExpression leadingId(
        QStringLiteral(R"(^\s*\{\s*"id"\s*:\s*(\d{1,16})\s*[,}])"));
    const QRegularExpressionMatch match = leadingId.match(message);
    if (!match.hasMatch())
        return std::nullopt;
    const double id = match.captured(1).toDouble();
    // Sixteen digits can go past 2^53 - 1 (9999999999999999 does), so the range is checked again
    // after conversion.
    if (id > 9007199254740991.0)
        return std::nullopt;
    return id;
}

}  // namespace

CommandBridge::CommandBridge(const CommandRegistry& commands, QObject* parent)
    : QObject(parent), commands_(commands) {}

void CommandBridge::call(const QString& message) {
    if (message.size() > kMaxMessageChars) {
        // Not parsed at all: its id, if any, is at the start.
        if (const auto id = leadingCallId(message.left(64))) {
            // Sizes are reported in whole MiB, rounded down: a call of 70.5 MiB is reported as 70
            // against a limit of 64.
            reply(*id,
                  QStringLiteral("Слишком большой вызов команды: %1 МБ (допустимо не больше %2 МБ)")
                      .arg(message.size() / (1024 * 1024))
                      .arg(kMaxMessageChars / (1024 * 1024)));
        }
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8(), &parseError);
    // After a failed parse, object() gives an empty object; it is only used once the parse is
    // known to have succeeded.
    const QJsonObject call = document.object();
    if (parseError.error != QJsonParseError::NoError) {
        // Text that fails to parse but still begins like an envelope gets the parser's message and
        // error offset, so the page's waiting call is settled.
        if (const auto id = leadingCallId(message)) {
            reply(*id, QStringLiteral("malformed command call: not valid JSON (%1 at offset %2)")
                           .arg(parseError.errorString())
                           .arg(parseError.offset));
            return;
        }
    }
    // Also reached by a parse failure that has no leading id, and by valid JSON that is not an
    // object or whose id is missing, fractional, negative or too large.
    if (parseError.error != QJsonParseError::NoError || !document.isObject() ||
        !isCallId(call.value(QStringLiteral("id")))) {
        // Nobody waits for an answer without an id; a page that sends many is not let to flood
        // the log.
        if (!droppedLogged_) {
            // The flag lives on the bridge, so at most one dropped call is logged for the bridge's
            // whole life.
            droppedLogged_ = true;
            qWarning(
                "Ignored a command call from the page without a usable id (further ones are "
                "not logged): %s",
                qPrintable(message.left(200)));
        }
        return;
    }
    // The id is echoed back unchanged as a double; isCallId has already made sure it is exact.
    const double id = call.value(QStringLiteral("id")).toDouble();
    const QJsonValue command = call.value(QStringLiteral("command"));
    const QJsonValue args = call.value(QStringLiteral("args"));
    if (!command.isString()) {
        reply(id, QStringLiteral("malformed command call: the command name must be a string"));
        return;
    }
    // A missing or null args becomes an empty object through toObject(); any other non-object
    // value is refused.
    if (!args.isObject() && !args.isUndefined() && !args.isNull()) {
        reply(id, QStringLiteral("invalid args for command `%1`: the arguments must be an object")
                      .arg(command.toString()));
        return;
    }
    // A handler may reply later; if the bridge has been destroyed by then, the QPointer is null
    // and the reply is dropped.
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
    // The page tells success from failure by "ok"; only one of "value" and "error" is present.
    QJsonObject message{{QStringLiteral("id"), id}, {QStringLiteral("ok"), result.ok()}};
    if (result.ok()) {
        message.insert(QStringLiteral("value"), result.value());
    } else {
        message.insert(QStringLiteral("error"), result.error());
    }
    emit replied(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

}  // namespace orvane
