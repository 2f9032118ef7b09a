#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace orvane {

// Asks the user's file manager to show `path` selected in its folder, through the freedesktop
// interface org.freedesktop.FileManager1 (ShowItems) on the session bus. `done` is called once,
// with true when the file manager took the request and false when none answers it (no session
// bus, no file manager offering the interface, an error reply), so that the caller can open the
// folder itself instead.
void showInFileManager(const QString& path, std::function<void(bool shown)> done, QObject* owner);

}  // namespace orvane
