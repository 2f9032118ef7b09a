/*
 * Reads typed values out of the JSON argument object of one command call. Each required reader
 * starts from required(), which fails only when the key is absent, and then checks the JSON type
 * before converting. The optional readers treat a missing key and null alike and give their
 * fallback. Every error goes through invalid(), which puts the key and the command name in front
 * of the reason; typeMismatch() adds a description of the value that was actually received.
 */
#include "bridge/CommandArguments.hpp"

#include <QFile>
#include <QJsonArray>
#include <QJsonValue>
#include <utility>

namespace orvane {
namespace {

// Describes a received value for type-mismatch messages: false reads as boolean `false`, 3 as
// number 3, and arrays and objects are named without their content.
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
        // Undefined leaves the switch and reaches the final return, which also covers any type not
        // listed here.
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("undefined");
}

// value() on a missing key gives Undefined, so a missing key and an explicit null count as the
// same here.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

}  // namespace

CommandArguments::CommandArguments(QString command, QJsonObject values)
    : command_(std::move(command)), values_(std::move(values)) {}

// contains() counts a key that is present with null as given, so a required reader then fails with
// "invalid type: null" rather than with "missing".
ServiceResult<QJsonValue> CommandArguments::required(const QString& key) const {
    if (!values_.contains(key)) {
        return invalid(key,
                       QStringLiteral("command %1 missing required key %2").arg(command_, key));
    }
    return values_.value(key);
}

ServiceResult<bool> CommandArguments::boolean(const QString& key) const {
    auto value = required(key);
    if (!value)
        return value.error();
    if (!value.value().isBool())
        return typeMismatch(key, QStringLiteral("a boolean"));
    return value.value().toBool();
}

ServiceResult<QString> CommandArguments::string(const QString& key) const {
    auto value = required(key);
    if (!value)
        return value.error();
    if (!value.value().isString())
        return typeMismatch(key, QStringLiteral("a string"));
    return value.value().toString();
}

// QFile::encodeName gives the path in the local file-name encoding.
ServiceResult<QByteArray> CommandArguments::path(const QString& key) const {
    auto text = string(key);
    if (!text)
        return text.error();
    return QFile::encodeName(text.value());
}

ServiceResult<qint64> CommandArguments::byteCount(const QString& key) const {
    auto value = required(key);
    if (!value)
        return value.error();
    // 2^53: every whole number up to here is exact in a double, so a JSON number beyond it may
    // already be rounded.
    constexpr double kLargestExact = 9007199254740992.0;
    const double number = value.value().toDouble(-1);
    // The round trip through qint64 rejects fractions: 1.5 becomes 1 and compares unequal. The
    // bound also keeps the cast within qint64, so 1024 passes while -1 and 2^53 + 2 fail.
    if (!value.value().isDouble() || number < 0 || number > kLargestExact ||
        number != double(qint64(number)))
        return typeMismatch(key, QStringLiteral("a whole number of bytes"));
    return qint64(number);
}

ServiceResult<std::optional<QString>> CommandArguments::optionalString(const QString& key) const {
    const QJsonValue value = values_.value(key);
    if (isAbsent(value))
        return std::optional<QString>();
    if (!value.isString())
        return typeMismatch(key, QStringLiteral("a string"));
    return std::optional<QString>(value.toString());
}

// A value that is present but not a boolean, such as the string "true", is an error and does not
// fall back.
ServiceResult<bool> CommandArguments::flag(const QString& key, bool fallback) const {
    const QJsonValue value = values_.value(key);
    if (isAbsent(value))
        return fallback;
    if (!value.isBool())
        return typeMismatch(key, QStringLiteral("a boolean"));
    return value.toBool();
}

ServiceResult<QStringList> CommandArguments::stringList(const QString& key) const {
    const QJsonValue value = values_.value(key);
    if (isAbsent(value))
        return QStringList();
    if (!value.isArray())
        return typeMismatch(key, QStringLiteral("a sequence of strings"));
    QStringList list;
    // One non-string element fails the whole argument; no partial list is returned.
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return typeMismatch(key, QStringLiteral("a sequence of strings"));
        list.append(item.toString());
    }
    return list;
}

// For example: invalid args `path` for command `fs_stat`: command fs_stat missing required key
// path.
ServiceError CommandArguments::invalid(const QString& key, const QString& reason) const {
    return failure(
        QStringLiteral("invalid args `%1` for command `%2`: %3").arg(key, command_, reason));
}

// Reads the value again by key, so the description shows exactly what the page sent, e.g. "invalid
// type: number 3, expected a string".
ServiceError CommandArguments::typeMismatch(const QString& key, const QString& expected) const {
    return invalid(key, QStringLiteral("invalid type: %1, expected %2")
                            .arg(describe(values_.value(key)), expected));
}

}  // namespace orvane
