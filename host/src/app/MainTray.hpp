#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include "common/Result.hpp"

namespace orvane {

// The tray icon "main-tray" with its menu "Начать запись", "Показать окно", "Выход". The menu
// texts never change; the recording state shows only in the image and the tooltip.
class MainTray : public QObject {
    Q_OBJECT
  public:
    // Builds the menu and the icon from the compiled-in images; fails when an image cannot be
    // decoded.
    static Result<MainTray*, QString> create(QObject* parent);

    Status<QString> setRecording(bool recording);

  signals:
    void toggleRecordingRequested();
    void showWindowRequested();
    void quitRequested();
    // A left click on the icon.
    void activated();

  private:
    MainTray(QIcon idle, QObject* parent);

    QMenu menu_;
    QSystemTrayIcon icon_;
};

}  // namespace orvane
