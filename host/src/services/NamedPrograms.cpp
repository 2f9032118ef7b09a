/*
 * Maps the names the page may run to programs and runs one asynchronously. It answers through a
 * callback, either with the start failure or, after the program exits, with its exit details and
 * captured output.
 */
#include "services/NamedPrograms.hpp"

#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace orvane {

QString platformOpener() {
#ifdef __APPLE__
    return QStringLiteral("open");
#else
    return QStringLiteral("xdg-open");
#endif
}

std::optional<QString> programForName(const QString& name) {
    // Names must match exactly, including case; open maps to the platform opener.
    if (name == QStringLiteral("ln"))
        return QStringLiteral("ln");
    if (name == QStringLiteral("open"))
        return platformOpener();
    return std::nullopt;
}

void runNamedProgram(const QString& name, const QStringList& args,
                     std::function<void(ServiceResult<QJsonObject>)> done, QObject* owner) {
    const auto program = programForName(name);
    if (!program) {
        done(failure(QStringLiteral("program not allowed: %1 (allowed: ln, open)").arg(name)));
        return;
    }
    // The program is looked up on PATH, so an absent one fails here with a clear message instead
    // of at start.
    const QString executable = QStandardPaths::findExecutable(*program);
    if (executable.isEmpty()) {
        done(failure(QStringLiteral("failed to run %1: %2 is not installed").arg(name, *program)));
        return;
    }
    auto* process = new QProcess(owner);
    process->setProgram(executable);
    process->setArguments(args);
    // Standard input is the null device, so a program that reads it sees end of input at once
    // instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());
    // Shared so that both signal handlers can hold the one callback.
    auto reply = std::make_shared<std::function<void(ServiceResult<QJsonObject>)>>(std::move(done));
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, reply, name](QProcess::ProcessError error) {
            // Only a failed start is answered here, since such a process never emits finished; a
            // crash is answered by the finished handler.
            if (error != QProcess::FailedToStart)
                return;
            (*reply)(
                failure(QStringLiteral("failed to run %1: %2").arg(name, process->errorString())));
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, reply](int exitCode, QProcess::ExitStatus status) {
            // Example: a program killed by signal 9 answers with code null and signal 9.
            const bool crashed = status == QProcess::CrashExit;
            // QProcess reports the signal's number as the exit code of a crashed program.
            (*reply)(QJsonObject{
                {QStringLiteral("code"), crashed ? QJsonValue() : QJsonValue(exitCode)},
                {QStringLiteral("signal"), crashed ? QJsonValue(exitCode) : QJsonValue()},
                {QStringLiteral("stdout"), QString::fromUtf8(process->readAllStandardOutput())},
                {QStringLiteral("stderr"), QString::fromUtf8(process->readAllStandardError())},
            });
            process->deleteLater();
        });
    process->start();
}

}  // namespace orvane
