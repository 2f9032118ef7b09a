/*
 * Reads typed arguments from the JSON object of one command call, turning a missing key or a wrong
 * JSON type into an error text that names the key and the command. Each reader checks presence
 * first, then type, and only then converts the value. typeMismatch builds on invalid, so every
 * error starts with the same `invalid args` prefix.
 */
#include "CommandArguments.hpp"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <utility>

namespace orvane {
namespace {

// Names a JSON value's type for the type-mismatch text, showing the value itself for scalars: the
// string abc gives string "abc" and 2.5 gives number 2.5. Arrays and objects are named without
// their contents.
QString describe(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("boolean `%1`").arg(value.toBool() ? "true" : "false");
        case QJsonValue::Double:
            return QStringLiteral("number %1").arg(value.toDouble());
        case QJsonValue::String:
            return QStringLiteral("string \"%1\"").arg(value.toString());
        case QJsonValue::Array:
            return QStringLiteral("sequence");
        case QJsonValue::Object:
            return QStringLiteral("map");
        case QJsonValue::Undefined:
            break;
    }
    // Undefined breaks out of the switch and is named here.
    return QStringLiteral("undefined");
}

}  // namespace

CommandArguments::CommandArguments(QString command, QJsonObject values)
    : command_(std::move(command)), values_(std::move(values)) {}

Result<bool, QString> CommandArguments::boolean(const QString& key) const {
    // A missing key gets its own message. A key present with a null value passes this check and
    // fails the type check below as "invalid type: null".
    if (!values_.contains(key)) {
        return invalid(key,
                       QStringLiteral("command %1 missing required key %2").arg(command_, key));
    }
    const QJsonValue value = values_.value(key);
    if (!value.isBool())
        return typeMismatch(key, QStringLiteral("a boolean"));
    return value.toBool();
}

Result<QByteArray, QString> CommandArguments::path(const QString& key) const {
    if (!values_.contains(key)) {
        return invalid(key,
                       QStringLiteral("command %1 missing required key %2").arg(command_, key));
    }
    const QJsonValue value = values_.value(key);
    if (!value.isString())
        return typeMismatch(key, QStringLiteral("a string"));
    // encodeName turns the text into the local file-system encoding, which gives the bytes that
    // system calls take.
    return QFile::encodeName(value.toString());
}

QString CommandArguments::invalid(const QString& key, const QString& reason) const {
    return QStringLiteral("invalid args `%1` for command `%2`: %3").arg(key, command_, reason);
}

// describe reads the value again from values_, so the message shows what was actually sent for the
// key.
QString CommandArguments::typeMismatch(const QString& key, const QString& expected) const {
    return invalid(key, QStringLiteral("invalid type: %1, expected %2")
                            .arg(describe(values_.value(key)), expected));
}

}  // namespace orvane
