/*
 * Checks two things. FileScope answers whether a path lies under the roots that AppFolders derives
 * from the environment. pathForCall turns file URLs, and paths relative to a base folder, into
 * absolute paths. The scope is built from home and from the application's configuration folder,
 * which here lies outside home through XDG_CONFIG_HOME. The cases show that links are followed
 * when deciding, that .. is applied to the text before any link is followed, and that an allowed
 * path comes back normalised but with its links kept.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>

#include "TempHome.hpp"
#include "services/FileScope.hpp"

namespace {

// what names the case in failure messages, and allowed is the expected answer.
struct ScopeCase {
    const char* what;
    QString path;  // "~" stands for the home folder
    bool allowed;
};

TEST(FileScope, AllowsHomeAndTheApplicationsFoldersOnly) {
    TempHome user;
    // A recording folder whose name holds dots and a colon, linked to below from a label folder.
    QDir().mkpath(user.at("Data/Recordings/26.05.2026T13:34"));
    QDir().mkpath(user.at("Data/Проекты/Alpha"));
    // etc-link leads out of home, the relative label link stays inside Data, and dangling-out
    // points at a path outside home.
    ASSERT_EQ(::symlink("/etc", QFile::encodeName(user.at("etc-link")).constData()), 0);
    ASSERT_EQ(
        ::symlink("../../Recordings/26.05.2026T13:34",
                  QFile::encodeName(user.at("Data/Проекты/Alpha/26.05.2026T13:34")).constData()),
        0);
    ASSERT_EQ(::symlink("/etc/passwd-new", QFile::encodeName(user.at("dangling-out")).constData()),
              0);
    // The configuration folder outside home, where XDG_CONFIG_HOME says so.
    QTemporaryDir elsewhere;
    QProcessEnvironment env;
    env.insert("HOME", user.home);
    env.insert("XDG_CONFIG_HOME", elsewhere.path());
    // The given environment supplies HOME and XDG_CONFIG_HOME, from which the scope's roots are
    // taken.
    const auto folders = orvane::AppFolders::fromEnvironment(env, "app.orvane.desktop");
    const orvane::FileScope scope(folders.scopeRoots());

    // A file directly in XDG_CONFIG_HOME is refused while one in appConfig is allowed, so the root
    // is the application's own folder. Percent escapes are not decoded, so %2e%2e is a folder name
    // inside home.
    const ScopeCase cases[] = {
        {"home itself", "~", true},
        {"a file below home", "~/Data/config.json", true},
        {"a cloud drive below home", "~/Library/CloudStorage/GoogleDrive-a@b.c/Мой диск/x", true},
        {"the configuration folder", folders.appConfig + "/config.json", true},
        {"the configuration folder's parent", elsewhere.path() + "/other.json", false},
        {"system file", "/etc/passwd", false},
        {"temporary folder", "/tmp", false},
        {"the root", "/", false},
        {"climbing out of home", "~/../..", false},
        {"climbing out and back in", "~/../" + QFileInfo(user.home).fileName() + "/x", true},
        {"a link in home to /etc", "~/etc-link", false},
        {"a file through a link to /etc", "~/etc-link/passwd", false},
        {"climbing out of a link", "~/etc-link/../x", true},  // ".." is taken as written
        {"a dangling link leading outside", "~/dangling-out", false},
        {"a label link inside the data folder", "~/Data/Проекты/Alpha/26.05.2026T13:34", true},
        {"a file through a label link", "~/Data/Проекты/Alpha/26.05.2026T13:34/audio.m4a", true},
        {"URL-encoded dots are a name", "~/%2e%2e/%2e%2e/etc/passwd", true},
        {"a relative path", "Data/config.json", false},
        {"a relative climb", "../../etc/passwd", false},
        {"empty", "", false},
    };
    for (const ScopeCase& test : cases) {
        QString path = test.path;
        // Only a leading ~ is expanded, into the temporary home.
        if (path.startsWith('~'))
            path = user.home + path.mid(1);
        const auto checked = scope.check(path);
        EXPECT_EQ(checked.ok(), test.allowed) << test.what << ": " << path.toStdString();
        if (!checked) {
            // A refusal's message carries the path as passed to check, after ~ expansion.
            EXPECT_EQ(checked.error().message, "forbidden path: " + path) << test.what;
        }
    }
}

TEST(FileScope, AnswersTheNormalisedPathKeepingLinks) {
    TempHome user;
    QDir().mkpath(user.at("Data/a"));
    ::symlink(QFile::encodeName(user.at("Data/a")).constData(),
              QFile::encodeName(user.at("link")).constData());
    const orvane::FileScope scope(user.folders.scopeRoots());
    // Data/./b/../a// becomes Data/a: dot parts, .. and doubled or trailing slashes are resolved
    // in the text even though b does not exist.
    EXPECT_EQ(scope.check(user.at("Data/./b/../a//")).value(), user.at("Data/a"));
    // link resolves to Data/a inside home, but the answer keeps the link's own path.
    EXPECT_EQ(scope.check(user.at("link")).value(), user.at("link"));
}

TEST(FileScope, FileUrlsAndBaseFoldersBecomePaths) {
    TempHome user;
    using orvane::BaseFolder;
    // A relative name is joined to the chosen base folder, here the configuration folder under
    // home's .config.
    EXPECT_EQ(orvane::pathForCall("config.json", user.folders, BaseFolder::AppConfig),
              user.home + "/.config/app.orvane.desktop/config.json");
    EXPECT_EQ(orvane::pathForCall("/abs/x", user.folders, BaseFolder::AppConfig), "/abs/x");
    // A file URL becomes its path even outside home; pathForCall makes no scope decision here.
    EXPECT_EQ(orvane::pathForCall("file:///etc/passwd", user.folders, std::nullopt), "/etc/passwd");
    // Percent escapes in a file URL are decoded, so %D0%AF becomes Я.
    EXPECT_EQ(orvane::pathForCall("file://" + user.home + "/%D0%AF", user.folders, std::nullopt),
              user.home + "/Я");
    // download names no known base folder.
    EXPECT_FALSE(orvane::parseBaseFolder("download").ok());
}

}  // namespace
