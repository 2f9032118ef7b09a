/*
 * Drives the search index from two threads that share one mutex. The writer thread sleeps on
 * writerWake_ until useFolder, refreshAll, pathsChanged or a damaged query posts a new folder, a
 * full scan, a rebuild or changed recording names. It then takes and clears those requests and
 * runs one writerPass. The reader thread sleeps on readerWake_ and runs queued query closures in
 * order against an index it opened itself. Both threads reopen their index whenever
 * folder_.generation differs from the one they opened, and replies and progressChanged are posted
 * back to this object's thread.
 */
#include "search/TranscriptSearch.hpp"

#include <QDir>
#include <QMetaObject>
#include <QtDebug>
#include <chrono>

#include "search/LibraryScan.hpp"

namespace orvane {
namespace {

// Larger transcripts are indexed up to this size.
constexpr std::size_t kLargestTranscript = 64 * 1024 * 1024;
// A pass with more recordings to index than this shows its progress as building.
constexpr int kQuietChanges = 50;
// Changes are committed (and seen by queries) at least this often during a long pass.
constexpr auto kCommitInterval = std::chrono::milliseconds(300);
// Each transaction of a full pass indexes at most this many recordings, and fewer when
// kCommitInterval runs out first.
constexpr int kCommitRecordings = 200;
// The least time between two progressChanged signals that are not forced; progress_ itself is
// updated on every call.
constexpr auto kProgressInterval = std::chrono::milliseconds(200);

QString cleaned(const QString& path) {
    return QDir::cleanPath(path);
}

}  // namespace

// A value outside the three enumerators falls back to "idle".
const char* stateName(SearchProgress::State state) {
    switch (state) {
        case SearchProgress::State::Idle:
            return "idle";
        case SearchProgress::State::Building:
            return "building";
        case SearchProgress::State::Ready:
            return "ready";
    }
    return "idle";
}

// Both threads start in the body, once every member they touch has been initialised.
TranscriptSearch::TranscriptSearch(QString indexFile, QObject* parent)
    : QObject(parent), indexFile_(indexFile.toStdString()) {
    writer_ = std::thread([this] { runWriter(); });
    reader_ = std::thread([this] { runReader(); });
}

// stopping_ is set under the mutex so that neither wait misses it; the reader returns without
// running queries still queued, so their replies are never called.
TranscriptSearch::~TranscriptSearch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    writerWake_.notify_all();
    readerWake_.notify_all();
    writer_.join();
    reader_.join();
}

// Choosing the same cleaned path again while a folder is open only asks for a full scan, and the
// passed descriptor is not stored. Another path replaces the folder with the next generation,
// which makes both threads reopen their index, drops changed names pending for the old folder and
// resets progress to building with zero passes.
void TranscriptSearch::useFolder(UniqueFd folder, const QString& path) {
    const QString clean = cleaned(path);
    {
        std::lock_guard lock(mutex_);
        if (folder_.descriptor && clean == path_) {
            fullScan_ = true;
        } else {
            folder_ = Folder{std::make_shared<UniqueFd>(std::move(folder)), clean.toStdString(),
                             folder_.generation + 1};
            path_ = clean;
            fullScan_ = true;
            changed_.clear();
            progress_ = SearchProgress{SearchProgress::State::Building, 0, 0};
        }
    }
    writerWake_.notify_all();
}

void TranscriptSearch::refreshAll() {
    {
        std::lock_guard lock(mutex_);
        // Before any folder is chosen the request is dropped, not kept for later.
        if (!folder_.descriptor)
            return;
        fullScan_ = true;
    }
    writerWake_.notify_all();
}

void TranscriptSearch::pathsChanged(const QStringList& paths) {
    {
        std::lock_guard lock(mutex_);
        if (!folder_.descriptor)
            return;
        for (const QString& path : paths) {
            const QString clean = cleaned(path);
            // Only paths inside the folder count, and the folder itself is skipped. The first
            // component below it names the recording: with path_ "/lib", "/lib/rec1/notes.txt"
            // gives "rec1". The names go into a set, so a recording named by several paths is
            // updated once.
            if (!clean.startsWith(path_ + QLatin1Char('/')))
                continue;
            const QString recording = clean.mid(path_.size() + 1).section(QLatin1Char('/'), 0, 0);
            if (!recording.isEmpty())
                changed_.insert(recording.toStdString());
        }
    }
    writerWake_.notify_all();
}

