#include "app/UiSchemeHandler.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <utility>

#include "config/AppConfig.hpp"
#include "fs/SchemeRange.hpp"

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
    if (method == "HEAD") {
        body->open(QIODevice::ReadOnly);
        // Answered without a body, but a range is held against the file's size all the same.
        if (answerRange(job, file->content.size()).kind == RangeAnswer::Kind::Unsatisfiable)
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
        else
            job->reply(file->mimeType, body);
        return;
    }
    body->setData(file->content);
    body->open(QIODevice::ReadOnly);
    replyWithinRange(job, file->mimeType, body);
}

}  // namespace orvane
