/*
 * Runs TranscriptSearch end to end over a real data folder of recording folders, with its index
 * file kept in a separate temporary folder. A test writes transcripts and hands the search the
 * data folder as an open directory descriptor. It then waits on the Qt event loop for index
 * passes, which are counted by progress().passes and signalled by progressChanged. Searches are
 * asynchronous and answer through a callback, so found also spins a local event loop. The tests
 * cover the first full build, notices of changed paths, a full re-read with refreshAll, renames,
 * and an index file that is no database.
 */
#include <fcntl.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>

#include "search/TranscriptSearch.hpp"

namespace orvane {
namespace {

// A data folder with recordings, and the search over it with its index in a folder of its own.
class TranscriptSearchTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(data_.isValid());
        ASSERT_TRUE(own_.isValid());
        // Only the index's file path is given here; indexing begins with useDataFolder.
        search_ = std::make_unique<TranscriptSearch>(own_.path() + "/transcripts.sqlite");
    }

    QString at(const QString& relative) const { return data_.path() + "/" + relative; }

    // Parent folders are created first, so a transcript inside a new recording folder can be
    // written in one call.
    void write(const QString& relative, const QByteArray& content) const {
        QDir().mkpath(QFileInfo(at(relative)).path());
        QFile file(at(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The descriptor is opened read-only as a directory and closed on exec, and UniqueFd takes
    // ownership of it.
    void useDataFolder() {
        search_->useFolder(UniqueFd(::open(QFile::encodeName(data_.path()).constData(),
                                           O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                           data_.path());
    }

    // Runs the event loop until the index has finished a pass after `passes` of them.
    void waitForPass(int passes) {
        QEventLoop loop;
        // The loop quits once the count of finished passes exceeds the given number, so
        // waitForPass(0) waits for the first pass.
        QObject::connect(search_.get(), &TranscriptSearch::progressChanged, &loop, [&] {
            if (search_->progress().passes > passes)
                loop.quit();
        });
        // A 30 s timer ends the wait with a failure instead of hanging the test.
        QTimer::singleShot(30000, &loop, [&] {
            ADD_FAILURE() << "no pass of the index finished";
            loop.quit();
        });
        // Checked before exec because the pass may already be over, and then no further
        // progressChanged would arrive to quit the loop.
        if (search_->progress().passes <= passes)
            loop.exec();
    }

    std::vector<std::string> found(const QString& typed) {
        std::vector<std::string> folders;
        QEventLoop loop;
        // The callback quits the loop in every case, including an error result.
        search_->search(typed, [&](IndexResult<SearchMatches> result) {
            EXPECT_TRUE(result) << result.error().message;
            if (result) {
                for (const TurnMatch& match : result.value().turns)
                    folders.push_back(match.folder);
                // Name matches get a name: prefix so they stay apart from folders found by
                // transcript text.
                for (const std::string& name : result.value().names)
                    folders.push_back("name:" + name);
            }
            loop.quit();
        });
        loop.exec();
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    // argc_ and argv_ are declared before app_, so they exist first. QCoreApplication keeps a
    // reference to argc, and an application object is needed for the event loops, timers and
    // signals used here.
    int argc_ = 1;
    char name_[8] = "search";
    char* argv_[1] = {name_};
    QCoreApplication app_{argc_, argv_};
    QTemporaryDir data_;
    QTemporaryDir own_;
    // Declared last, so it is destroyed before the temporary folders and the application object.
    std::unique_ptr<TranscriptSearch> search_;
};

using Found = std::vector<std::string>;

TEST_F(TranscriptSearchTest, BuildsTheIndexOfTheRecordingFoldersOnFirstUse) {
    write("Планёрка/Планёрка.txt", "[00:05] Анна:\nвыручки выросли");
    write("Планёрка/audio.m4a", "");
    write("Созвон/transcription-old.txt", "[00:07] Speaker A:\nвыручку");
    write("Без текста/audio.m4a", "");
    write("Переименована/Старое имя.txt", "выручка");  // no transcript: named after another folder
    write(".скрытая/.скрытая.txt", "выручка");
    write("Проекты/Ярлык/note.txt", "выручка");
    // A link to another recording folder, placed inside the data folder.
    QFile::link(at("Созвон"), at("Ссылка"));

    useDataFolder();
    waitForPass(0);
    const SearchProgress progress = search_->progress();
    EXPECT_EQ(progress.state, SearchProgress::State::Ready);
    // Four recordings are counted among seven entries. Only Планёрка and Созвон match by text, so
    // the hidden folder, the nested Проекты/Ярлык, the link and the mis-named transcript give no
    // hits.
    EXPECT_EQ(progress.total, 4);
    EXPECT_EQ(found("выручка"), (Found{"Планёрка", "Созвон"}));
    // A folder's name is indexed even when it holds no transcript.
    EXPECT_EQ(found("текста"), (Found{"name:Без текста"}));
}

TEST_F(TranscriptSearchTest, FollowsChangesOfThisHostAndOfTheFolder) {
    write("Первая/Первая.txt", "[00:05] Speaker A:\nстарый текст");
    write("Вторая/Вторая.txt", "[00:05] Speaker A:\nещё текст");
    useDataFolder();
    waitForPass(0);

    // A transcript written by this host is found after its change notice.
    write("Первая/Первая.txt", "[00:05] Анна:\nвыручку посчитали");
    // Only the changed file is named; waitForPass(1) waits for the second pass, which re-reads it.
    search_->pathsChanged({at("Первая/Первая.txt")});
    waitForPass(1);
    EXPECT_EQ(found("выручка"), (Found{"Первая"}));
    // The old text of Первая is gone after the re-read.
    EXPECT_EQ(found("старый"), Found{});

    // Changes from elsewhere (a colleague's sync) are found when the list is read again.
    QDir(at("Вторая")).removeRecursively();
    write("Третья/Третья.txt", "[00:05] Speaker A:\nещё выручка");
    // Neither the removal nor the new folder is announced through pathsChanged; refreshAll reads
    // the whole list again.
    search_->refreshAll();
    waitForPass(2);
    // ещё occurred in both Вторая and Третья, so a single hit shows that Вторая was dropped.
    EXPECT_EQ(found("ещё"), (Found{"Третья"}));

    // A renamed recording is found under its new name only.
    ASSERT_TRUE(QDir(data_.path()).rename("Третья", "Четвёртая"));
    ASSERT_TRUE(QFile::rename(at("Четвёртая/Третья.txt"), at("Четвёртая/Четвёртая.txt")));
    // The notice names the old folder, the new folder and the renamed transcript.
    search_->pathsChanged({at("Третья"), at("Четвёртая"), at("Четвёртая/Четвёртая.txt")});
    waitForPass(3);
    // Третья no longer appears, so the old entry was removed rather than kept beside the new one.
    EXPECT_EQ(found("выручка"), (Found{"Первая", "Четвёртая"}));
}

TEST_F(TranscriptSearchTest, RebuildsADamagedIndexSilently) {
    write("Первая/Первая.txt", "[00:05] Speaker A:\nвыручка");
    {
        QFile damaged(own_.path() + "/transcripts.sqlite");
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        // The index file is filled with 16384 bytes that form no database before the search first
        // opens it.
        damaged.write(QByteArray(16384, '\x5a'));
    }
    useDataFolder();
    waitForPass(0);
    // The search succeeds with no error result, so the file was replaced on the first pass.
    EXPECT_EQ(found("выручка"), (Found{"Первая"}));
}

}  // namespace
}  // namespace orvane
