#pragma once

#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>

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

// A service's outcome as the page receives it.
inline CommandResult commandResultOf(CommandResult result) {
    return result;
}
inline CommandResult commandResultOf(const ServiceResult<QJsonValue>& result) {
    if (!result)
        return result.error().message;
    return result.value();
}

// The commands that the page may call by name, and the one way to register them. Only the names
// of the granted set can be registered (in the host: grantedCommands()); any other is refused
// with a warning, so that nothing outside the set ever runs.
class CommandRegistry {
  public:
    explicit CommandRegistry(QStringList granted) : granted_(std::move(granted)) {}

    // A command that answers through `reply`, now or later.
    void add(const QString& name, CommandHandler handler);
    // A command that answers at once: `handler` returns a CommandResult or a
    // ServiceResult<QJsonValue>.
    template <typename Handler>
    void addSync(const QString& name, Handler handler) {
        add(name, [handler = std::move(handler)](const CommandArguments& args,
                                                 const CommandReply& reply) {
            reply(commandResultOf(handler(args)));
        });
    }

    // Runs the named command; an unknown name is answered with an error at once.
    void dispatch(const QString& name, const QJsonObject& args, const CommandReply& reply) const;

  private:
    QStringList granted_;
    QHash<QString, CommandHandler> handlers_;
};

}  // namespace orvane
