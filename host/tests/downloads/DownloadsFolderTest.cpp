#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "downloads/DownloadsFolder.hpp"
#include "support/TempHome.hpp"

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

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

TEST(DownloadsFolderTest, NeverReplacesAFileAndMakesTheFolder) {
    TempHome user;
    const QString downloads = user.at("Загрузки");
    const QString first = downloads + QStringLiteral("/Запись.txt");
    EXPECT_EQ(orvane::saveToDownloads(downloads, QStringLiteral("Запись.txt"), "one").value(),
              first);
    EXPECT_EQ(orvane::saveToDownloads(downloads, QStringLiteral("Запись.txt"), "two").value(),
              downloads + QStringLiteral("/Запись (2).txt"));
    EXPECT_EQ(contentOf(first), "one");
    EXPECT_EQ(contentOf(downloads + QStringLiteral("/Запись (2).txt")), "two");
    EXPECT_EQ(QDir(downloads).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(DownloadsFolderTest, RefusesNamesThatAreNotOnePlainName) {
    TempHome user;
    for (const char* name : {"", ".", "..", "../escape.txt", "a/b.txt", ".hidden"}) {
        EXPECT_FALSE(orvane::saveToDownloads(user.at("Downloads"), QString::fromUtf8(name), "x"))
            << name;
    }
    EXPECT_FALSE(QFile::exists(user.at("escape.txt")));
}

}  // namespace
