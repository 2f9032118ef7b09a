#pragma once

#include <QWebEnginePage>

namespace orvane {

// The main window's page. It stays on the embedded user interface: the bridge is granted to that
// page only, so navigations elsewhere are refused. Web, mail and phone links that the user
// follows (a click or key press on the page just before) go to the system's handler; the same
// addresses opened by a script alone are refused and logged. The page may use the microphone.
class HostPage : public QWebEnginePage {
    Q_OBJECT
  public:
    HostPage(QWebEngineProfile* profile, QObject* parent);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;

  private:
    // Opens the address with the system's handler if the user has just acted on the page, and
    // uses that gesture up; otherwise refuses it with a log line.
    void openAfterGesture(const QUrl& url, bool engineSawGesture);
};

}  // namespace orvane
