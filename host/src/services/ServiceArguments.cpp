/*
 * Reads typed values out of a command's JSON arguments and returns either the value or an error
 * whose text names the key, the command and the reason. The optional readers treat an absent key
 * and null alike, giving an empty value or the caller's fallback. A present value of the wrong
 * type is always an error.
 */
#include "ServiceArguments.hpp"

#include <QJsonArray>
#include <QJsonValue>

namespace orvane {
namespace {

ServiceError invalid(const CommandArguments& args, const QString& key, const QString& reason) {
    // Example: a number under key path of command fs_read gives: invalid args `path` for command
    // `fs_read`: invalid type: a number, expected a string.
    return failure(
        QStringLiteral("invalid args `%1` for command `%2`: %3").arg(key, args.command(), reason));
}

QString kindOf(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("a string");
        case QJsonValue::Array:
            return QStringLiteral("a sequence");
        case QJsonValue::Object:
            return QStringLiteral("a map");
        // Undefined falls through to the final return; it is what a missing key reads as.
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("undefined");
}

ServiceError mismatch(const CommandArguments& args, const QString& key, const QString& expected) {
    return invalid(args, key,
                   QStringLiteral("invalid type: %1, expected %2")
                       .arg(kindOf(args.values().value(key)), expected));
}

}  // namespace

ServiceResult<QString> stringArgument(const CommandArguments& args, const QString& key) {
    // A missing key and a present null are told apart: the first is reported as missing, the
    // second as the wrong type, null.
    if (!args.values().contains(key)) {
        return invalid(
            args, key,
            QStringLiteral("command %1 missing required key %2").arg(args.command(), key));
    }
    const QJsonValue value = args.values().value(key);
    if (!value.isString())
        return mismatch(args, key, QStringLiteral("a string"));
    return value.toString();
}

ServiceResult<std::optional<QString>> optionalStringArgument(const CommandArguments& args,
                                                             const QString& key) {
    const QJsonValue value = args.values().value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QString>();
    if (!value.isString())
        return mismatch(args, key, QStringLiteral("a string"));
    return std::optional<QString>(value.toString());
}

ServiceResult<bool> flagArgument(const CommandArguments& args, const QString& key, bool fallback) {
    const QJsonValue value = args.values().value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isBool())
        return mismatch(args, key, QStringLiteral("a boolean"));
    return value.toBool();
}

ServiceResult<QStringList> stringListArgument(const CommandArguments& args, const QString& key) {
    const QJsonValue value = args.values().value(key);
    if (value.isUndefined() || value.isNull())
        return QStringList();
    if (!value.isArray())
        return mismatch(args, key, QStringLiteral("a sequence of strings"));
    QStringList list;
    // One non-string item rejects the whole list, so ["a", 1] is an error rather than ["a"].
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return mismatch(args, key, QStringLiteral("a sequence of strings"));
        list.append(item.toString());
    }
    return list;
}

ServiceResult<std::optional<BaseFolder>> baseFolderArgument(const CommandArguments& args) {
    auto name = optionalStringArgument(args, QStringLiteral("baseDir"));
    if (!name)
        return name.error();
    if (!name.value())
        return std::optional<BaseFolder>();
    auto base = parseBaseFolder(*name.value());
    // An unknown base folder name is reported under the baseDir key with the parser's own reason.
    if (!base)
        return invalid(args, QStringLiteral("baseDir"), base.error());
    return std::optional<BaseFolder>(base.value());
}

}  // namespace orvane
