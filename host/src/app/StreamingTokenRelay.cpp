/*
 * Serves the page's custom scheme. Token-path requests are answered by asking the streaming
 * service's token endpoint, and every other request goes to the page-files handler, which this
 * object adopts as a child. A token request must be a GET to the interface host with a usable key
 * and lifetime, and it becomes one outgoing GET. A deadline timer, a size check on each read and
 * the finished signal watch the reply. Whichever reaches the job first answers it; the others find
 * the job gone or the reply canceled and stay silent.
 */
#include "app/StreamingTokenRelay.hpp"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>

#include "common/StreamingTokenRules.hpp"
#include "config/AppConfig.hpp"

namespace orvane {
namespace {

namespace rules = streaming_token;

constexpr qint64 kMaxAnswerBytes = rules::kMaxAnswerBytes;

QString textOf(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void replyJson(QWebEngineUrlRequestJob* job, const QByteArray& body) {
    // The buffer is a child of the job, so it lives while the engine reads it and is freed with
    // the job.
    auto* buffer = new QBuffer(job);
    buffer->setData(body);
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArrayLiteral("application/json"), buffer);
}

void replyFailure(QWebEngineUrlRequestJob* job, int status, const QString& text) {
    // Example: status 401 with text T is sent as the ordinary JSON body
    // {"failedStatus":401,"failedText":T}.
    const QJsonObject failure{{QStringLiteral("failedStatus"), status},
                              {QStringLiteral("failedText"), text}};
    replyJson(job, QJsonDocument(failure).toJson(QJsonDocument::Compact));
}

QByteArray headerOf(const QMap<QByteArray, QByteArray>& headers, const QByteArray& name) {
    // Header names match without regard to case; the first match in the map's key order wins, and
    // a missing header yields an empty array.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

}  // namespace

StreamingTokenRelay::StreamingTokenRelay(QWebEngineUrlSchemeHandler* pageFiles,
                                         const QUrl& streamingAddress, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent),
      pageFiles_(pageFiles),
      tokenEndpoint_(tokenEndpointFor(streamingAddress)) {
    pageFiles_->setParent(this);
    // The key travels in a header: a redirect must not carry it to another address.
    network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QUrl StreamingTokenRelay::tokenEndpointFor(const QUrl& streamingAddress) {
    QUrl endpoint = streamingAddress.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment |
                                              QUrl::RemoveUserInfo | QUrl::StripTrailingSlash);
    // Only ws maps to http; wss and any other scheme map to https. The service path is appended to
    // whatever path the streaming address has.
    endpoint.setScheme(streamingAddress.scheme() == QStringLiteral("ws") ? QStringLiteral("http")
                                                                         : QStringLiteral("https"));
    endpoint.setPath(endpoint.path() + textOf(rules::kServicePath));
    return endpoint;
}

void StreamingTokenRelay::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    // Compared on the decoded path, so an escaped spelling of the token path still reaches the
    // relay instead of the page files.
    if (url.path(QUrl::FullyDecoded) != textOf(rules::kPagePath)) {
        pageFiles_->requestStarted(job);
        return;
    }
    if (job->requestMethod() != "GET" || url.host() != config::kUiHost) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QByteArray apiKey = headerOf(job->requestHeaders(), QByteArrayLiteral("Authorization"));
    if (!rules::isUsableApiKey(apiKey.toStdString())) {
        replyFailure(job, 401, textOf(rules::kMissingKeyText));
        return;
    }
    const auto lifetime =
        rules::lifetimeOf(QUrlQuery(url)
                              .queryItemValue(textOf(rules::kLifetimeParameter), QUrl::FullyDecoded)
                              .toStdString());
    if (!lifetime) {
        replyFailure(job, 400, textOf(rules::kLifetimeText));
        return;
    }

    // The outgoing query is rebuilt from the parsed number alone; nothing else in the page's query
    // is passed on.
    QUrl upstream = tokenEndpoint_;
    upstream.setQuery(textOf(rules::kLifetimeParameter) + QLatin1Char('=') +
                      QString::number(*lifetime));
    QNetworkRequest request(upstream);
    request.setRawHeader(QByteArrayLiteral("Authorization"), apiKey);
    QNetworkReply* reply = network_.get(request);
    // A page that goes away takes its job with it; the request to the service ends then too.
    QPointer<QWebEngineUrlRequestJob> answerTo(job);
    // If the job is destroyed first, the reply is aborted, and the finished handler then finds
    // answerTo null.
    connect(job, &QObject::destroyed, reply, &QNetworkReply::abort);
    // The answer is read as it arrives: one larger than a token answer, or one that takes longer
    // than the deadline, ends the request at once instead of being held in memory or waited for.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply, answerTo] {
        if (answerTo)
            replyFailure(answerTo, 504,
                         QStringLiteral("The streaming token service did not answer in time"));
        reply->abort();
    });
    deadline->start(rules::kServiceDeadlineMs);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, answerTo] {
        // Nothing reads the reply before finished, so bytesAvailable counts the whole answer so
        // far; once over the limit, the job gets 502 and the reply is aborted.
        if (reply->bytesAvailable() <= kMaxAnswerBytes)
            return;
        if (answerTo)
            replyFailure(answerTo, 502, textOf(rules::kAnswerTooLargeText));
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, answerTo] {
        reply->deleteLater();
        // Already answered when the deadline or the size ended the request.
        if (!answerTo || reply->error() == QNetworkReply::OperationCanceledError)
            return;
        // A status of zero means no HTTP answer arrived at all, so the network error text is
        // passed on with 502.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 0) {
            qWarning("Streaming token request failed: %s", qPrintable(reply->errorString()));
            replyFailure(answerTo, 502,
                         QStringLiteral("The streaming token service could not be reached: ") +
                             reply->errorString());
            return;
        }
        // Reading one byte past the limit tells an answer of exactly the limit from a larger one.
        const QByteArray body = reply->read(kMaxAnswerBytes + 1);
        if (body.size() > kMaxAnswerBytes) {
            replyFailure(answerTo, 502, textOf(rules::kAnswerTooLargeText));
            return;
        }
        if (status >= 200 && status < 300) {
            replyJson(answerTo, body);
            return;
        }
        // A non-2xx answer keeps the service's own status; its body, or the reason phrase when the
        // body is empty, becomes failedText.
        const QString text =
            body.isEmpty() ? reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString()
                           : QString::fromUtf8(body);
        replyFailure(answerTo, status, text);
    });
}

}  // namespace orvane
