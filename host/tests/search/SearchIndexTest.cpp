/*
 * Exercises SearchIndex directly over a SQLite file in a temporary folder. Each test gets a fresh
 * index, opened for kDataFolder in SetUp, fills it with put and reads it back through search,
 * snippets and stamps. The helpers put, search and foldersFound wrap these calls, so a failing
 * status stops or marks the test with the index's own error message. The cases cover word forms,
 * speaker headings and phrases, typed text that looks like query syntax, and replacing and
 * removing recordings. They also cover how open treats a file built for another data folder, a
 * file with an older schema, and arbitrary bytes.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <fstream>

#include "search/SearchIndex.hpp"

namespace orvane {
namespace {

// Every index in these tests is opened for this data folder; opening the same file for another
// folder is how a test makes the file look foreign.
const std::string kDataFolder = "/home/user/Orvane";

class SearchIndexTest : public testing::Test {
  protected:
    // No role is passed, so the index is opened as the writer; a failure stops the test before
    // index_ is used.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        auto opened = SearchIndex::open(file(), kDataFolder);
        ASSERT_TRUE(opened) << opened.error().message;
        index_ = std::move(opened.value());
    }

    // The path is recomputed on each call from the temporary folder, so tests can reopen,
    // overwrite or discard the same file.
    std::string file() const { return dir_.path().toStdString() + "/transcripts.sqlite"; }

    void put(const std::string& folder, const std::string& transcript) {
        // The stamp is the folder's name plus .txt with 1 and 2. ASSERT_TRUE in a void helper ends
        // only this helper, not the calling test.
        auto status = index_->put(folder, TranscriptStamp{folder + ".txt", 1, 2}, transcript);
        ASSERT_TRUE(status) << status.error().message;
    }

    SearchMatches search(const std::string& typed) {
        auto found = index_->search(typed);
        // EXPECT rather than ASSERT, because the helper returns a value; on failure it returns
        // empty matches so the caller's comparisons still run and report.
        EXPECT_TRUE(found) << typed << ": " << found.error().message;
        return found ? found.value() : SearchMatches{};
    }

    // Lists the folder of each matching turn, sorted so the comparison ignores result order; a
    // folder with two matching turns would appear twice.
    std::vector<std::string> foldersFound(const std::string& typed) {
        std::vector<std::string> folders;
        for (const TurnMatch& match : search(typed).turns)
            folders.push_back(match.folder);
        std::sort(folders.begin(), folders.end());
        return folders;
    }

    // dir_ is declared before index_, so the index is destroyed first and closes its file before
    // the temporary folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<SearchIndex> index_;
};

using Folders = std::vector<std::string>;

TEST_F(SearchIndexTest, FindsWordFormsSpeakersAndPhrases) {
    put("Планёрка",
        "[00:05] Speaker A:\nНам нужна выручки отчётность.\n\n"
        "[12:05] Анна:\nПо плану релиз в марте, дата потом.");
    put("Созвон", "[00:01] Борис:\nВыручку посчитали. Релиз будет, но в марте отпуск.");
    put("Без слов", "[00:01] Speaker B:\nНичего интересного.");

    // выручки and Выручку in the two transcripts are forms of the typed word, while Без слов
    // shares no word with it.
    EXPECT_EQ(foldersFound("выручка"), (Folders{"Планёрка", "Созвон"}));
    // The speaker's name is found in the heading of the speaker's turns.
    const SearchMatches anna = search("Анна");
    ASSERT_EQ(anna.turns.size(), 1u);
    EXPECT_EQ(anna.turns[0].folder, "Планёрка");
    // Snippets are fetched by the turn ids that search returned. The heading [12:05] gives 12 × 60
    // + 5 = 725 s, hence 725000 ms.
    auto annasTurn = index_->snippets("Анна", {anna.turns[0].turn});
    ASSERT_TRUE(annasTurn);
    ASSERT_EQ(annasTurn.value().size(), 1u);
    EXPECT_EQ(annasTurn.value()[0].startMs, 725000);
    // A phrase matches only its words in order, next to each other.
    EXPECT_EQ(foldersFound("\"релиз в марте\""), (Folders{"Планёрка"}));
    // Without quotes the words need not be adjacent: Созвон has релиз and марте apart, but in one
    // turn.
    EXPECT_EQ(foldersFound("релиз марте"), (Folders{"Планёрка", "Созвон"}));
    // All words must occur in one turn.
    EXPECT_EQ(foldersFound("выручка релиз"), (Folders{"Созвон"}));
    // A word found nowhere yields an empty list, not an error.
    EXPECT_EQ(foldersFound("квартал"), Folders{});
    // The recording's name is searched too, as words.
    EXPECT_EQ(search("планерки").names, (Folders{"Планёрка"}));
}

TEST_F(SearchIndexTest, SnippetsMarkTheMatchingWordsAsWritten) {
    // The heading [01:10] gives 70 s, hence startMs 70000; the searched word is in the second
    // turn.
    put("Отчёт", "[00:05] Speaker A:\nВступление.\n\n[01:10] Анна:\nНаша ВЫРУЧКИ выросла.");
    const SearchMatches found = search("выручка");
    ASSERT_EQ(found.turns.size(), 1u);

    // The id 424242 matches no stored turn, so the answer holds one snippet for the two ids asked.
    auto snippets = index_->snippets("выручка", {found.turns[0].turn, 424242});
    ASSERT_TRUE(snippets) << snippets.error().message;
    ASSERT_EQ(snippets.value().size(), 1u);  // the unknown turn is left out
    const TurnSnippet& snippet = snippets.value()[0];
    EXPECT_EQ(snippet.folder, "Отчёт");
    EXPECT_EQ(snippet.speaker, "Анна");
    EXPECT_EQ(snippet.startMs, 70000);
    // The matched word keeps its written capitals inside the kMatchStart and kMatchEnd markers;
    // the rest of the turn is unchanged.
    EXPECT_EQ(snippet.text,
              std::string("Наша ") + kMatchStart + "ВЫРУЧКИ" + kMatchEnd + " выросла.");
}

TEST_F(SearchIndexTest, TheUsersTextIsNeverQuerySyntax) {
    put("Запись", "[00:05] Speaker A:\nслово NEAR другое");
    // The typed strings mix SQL, FTS5 operators, lone quotes and raw byte sequences; every search
    // must still succeed rather than return an error.
    for (const std::string typed :
         {"'); DROP TABLE recordings;--", "NEAR(слово другое)", "\"", "*", "speaker:a", "a OR",
          "text : слово", "((", "\xEE\x80\x80", "\xff\xfe"}) {
        auto found = index_->search(typed);
        EXPECT_TRUE(found) << typed << ": " << found.error().message;
    }
    // NEAR in the transcript is found as an ordinary word.
    EXPECT_EQ(foldersFound("NEAR"), (Folders{"Запись"}));
    auto stamps = index_->stamps();
    ASSERT_TRUE(stamps);
    // One recording remains after all those searches, so none of the typed text changed the stored
    // data.
    EXPECT_EQ(stamps.value().size(), 1u);
}

TEST_F(SearchIndexTest, ReplacesAndRemovesRecordings) {
    put("Запись", "[00:05] Speaker A:\nстарое слово");
    put("Другая", "[00:05] Speaker A:\nстарое");
    // A second put for the same folder replaces its turns and stamp rather than adding to them.
    ASSERT_TRUE(index_->put("Запись", TranscriptStamp{"Запись.txt", 9, 9}, "[00:01] Анна:\nновое"));
    EXPECT_EQ(foldersFound("слово"), Folders{});
    EXPECT_EQ(foldersFound("новое"), (Folders{"Запись"}));
    ASSERT_TRUE(index_->remove("Другая"));
    // Removing a folder the index does not hold is not an error.
    ASSERT_TRUE(index_->remove("Нет такой"));
    EXPECT_EQ(foldersFound("старое"), Folders{});
    auto stamps = index_->stamps();
    ASSERT_TRUE(stamps);
    ASSERT_EQ(stamps.value().size(), 1u);
    // stamps maps each folder to the stamp of its last put.
    EXPECT_EQ(stamps.value().at("Запись"), (TranscriptStamp{"Запись.txt", 9, 9}));
}

// A file that is no index of this version for this data folder is replaced by an empty index.
TEST_F(SearchIndexTest, StartsAfreshFromADamagedForeignOrOlderFile) {
    put("Запись", "[00:05] Speaker A:\nслово");
    // index_ is closed so the steps below can reopen the same file.
    index_.reset();

    // The file was built for kDataFolder, so opening it for another folder gives an empty index
    // rather than an error.
    auto other = SearchIndex::open(file(), "/home/user/Другая");
    ASSERT_TRUE(other) << other.error().message;
    EXPECT_TRUE(other.value()->stamps().value().empty());
    other.value().reset();

    auto older = SearchIndex::open(file(), kDataFolder);
    ASSERT_TRUE(older);
    // A default stamp {} is accepted; this put gives the file data for kDataFolder again before it
    // is marked as older.
    ASSERT_TRUE(older.value()->put("Запись", {}, "слово"));
    older.value().reset();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file().c_str(), &db), SQLITE_OK);
        // Sets the schema version that SQLite keeps in the file header to 1, so the file reads as
        // one from an older version.
        sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // A reader never replaces the file; the writer does.
    EXPECT_FALSE(SearchIndex::open(file(), kDataFolder, SearchIndex::Role::Reader));
    // The writer replaces the older file with an empty index for kDataFolder.
    auto renewed = SearchIndex::open(file(), kDataFolder);
    ASSERT_TRUE(renewed) << renewed.error().message;
    EXPECT_TRUE(renewed.value()->stamps().value().empty());
    renewed.value().reset();

    SearchIndex::discard(file());
    // The file is then overwritten with 8192 bytes that form no SQLite database.
    std::ofstream(file(), std::ios::binary) << std::string(8192, 'x');
    // The writer starts over on this file, and the new index accepts a put and finds it.
    auto rebuilt = SearchIndex::open(file(), kDataFolder);
    ASSERT_TRUE(rebuilt) << rebuilt.error().message;
    ASSERT_TRUE(rebuilt.value()->put("Новая", {}, "слово"));
    EXPECT_EQ(rebuilt.value()->search("слово").value().turns.size(), 1u);
}

}  // namespace
}  // namespace orvane
