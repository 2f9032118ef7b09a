/*
 * Provides the commands that end or restart the application. Both leave the event loop on a
 * zero-delay timer, so the command's answer is sent first.
 */
#include "services/Relaunch.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QTimer>

#include "bridge/CommandArguments.hpp"

namespace orvane {

ServiceResult<bool> relaunchApplication() {
    // The pid arrives as $0, and the executable with its arguments as $@. The shell polls every
    // tenth of a second until the pid is gone, then execs the executable in its own place.
    const QString waitThenStart =
        QStringLiteral("while kill -0 \"$0\" 2>/dev/null; do sleep 0.1; done; exec \"$@\"");
    QStringList args{QStringLiteral("-c"), waitThenStart,
                     QString::number(QCoreApplication::applicationPid()),
                     QCoreApplication::applicationFilePath()};
    // Drops argv[0] and keeps the remaining command-line arguments.
    args.append(QCoreApplication::arguments().mid(1));
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), args))
        return failure(QStringLiteral("failed to restart the application"));
    // Leave the event loop after the answer has gone out.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    return true;
}

void registerProcessCommands(ServiceCommands& commands) {
    commands.addSync(QStringLiteral("process_relaunch"),
                     [](const CommandArguments&) -> ServiceResult<QJsonValue> {
                         auto started = relaunchApplication();
                         if (!started)
                             return started.error();
                         return QJsonValue();
                     });
    commands.addSync(QStringLiteral("process_exit"),
                     [](const CommandArguments& args) -> ServiceResult<QJsonValue> {
                         // A missing or non-integer code exits with 0: {"code": 3} exits with 3,
                         // while {"code": "3"} exits with 0.
                         const int code = args.values().value(QStringLiteral("code")).toInt(0);
                         QTimer::singleShot(0, qApp, [code] { QCoreApplication::exit(code); });
                         return QJsonValue();
                     });
}

}  // namespace orvane
