#include "bridge/CommandRegistry.hpp"

#include <utility>

namespace orvane {

void CommandRegistry::add(const QString& name, CommandHandler handler) {
    handlers_.insert(name, std::move(handler));
}

void CommandRegistry::addSync(const QString& name, SyncCommandHandler handler) {
    add(name, [handler = std::move(handler)](const CommandArguments& args, CommandReply reply) {
        reply(handler(args));
    });
}

void CommandRegistry::dispatch(const QString& name, const QJsonObject& args,
                               const CommandReply& reply) const {
    const auto handler = handlers_.constFind(name);
    if (handler == handlers_.constEnd()) {
        reply(QStringLiteral("command %1 not found").arg(name));
        return;
    }
    (*handler)(CommandArguments(name, args), reply);
}

}  // namespace orvane
