/*
 * Checks for updates and downloads, verifies and installs them through one QNetworkAccessManager.
 * check fetches the manifest and stores offer_. downloadAndInstall needs that offer, so check must
 * run first and the version passed must match it. The download streams to a temporary file. Its
 * handlers share state through shared pointers, and any refusal aborts the reply and is reported
 * by the finished handler. verifyAndInstall then checks the key, the signature and the signed
 * version before replacing files. installing_ keeps downloads from overlapping.
 */
#include "updater/Updater.hpp"

#include <QDir>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <memory>
#include <utility>

#include "updater/UpdateInstaller.hpp"

namespace orvane {
namespace {

// The transfer timeout aborts a request once no data has moved for 30 seconds, not after a fixed
// total time.
constexpr int kTransferTimeoutMs = 30000;
// 1 MiB caps how much the reply buffers ahead of the file.
constexpr qint64 kDownloadBufferBytes = 1 << 20;

// Leaving data Undefined omits the "data" key, as the "Finished" event does.
QJsonObject progressEvent(const QString& name, const QJsonValue& data = QJsonValue::Undefined) {
    QJsonObject event{{QStringLiteral("event"), name}};
    if (!data.isUndefined())
        event.insert(QStringLiteral("data"), data);
    return event;
}

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(kTransferTimeoutMs);
    // Redirects are followed, except from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// Answers empty on success. A status other than 200 that came without a network error, such as
// 204, is reported by its number. Otherwise Qt's error text is used. Status 0 means no HTTP status
// was read.
QString replyFailure(QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status != 0 && status != 200)
        return QStringLiteral("HTTP status %1").arg(status);
    if (reply->error() != QNetworkReply::NoError)
        return reply->errorString();
    return {};
}

// Who updates the running installation: "user" (this updater), "system" (the package manager)
// or "none" (a development build, a copy among other files).
QString installationKind(const QString& folder) {
    // A folder that is not a recognised installation reports "none".
    auto installation = findInstallation(folder);
    if (!installation)
        return QStringLiteral("none");
    return installation.value().kind == Installation::Kind::User ? QStringLiteral("user")
                                                                 : QStringLiteral("system");
}

}  // namespace

