#include "system/Relaunch.hpp"

#include <spawn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <vector>

extern char** environ;

namespace orvane {

ServiceResult<bool> relaunchApplication() {
    std::vector<QByteArray> arguments{
        "/bin/sh", "-c", "while kill -0 \"$0\" 2>/dev/null; do sleep 0.1; done; exec \"$@\"",
        QByteArray::number(QCoreApplication::applicationPid()),
        QFile::encodeName(QCoreApplication::applicationFilePath())};
    for (const QString& argument : QCoreApplication::arguments().mid(1))
        arguments.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The new process gets none of this one's descriptors: the web engine's sockets, its
    // debugging port among them, end with this process. It starts in a session of its own,
    // with default signal handling.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return failure(QStringLiteral("failed to restart the application: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(spawned))));
    }
    // Leave the event loop after the answer has gone out.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    return true;
}

}  // namespace orvane
