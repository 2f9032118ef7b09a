#pragma once

#include <QJsonObject>
#include <QString>

#include "common/Result.hpp"

namespace orvane {

// The JSON object of arguments of one command call, with typed readers whose errors name the
// argument and the command.
class CommandArguments {
  public:
    CommandArguments(QString command, QJsonObject values);

    Result<bool, QString> boolean(const QString& key) const;
    // A string argument naming a file-system path, as the bytes to hand to the system.
    Result<QByteArray, QString> path(const QString& key) const;

    const QString& command() const { return command_; }
    const QJsonObject& values() const { return values_; }

  private:
    QString invalid(const QString& key, const QString& reason) const;
    QString typeMismatch(const QString& key, const QString& expected) const;

    QString command_;
    QJsonObject values_;
};

}  // namespace orvane
