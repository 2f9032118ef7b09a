/*
 * Tests FileSystem operations inside a pretend home, and FileTransfers, which hands out addresses
 * for reading or streaming one file. The fixture gives each test a fresh TempHome, a FileSystem
 * limited to its scope roots, and a helper that makes links below home. The cases check exact
 * error texts naming the operation, the path and the system error with its number. They also cover
 * repeatable folder creation, whole-file replacement, how links are listed, tested and removed,
 * and the fields of stat. The rest covers refusing files that are not regular, keeping the old
 * file when a write fails, one-time read addresses, and stream addresses that serve their file
 * until ended.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <QDateTime>
#include <QFile>
#include <QJsonObject>

#include "fs/FileSystem.hpp"
#include "fs/FileTransfers.hpp"
#include "support/TempHome.hpp"

namespace {

class FileSystemTest : public ::testing::Test {
  protected:
    TempHome user;
    // fs is declared after user, so the user's folders exist when the scope is built.
    orvane::FileSystem fs{orvane::FileScope(user.folders.scopeRoots())};

    // The target is passed to symlink as written, so a relative target resolves from the link's
    // own folder.
    void link(const char* target, const QString& at) {
        ASSERT_EQ(::symlink(target, QFile::encodeName(user.at(at)).constData()), 0);
    }
};

TEST_F(FileSystemTest, ErrorsNameTheOperationThePathAndTheSystemError) {
    user.write("Data/rec/audio.m4a", "x");
    QDir().mkpath(user.at("Data/empty"));
    const QString missing = user.at("Data/missing.txt");
    // Each case holds a ServiceResult<bool>. Results of other types are reduced to their error
    // message through failure, so one table can hold them all.
    struct {
        const char* what;
        orvane::ServiceResult<bool> result;
        QString message;
    } cases[] = {
        {"read a missing file",
         orvane::ServiceResult<bool>(orvane::failure(fs.readTextFile(missing).error().message)),
         "failed to read file as text at path: " + missing +
             " with error: No such file or directory (os error 2)"},
        {"remove a folder that is not empty", fs.remove(user.at("Data/rec"), false),
         "failed to remove at path: " + user.at("Data/rec") +
             " with error: Directory not empty (os error 39)"},
        {"create an existing folder without recursive", fs.mkdir(user.at("Data/empty"), false),
         "failed to create directory at path: " + user.at("Data/empty") +
             " with error: File exists (os error 17)"},
        {"create a folder where a file is", fs.mkdir(user.at("Data/rec/audio.m4a"), true),
         "failed to create directory at path: " + user.at("Data/rec/audio.m4a") +
             " with error: Not a directory (os error 20)"},
        {"status of a missing path",
         orvane::ServiceResult<bool>(orvane::failure(fs.stat(missing).error().message)),
         "failed to get metadata of path: " + missing +
             " with error: No such file or directory (os error 2)"},
        {"list a missing folder",
         orvane::ServiceResult<bool>(orvane::failure(fs.readDir(missing).error().message)),
         "failed to read directory at path: " + missing +
             " with error: No such file or directory (os error 2)"},
        {"write outside the scope", fs.writeTextFile("/etc/orvane-test", "x"),
         "forbidden path: /etc/orvane-test"},
    };
    for (const auto& test : cases) {
        ASSERT_FALSE(test.result.ok()) << test.what;
        EXPECT_EQ(test.result.error().message, test.message) << test.what;
    }
    // The failed non-recursive remove of Data/rec left its file in place.
    EXPECT_TRUE(QFileInfo::exists(user.at("Data/rec/audio.m4a")));
}

TEST_F(FileSystemTest, ExistenceAndFoldersBeforeAndAfter) {
    const QString config = user.folders.appConfig + "/config.json";
    // Before anything is made, exists answers false rather than failing.
    EXPECT_FALSE(fs.exists(config).value());
    ASSERT_TRUE(fs.mkdir(user.folders.appConfig, true).ok());
    ASSERT_TRUE(fs.mkdir(user.folders.appConfig, true).ok());  // again: no error
    ASSERT_TRUE(fs.writeTextFile(config, "{\"dataFolder\": \"Данные\"}").ok());
    EXPECT_TRUE(fs.exists(config).value());
    EXPECT_EQ(fs.readTextFile(config).value(), "{\"dataFolder\": \"Данные\"}");
    ASSERT_TRUE(fs.writeTextFile(config, "{}").ok());  // replaced whole
    EXPECT_EQ(fs.readTextFile(config).value(), "{}");
    // Outside the scope, exists fails instead of answering false.
    EXPECT_FALSE(fs.exists("/etc/passwd").ok());
}

TEST_F(FileSystemTest, LabelLinksListTestAndRemoveAsLinks) {
    user.write("Data/26.05.2026T13:34/audio.m4a", "audio");
    QDir().mkpath(user.at("Data/Проекты/Alpha"));
    // Both links are relative. The first climbs two levels to the recording folder; the second
    // names a folder that does not exist.
    link("../../26.05.2026T13:34", "Data/Проекты/Alpha/26.05.2026T13:34");
    link("../../gone", "Data/Проекты/Alpha/dangling");
    const QString label = user.at("Data/Проекты/Alpha");

    auto entries = fs.readDir(label).value();
    // readDir reports links as links without following them, so even a link to a folder is not
    // listed as a directory.
    ASSERT_EQ(entries.size(), 2);
    for (const auto& entry : entries) {
        EXPECT_TRUE(entry.toObject()["isSymlink"].toBool());
        EXPECT_FALSE(entry.toObject()["isDirectory"].toBool());
    }
    // exists follows links, so the dangling link counts as absent.
    EXPECT_TRUE(fs.exists(label + "/26.05.2026T13:34").value());
    EXPECT_FALSE(fs.exists(label + "/dangling").value());
    // stat follows the link to get the type, yet still reports that the last name is a link.
    const auto status = fs.stat(label + "/26.05.2026T13:34").value();
    EXPECT_TRUE(status["isDirectory"].toBool());
    EXPECT_TRUE(status["isSymlink"].toBool());
    EXPECT_EQ(fs.readTextFile(label + "/26.05.2026T13:34/audio.m4a").value(), "audio");

    // Removing a link, even without recursive, takes only the link; the file it led to survives.
    ASSERT_TRUE(fs.remove(label + "/26.05.2026T13:34", false).ok());
    ASSERT_TRUE(fs.remove(label + "/dangling", false).ok());
    EXPECT_EQ(user.read("Data/26.05.2026T13:34/audio.m4a"), "audio");
    // A recursive removal of the label folder takes links, not what they point to.
    link("../../26.05.2026T13:34", "Data/Проекты/Alpha/again");
    ASSERT_TRUE(fs.remove(label, true).ok());
    EXPECT_FALSE(QFileInfo::exists(label));
    EXPECT_EQ(user.read("Data/26.05.2026T13:34/audio.m4a"), "audio");
}

TEST_F(FileSystemTest, StatusRenameAndRemove) {
    // before is taken two seconds early, so a timestamp rounded down by the file system still
    // compares greater.
    const qint64 before = QDateTime::currentMSecsSinceEpoch() - 2000;
    user.write("Data/a.txt", "12345");
    const auto status = fs.stat(user.at("Data/a.txt")).value();
    EXPECT_TRUE(status["isFile"].toBool());
    EXPECT_FALSE(status["isDirectory"].toBool());
    EXPECT_FALSE(status["isSymlink"].toBool());
    EXPECT_EQ(status["size"].toInteger(), 5);
    EXPECT_GT(status["mtime"].toInteger(), before);
    // birthtime may be null where the system reports no creation time.
    EXPECT_TRUE(status["birthtime"].isNull() || status["birthtime"].toInteger() > before);

    ASSERT_TRUE(fs.rename(user.at("Data/a.txt"), user.at("Data/b.txt")).ok());
    EXPECT_EQ(user.read("Data/b.txt"), "12345");
    // A rename is refused when its target lies outside the scope, and the message names the
    // target.
    EXPECT_EQ(fs.rename(user.at("Data/b.txt"), "/tmp/b.txt").error().message,
              "forbidden path: /tmp/b.txt");
    // A recursive remove of Data takes the renamed file with it.
    ASSERT_TRUE(fs.remove(user.at("Data"), true).ok());
    EXPECT_FALSE(QFileInfo::exists(user.at("Data")));
}

TEST_F(FileSystemTest, OnlyRegularFilesAreReadOrWritten) {
    QDir().mkpath(user.at("Data"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(user.at("Data/pipe")).constData(), 0600), 0);
    // Binding a Unix socket leaves a socket file at its path.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(user.at("Data/socket"));
    // sun_path is a fixed-size array. A home path too long for it stops the test before strcpy
    // could run past the array.
    ASSERT_LT(socketPath.size(), qsizetype(sizeof address.sun_path));
    std::strcpy(address.sun_path, socketPath.constData());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // mknod for a character device may fail without privileges. device then stays false and that
    // case is skipped.
    const bool device = ::mknod(QFile::encodeName(user.at("Data/device")).constData(),
                                S_IFCHR | 0600, makedev(1, 3)) == 0;
    orvane::FileTransfers transfers(fs);
    const struct {
        const char* name;
        const char* kind;
    } cases[] = {{"pipe", "a named pipe"}, {"socket", "a socket"}, {"device", "a device"}};
    for (const auto& test : cases) {
        if (QByteArray(test.name) == "device" && !device)
            continue;
        const QString path = user.at(QStringLiteral("Data/") + test.name);
        const QString reason =
            QStringLiteral(" with error: %1 is not a regular file").arg(test.kind);
        // A named pipe nobody writes into would block a reader for ever: these return at once.
        EXPECT_EQ(fs.readTextFile(path).error().message,
                  "failed to read file as text at path: " + path + reason);
        EXPECT_EQ(transfers.startRead(path).error().message,
                  "failed to read file at path: " + path + reason);
        EXPECT_EQ(fs.writeTextFile(path, "x").error().message,
                  "failed to write text file at path: " + path + reason);
    }
    ::close(listener);
}

// A write that cannot complete (here: the file-size limit, as a full disk would) fails the call
// and leaves the old file as it was, with no temporary file beside it.
TEST_F(FileSystemTest, AShortWriteKeepsTheOldFile) {
    const QString config = user.folders.appConfig + "/config.json";
    // About ten thousand bytes of valid JSON are already on disk. That is more than the 8192-byte
    // limit, so the final check shows the old content survived whole.
    const QByteArray valid = "{\"dataFolder\": \"" + QByteArray(10000, 'a') + "\"}";
    user.write(config.mid(user.home.size() + 1), valid);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // 8192 bytes is less than the 12000 characters written, so the write must stop short. With
    // SIGXFSZ ignored, the write fails with an error instead of killing the process.
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit applies to the whole process, so it is restored right after this one write.
    const auto written = fs.writeTextFile(config, QString(12000, 'b'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message, "failed to write text file at path: " + config +
                                           " with error: File too large (os error 27)");
    EXPECT_EQ(user.read(config.mid(user.home.size() + 1)), valid);
    // Only config.json remains, hidden files included, so no temporary file was left beside it.
    EXPECT_EQ(QDir(user.folders.appConfig).entryList(QDir::Files | QDir::Hidden),
              QStringList{"config.json"});
}

TEST_F(FileSystemTest, ReadAddressesWorkOnce) {
    orvane::FileTransfers transfers(fs);
    user.write("Data/audio.m4a", "old content");

    // startRead returns an address. takeRead hands over the opened file once and then forgets the
    // address.
    const QString address = transfers.startRead(user.at("Data/audio.m4a")).value();
    auto file = transfers.takeRead(address);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->readAll(), "old content");
    EXPECT_FALSE(transfers.takeRead(address));  // one time only
    EXPECT_EQ(transfers.startRead(user.at("Data/none")).error().message,
              "failed to read file at path: " + user.at("Data/none") +
                  " with error: No such file or directory (os error 2)");
    EXPECT_FALSE(transfers.startRead("/etc/passwd").ok());
}

// A stream address serves the file it was made for, to each request from its start, until it is
// ended: requests do not move each other's position, and a rename or replacement of the path
// meanwhile does not change what is served.
TEST_F(FileSystemTest, StreamAddressesServeTheirFileUntilEnded) {
    orvane::FileTransfers transfers(fs);
    user.write("Data/audio.m4a", "0123456789");

    const QString address = transfers.startStream(user.at("Data/audio.m4a")).value();
    // Two opens of one address give independent devices, each with its own position.
    auto first = transfers.openStream(address);
    auto second = transfers.openStream(address);
    ASSERT_TRUE(first && second);
    // The device is not sequential, so a request can seek within the file.
    EXPECT_FALSE(first->isSequential());
    ASSERT_TRUE(first->seek(6));
    EXPECT_EQ(first->read(2), "67");
    EXPECT_EQ(second->read(3), "012");

    // Renaming the path and writing a new file under the old name does not change what the address
    // serves. The address is bound to the file it opened, not to the path.
    ASSERT_TRUE(QFile::rename(user.at("Data/audio.m4a"), user.at("Data/moved.m4a")));
    user.write("Data/audio.m4a", "other");
    EXPECT_EQ(transfers.openStream(address)->readAll(), "0123456789");

    // endStream stops new opens but leaves devices that are already open readable.
    transfers.endStream(address);
    EXPECT_FALSE(transfers.openStream(address));
    EXPECT_EQ(first->readAll(), "89");  // a request under way reads on
    // An unknown name under the stream prefix is refused, and so is an address with its first
    // character cut off.
    EXPECT_FALSE(transfers.openStream(orvane::FileTransfers::kStreamPathPrefix + "unknown"));
    EXPECT_FALSE(transfers.openStream(address.mid(1)));
    EXPECT_EQ(transfers.startStream(user.at("Data/none")).error().message,
              "failed to stream file at path: " + user.at("Data/none") +
                  " with error: No such file or directory (os error 2)");
    EXPECT_FALSE(transfers.startStream("/etc/passwd").ok());
}

}  // namespace
