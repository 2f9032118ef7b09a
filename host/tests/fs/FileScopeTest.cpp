/*
 * Tests FileScope, which decides whether a path lies within the allowed roots, and FileSystem,
 * which performs file operations only through that scope. The allowed roots are home plus the
 * application's configuration folder, even when that folder lives outside home. locate takes a
 * path, a choice between following the last name (Last::Follow) and judging the name itself
 * (Last::Keep), and an intent. It returns a location, or an error that is either marked forbidden
 * or carries a system error number. The tests cover link tricks, paths refused early with system
 * errors, a race that swaps a folder for an outside link mid-operation, and protected record files
 * that may be read but never changed.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <atomic>
#include <chrono>
#include <thread>

#include "fs/FileScope.hpp"
#include "fs/FileSystem.hpp"
#include "support/TempHome.hpp"

namespace {

using Last = orvane::FileScope::Last;
using Intent = orvane::FileScope::Intent;

// An ASSERT inside a void helper only ends the helper on failure; the calling test carries on.
void makeLink(const QString& target, const QString& at) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()),
              0);
}

// Every file below a folder with its content, links listed by their targets.
QMap<QString, QByteArray> snapshot(const QString& folder) {
    QMap<QString, QByteArray> files;
    QDirIterator found(folder,
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        const QFileInfo info(path);
        // Folders get a placeholder and links are recorded by their target instead of being
        // followed. That way the snapshot never reads past a link into another folder.
        QByteArray content = "(folder)";
        if (info.isSymLink()) {
            content = "-> " + QFile::encodeName(info.symLinkTarget());
        } else if (info.isFile()) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            content = file.readAll();
        }
        // Keys are made relative to the folder, so two snapshots of the same folder compare entry
        // by entry.
        files.insert(path.mid(folder.size()), content);
    }
    return files;
}

TEST(FileScope, AllowsHomeAndTheApplicationsFoldersOnly) {
    TempHome user;
    QDir().mkpath(user.at("Data/Recordings/26.05.2026T13:34"));
    QDir().mkpath(user.at("Data/Проекты/Alpha"));
    // The links made: one to /etc, a relative label link up into Recordings, an absolute link
    // inside home, one that climbs out through home/../.., a dangling link pointing outside, and a
    // two-link loop.
    makeLink("/etc", user.at("etc-link"));
    makeLink("../../Recordings/26.05.2026T13:34", user.at("Data/Проекты/Alpha/26.05.2026T13:34"));
    makeLink(user.at("Data/Recordings"), user.at("absolute-link"));
    makeLink(user.home + "/../../etc", user.at("climbing-link"));
    makeLink("/etc/passwd-new", user.at("dangling-out"));
    makeLink("loop-b", user.at("loop-a"));
    makeLink("loop-a", user.at("loop-b"));
    // The configuration folder outside home, where XDG_CONFIG_HOME says so.
    QTemporaryDir elsewhere;
    // Only HOME and XDG_CONFIG_HOME are set, so appConfig sits below elsewhere rather than below
    // home. The scope must admit that folder while still refusing its parent.
    QProcessEnvironment env;
    env.insert("HOME", user.home);
    env.insert("XDG_CONFIG_HOME", elsewhere.path());
    const auto folders = orvane::AppFolders::fromEnvironment(env, "app.orvane.desktop");
    const orvane::FileScope scope(folders.scopeRoots());
    // Three hundred levels of "/d" add only 600 characters past home. The path is still expected
    // to be refused as too long.
    QString deep = "~";
    for (int i = 0; i < 300; ++i)
        deep += "/d";

    // Whether the path is in scope with its last name followed, and as the name itself (what
    // remove and rename act on).
    const struct {
        const char* what;
        QString path;  // "~" stands for the home folder
        // The expectation under Last::Follow: a link as the last name is judged by where it leads.
        bool followed;
        // The expectation under Last::Keep: a link is judged by where it sits. So a link in home
        // that points to /etc may be removed or renamed, but not followed.
        bool itself;
    } cases[] = {
        {"home itself", "~", true, true},
        {"a file below home", "~/Data/config.json", true, true},
        {"a cloud drive below home", "~/Library/CloudStorage/GoogleDrive-a@b.c/Мой диск/x", true,
         true},
        {"the configuration folder", folders.appConfig + "/config.json", true, true},
        {"the configuration folder's parent", elsewhere.path() + "/other.json", false, false},
        {"system file", "/etc/passwd", false, false},
        {"temporary folder", "/tmp", false, false},
        {"the root", "/", false, false},
        {"climbing out of home", "~/../..", false, false},
        {"climbing out and back in", "~/../" + QFileInfo(user.home).fileName() + "/x", true, true},
        {"a link in home to /etc", "~/etc-link", false, true},
        {"a file through a link to /etc", "~/etc-link/passwd", false, false},
        {"a link climbing out of home", "~/climbing-link/passwd", false, false},
        {"climbing out of a link", "~/etc-link/../x", true, true},  // ".." is taken as written
        {"a dangling link leading outside", "~/dangling-out", false, true},
        {"a label link inside the data folder", "~/Data/Проекты/Alpha/26.05.2026T13:34", true,
         true},
        {"a file through a label link", "~/Data/Проекты/Alpha/26.05.2026T13:34/audio.m4a", true,
         true},
        {"an absolute link inside home", "~/absolute-link/26.05.2026T13:34", true, true},
        {"URL-encoded dots are a name", "~/%2e%2e/%2e%2e/etc/passwd", true, true},
        {"a relative path", "Data/config.json", false, false},
        {"a relative climb", "../../etc/passwd", false, false},
        {"empty", "", false, false},
    };
    for (const auto& test : cases) {
        QString path = test.path;
        // The "~" is expanded here, so the scope itself never sees a tilde.
        if (path.startsWith('~'))
            path = user.home + path.mid(1);
        for (const auto& [last, allowed] :
             {std::pair{Last::Follow, test.followed}, std::pair{Last::Keep, test.itself}}) {
            const auto located = scope.locate(path, last, Intent::Read);
            // Only a forbidden refusal counts as disallowed. Most of these paths do not exist, and
            // a missing-file error still means the path is in scope.
            const bool forbidden = !located && located.error().forbidden();
            EXPECT_EQ(!forbidden, allowed)
                << test.what << (last == Last::Follow ? " (followed)" : " (itself)");
        }
    }

    // Paths that cannot lead anywhere are refused before any work, with the system's errors.
    const struct {
        const char* what;
        QString path;
        int error;
    } refused[] = {
        {"a link loop", user.at("loop-a/x"), ELOOP},
        {"a path of a megabyte", user.at(QString(1 << 20, 'a')), ENAMETOOLONG},
        {"a path of 300 folders", user.home + deep.mid(1), ENAMETOOLONG},
        {"a file taken for a folder", user.at("Data/Проекты/Alpha/26.05.2026T13:34/x/y"), ENOENT},
    };
    for (const auto& test : refused) {
        // The time taken is only printed, never asserted.
        const auto start = std::chrono::steady_clock::now();
        const auto located = scope.locate(test.path, Last::Follow, Intent::Read);
        ASSERT_FALSE(located.ok()) << test.what;
        // The error field holds the system error number, which is compared with each case's
        // expected value.
        EXPECT_EQ(located.error().error, test.error) << test.what;
        std::printf(
            "%s refused in %.3f ms\n", test.what,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    // Messages show such a path cut short.
    EXPECT_LT(orvane::refusalError({}, "read", user.at(QString(1 << 20, 'a'))).message.size(), 400);
}

// The page works in a folder while something else keeps swapping that folder with a link to a
// folder outside the scope. Whatever the timing, nothing outside is read, written or removed.
TEST(FileScope, AFolderSwappedForALinkNeverLetsAnOperationOut) {
    TempHome user;
    QTemporaryDir outsideDir;
    const QString outside = QDir(outsideDir.path()).canonicalPath();
    const orvane::FileSystem fs{orvane::FileScope(user.folders.scopeRoots())};
    const QString box = user.at("Data/box");
    const QString swap = user.at("Data/swap");
    // Twenty files with the same names exist both inside, holding "inside" (6 bytes), and outside,
    // holding "OUTSIDE" (7 bytes). Any read that crossed into the outside folder shows by its
    // content. A stat of 7 bytes counts as such a read.
    constexpr int kFiles = 20;
    for (int i = 0; i < kFiles; ++i) {
        user.write(QStringLiteral("Data/box/keep-%1.txt").arg(i), "inside");
        QFile file(outside + QStringLiteral("/keep-%1.txt").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("OUTSIDE");
    }
    // This file exists only outside, so seeing its name in a listing of box would reveal a listing
    // taken through the link.
    QFile(outside + "/only-outside.txt").open(QIODevice::WriteOnly);
    // swap starts as a link to outside. Each exchange gives box the link and swap the real folder,
    // and the next exchange swaps them back.
    makeLink(outside, swap);
    // The snapshot must match exactly after the race, so no outside file may be written, created
    // or removed.
    const auto outsideBefore = snapshot(outside);

    std::atomic<bool> stop = false;
    std::atomic<long> swaps = 0;
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(box);
        const QByteArray b = QFile::encodeName(swap);
        // renameat2 with RENAME_EXCHANGE swaps the two names atomically, so one of box and swap is
        // always the real folder and the other the link. The loop swaps as fast as it can until
        // stop is set.
        while (!stop) {
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });

    long operations = 0;
    long outsideReads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Rounds run for three seconds of wall time. Results are discarded because many calls fail
    // while box is a link; only the side effects outside and the reads counted below matter.
    for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
        const QString name = QStringLiteral("/keep-%1.txt").arg(round % kFiles);
        const QString fresh = QStringLiteral("/new-%1.txt").arg(round);
        (void)fs.writeTextFile(box + fresh, "written");
        (void)fs.writeTextFile(box + name, "inside");
        (void)fs.mkdir(box + QStringLiteral("/made-%1/x").arg(round), true);
        (void)fs.rename(box + fresh, box + QStringLiteral("/renamed-%1.txt").arg(round));
        (void)fs.remove(box + QStringLiteral("/renamed-%1.txt").arg(round), false);
        (void)fs.remove(box + QStringLiteral("/made-%1").arg(round), true);
        // Every seventh round removes a kept file, so later writes have to recreate it.
        if (round % 7 == 0)
            (void)fs.remove(box + name, false);
        if (const auto read = fs.readTextFile(box + name); read && read.value() == "OUTSIDE")
            ++outsideReads;
        // This path goes through swap and back up with "..", which the scope takes as written.
        if (const auto read = fs.readTextFile(swap + "/../box" + name);
            read && read.value() == "OUTSIDE")
            ++outsideReads;
        if (const auto status = fs.stat(box + name); status && status.value()["size"] == 7)
            ++outsideReads;
        if (const auto listed = fs.readDir(box); listed) {
            for (const auto& entry : listed.value()) {
                if (entry.toObject()["name"] == "only-outside.txt")
                    ++outsideReads;
            }
        }
        // Adds ten per round, whether or not each call succeeded.
        operations += 10;
    }
    stop = true;
    swapper.join();

    // The race only means something if both sides ran many times.
    EXPECT_GT(swaps.load(), 100);
    EXPECT_GT(operations, 100);
    EXPECT_EQ(outsideReads, 0);
    EXPECT_EQ(snapshot(outside), outsideBefore);
    std::printf("%ld operations during %ld swaps\n", operations, swaps.load());
}

TEST(FileScope, ProtectedRecordsAndTheirFoldersAreNeverChanged) {
    TempHome user;
    const QString record = user.folders.appConfig + "/granted-folders.json";
    user.write(record.mid(user.home.size() + 1), "[]");
    user.write("Data/other.txt", "x");
    makeLink(user.folders.appConfig, user.at("config-link"));
    // record is given as a protected path. Reading it stays allowed, but any change to the record,
    // or to a folder that contains it, is refused.
    const orvane::FileSystem fs{orvane::FileScope(user.folders.scopeRoots(), {record})};

    // Every operation runs while this array is being initialised, in order, before any result is
    // checked.
    const struct {
        const char* what;
        orvane::ServiceResult<bool> result;
    } refused[] = {
        {"writing the record", fs.writeTextFile(record, "[\"/\"]")},
        {"writing it through a link",
         fs.writeTextFile(user.at("config-link/granted-folders.json"), "[\"/\"]")},
        {"removing it", fs.remove(record, false)},
        {"removing its folder", fs.remove(user.folders.appConfig, true)},
        {"removing home", fs.remove(user.home, true)},
        {"renaming its folder away", fs.rename(user.folders.appConfig, user.at("moved"))},
        {"renaming a file onto it", fs.rename(user.at("Data/other.txt"), record)},
        {"creating a folder in its place", fs.mkdir(record, false)},
    };
    for (const auto& test : refused) {
        ASSERT_FALSE(test.result.ok()) << test.what;
        // Refusals for protected paths use the same forbidden-path message as paths outside the
        // scope.
        EXPECT_TRUE(test.result.error().message.startsWith("forbidden path: ")) << test.what;
    }
    EXPECT_EQ(user.read(record.mid(user.home.size() + 1)), "[]");
    EXPECT_EQ(fs.readTextFile(record).value(), "[]");
    // Still allowed: writing beside the record, making its existing folder again, making new
    // folders below it, and removing a link to its folder.
    EXPECT_TRUE(fs.writeTextFile(user.folders.appConfig + "/config.json", "{}").ok());
    EXPECT_TRUE(fs.mkdir(user.folders.appConfig, true).ok());  // an existing folder above it
    EXPECT_TRUE(fs.mkdir(user.folders.appConfig + "/logs/day", true).ok());
    // Removing config-link takes only the link, so the protected folder stays as it was.
    EXPECT_TRUE(fs.remove(user.at("config-link"), false).ok());
}

}  // namespace
