/*
 * Registers shell_run and shell_open_url. shell_run passes a program name and string arguments to
 * runNamedProgram with the file system, and answers the run's result object or error when it
 * reports. shell_open_url passes a URL to openLink and answers null or the error.
 */
#include "commands/ShellCommands.hpp"

#include <QPointer>

#include "bridge/CommandArguments.hpp"
#include "system/ExternalLinks.hpp"
#include "system/NamedPrograms.hpp"

namespace orvane {

void registerShellCommands(CommandRegistry& commands, const FileSystem& files, QObject* owner) {
    // The owner is held through QPointer. If it is gone when a run starts, processes.data() passes
    // null as the parent.
    QPointer<QObject> processes(owner);
    const FileSystem* fs = &files;
    commands.add(QStringLiteral("shell_run"),
                 [processes, fs](const CommandArguments& args, CommandReply reply) {
                     auto program = args.string(QStringLiteral("program"));
                     if (!program) {
                         reply(program.error().message);
                         return;
                     }
                     // A missing or malformed argument list refuses the call before any program
                     // runs.
                     auto list = args.stringList(QStringLiteral("args"));
                     if (!list) {
                         reply(list.error().message);
                         return;
                     }
                     runNamedProgram(
                         program.value(), list.value(), *fs,
                         [reply](ServiceResult<QJsonObject> result) {
                             if (!result)
                                 reply(result.error().message);
                             else
                                 reply(QJsonValue(result.value()));
                         },
                         processes.data());
                 });
    commands.addSync(QStringLiteral("shell_open_url"),
                     [](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         auto url = args.string(QStringLiteral("url"));
                         if (!url)
                             return url.error();
                         // The error from openLink goes through failure() to become the service
                         // error that is returned.
                         if (auto opened = openLink(url.value()); !opened)
                             return failure(opened.error());
                         return QJsonValue();
                     });
}

}  // namespace orvane
