// The desktop host: the main window with the embedded user interface, the tray icon and the
// command bridge between the page and this process.

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTranslator>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <csignal>
#include <cstdio>
#include <memory>

#include "app/ContentSecurityPolicy.hpp"
#include "app/EmbeddedUi.hpp"
#include "app/EngineSettings.hpp"
#include "app/HostPage.hpp"
#include "app/MainTray.hpp"
#include "app/MainWindow.hpp"
#include "app/PageScripts.hpp"
#include "app/QtTranslations.hpp"
#include "app/RenderProcessRecovery.hpp"
#include "app/ServiceAddresses.hpp"
#include "app/StreamingTokenRelay.hpp"
#include "app/TrayCommand.hpp"
#include "app/UiSchemeHandler.hpp"
#include "bridge/CommandBridge.hpp"
#include "bridge/CommandRegistry.hpp"
#include "bridge/GrantedCommands.hpp"
#include "commands/HostServices.hpp"
#include "config/AppConfig.hpp"
#include "fs/FileReadSchemeHandler.hpp"
#include "native_recorder/AudioDeviceQueries.hpp"
#include "native_recorder/NativeRecorder.hpp"
#include "native_recorder/ProcessTree.hpp"
#include "native_recorder/PulseAudioDeviceLayer.hpp"
#include "native_recorder/RecorderState.hpp"
#include "native_recorder/RecordingEventRelay.hpp"

namespace {

int failStartup(const QString& message) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}

// Wires the tray's menu and icon to the window and the bridge.
void connectTray(orvane::MainTray* tray, orvane::MainWindow* window,
                 orvane::CommandBridge* bridge) {
    QObject::connect(tray, &orvane::MainTray::quitRequested, qApp, [] { QApplication::exit(0); });
    QObject::connect(tray, &orvane::MainTray::showWindowRequested, window,
                     [window] { window->present(true); });
    QObject::connect(tray, &orvane::MainTray::activated, window,
                     [window] { window->present(true); });
    QObject::connect(tray, &orvane::MainTray::toggleRecordingRequested, window, [window, bridge] {
        window->present(false);
        bridge->emitEvent(QStringLiteral("tray-toggle-recording"), QJsonValue());
    });
}

}  // namespace

int main(int argc, char* argv[]) {
    // Read by the web engine when it starts.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            orvane::engineSwitches(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")).toUtf8());
    orvane::chooseSoftwareDrawing();
    orvane::UiSchemeHandler::registerScheme();
    QApplication::setApplicationName(orvane::config::kProductName);
    QApplication::setApplicationVersion(orvane::config::kVersion);
    QApplication::setOrganizationDomain(orvane::config::kOrganizationDomain);
    QApplication::setDesktopFileName(orvane::config::kApplicationId);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(orvane::config::kWindowIcon));
    // A file-size limit makes a write fail (and the call report it) instead of ending the host.
    std::signal(SIGXFSZ, SIG_IGN);
    QTranslator qtTranslations;
    orvane::installQtTranslations(qtTranslations);
    // The application lives on in the tray when its window is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    auto recorderState = std::make_shared<orvane::RecorderState>();
    orvane::CommandRegistry commands(orvane::grantedCommands());

    // Configuration and the embedded user interface.
    auto addresses = orvane::loadServiceAddresses(QProcessEnvironment::systemEnvironment());
    if (!addresses)
        return failStartup(QStringLiteral("Invalid configuration: ") + addresses.error());
    if (!QFile::exists(orvane::config::kUiResourceRoot + QStringLiteral("/index.html"))) {
        return failStartup(QStringLiteral("The embedded user interface is missing (index.html)"));
    }
    // The services granted to the page (file system, dialog, programs, secrets, updater, ...).
    orvane::HostServices services(orvane::AppFolders::fromEnvironment(
        QProcessEnvironment::systemEnvironment(), orvane::config::kApplicationId));
    const QJsonObject hostConfig{
        {QStringLiteral("productName"), orvane::config::kProductName},
        {QStringLiteral("version"), orvane::config::kVersion},
        {QStringLiteral("identifier"), orvane::config::kApplicationId},
        {QStringLiteral("serviceAddresses"), orvane::serviceAddressesToJson(addresses.value())},
    };

    // Building the application: a persistent profile (the page keeps its settings in local
    // storage), the scheme that serves the page, the page's scripts and the bridge.
    auto* profile = new QWebEngineProfile(orvane::config::kApplicationId, &app);
    profile->setPersistentStoragePath(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
        QStringLiteral("/webview"));
    profile->installUrlSchemeHandler(
        orvane::config::kUiScheme,
        new orvane::FileReadSchemeHandler(
            new orvane::StreamingTokenRelay(
                new orvane::UiSchemeHandler(
                    orvane::EmbeddedUi(orvane::config::kUiResourceRoot,
                                       orvane::contentSecurityPolicy(addresses.value())),
                    profile),
                addresses.value().transcriptionStreaming, profile),
            services.transfers(), profile));
    if (auto installed = orvane::installPageScripts(*profile->scripts(), hostConfig); !installed) {
        return failStartup(QStringLiteral("Building the application failed: ") + installed.error());
    }

    auto* page = new orvane::HostPage(profile, profile);
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    auto* channel = new QWebChannel(page);
    auto* bridge = new orvane::CommandBridge(commands, channel);
    channel->registerObject(QStringLiteral("orvane"), bridge);
    page->setWebChannel(channel);

    // The main window, then the setup step: the tray and the commands that use it.
    orvane::MainWindow window(page);
    services.registerCommands(commands, *bridge, &window, profile,
                              addresses.value().updateManifest);
    window.show();
    page->load(QUrl(orvane::config::kUiEntry));
    new orvane::RenderProcessRecovery(page, QUrl(orvane::config::kUiEntry), [recorderState] {
        const std::lock_guard hold(recorderState->lock());
        return recorderState->helper().has_value();
    });

    auto tray = orvane::MainTray::create(&app);
    if (!tray)
        return failStartup(QStringLiteral("Failed to setup app: ") + tray.error());
    connectTray(tray.value(), &window, bridge);
    orvane::registerTrayCommand(commands, tray.value());

    // Native recording through the capture helper beside this executable, and the device
    // queries that call detection uses.
    orvane::NativeRecorder recorder(
        recorderState, orvane::helperBesideExecutable(), orvane::relayRecordingEvents(bridge),
        [&services](const QString& folder)
            -> orvane::Result<orvane::NativeRecorder::OpenedFolder, QString> {
            auto opened = services.openRecordingFolder(folder);
            if (!opened)
                return opened.error().message;
            return orvane::NativeRecorder::OpenedFolder{std::move(opened.value().first),
                                                        opened.value().second};
        });
    recorder.registerCommands(commands);
    // The streams of this application's own processes (the capture helper, the web engine's
    // audio process) leave the microphone free in their answers, so that the end of a call
    // shows while we record it.
    orvane::registerAudioDeviceCommands(commands, [] {
        return std::make_unique<orvane::PulseAudioDeviceLayer>(
            std::nullopt, std::chrono::seconds(1),
            orvane::processTree(QCoreApplication::applicationPid()));
    });

    const int code = QApplication::exec();
    // The page goes before its profile, as the web engine requires.
    delete page;
    return code;
}
