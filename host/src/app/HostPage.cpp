#include "app/HostPage.hpp"

#include <QDesktopServices>
#include <QUrl>
#include <QtDebug>

#include "app/AppConfig.hpp"

namespace orvane {
namespace {

bool isEmbedded(const QUrl& url) {
    return url.scheme() == QString::fromLatin1(config::kUiScheme) && url.host() == config::kUiHost;
}

bool opensInBrowser(const QUrl& url) {
    const QString scheme = url.scheme();
    return scheme == QStringLiteral("https") || scheme == QStringLiteral("http") ||
           scheme == QStringLiteral("mailto") || scheme == QStringLiteral("tel");
}

// Stands in for a window that the page asks to open: it never loads anything, but hands web
// links to the system's browser and then goes away.
class PopupCatcher : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (opensInBrowser(url))
            QDesktopServices::openUrl(url);
        deleteLater();
        return false;
    }
};

}  // namespace

HostPage::HostPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame || isEmbedded(url))
        return true;
    if (type == NavigationTypeLinkClicked && opensInBrowser(url)) {
        QDesktopServices::openUrl(url);
    } else {
        qWarning("Refused to leave the application's page for %s", qPrintable(url.toString()));
    }
    return false;
}

QWebEnginePage* HostPage::createWindow(WebWindowType) {
    return new PopupCatcher(profile(), this);
}

void HostPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int line, const QString& source) {
    if (level == ErrorMessageLevel) {
        qWarning("[page] %s (%s:%d)", qPrintable(message), qPrintable(source), line);
    }
}

}  // namespace orvane
