#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/UniqueFd.hpp"
#include "search/SearchIndex.hpp"

namespace orvane {

// How far the index of the current data folder is.
struct SearchProgress {
    enum class State { Idle, Building, Ready };
    State state = State::Idle;
    int done = 0;    // recordings compared with the index in the current pass
    int total = 0;   // recordings of that pass
    int passes = 0;  // passes finished since the folder was chosen
};

const char* stateName(SearchProgress::State state);

// The transcript index of the data folder, kept in the background: the writer thread builds it
// on first use, brings it up to date with the folder on request (a list reload: every
// recording's transcript stamp is compared) and after changes made by this host (one recording
// at a time), and rebuilds it from scratch when the file turns out damaged. Queries run on a
// reader thread of their own, so that neither blocks the window nor waits for the other.
// Answers and progress arrive on the thread of this object.
class TranscriptSearch : public QObject {
    Q_OBJECT
  public:
    explicit TranscriptSearch(QString indexFile, QObject* parent = nullptr);
    ~TranscriptSearch() override;

    // Keeps the index of the folder open in `folder` (a descriptor of it), named `path` as the
    // page names it; another folder than before replaces it (and its index).
    void useFolder(UniqueFd folder, const QString& path);
    const QString& folderPath() const { return path_; }
    // Compares every recording of the folder with the index.
    void refreshAll();
    // The files or folders at `paths` were written, renamed or removed (a rename names both).
    void pathsChanged(const QStringList& paths);

    using MatchesReply = std::function<void(IndexResult<SearchMatches>)>;
    using SnippetsReply = std::function<void(IndexResult<std::vector<TurnSnippet>>)>;
    void search(const QString& typed, MatchesReply reply);
    void snippets(const QString& typed, std::vector<long long> turns, SnippetsReply reply);

    SearchProgress progress() const;

  signals:
    void progressChanged();

  private:
    struct Folder {
        std::shared_ptr<UniqueFd> descriptor;
        std::string path;
        int generation = 0;
    };

    void runWriter();
    void runReader();
    void writerPass(SearchIndex& index, const Folder& folder, bool fullScan,
                    const std::set<std::string>& changed);
    void setProgress(SearchProgress::State state, int done, int total, bool force);
    Folder currentFolder();

    const std::string indexFile_;
    QString path_;

    mutable std::mutex mutex_;
    std::condition_variable writerWake_;
    std::condition_variable readerWake_;
    bool stopping_ = false;
    Folder folder_;
    bool fullScan_ = false;
    bool rebuild_ = false;
    std::set<std::string> changed_;
    std::deque<std::function<void(SearchIndex*)>> queries_;
    SearchProgress progress_;
    std::chrono::steady_clock::time_point progressSent_{};

    std::thread writer_;
    std::thread reader_;
};

}  // namespace orvane
