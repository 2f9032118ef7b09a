#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "bridge/ServiceError.hpp"

namespace orvane {

struct OpenDialogOptions {
    bool directory = false;
    bool multiple = false;
    QString title;
};

// The open dialog (choosing folders or files; no save, message or confirm dialogs), shown as a
// window-modal dialog over the main window without blocking the event loop. Answers the chosen
// absolute path (a list of them with `multiple`), or null when the user cancels.
class FolderDialog {
  public:
    FolderDialog(QWidget* window, QString startFolder);

    void open(const OpenDialogOptions& options,
              std::function<void(ServiceResult<QJsonValue>)> done);

  private:
    QPointer<QWidget> window_;
    QString startFolder_;
    bool showing_ = false;
};

}  // namespace orvane
