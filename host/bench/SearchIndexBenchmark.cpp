// The transcript index on a large library: the first build (with the longest stall of the event
// loop meanwhile), the index's size against the text's, queries with their snippets, and how
// soon a newly saved transcript is found.
//
//   search_benchmark [recordings] [kilobytes per transcript] [folder]
#include <fcntl.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "search/TranscriptSearch.hpp"

using namespace orvane;

namespace {

// Words shaped like Russian ones: a stem of syllables and an ending, with a Zipf-like
// frequency of stems, so that the index sees tens of thousands of distinct word forms.
class RussianLikeText {
  public:
    explicit RussianLikeText(unsigned seed) : random_(seed) {
        const std::vector<std::string> consonants = {"б", "в", "г", "д", "ж", "з", "к", "л", "м",
                                                     "н", "п", "р", "с", "т", "ф", "х", "ч", "ш"};
        const std::vector<std::string> vowels = {"а", "о", "е", "и", "у", "ы", "я"};
        for (int i = 0; i < 20000; ++i) {
            std::string stem;
            const int syllables = 2 + static_cast<int>(random_() % 3);
            for (int s = 0; s < syllables; ++s) {
                stem += consonants[random_() % consonants.size()];
                stem += vowels[random_() % vowels.size()];
            }
            stem += consonants[random_() % consonants.size()];
            stems_.push_back(stem);
        }
        stems_[5] = "выручк";
        stems_[40] = "релиз";
        stems_[41] = "март";
    }

    std::string word() {
        // Zipf-like: small stem numbers are far more frequent.
        const double u = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
        const auto index =
            static_cast<std::size_t>(std::pow(static_cast<double>(stems_.size()), u)) - 1;
        static const std::vector<std::string> endings = {"",   "а",  "у",  "ой", "е",   "ы",
                                                         "ам", "ах", "ов", "ом", "ами", "и"};
        return stems_[std::min(index, stems_.size() - 1)] + endings[random_() % endings.size()];
    }

    // One transcript of about `bytes` bytes: turns of two to four speakers.
    std::string transcript(std::size_t bytes) {
        static const std::vector<std::string> speakers = {"Анна", "Борис", "Speaker C",
                                                          "Speaker D"};
        std::string text;
        int seconds = 0;
        while (text.size() < bytes) {
            if (!text.empty())
                text += "\n\n";
            char heading[64];
            std::snprintf(heading, sizeof heading, "[%02d:%02d] ", seconds / 60, seconds % 60);
            text += heading + speakers[random_() % speakers.size()] + ":\n";
            const int words = 20 + static_cast<int>(random_() % 60);
            for (int w = 0; w < words; ++w) {
                std::string next = word();
                if (w == 0)
                    next = "В" + next;
                text += next;
                text += w + 1 == words ? "." : (random_() % 9 == 0 ? ", " : " ");
            }
            seconds += 5 + static_cast<int>(random_() % 40);
        }
        return text;
    }