SearchProgress TranscriptSearch::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

TranscriptSearch::Folder TranscriptSearch::currentFolder() {
    std::lock_guard lock(mutex_);
    return folder_;
}

void TranscriptSearch::setProgress(SearchProgress::State state, int done, int total, bool force) {
    {
        std::lock_guard lock(mutex_);
        progress_ = SearchProgress{state, done, total, progress_.passes};
        const auto now = std::chrono::steady_clock::now();
        // Only the signal is throttled; callers force it for state changes and the final result,
        // so the last state is always announced.
        if (!force && now - progressSent_ < kProgressInterval)
            return;
        progressSent_ = now;
    }
    // Queued, so progressChanged is emitted on this object's thread, not on the worker that
    // called.
    QMetaObject::invokeMethod(
        this, [this] { emit progressChanged(); }, Qt::QueuedConnection);
}

void TranscriptSearch::search(const QString& typed, MatchesReply reply) {
    {
        std::lock_guard lock(mutex_);
        // With no open index the query answers with empty matches.
        queries_.push_back([this, text = typed.toStdString(), reply](SearchIndex* index) {
            IndexResult<SearchMatches> result = index == nullptr
                                                    ? IndexResult<SearchMatches>(SearchMatches{})
                                                    : index->search(text);
            // A damaged index makes the writer discard and rebuild it, while this reply still
            // receives the error.
            if (!result && result.error().damaged()) {
                // The mutex is taken again here because the closure runs on the reader thread
                // after the queue lock was released.
                std::lock_guard relock(mutex_);
                rebuild_ = true;
                writerWake_.notify_all();
            }
            QMetaObject::invokeMethod(
                this, [reply, result] { reply(result); }, Qt::QueuedConnection);
        });
    }
    readerWake_.notify_all();
}

void TranscriptSearch::snippets(const QString& typed, std::vector<long long> turns,
                                SnippetsReply reply) {
    {
        std::lock_guard lock(mutex_);
        queries_.push_back([this, text = typed.toStdString(), turns = std::move(turns),
                            reply](SearchIndex* index) {
            using Snippets = std::vector<TurnSnippet>;
            // Unlike search, a failed snippet query does not request a rebuild.
            IndexResult<Snippets> result =
                index == nullptr ? IndexResult<Snippets>(Snippets{}) : index->snippets(text, turns);
            QMetaObject::invokeMethod(
                this, [reply, result] { reply(result); }, Qt::QueuedConnection);
        });
    }
    readerWake_.notify_all();
}

void TranscriptSearch::runReader() {
    std::unique_ptr<SearchIndex> index;
    int generation = -1;
    for (;;) {
        std::function<void(SearchIndex*)> query;
        Folder folder;
        {
            std::unique_lock lock(mutex_);
            // Woken by search, snippets or the destructor.
            readerWake_.wait(lock, [&] { return stopping_ || !queries_.empty(); });
            if (stopping_)
                return;
            query = std::move(queries_.front());
            queries_.pop_front();
            folder = folder_;
        }
        // The index is reopened when the folder changed or the last open failed. While it cannot
        // be opened, queries get a null index and answer empty.
        if (folder.generation != generation || !index) {
            index.reset();
            if (folder.descriptor) {
                auto opened = SearchIndex::open(indexFile_, folder.path, SearchIndex::Role::Reader);
                if (opened) {
                    index = std::move(opened.value());
                    generation = folder.generation;
                }
            }
        }
        query(index.get());
    }
}

