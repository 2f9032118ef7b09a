#include "app/EngineSettings.hpp"

#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>

namespace orvane {
namespace {

// Switches the page relies on: they replace the user's of the same name.
constexpr const char* kRequiredSwitches[] = {"--js-flags=--expose-gc"};

// Switches that the user may replace.
constexpr const char* kSwitches[] = {
    // Smaller caches and a script heap that grows more slowly in every process of the engine.
    "--enable-low-end-device-mode",
};

QString switchName(const QString& argument) {
    return argument.section(QLatin1Char('='), 0, 0);
}

QStringList namesOf(const QStringList& arguments) {
    QStringList names;
    for (const QString& argument : arguments)
        names << switchName(argument);
    return names;
}

}  // namespace

QString engineSwitches(const QString& userSwitches) {
    const QStringList user = userSwitches.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList userNames = namesOf(user);
    QStringList result;
    for (const char* argument : kRequiredSwitches)
        result << QString::fromLatin1(argument);
    const QStringList requiredNames = namesOf(result);
    for (const char* argument : kSwitches) {
        if (!userNames.contains(switchName(QString::fromLatin1(argument))))
            result << QString::fromLatin1(argument);
    }
    for (const QString& argument : user) {
        if (!requiredNames.contains(switchName(argument)))
            result << argument;
    }
    return result.join(QLatin1Char(' '));
}

void chooseSoftwareDrawing() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Without this the window system's plugin still loads the system's GL driver (with a
    // software rasteriser, tens of megabytes of code) that nothing of ours draws with.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
}

}  // namespace orvane
