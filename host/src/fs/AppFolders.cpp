/*
 * Derives the home folder and the application's per-user folders from the environment and resolves
 * page paths against them. fromEnvironment reads HOME, falling back to QDir::homePath, and the
 * three XDG variables through baseFolder, then appends the identifier. scopeRoots lists those
 * folders for the scope. parseBaseFolder maps the page's base names, folder turns a base into its
 * path, and pathForCall combines them for a call.
 */
#include "fs/AppFolders.hpp"

#include <QDir>
#include <QUrl>

namespace orvane {
namespace {

// An XDG base folder: the variable when it holds an absolute path, otherwise the default below
// home, as the base-directory rules say.
QString baseFolder(const QProcessEnvironment& env, const QString& variable, const QString& home,
                   const QString& fallback) {
    const QString value = env.value(variable);
    // A relative value is ignored: XDG_CONFIG_HOME=cfg yields home + "/.config".
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(home + QLatin1Char('/') + fallback);
}

}  // namespace

AppFolders AppFolders::fromEnvironment(const QProcessEnvironment& env, const QString& identifier) {
    const QString home = QDir::cleanPath(env.value(QStringLiteral("HOME"), QDir::homePath()));
    const QString config =
        baseFolder(env, QStringLiteral("XDG_CONFIG_HOME"), home, QStringLiteral(".config"));
    const QString data =
        baseFolder(env, QStringLiteral("XDG_DATA_HOME"), home, QStringLiteral(".local/share"));
    const QString cache =
        baseFolder(env, QStringLiteral("XDG_CACHE_HOME"), home, QStringLiteral(".cache"));
    // appLocalData repeats appData, and appLog sits below it.
    const QString appData = data + QLatin1Char('/') + identifier;
    return AppFolders{
        home,    config + QLatin1Char('/') + identifier, appData,
        appData, cache + QLatin1Char('/') + identifier,  appData + QStringLiteral("/logs")};
}

QStringList AppFolders::scopeRoots() const {
    return {home, appConfig, appData, appLocalData, appCache, appLog};
}

// Home, and any value not listed, yields the home folder.
const QString& AppFolders::folder(BaseFolder base) const {
    switch (base) {
        case BaseFolder::AppConfig:
            return appConfig;
        case BaseFolder::AppData:
            return appData;
        case BaseFolder::Home:
            break;
    }
    return home;
}

Result<BaseFolder, QString> parseBaseFolder(const QString& name) {
    if (name == QStringLiteral("home"))
        return BaseFolder::Home;
    if (name == QStringLiteral("appConfig"))
        return BaseFolder::AppConfig;
    if (name == QStringLiteral("appData"))
        return BaseFolder::AppData;
    return QStringLiteral("unknown base folder \"%1\" (expected home, appConfig or appData)")
        .arg(name);
}

QString pathForCall(const QString& path, const AppFolders& folders,
                    const std::optional<BaseFolder>& base) {
    if (path.startsWith(QStringLiteral("file://"))) {
        const QUrl url(path);
        if (url.isValid() && url.isLocalFile())
            return url.toLocalFile();
        return path;
    }
    // An absolute path ignores the base. ("notes/a.txt", AppConfig) gives appConfig +
    // "/notes/a.txt", and a relative path without a base is returned as given.
    if (base && !QDir::isAbsolutePath(path))
        return folders.folder(*base) + QLatin1Char('/') + path;
    return path;
}

}  // namespace orvane
