#include "app/HostPage.hpp"

#include <QPointer>
#include <QUrl>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QtDebug>

#include "config/AppConfig.hpp"
#include "system/ExternalLinks.hpp"

namespace orvane {
namespace {

bool isEmbedded(const QUrl& url) {
    return url.scheme() == QString::fromLatin1(config::kUiScheme) && url.host() == config::kUiHost;
}

void openOutside(const QUrl& url) {
    if (auto opened = openLink(url.toString(QUrl::FullyEncoded)); !opened)
        qWarning("Refused to open %s: %s", qPrintable(url.toString()), qPrintable(opened.error()));
}

// Runs in a world of its own, apart from the page's scripts: notes when the user last pressed a
// key or a pointer button on the page (only the engine's own input events are trusted).
constexpr char kWatchGestures[] = R"(
for (const type of ["keydown", "mousedown", "pointerdown", "click"]) {
  window.addEventListener(type, (event) => {
    if (event.isTrusted) window.orvaneLastGesture = performance.now();
  }, true);
}
)";

// Whether the user acted on the page in the last five seconds (a browser's limit for opening a
// window), using that gesture up.
constexpr char kTakeGesture[] = R"((() => {
  const active = performance.now() - (window.orvaneLastGesture ?? -Infinity) < 5000;
  window.orvaneLastGesture = -Infinity;
  return active;
})())";

void refuse(const QUrl& url, const char* why) {
    qWarning("Refused to open %s outside the application: %s", qPrintable(url.toString()), why);
}

}  // namespace

HostPage::HostPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
    QWebEngineScript watcher;
    watcher.setName(QStringLiteral("orvane-gesture-watch"));
    watcher.setSourceCode(QString::fromLatin1(kWatchGestures));
    watcher.setInjectionPoint(QWebEngineScript::DocumentCreation);
    watcher.setWorldId(QWebEngineScript::ApplicationWorld);
    watcher.setRunsOnSubFrames(false);
    scripts().insert(watcher);
    // Asked when createWindow answers no page: a window the page wants opened (window.open, a
    // link with target _blank) goes to the system's handler only when the user asked for it.
    connect(this, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) {
                openAfterGesture(request.requestedUrl(), request.isUserInitiated());
            });
    // The embedded interface may use the microphone (live transcription); nothing else is granted.
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl& origin, Feature feature) {
                const bool granted = feature == MediaAudioCapture && isEmbedded(origin);
                setFeaturePermission(origin, feature,
                                     granted ? PermissionGrantedByUser : PermissionDeniedByUser);
            });
}

void HostPage::openAfterGesture(const QUrl& url, bool engineSawGesture) {
    QPointer<HostPage> self(this);
    runJavaScript(QString::fromLatin1(kTakeGesture), QWebEngineScript::ApplicationWorld,
                  [self, url, engineSawGesture](const QVariant& active) {
                      if (!self)
                          return;
                      if (engineSawGesture && active.toBool())
                          openOutside(url);
                      else
                          refuse(url, "no user gesture");
                  });
}

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    if (!isMainFrame || isEmbedded(url))
        return true;
    // The page stays; the address goes to the system's handler if the user has just acted on
    // the page (a click or a key press), as a browser requires for opening windows. The engine
    // does not tell a script's navigation from a click's (and has used the frame's activation up
    // by now), so the page's own input is watched from a world the page's scripts cannot reach.
    openAfterGesture(url, true);
    return false;
}

QWebEnginePage* HostPage::createWindow(WebWindowType) {
    return nullptr;
}

void HostPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                        int line, const QString& source) {
    if (level == ErrorMessageLevel) {
        qWarning("[page] %s (%s:%d)", qPrintable(message), qPrintable(source), line);
    }
}

}  // namespace orvane
