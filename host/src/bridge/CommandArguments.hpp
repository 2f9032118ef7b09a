#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "bridge/ServiceError.hpp"

namespace orvane {

// The JSON object of arguments of one command call, with typed readers whose errors name the
// argument and the command.
class CommandArguments {
  public:
    CommandArguments(QString command, QJsonObject values);

    // Required arguments: a missing key or a value of another type is an error.
    ServiceResult<bool> boolean(const QString& key) const;
    ServiceResult<QString> string(const QString& key) const;
    // A string argument naming a file-system path, as the bytes to hand to the system.
    ServiceResult<QByteArray> path(const QString& key) const;
    // A whole number of bytes: not negative, and exact in a JSON number (at most 2^53).
    ServiceResult<qint64> byteCount(const QString& key) const;

    // Optional arguments: a missing key or null gives the fallback (none, an empty list).
    ServiceResult<std::optional<QString>> optionalString(const QString& key) const;
    ServiceResult<bool> flag(const QString& key, bool fallback) const;
    ServiceResult<QStringList> stringList(const QString& key) const;

    // The error for an argument of this call that cannot be used, for the given reason.
    ServiceError invalid(const QString& key, const QString& reason) const;

    const QString& command() const { return command_; }
    const QJsonObject& values() const { return values_; }

  private:
    ServiceResult<QJsonValue> required(const QString& key) const;
    ServiceError typeMismatch(const QString& key, const QString& expected) const;

    QString command_;
    QJsonObject values_;
};

}  // namespace orvane
