#pragma once

#include <QWebEnginePage>

namespace orvane {

// The main window's page. It stays on the embedded user interface: the bridge is granted to that
// page only, so navigations elsewhere are refused, and web links go to the system's browser.
class HostPage : public QWebEnginePage {
    Q_OBJECT
  public:
    HostPage(QWebEngineProfile* profile, QObject* parent);

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int line, const QString& source) override;
};

}  // namespace orvane
