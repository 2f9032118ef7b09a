#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <functional>

#include "bridge/CommandArguments.hpp"
#include "common/Result.hpp"

namespace orvane {

// What a command answers: a JSON value, or an error text that the page receives as the
// rejection of its call.
using CommandResult = Result<QJsonValue, QString>;

// Called exactly once per call with the command's outcome; a command that works in the
// background keeps it and calls it later, on the event-loop thread.
using CommandReply = std::function<void(CommandResult)>;

using CommandHandler = std::function<void(const CommandArguments&, CommandReply)>;
using SyncCommandHandler = std::function<CommandResult(const CommandArguments&)>;

// The commands that the page may call by name.
class CommandRegistry {
  public:
    void add(const QString& name, CommandHandler handler);
    void addSync(const QString& name, SyncCommandHandler handler);

    // Runs the named command; an unknown name is answered with an error at once.
    void dispatch(const QString& name, const QJsonObject& args, const CommandReply& reply) const;

  private:
    QHash<QString, CommandHandler> handlers_;
};

}  // namespace orvane
