#pragma once

#include <QNetworkAccessManager>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

namespace orvane {

// Answers the page's streaming-token path under its own origin, as the maker's server does for a
// page in a browser: the token is asked for at the transcription service's token endpoint with
// the API key that the page sent in `Authorization`. The key goes only into that request's
// header: it is not kept, logged or put into an address. Every other request goes on to the
// handler of the page's files.
//
// A job of the custom scheme cannot carry a status code, so a refusal is answered with
// {"failedStatus": <status>, "failedText": <the service's answer>}, which the page's token
// client reads as the failure it stands for.
class StreamingTokenRelay : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    // streamingAddress: the streaming interface (ws/wss); its token endpoint is /v3/token on the
    // same host over http/https.
    StreamingTokenRelay(QWebEngineUrlSchemeHandler* pageFiles, const QUrl& streamingAddress,
                        QObject* parent);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    static QUrl tokenEndpointFor(const QUrl& streamingAddress);

  private:
    QWebEngineUrlSchemeHandler* pageFiles_;
    QUrl tokenEndpoint_;
    QNetworkAccessManager network_;
};

}  // namespace orvane
