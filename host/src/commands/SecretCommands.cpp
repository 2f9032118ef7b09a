/*
 * Exposes the secret store as three asynchronous commands. Each one checks for a non-empty name,
 * passes it to the store and turns the store's callback into a reply. secrets_get answers the
 * value or null, while secrets_set and secrets_delete answer null or the error message.
 */
#include "commands/SecretCommands.hpp"

#include "bridge/CommandArguments.hpp"

namespace orvane {
namespace {

// An absent name keeps the error from args.string. A present but empty name is refused here, so
// the store never receives an empty name.
ServiceResult<QString> secretName(const CommandArguments& args) {
    auto name = args.string(QStringLiteral("name"));
    if (name && name.value().isEmpty())
        return failure(QStringLiteral("a secret needs a name"));
    return name;
}

// The bool carried by a successful result is not sent; every success answers null.
void answerDone(const CommandReply& reply, const ServiceResult<bool>& result) {
    if (!result)
        reply(result.error().message);
    else
        reply(QJsonValue());
}

}  // namespace

void registerSecretCommands(CommandRegistry& commands, SecretStore& store) {
    // The raw pointer captured by each handler requires the store to outlive the registry's
    // handlers.
    SecretStore* secrets = &store;
    commands.add(
        QStringLiteral("secrets_get"), [secrets](const CommandArguments& args, CommandReply reply) {
            auto name = secretName(args);
            if (!name)
                return reply(name.error().message);
            secrets->get(name.value(), [reply](ServiceResult<std::optional<QString>> result) {
                // An empty optional means no secret is stored under the name, and it answers null
                // rather than an error.
                if (!result)
                    reply(result.error().message);
                else if (!result.value())
                    reply(QJsonValue());
                else
                    reply(QJsonValue(*result.value()));
            });
        });
    commands.add(
        QStringLiteral("secrets_set"), [secrets](const CommandArguments& args, CommandReply reply) {
            auto name = secretName(args);
            if (!name)
                return reply(name.error().message);
            // The value is read after the name, so a bad name is reported first. An empty value is
            // accepted.
            auto value = args.string(QStringLiteral("value"));
            if (!value)
                return reply(value.error().message);
            secrets->set(name.value(), value.value(),
                         [reply](ServiceResult<bool> result) { answerDone(reply, result); });
        });
    commands.add(QStringLiteral("secrets_delete"),
                 [secrets](const CommandArguments& args, CommandReply reply) {
                     auto name = secretName(args);
                     if (!name)
                         return reply(name.error().message);
                     secrets->remove(name.value(), [reply](ServiceResult<bool> result) {
                         answerDone(reply, result);
                     });
                 });
}

}  // namespace orvane