void TranscriptSearch::runWriter() {
    std::unique_ptr<SearchIndex> index;
    int generation = -1;
    for (;;) {
        Folder folder;
        bool fullScan = false;
        bool rebuild = false;
        std::set<std::string> changed;
        {
            std::unique_lock lock(mutex_);
            // A new folder wakes the writer even without a scan request, since its generation
            // differs from the one opened here.
            writerWake_.wait(lock, [&] {
                return stopping_ || fullScan_ || rebuild_ || !changed_.empty() ||
                       (folder_.descriptor && folder_.generation != generation);
            });
            if (stopping_)
                return;
            folder = folder_;
            fullScan = fullScan_;
            rebuild = rebuild_;
            // All requests are taken and cleared together under the lock; ones posted during the
            // pass wait for the next round, except changed names that takeChanged picks up
            // earlier.
            changed.swap(changed_);
            fullScan_ = false;
            rebuild_ = false;
        }
        // Requests made before any folder was chosen are dropped.
        if (!folder.descriptor)
            continue;
        // The damaged file is closed and discarded; generation -1 forces a fresh open below, which
        // also forces a full scan.
        if (rebuild) {
            qWarning("The search index is damaged; building it again");
            index.reset();
            SearchIndex::discard(indexFile_);
            generation = -1;
        }
        if (folder.generation != generation || !index) {
            index.reset();
            auto opened = SearchIndex::open(indexFile_, folder.path);
            if (!opened) {
                qWarning("The search index cannot be opened: %s", opened.error().message.c_str());
                // Reported as idle with a forced signal; the requests taken for this round are not
                // kept.
                setProgress(SearchProgress::State::Idle, 0, 0, true);
                continue;
            }
            index = std::move(opened.value());
            generation = folder.generation;
            // A freshly opened index is always compared with the whole folder.
            fullScan = true;
        }
        writerPass(*index, folder, fullScan, changed);
    }
}

