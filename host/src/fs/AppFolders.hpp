#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/Result.hpp"

namespace orvane {

// The folders a path may be given relative to, as the page names them ("appConfig", ...).
enum class BaseFolder { Home, AppConfig, AppData };

// The user's home folder and the application's own per-user folders, each named after the
// application identifier below the freedesktop.org base folders.
struct AppFolders {
    QString home;
    QString appConfig;     // $XDG_CONFIG_HOME/<identifier>
    QString appData;       // $XDG_DATA_HOME/<identifier>
    QString appLocalData;  // the same folder on this platform
    QString appCache;      // $XDG_CACHE_HOME/<identifier>
    QString appLog;        // <appData>/logs

    // Reads HOME and the XDG_*_HOME variables (with their standard defaults below home).
    static AppFolders fromEnvironment(const QProcessEnvironment& env, const QString& identifier);

    // Every folder that the file-system scope allows, with everything below it.
    QStringList scopeRoots() const;

    const QString& folder(BaseFolder base) const;
};

Result<BaseFolder, QString> parseBaseFolder(const QString& name);

// The path a page call means: a relative path is taken relative to the base folder when one is
// given; a file:// URL stands for its local path. Anything else is returned as given, and the
// scope check decides on it.
QString pathForCall(const QString& path, const AppFolders& folders,
                    const std::optional<BaseFolder>& base);

}  // namespace orvane