  private:
    std::mt19937 random_;
    std::vector<std::string> stems_;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

long long fileSize(const QString& path) {
    return QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int recordings = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::size_t kilobytes = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 30;
    QTemporaryDir scratch;
    scratch.setAutoRemove(qEnvironmentVariableIsEmpty("KEEP"));
    const QString data = argc > 3 ? QString::fromLocal8Bit(argv[3]) : scratch.path() + "/data";
    const QString indexFile = scratch.path() + "/transcripts.sqlite";

    long long textBytes = 0;
    if (!QDir(data).exists()) {
        RussianLikeText text(7);
        std::printf("making %d transcripts of %zu KB in %s\n", recordings, kilobytes,
                    qPrintable(data));
        for (int i = 0; i < recordings; ++i) {
            const QString name = QStringLiteral("%1.%2.2026T%3:%4")
                                     .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                     .arg(1 + (i / 28) % 12, 2, 10, QLatin1Char('0'))
                                     .arg((i / 336) % 24, 2, 10, QLatin1Char('0'))
                                     .arg(i % 60, 2, 10, QLatin1Char('0')) +
                                 QStringLiteral(" %1").arg(i);
            QDir().mkpath(data + "/" + name);
            QFile file(data + "/" + name + "/" + name + ".txt");
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray::fromStdString(text.transcript(kilobytes * 1024)));
        }
    }
    for (const QFileInfo& folder : QDir(data).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
        textBytes += fileSize(folder.filePath() + "/" + folder.fileName() + ".txt");

    TranscriptSearch search(indexFile);
    // The event loop's longest wait for a 5 ms timer while the index is built.
    QElapsedTimer tick;
    qint64 longestStall = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longestStall = std::max(longestStall, tick.restart() - 5); });
    const auto cpuSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
    };
    const double cpuBefore = cpuSeconds();
    QElapsedTimer build;
    build.start();
    tick.start();
    heartbeat.start();
    QEventLoop building;
    QObject::connect(&search, &TranscriptSearch::progressChanged, &building, [&] {
        if (search.progress().passes > 0)
            building.quit();
    });
    search.useFolder(
        UniqueFd(::open(QFile::encodeName(data).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
        data);
    building.exec();
    heartbeat.stop();
    const double buildSeconds = static_cast<double>(build.elapsed()) / 1000.0;
    const long long indexBytes =
        fileSize(indexFile) + fileSize(indexFile + "-wal") + fileSize(indexFile + "-shm");
    std::printf(
        "first index: %.1f s (%.1f s of processor time) for %d recordings, %.0f MB of text; "
        "longest event-loop stall %lld ms\n",
        buildSeconds, cpuSeconds() - cpuBefore, recordings, static_cast<double>(textBytes) / 1e6,
        longestStall);
    std::printf("index size: %.0f MB = %.2f x the text (journal %.0f MB)\n",
                static_cast<double>(indexBytes) / 1e6,
                static_cast<double>(indexBytes) / static_cast<double>(textBytes),
                static_cast<double>(fileSize(indexFile + "-wal")) / 1e6);

    // Queries as typed, each answered with its matches and the snippets of the first 30 rows.
    const std::vector<QString> queries = {"выручка",    "Анна",  "\"релиз в марте\"",
                                          "релиз март", "вбаба", "quarterly"};
    std::vector<double> times;
    for (int round = 0; round < 10; ++round) {
        for (const QString& query : queries) {
            QElapsedTimer timer;
            timer.start();
            QEventLoop waiting;
            std::size_t matched = 0;
            search.search(query, [&](IndexResult<SearchMatches> result) {
                std::vector<long long> turns;
                if (result) {
                    matched = result.value().turns.size();
                    for (std::size_t i = 0; i < std::min<std::size_t>(30, matched); ++i)
                        turns.push_back(result.value().turns[i].turn);
                }
                search.snippets(query, turns, [&](auto) { waiting.quit(); });
            });
            waiting.exec();
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            if (round == 0)
                std::printf("  %-20s %zu recordings, %.1f ms\n", qPrintable(query), matched,
                            times.back());
        }
    }
    std::printf("query with 30 snippets: median %.1f ms, p90 %.1f ms (%zu queries)\n",
                percentile(times, 0.5), percentile(times, 0.9), times.size());

    // A transcript saved by this host: time until a query finds it.
    std::vector<double> findable;
    for (int round = 0; round < 5; ++round) {
        const QString name = QStringLiteral("Новая %1").arg(round);
        const QString word = QStringLiteral("уникальноеслово%1").arg(QChar(0x0430 + round));
        QDir().mkpath(data + "/" + name);
        QElapsedTimer timer;
        timer.start();
        {
            QFile file(data + "/" + name + "/" + name + ".txt");
            file.open(QIODevice::WriteOnly);
            file.write(("[00:01] Анна:\n" + word).toUtf8());
        }
        search.pathsChanged({data + "/" + name + "/" + name + ".txt"});
        bool found = false;
        while (!found && timer.elapsed() < 10000) {
            QEventLoop waiting;
            search.search(word, [&](IndexResult<SearchMatches> result) {
                found = result && !result.value().turns.empty();
                waiting.quit();
            });
            waiting.exec();
        }
        findable.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("saved transcript found after: median %.0f ms, worst %.0f ms\n",
                percentile(findable, 0.5), percentile(findable, 1.0));
    return 0;
}
