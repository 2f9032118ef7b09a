#include "app/UiSchemeHandler.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <utility>

#include "config/AppConfig.hpp"

namespace orvane {

UiSchemeHandler::UiSchemeHandler(EmbeddedUi ui, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), ui_(std::move(ui)) {}

void UiSchemeHandler::registerScheme() {
    QWebEngineUrlScheme scheme(config::kUiScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: the page needs a secure context for microphone capture and audio worklets.
    // CORS-enabled: module scripts and XMLHttpRequest of the page's own files need it.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void UiSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QByteArray method = job->requestMethod();
    if (method != "GET" && method != "HEAD") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QUrl url = job->requestUrl();
    if (url.host() != config::kUiHost) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto file = ui_.file(url.path(QUrl::FullyDecoded));
    if (!file) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    if (method == "GET")
        body->setData(file->content);
    body->open(QIODevice::ReadOnly);
    job->reply(file->mimeType, body);
}

}  // namespace orvane