Updater::Updater(UpdaterSettings settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

void Updater::check(std::function<void(ServiceResult<QJsonValue>)> done) {
    // An invalid or empty manifest address fails at once, before any request.
    if (!settings_.manifest.isValid() || settings_.manifest.isEmpty()) {
        done(failure(QStringLiteral("no update endpoint is configured")));
        return;
    }
    QNetworkReply* reply = network_.get(requestFor(settings_.manifest));
    // The reply is freed only after this handler returns, so it can still be read here.
    connect(reply, &QNetworkReply::finished, this, [this, reply, done = std::move(done)] {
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
        // Each successful check replaces the offer, and a check that finds nothing newer clears
        // it. A later install of an earlier offer is then refused. A failed check keeps the
        // previous offer.
        offer_ = offer.value();
        if (!offer_) {
            done(QJsonValue());
            return;
        }
        // Empty notes or dates become JSON null rather than "".
        const auto nullable = [](const QString& text) {
            return text.isEmpty() ? QJsonValue() : QJsonValue(text);
        };
        done(QJsonValue(QJsonObject{
            {QStringLiteral("currentVersion"), settings_.runningVersion},
            {QStringLiteral("version"), offer_->version},
            {QStringLiteral("date"), nullable(offer_->pubDate)},
            {QStringLiteral("body"), nullable(offer_->notes)},
            {QStringLiteral("installation"), installationKind(settings_.installFolder)},
        }));
    });
}

void Updater::downloadAndInstall(const QString& version, ProgressHandler progress,
                                 std::function<void(ServiceResult<QJsonValue>)> done) {
    // Only the version of the latest offer can be installed.
    if (!offer_ || offer_->version != version) {
        done(failure(QStringLiteral("no update to version %1 has been offered").arg(version)));
        return;
    }
    if (installing_) {
        done(failure(QStringLiteral("an update is already being installed")));
        return;
    }
    // Refused before any download when nothing here may be replaced.
    if (auto installation = replaceableInstallation(settings_.installFolder); !installation) {
        done(installation.error());
        return;
    }
    // Shared ownership keeps the temporary file alive for as long as the reply handlers hold it.
    auto package = std::make_shared<QTemporaryFile>(QDir::tempPath() +
                                                    QStringLiteral("/orvane-update-XXXXXX.tar.gz"));
    if (!package->open()) {
        done(failure(
            QStringLiteral("failed to download the update: %1").arg(package->errorString())));
        return;
    }
    // The flag is set only after every early return, so none of them leaves it set.
    installing_ = true;
    QNetworkReply* reply = network_.get(requestFor(offer_->url));
    // The network thread stops reading ahead of what has reached the file.
    reply->setReadBufferSize(kDownloadBufferBytes);
    const qint64 limit = settings_.maxDownloadBytes;
    // Each lambda holds copies of these pointers, so all handlers see one started flag, byte count
    // and refusal.
    auto started = std::make_shared<bool>(false);
    auto received = std::make_shared<qint64>(0);
    auto refusal = std::make_shared<QString>();
    // Only the first reason is kept. The abort ends in finished, which then reports that reason
    // instead of the abort error.
    const auto refuse = [reply, refusal](const QString& reason) {
        if (refusal->isEmpty())
            *refusal = reason;
        reply->abort();
    };
    const auto tooLarge = [limit](qint64 bytes) {
        return QStringLiteral("the package is larger than the limit of %1 bytes (%2 bytes or more)")
            .arg(limit)
            .arg(bytes);
    };
    // Sends "Started" once, from the first data or, for an empty body, from the finished handler.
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
    // The declared length can refuse a package before any body arrives. With a limit of 500000000
    // bytes, a header of 600000000 is refused here.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, limit, refuse, tooLarge] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit)
            refuse(tooLarge(length.toLongLong()));
    });
    connect(reply, &QNetworkReply::readyRead, this,
            [reply, package, received, announce, progress, limit, refuse, tooLarge, refusal] {
                // Data still arriving after a refusal is dropped.
                if (!refusal->isEmpty())
                    return;
                announce();
                const QByteArray block = reply->readAll();
                // Counting the bytes actually received enforces the limit even when Content-Length
                // is absent or wrong. For example, 499999000 received plus a 2000-byte block gives
                // 500001000, which is refused.
                if (*received + block.size() > limit)
                    return refuse(tooLarge(*received + block.size()));
                if (package->write(block) != block.size())
                    return refuse(package->errorString());
                *received += block.size();
                progress(progressEvent(
                    QStringLiteral("Progress"),
                    QJsonObject{{QStringLiteral("chunkLength"), double(block.size())}}));
            });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, package, received, refusal, announce, progress, done = std::move(done)] {
                reply->deleteLater();
                // Every download failure clears installing_ before reporting.
                const auto fail = [this, &done](const QString& reason) {
                    installing_ = false;
                    done(failure(QStringLiteral("failed to download the update: %1").arg(reason)));
                };
                if (!refusal->isEmpty())
                    return fail(*refusal);
                if (const QString failed = replyFailure(reply); !failed.isEmpty())
                    return fail(failed);
                const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                // A body shorter or longer than its declared length counts as a failed download.
                if (length.isValid() && length.toLongLong() != *received) {
                    return fail(QStringLiteral("the download ended after %1 of %2 bytes")
                                    .arg(*received)
                                    .arg(length.toLongLong()));
                }
                // The buffered bytes must reach the file before verification reopens it by name.
                if (!package->flush())
                    return fail(package->errorString());
                announce();
                progress(progressEvent(QStringLiteral("Finished")));
                // verifyAndInstall runs synchronously and reports through done itself, so
                // installing_ is cleared after it on every outcome.
                verifyAndInstall(package->fileName(), done);
                installing_ = false;
            });
}

void Updater::verifyAndInstall(const QString& packagePath,
                               const std::function<void(ServiceResult<QJsonValue>)>& done) {
    // The key is parsed from settings at each install, so a bad key fails only here, after the
    // download.
    auto key = parseMinisignPublicKey(settings_.publicKey);
    if (!key) {
        done(key.error());
        return;
    }
    auto verified = verifyMinisignFile(key.value(), offer_->signature, packagePath);
    if (!verified) {
        done(verified.error());
        return;
    }
    const auto version = trustedCommentField(verified.value(), QStringLiteral("version"));
    // An empty optional never equals a QString, so a comment without a version field fails and is
    // shown as "(none)".
    if (version != offer_->version) {
        done(failure(QStringLiteral("signature verification failed: the package is signed for "
                                    "version %1, not for the offered version %2")
                         .arg(version.value_or(QStringLiteral("(none)")), offer_->version)));
        return;
    }
    // installUpdatePackage checks the installation again, since it may have changed during the
    // download.
    if (auto installed = installUpdatePackage(packagePath, settings_.installFolder); !installed) {
        done(installed.error());
        return;
    }
    // Success is reported as JSON null.
    done(QJsonValue());
}

}  // namespace orvane
