/*
 * Keeps command handlers by name and accepts only names from the granted list given at
 * construction. Each dispatch wraps the call's arguments for typed reading and hands the handler
 * the reply callback.
 */
#include "bridge/CommandRegistry.hpp"

#include <QtDebug>
#include <utility>

namespace orvane {

void CommandRegistry::add(const QString& name, CommandHandler handler) {
    if (!granted_.contains(name)) {
        qWarning("Command %s is not granted to the page; not registered", qPrintable(name));
        return;
    }
    // insert() replaces the handler of a name that is already registered.
    handlers_.insert(name, std::move(handler));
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
