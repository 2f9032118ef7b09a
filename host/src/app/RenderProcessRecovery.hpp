#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QWebEnginePage>
#include <functional>

namespace orvane {

// Brings the page back when its render process ends (out of memory, a crash, killed): the window
// would otherwise stay blank for good. The page is loaded again with the reason in its address,
// so that it tells the user what happened; the host and whatever it runs (a recording) go on.
// A page that ends again soon after is loaded again after a pause, not in a tight loop.
class RenderProcessRecovery : public QObject {
    Q_OBJECT
  public:
    using RecordingCheck = std::function<bool()>;

    RenderProcessRecovery(QWebEnginePage* page, QUrl entry, RecordingCheck recording);

    // The address the page is loaded from after its process ended with `status`.
    static QUrl restoredEntry(const QUrl& entry,
                              QWebEnginePage::RenderProcessTerminationStatus status,
                              bool recording);

  private:
    void recover(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode);

    QWebEnginePage* page_;
    QUrl entry_;
    RecordingCheck recording_;
    QElapsedTimer sinceLastEnd_;
};

}  // namespace orvane
