/*
 * Registers the commands that restart or end the application, each answering null once it has
 * started its work.
 */
#include "commands/ProcessCommands.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "bridge/CommandArguments.hpp"
#include "system/Relaunch.hpp"

namespace orvane {

void registerProcessCommands(CommandRegistry& commands) {
    commands.addSync(QStringLiteral("process_relaunch"),
                     [](const CommandArguments&) -> ServiceResult<QJsonValue> {
                         auto started = relaunchApplication();
                         if (!started)
                             return started.error();
                         return QJsonValue();
                     });
    commands.addSync(QStringLiteral("process_exit"),
                     [](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         // A missing or non-numeric code becomes 0 through toInt's default.
                         const int code = args.values().value(QStringLiteral("code")).toInt(0);
                         // The exit is queued on the event loop rather than called here. That way
                         // the handler returns its null answer before the loop ends.
                         QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
                         return QJsonValue();
                     });
}

}  // namespace orvane
