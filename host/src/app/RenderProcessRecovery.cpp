/*
 * Reloads the page from its entry address each time its render process ends, adding the reason
 * and, when the check says so, a recording flag to the query. The recovery object is a child of
 * the page and goes with it. An end less than ten seconds after the previous one delays the reload
 * by five seconds.
 */
#include "app/RenderProcessRecovery.hpp"

#include <QTimer>
#include <QUrlQuery>
#include <QtDebug>
#include <utility>

namespace orvane {
namespace {

// A page whose process ends within this long of the last end is loaded again only after the pause.
constexpr qint64 kSoonAfterMs = 10'000;
constexpr int kPauseMs = 5'000;

// Abnormal and crashed both read as crashed; a status outside the switch reads as ended.
const char* reasonOf(QWebEnginePage::RenderProcessTerminationStatus status) {
    switch (status) {
        case QWebEnginePage::NormalTerminationStatus:
            return "ended";
        case QWebEnginePage::AbnormalTerminationStatus:
        case QWebEnginePage::CrashedTerminationStatus:
            return "crashed";
        case QWebEnginePage::KilledTerminationStatus:
            return "killed";
    }
    return "ended";
}

}  // namespace

RenderProcessRecovery::RenderProcessRecovery(QWebEnginePage* page, QUrl entry,
                                             RecordingCheck recording)
    : QObject(page), page_(page), entry_(std::move(entry)), recording_(std::move(recording)) {
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, &RenderProcessRecovery::recover);
}

QUrl RenderProcessRecovery::restoredEntry(const QUrl& entry,
                                          QWebEnginePage::RenderProcessTerminationStatus status,
                                          bool recording) {
    QUrl address = entry;
    // A fresh query replaces any query the entry had. Example: a crash while recording gives
    // ?restored=crashed&recording=1.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("restored"), QString::fromLatin1(reasonOf(status)));
    if (recording)
        query.addQueryItem(QStringLiteral("recording"), QStringLiteral("1"));
    address.setQuery(query);
    return address;
}

void RenderProcessRecovery::recover(QWebEnginePage::RenderProcessTerminationStatus status,
                                    int exitCode) {
    // The timer is invalid until the first end, so the first end is never soon; it restarts on
    // every end, so the gap is measured from the latest one.
    const bool soon = sinceLastEnd_.isValid() && sinceLastEnd_.elapsed() < kSoonAfterMs;
    sinceLastEnd_.start();
    qWarning("The page's render process %s (exit code %d); loading the page again",
             reasonOf(status), exitCode);
    // Loaded from the event loop: the engine is still tearing the old process down.
    QTimer::singleShot(soon ? kPauseMs : 0, page_, [this, status] {
        // An empty recording check counts as not recording.
        page_->load(restoredEntry(entry_, status, recording_ && recording_()));
    });
}

}  // namespace orvane
