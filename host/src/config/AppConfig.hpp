#pragma once

#include <QSize>
#include <QString>

// The host's compiled-in configuration: what the program is called, how its window looks and
// where its embedded user interface lives.
namespace orvane::config {

inline const QString kProductName = QStringLiteral("Orvane");
inline const QString kVersion = QStringLiteral("0.2.4");
inline const QString kApplicationId = QStringLiteral("app.orvane.desktop");
inline const QString kOrganizationDomain = QStringLiteral("orvane.app");

// The page is served under orvane://localhost/ from the embedded files.
inline const QByteArray kUiScheme = QByteArrayLiteral("orvane");
inline const QString kUiHost = QStringLiteral("localhost");
inline const QString kUiEntry = QStringLiteral("orvane://localhost/index.html");
inline const QString kUiResourceRoot = QStringLiteral(":/ui");

inline const QString kMainWindowLabel = QStringLiteral("main");
inline const QString kMainWindowTitle = QStringLiteral("Orvane");
inline constexpr QSize kMainWindowSize{1200, 800};
inline constexpr QSize kMainWindowMinimumSize{800, 600};
inline const QString kWindowIcon = QStringLiteral(":/host/window-icon.png");

inline const QString kTrayId = QStringLiteral("main-tray");
inline const QString kTrayIdleImage = QStringLiteral(":/host/tray-idle.png");
inline const QString kTrayRecordingImage = QStringLiteral(":/host/tray-recording.png");
inline const QString kTrayIdleTooltip = QStringLiteral("Orvane");
inline const QString kTrayRecordingTooltip = QStringLiteral("Orvane - Запись...");

// Path of the update manifest on the maker's server; the full address is a service address.
inline const QString kUpdateManifestPath = QStringLiteral("/dist/latest.json");

}  // namespace orvane::config
