/*
 * Runs the two programs the page may name. ln -s is carried out inside this process: symlinkat
 * creates the link in the folder that FileSystem::locate reached. open is checked against the
 * scope, then run as the platform's opener in an asynchronous QProcess. Either way done receives a
 * JSON object with code, signal, stdout and stderr. It receives a ServiceError instead when the
 * request is refused or the program cannot start.
 */
#include "system/NamedPrograms.hpp"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <memory>

#include "system/ExternalLinks.hpp"

namespace orvane {
namespace {

ServiceError refused(const QString& name, const QString& rule) {
    return failure(QStringLiteral("arguments not allowed for %1: %2").arg(name, rule));
}

// Exactly one of code and signal is a number; the other is null.
QJsonObject programResult(const QJsonValue& code, const QJsonValue& signal, const QString& out,
                          const QString& error) {
    return QJsonObject{
        {QStringLiteral("code"), code},
        {QStringLiteral("signal"), signal},
        {QStringLiteral("stdout"), out},
        {QStringLiteral("stderr"), error},
    };
}

// `ln -s TARGET LINK`, made here with symlinkat in the folder that the scope reached.
ServiceResult<QJsonObject> makeLink(const QStringList& args, const FileSystem& files) {
    const QString rule = QStringLiteral("only ln -s TARGET LINK, both in scope, LINK not existing");
    // For example, ["-s", "../t", "/x/l"] passes these checks. A missing -s, an empty or dash-led
    // target, or a relative LINK is refused before the file system is touched.
    if (args.size() != 3 || args[0] != QStringLiteral("-s") || args[1].isEmpty() ||
        args[1].startsWith(QLatin1Char('-')) || !QDir::isAbsolutePath(args[2]))
        return refused(QStringLiteral("ln"), rule);
    const QString& link = args[2];
    // Past the rules, ln's own failures (a missing folder, a link already there) end the run
    // with ln's exit code and message, as the program would.
    const auto lnFailed = [&link](int error) {
        return programResult(1, QJsonValue(), QString(),
                             QStringLiteral("ln: failed to create symbolic link '%1': %2\n")
                                 .arg(link, QString::fromLocal8Bit(std::strerror(error))));
    };
    // A forbidden place is reported as a scope error. Any other failure to locate it becomes ln's
    // message with the error number it carries.
    auto place = files.locate(link, FileScope::Last::Keep, FileScope::Intent::Change);
    if (!place && place.error().forbidden())
        return forbiddenPath(link);
    if (!place)
        return lnFailed(place.error().error);
    // A relative target is read from the folder the link really lies in (the path given may
    // pass through links), as the system will read it, and walked through the scope from there.
    const QString target = QDir::isAbsolutePath(args[1])
                               ? args[1]
                               : QFileInfo(place.value().real).path() + QLatin1Char('/') + args[1];
    // Only a forbidden target is refused. A target that does not exist is allowed, so a dangling
    // link can still be made.
    auto pointed = files.locate(target, FileScope::Last::Follow, FileScope::Intent::Read);
    if (!pointed && pointed.error().forbidden())
        return forbiddenPath(target);
    // Whether the link already exists is checked only after both scope checks, so a forbidden path
    // is reported as forbidden first.
    if (place.value().exists)
        return lnFailed(EEXIST);
    // The link stores args[1] exactly as given, not the joined path, and its name is resolved
    // against the folder descriptor from locate.
    if (::symlinkat(QFile::encodeName(args[1]).constData(), place.value().folder.get(),
                    place.value().name.constData()) != 0)
        return lnFailed(errno);
    return programResult(0, QJsonValue(), QString(), QString());
}

// `open PATH`: one absolute path in scope that exists.
Status<ServiceError> checkOpenArguments(const QStringList& args, const FileSystem& files) {
    if (args.size() != 1 || !QDir::isAbsolutePath(args[0]))
        return refused(QStringLiteral("open"),
                       QStringLiteral("only open PATH, one absolute path of a folder or file in "
                                      "scope"));
    auto place = files.locate(args[0], FileScope::Last::Follow, FileScope::Intent::Read);
    if (!place)
        return refusalError(place.error(), QStringLiteral("open"), args[0]);
    // A path in scope that does not exist is refused with ENOENT before any process starts.
    if (!place.value().exists)
        return fileError(QStringLiteral("open"), args[0], ENOENT);
    return {};
}

}  // namespace

// Only ln and open are known names; open maps to the platform's opener.
std::optional<QString> programForName(const QString& name) {
    if (name == QStringLiteral("ln"))
        return QStringLiteral("ln");
    if (name == QStringLiteral("open"))
        return platformOpener();
    return std::nullopt;
}

void runNamedProgram(const QString& name, const QStringList& args, const FileSystem& files,
                     std::function<void(ServiceResult<QJsonObject>)> done, QObject* owner) {
    const auto program = programForName(name);
    if (!program) {
        done(failure(QStringLiteral("program not allowed: %1 (allowed: ln, open)").arg(name)));
        return;
    }
    // ln never starts a process, so its answer is given synchronously.
    if (name == QStringLiteral("ln")) {
        done(makeLink(args, files));
        return;
    }
    if (auto allowed = checkOpenArguments(args, files); !allowed) {
        done(allowed.error());
        return;
    }
    // findExecutable searches PATH; an empty result means no such program was found.
    const QString executable = QStandardPaths::findExecutable(*program);
    if (executable.isEmpty()) {
        done(failure(QStringLiteral("failed to run %1: %2 is not installed").arg(name, *program)));
        return;
    }
    auto* process = new QProcess(owner);
    process->setProgram(executable);
    process->setArguments(args);
    // Standard input comes from the null device, so the program cannot wait for input.
    process->setStandardInputFile(QProcess::nullDevice());
    // The callback is shared between the two handlers. A process that fails to start never emits
    // finished, so done runs once in either case.
    auto reply = std::make_shared<std::function<void(ServiceResult<QJsonObject>)>>(std::move(done));
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, reply, name](QProcess::ProcessError error) {
            // Other errors, such as a crash, are followed by finished, which gives the answer;
            // they are ignored here.
            if (error != QProcess::FailedToStart)
                return;
            (*reply)(
                failure(QStringLiteral("failed to run %1: %2").arg(name, process->errorString())));
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::finished, process,
        [process, reply](int exitCode, QProcess::ExitStatus status) {
            // After a crash, code is null and the number that QProcess reports goes into signal.
            const bool crashed = status == QProcess::CrashExit;
            // QProcess reports the signal's number as the exit code of a crashed program.
            (*reply)(programResult(crashed ? QJsonValue() : QJsonValue(exitCode),
                                   crashed ? QJsonValue(exitCode) : QJsonValue(),
                                   QString::fromUtf8(process->readAllStandardOutput()),
                                   QString::fromUtf8(process->readAllStandardError())));
            process->deleteLater();
        });
    process->start();
}

}  // namespace orvane
