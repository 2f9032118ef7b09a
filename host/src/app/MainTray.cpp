/*
 * Builds the tray icon and its three-entry menu, turning menu picks and single clicks into the
 * class's signals, and swaps the icon image and tooltip as recording starts and stops. create
 * decodes the idle image before building anything, so a tray object exists only once that image
 * has loaded; setRecording decodes the matching image again on each call.
 */
#include "app/MainTray.hpp"

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "config/AppConfig.hpp"

namespace orvane {
namespace {

// Decodes the resource as PNG only; a null image, from a missing resource or bad data, becomes an
// error text naming the resource.
Result<QIcon, QString> decodeImage(const QString& resource) {
    QImage image(resource, "PNG");
    if (image.isNull())
        return QStringLiteral("cannot decode the tray image %1").arg(resource);
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

Result<MainTray*, QString> MainTray::create(QObject* parent) {
    auto idle = decodeImage(config::kTrayIdleImage);
    if (!idle)
        return idle.error();
    // The tray is parented to parent, so Qt deletes it with that object; the constructor shows the
    // icon at once.
    return new MainTray(idle.value(), parent);
}

MainTray::MainTray(QIcon idle, QObject* parent) : QObject(parent) {
    QAction* toggle = menu_.addAction(QStringLiteral("Начать запись"));
    toggle->setObjectName(QStringLiteral("toggle_recording"));
    QAction* show = menu_.addAction(QStringLiteral("Показать окно"));
    show->setObjectName(QStringLiteral("show_window"));
    QAction* quit = menu_.addAction(QStringLiteral("Выход"));
    quit->setObjectName(QStringLiteral("quit"));
    connect(toggle, &QAction::triggered, this, &MainTray::toggleRecordingRequested);
    connect(show, &QAction::triggered, this, &MainTray::showWindowRequested);
    connect(quit, &QAction::triggered, this, &MainTray::quitRequested);

    icon_.setObjectName(config::kTrayId);
    icon_.setIcon(idle);
    icon_.setToolTip(config::kTrayIdleTooltip);
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Only Trigger, a single click, raises activated; the context menu set above
                // answers the menu request on its own.
                if (reason == QSystemTrayIcon::Trigger)
                    emit activated();
            });
    icon_.show();
}

Status<QString> MainTray::setRecording(bool recording) {
    auto image = decodeImage(recording ? config::kTrayRecordingImage : config::kTrayIdleImage);
    // On a decoding failure the icon keeps its previous image and tooltip, and the error text goes
    // back to the caller.
    if (!image)
        return image.error();
    icon_.setIcon(image.value());
    icon_.setToolTip(recording ? config::kTrayRecordingTooltip : config::kTrayIdleTooltip);
    return {};
}

}  // namespace orvane
