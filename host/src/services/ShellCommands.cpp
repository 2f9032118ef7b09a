/*
 * Registers the page's shell commands. shell_run checks the program name and the argument list,
 * runs the named program and answers when it ends. shell_open_url answers at once after handing
 * the link to the opener.
 */
#include "ShellCommands.hpp"

#include <QPointer>

#include "LinkOpener.hpp"
#include "NamedPrograms.hpp"
#include "ServiceArguments.hpp"

namespace orvane {

void registerShellCommands(ServiceCommands& commands, QObject* owner) {
    // A guarded pointer, so processes started after the owner is destroyed get no parent rather
    // than a dangling one.
    QPointer<QObject> processes(owner);
    commands.add(QStringLiteral("shell_run"),
                 [processes](const CommandArguments& args, CommandReply reply) {
                     auto program = stringArgument(args, QStringLiteral("program"));
                     if (!program) {
                         reply(program.error().message);
                         return;
                     }
                     // An absent or null args gives an empty list, so the program runs with no
                     // arguments.
                     auto list = stringListArgument(args, QStringLiteral("args"));
                     if (!list) {
                         reply(list.error().message);
                         return;
                     }
                     runNamedProgram(
                         program.value(), list.value(),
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
                         auto url = stringArgument(args, QStringLiteral("url"));
                         if (!url)
                             return url.error();
                         auto opened = openLink(url.value());
                         if (!opened)
                             return opened.error();
                         return QJsonValue();
                     });
}

}  // namespace orvane