void TranscriptSearch::writerPass(SearchIndex& index, const Folder& folder, bool fullScan,
                                  const std::set<std::string>& changed) {
    const int dataFolder = folder.descriptor->get();
    bool damaged = false;
    // Every index error is logged. Only damaged ones make the pass end in a rebuild request
    // instead of the ready state.
    const auto failed = [&](const IndexError& error) {
        qWarning("The search index could not be updated: %s", error.message.c_str());
        damaged = damaged || error.damaged();
    };
    // Brings one recording up to date; false when the index failed.
    const auto update = [&](const RecordingTranscript& recording) {
        std::string text;
        // A recording without a transcript file is still put, with empty text.
        if (!recording.stamp.fileName.empty()) {
            auto read = readTranscript(dataFolder, recording, kLargestTranscript);
            if (!read) {
                // Gone or unreadable for now: what the index holds stays until the next pass.
                return true;
            }
            text = std::move(read.value());
        }
        if (auto put = index.put(recording.folder, recording.stamp, text); !put) {
            failed(put.error());
            return false;
        }
        return true;
    };
    // For each named recording, one that no longer scans is removed from the index and one whose
    // stamp equals the indexed stamp is skipped. Any other is indexed again, and the first index
    // error stops the batch.
    const auto updateChanged = [&](const std::set<std::string>& folders) {
        auto stamps = index.stamps();
        if (!stamps) {
            failed(stamps.error());
            return false;
        }
        for (const std::string& name : folders) {
            auto recording = scanRecording(dataFolder, name);
            if (!recording) {
                if (auto removed = index.remove(name); !removed) {
                    failed(removed.error());
                    return false;
                }
                continue;
            }
            auto known = stamps.value().find(name);
            if (known != stamps.value().end() && known->second == recording->stamp)
                continue;
            if (!update(*recording))
                return false;
        }
        return true;
    };
    const auto inTransaction = [&](const std::function<bool()>& work) {
        if (auto begun = index.begin(); !begun) {
            failed(begun.error());
            return false;
        }
        // After a failed step the work already done is still committed, and the commit's own
        // result is ignored because the failure is already reported.
        if (!work()) {
            (void)index.commit();
            return false;
        }
        if (auto committed = index.commit(); !committed) {
            failed(committed.error());
            return false;
        }
        return true;
    };
    // Changes made meanwhile by this host go first, so that they are found at once.
    const auto takeChanged = [&] {
        std::set<std::string> more;
        std::lock_guard lock(mutex_);
        more.swap(changed_);
        return more;
    };
    const auto interrupted = [&] {
        std::lock_guard lock(mutex_);
        return stopping_ || rebuild_ || folder_.generation != folder.generation;
    };

    // Starts from the previous total, so a pass with only changed names, or a failed scan, reports
    // the last known size when ready.
    int total = progress().total;
    // Named changes go first, in a transaction of their own, so the full scan below already finds
    // them current.
    bool ok = changed.empty() || inTransaction([&] { return updateChanged(changed); });
    if (ok && fullScan) {
        auto scanned = scanLibrary(dataFolder);
        auto stamps = index.stamps();
        // An unreadable folder is only logged: the pass still ends as ready and the index keeps
        // its contents.
        if (!scanned) {
            qWarning("The data folder cannot be read for the search index (error %d)",
                     scanned.error());
        } else if (!stamps) {
            failed(stamps.error());
            ok = false;
        } else {
            std::vector<const RecordingTranscript*> work;
            std::set<std::string> present;
            // A recording is to be indexed when it is new or its stamp differs; indexed names not
            // found in the scan are removed below.
            for (const RecordingTranscript& recording : scanned.value()) {
                present.insert(recording.folder);
                auto known = stamps.value().find(recording.folder);
                if (known == stamps.value().end() || !(known->second == recording.stamp))
                    work.push_back(&recording);
            }
            std::vector<std::string> gone;
            for (const auto& [name, stamp] : stamps.value()) {
                if (present.count(name) == 0)
                    gone.push_back(name);
            }
            // This is true when the index held nothing and something is to be indexed, as with a
            // new folder. Only then is the index optimized at the end.
            const bool firstBuild = stamps.value().empty() && !work.empty();
            total = static_cast<int>(scanned.value().size());
            // Example: with 1000 recordings scanned and 120 new or changed, unchanged is 880.
            // Since 120 > kQuietChanges, progress starts at building 880 of 1000.
            const int unchanged = total - static_cast<int>(work.size());
            const bool visible = static_cast<int>(work.size()) > kQuietChanges;
            // A short pass is quiet: only its end is announced, as ready.
            if (visible)
                setProgress(SearchProgress::State::Building, unchanged, total, true);
            ok = inTransaction([&] {
                for (const std::string& name : gone) {
                    if (auto removed = index.remove(name); !removed) {
                        failed(removed.error());
                        return false;
                    }
                }
                return true;
            });
            std::size_t next = 0;
            while (ok && next < work.size()) {
                // A stop, a rebuild request or a new folder abandons the pass without marking it
                // ready. The writer's wait sees the same condition and starts the next round.
                if (interrupted())
                    return;
                const auto started = std::chrono::steady_clock::now();
                // Each transaction first takes changed names posted meanwhile. It then indexes up
                // to kCommitRecordings recordings or until kCommitInterval has passed, so queries
                // see the work in steps.
                ok = inTransaction([&] {
                    if (auto more = takeChanged(); !more.empty() && !updateChanged(more))
                        return false;
                    for (int count = 0; next < work.size() && count < kCommitRecordings; ++count) {
                        if (!update(*work[next++]))
                            return false;
                        if (std::chrono::steady_clock::now() - started > kCommitInterval)
                            break;
                    }
                    return true;
                });
                // Not forced, so these steps are throttled to kProgressInterval.
                if (visible)
                    setProgress(SearchProgress::State::Building, unchanged + static_cast<int>(next),
                                total, false);
            }
            if (ok && firstBuild) {
                if (auto optimized = index.optimize(); !optimized)
                    failed(optimized.error());
            }
        }
    }
    // A damaged index asks for a rebuild and a full scan and skips the ready state; the writer's
    // wait sees rebuild_ at once.
    if (damaged) {
        std::lock_guard lock(mutex_);
        rebuild_ = true;
        fullScan_ = true;
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // passes counts every finished pass, including ones that only handled changed names.
        ++progress_.passes;
    }
    // Forced, so every finished pass is announced even within kProgressInterval of the last
    // signal.
    setProgress(SearchProgress::State::Ready, total, total, true);
}

}  // namespace orvane
