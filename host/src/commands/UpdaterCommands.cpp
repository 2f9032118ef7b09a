/*
 * Registers the update check and the download-and-install command over the updater, and forwards
 * the download's progress to the page as events.
 */
#include "commands/UpdaterCommands.hpp"

#include <QPointer>

#include "bridge/CommandArguments.hpp"

namespace orvane {

void registerUpdaterCommands(CommandRegistry& commands, Updater& updater, CommandBridge& bridge) {
    QPointer<Updater> service(&updater);
    QPointer<CommandBridge> events(&bridge);
    // For one reply, builds a callback that converts the updater's result through commandResultOf
    // before answering.
    const auto answer = [](CommandReply reply) {
        return [reply](ServiceResult<QJsonValue> result) { reply(commandResultOf(result)); };
    };
    commands.add(QStringLiteral("updater_check"),
                 [service, answer](const CommandArguments&, CommandReply reply) {
                     // The check runs only while the updater still exists.
                     if (service)
                         service->check(answer(reply));
                 });
    commands.add(QStringLiteral("updater_download_and_install"),
                 [service, events, answer](const CommandArguments& args, CommandReply reply) {
                     // The version is checked before the updater's presence, so an argument error
                     // is answered even after the updater is gone.
                     auto version = args.string(QStringLiteral("version"));
                     if (!version)
                         return reply(version.error().message);
                     if (!service)
                         return;
                     service->downloadAndInstall(
                         version.value(),
                         [events](const QJsonObject& event) {
                             if (events)
                                 events->emitEvent(kUpdaterProgressEvent, event);
                         },
                         answer(reply));
                 });
}

}  // namespace orvane
