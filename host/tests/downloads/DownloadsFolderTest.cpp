/*
 * Tests the downloads helpers. numberedName adds a " (n)" counter to a file name.
 * openDownloadFolder and saveToDownloads pick the folder that downloads go to and write files into
 * it. TempHome supplies a throwaway home. downloadFolderOf opens the folder through a FileSystem
 * limited to that user's scope roots. The tests check that saving never overwrites, that names
 * which are not one plain file name are refused, and that whatever is configured or linked, saved
 * files end up below home.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "downloads/DownloadsFolder.hpp"
#include "fs/FileSystem.hpp"
#include "support/TempHome.hpp"

namespace {

// Reads a whole file so contents can be compared. A file that cannot be opened yields empty bytes.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Number 1 leaves the name unchanged. Higher numbers go before the last dot, so a name with
// several dots and a colon gets its counter just before ".txt". A name with no dot gets the
// counter at the end.
TEST(DownloadsFolderTest, NumbersTakenNamesBeforeTheExtension) {
    const struct {
        const char* name;
        int number;
        const char* expected;
    } cases[] = {
        {"notes.txt", 1, "notes.txt"},
        {"notes.txt", 2, "notes (2).txt"},
        {"24.12.2024T12:00.txt", 3, "24.12.2024T12:00 (3).txt"},
        {"README", 2, "README (2)"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(orvane::numberedName(QString::fromUtf8(each.name), each.number),
                  QString::fromUtf8(each.expected))
            << each.name;
    }
}

// The download folder as the host opens it for the pretend user, configured as `configured`.
orvane::DownloadFolder downloadFolderOf(const TempHome& user, const QString& configured) {
    // The scope comes from the pretend user's folders, so the download folder is judged against
    // that home rather than the real one.
    const orvane::FileSystem files{orvane::FileScope(user.folders.scopeRoots())};
    auto folder = orvane::openDownloadFolder(files, user.home, configured);
    // An opening error is recorded as a test failure, but a default DownloadFolder is still
    // returned. The caller then goes on and fails on its own checks.
    EXPECT_TRUE(folder) << (folder ? "" : folder.error().message.toStdString());
    return folder ? std::move(folder.value()) : orvane::DownloadFolder{};
}

// The folder is not made beforehand; the first save creates it. The second save under the same
// name gets " (2)" while the first file keeps its content. Counting hidden files too shows that
// nothing else was left in the folder.
TEST(DownloadsFolderTest, NeverReplacesAFileAndMakesTheFolder) {
    TempHome user;
    const QString downloads = user.at("Загрузки");
    const auto folder = downloadFolderOf(user, downloads);
    const QString first = downloads + QStringLiteral("/Запись.txt");
    EXPECT_EQ(orvane::saveToDownloads(folder, QStringLiteral("Запись.txt"), "one").value(), first);
    EXPECT_EQ(orvane::saveToDownloads(folder, QStringLiteral("Запись.txt"), "two").value(),
              downloads + QStringLiteral("/Запись (2).txt"));
    EXPECT_EQ(contentOf(first), "one");
    EXPECT_EQ(contentOf(downloads + QStringLiteral("/Запись (2).txt")), "two");
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(DownloadsFolderTest, RefusesNamesThatAreNotOnePlainName) {
    TempHome user;
    const auto folder = downloadFolderOf(user, user.at("Downloads"));
    // Refused inputs: the empty name, the dot names, any name with a slash, and a name starting
    // with a dot. The check after the loop shows that the climbing name wrote nothing into home.
    for (const char* name : {"", ".", "..", "../escape.txt", "a/b.txt", ".hidden"}) {
        EXPECT_FALSE(orvane::saveToDownloads(folder, QString::fromUtf8(name), "x")) << name;
    }
    EXPECT_FALSE(QFile::exists(user.at("escape.txt")));
}

// Whatever the user-dirs entry or the links say, downloads land in the home folder.
TEST(DownloadsFolderTest, StaysInTheHomeFolder) {
    TempHome user;
    QTemporaryDir outside;
    const QString outsidePath = QDir(outside.path()).canonicalPath();
    QDir().mkpath(user.at("real"));
    QFile::link(user.at("real"), user.at("inside-link"));
    QFile::link(outsidePath, user.at("outside-link"));
    // configured is relative to home, or OUTSIDE for an absolute folder outside home, or empty. A
    // folder below home is used, even when reached through a link that stays inside. Anything
    // resolving outside falls back to ~/Downloads. When ~/Downloads itself links outside, home is
    // used instead.
    const struct {
        const char* configured;     // below home unless absolute; "" for none
        const char* downloadsLink;  // ~/Downloads made as a link to this, when set
        QString expected;
    } cases[] = {
        {"Загрузки", nullptr, user.at("Загрузки")},
        {"inside-link/dl", nullptr, user.at("inside-link/dl")},
        {"", nullptr, user.at("Downloads")},
        {"OUTSIDE", nullptr, user.at("Downloads")},
        {"outside-link", nullptr, user.at("Downloads")},
        {"outside-link/deeper", nullptr, user.at("Downloads")},
        {"inside-link/../../", nullptr, user.at("Downloads")},
        {"OUTSIDE", "OUTSIDE", user.home},
        {"outside-link", "real", user.at("Downloads")},
    };
    for (const auto& each : cases) {
        // Both removals are needed. ~/Downloads may be a link left by the previous case, which
        // QFile::remove takes, or a real folder made by a save, which removeRecursively takes.
        QFile::remove(user.at("Downloads"));
        QDir(user.at("Downloads")).removeRecursively();
        if (each.downloadsLink != nullptr) {
            const QString target = QString::fromUtf8(each.downloadsLink) == "OUTSIDE"
                                       ? outsidePath
                                       : user.at(QString::fromUtf8(each.downloadsLink));
            QFile::link(target, user.at("Downloads"));
        }
        const QString configured = QString::fromUtf8(each.configured);
        const QString given = configured.isEmpty()      ? QString()
                              : configured == "OUTSIDE" ? outsidePath + QStringLiteral("/dl")
                                                        : user.at(configured);
        const auto folder = downloadFolderOf(user, given);
        EXPECT_EQ(folder.path, QDir::cleanPath(each.expected)) << each.configured;
        const auto saved = orvane::saveToDownloads(folder, QStringLiteral("a.txt"), "x");
        ASSERT_TRUE(saved) << each.configured;
        // Resolving links in the saved file's path proves the file really lies below home, not
        // just that its path text does.
        EXPECT_EQ(QFileInfo(saved.value()).canonicalFilePath().startsWith(user.home + "/"), true)
            << each.configured;
        QFile::remove(saved.value());
    }
    // No case may have written anything into the outside folder.
    EXPECT_TRUE(QDir(outsidePath).isEmpty());
}

}  // namespace
