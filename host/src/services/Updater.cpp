/*
 * Checks a manifest address for a newer version and, once one is offered, downloads, verifies and
 * installs it. check must succeed first, because it stores the offer that downloadAndInstall
 * matches by version and whose signature verifyAndInstall checks. The download streams into a
 * temporary file and reports Started, Progress and Finished events. The file's minisign signature
 * is then checked against the configured public key before the package is installed over the
 * installation folder. installing_ keeps a second download from starting meanwhile.
 */
#include "services/Updater.hpp"

#include <QDir>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <memory>
#include <utility>

#include "services/UpdateInstaller.hpp"

namespace orvane {
namespace {

constexpr int kTransferTimeoutMs = 30000;

QJsonObject progressEvent(const QString& name, const QJsonValue& data = QJsonValue::Undefined) {
    QJsonObject event{{QStringLiteral("event"), name}};
    if (!data.isUndefined())
        event.insert(QStringLiteral("data"), data);
    return event;
}

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    // A transfer that stalls for 30 seconds without data fails, and redirects from HTTPS to HTTP
    // are not followed.
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// Returns an empty string when the reply succeeded. A status other than 200 without a network
// error, such as 204, also counts as a failure; status 0 means there was no HTTP status and is not
// checked.
QString replyFailure(QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status != 0 && status != 200)
        return QStringLiteral("HTTP status %1").arg(status);
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return {};
}

}  // namespace

Updater::Updater(UpdaterSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

void Updater::check(std::function<void(ServiceResult<QJsonValue>)> done) {
    if (!settings_.manifest.isValid() || settings_.manifest.isEmpty()) {
        done(failure(QStringLiteral("no update endpoint is configured")));
        return;
    }
    QNetworkReply* reply = network_.get(requestFor(settings_.manifest));
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
        // Deleted later, so the reply can still be read further down in this handler.
        reply->deleteLater();
        if (const QString failed = replyFailure(reply); !failed.isEmpty()) {
            done(failure(QStringLiteral("failed to fetch the update manifest from %1: %2")
                             .arg(settings_.manifest.toString(), failed)));
            return;
        }
        auto offer =
            readUpdateManifest(reply->readAll(), settings_.runningVersion, updatePlatformKey());
        if (!offer) {
            done(offer.error());
            return;
        }
        offer_ = offer.value();
        // An empty offer is answered with null, and because offer_ was overwritten, no earlier
        // offer still stands.
        if (!offer_) {
            done(QJsonValue());
            return;
        }
        // An empty date or empty notes are sent as null rather than as empty strings.
        const auto nullable = [](const QString& text) {
            return text.isEmpty() ? QJsonValue() : QJsonValue(text);
        };
        done(QJsonValue(QJsonObject{
            {QStringLiteral("currentVersion"), settings_.runningVersion},
            {QStringLiteral("version"), offer_->version},
            {QStringLiteral("date"), nullable(offer_->pubDate)},
            {QStringLiteral("body"), nullable(offer_->notes)},
        }));
    });
}

void Updater::downloadAndInstall(const QString& version, ProgressHandler progress,
                                 std::function<void(ServiceResult<QJsonValue>)> done) {
    if (!offer_ || offer_->version != version) {
        done(failure(QStringLiteral("no update to version %1 has been offered").arg(version)));
        return;
    }
    if (installing_) {
        done(failure(QStringLiteral("an update is already being installed")));
        return;
    }
    // Shared with the reply's handlers, so the file lives as long as they do.
    auto package = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                    QStringLiteral("/orvane-update-XXXXXX.tar.gz"));
    if (!package->open()) {
        done(failure(
            QStringLiteral("failed to download the update: %1").arg(package->errorString())));
        return;
    }
    // Set only after the early returns, so a refused request never leaves the flag set.
    installing_ = true;
    QNetworkReply* reply = network_.get(requestFor(offer_->url));
    auto started = std::make_shared<bool>(false);
    auto received = std::make_shared<qint64>(0);
    // Sends Started only once, with the content length, or null when the server gave none.
    auto announce = [reply, started, progress] {
        if (*started)
            return;
        *started = true;
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        progress(progressEvent(
            QStringLiteral("Started"),
            QJsonObject{{QStringLiteral("contentLength"),
                         length.isValid() ? QJsonValue(length.toDouble()) : QJsonValue()}}));
    };
    connect(reply, &QNetworkReply::readyRead, this, [reply, package, received, announce, progress] {
        announce();
        const QByteArray block = reply->readAll();
        // A short write aborts the reply, which then finishes with an error and fails the install.
        if (package->write(block) != block.size())
            reply->abort();
        *received += block.size();
        progress(progressEvent(QStringLiteral("Progress"),
                               QJsonObject{{QStringLiteral("chunkLength"), double(block.size())}}));
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, package, received, announce, progress, done = std::move(done)] {
                reply->deleteLater();
                const auto fail = [this, &done](const QString& reason) {
                    installing_ = false;
                    done(failure(QStringLiteral("failed to download the update: %1").arg(reason)));
                };
                if (const QString failed = replyFailure(reply); !failed.isEmpty())
                    return fail(failed);
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                // A body shorter or longer than announced fails: receiving 1000 of 5000 bytes
                // gives "the download ended after 1000 of 5000 bytes".
                if (length.isValid() && length.toLongLong() != *received) {
                    return fail(QStringLiteral("the download ended after %1 of %2 bytes")
                                    .arg(*received)
                                    .arg(length.toLongLong()));
                }
                // Flushed so that the verifier and the installer read every byte written.
                if (!package->flush())
                    return fail(package->errorString());
                // Sends Started here as well, for a body that produced no readyRead.
                announce();
                progress(progressEvent(QStringLiteral("Finished")));
                verifyAndInstall(package->fileName(), done);
                // Cleared only after verification and installation return, so neither can overlap
                // another download.
                installing_ = false;
            });
}

void Updater::verifyAndInstall(const QString& packagePath,
                               const std::function<void(ServiceResult<QJsonValue>)>& done) {
    // The key is parsed on each install, so a bad configured key fails here rather than at
    // construction.
    auto key = parseMinisignPublicKey(settings_.publicKey);
    if (!key) {
        done(key.error());
        return;
    }
    if (auto verified = verifyMinisignFile(key.value(), offer_->signature, packagePath);
        !verified) {
        done(verified.error());
        return;
    }
    if (auto installed = installUpdatePackage(packagePath, settings_.installFolder); !installed) {
        done(installed.error());
        return;
    }
    done(QJsonValue());
}

}  // namespace orvane
