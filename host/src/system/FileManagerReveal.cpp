/*
 * Sends one asynchronous ShowItems call to the freedesktop file manager service on the session
 * bus. It reports through done whether a reply without an error came back. The watcher is parented
 * to owner, so if owner is destroyed first, done is never called. Otherwise done runs from the
 * event loop once the reply arrives.
 */
#include "system/FileManagerReveal.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QUrl>
#include <cstdio>

namespace orvane {
namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kObject = QStringLiteral("/org/freedesktop/FileManager1");
const QString kInterface = QStringLiteral("org.freedesktop.FileManager1");
// A file manager started by the bus for this call may take a while to answer.
constexpr int kReplyTimeoutMs = 10'000;

}  // namespace

void showInFileManager(const QString& path, std::function<void(bool shown)> done, QObject* owner) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // With no session bus, done(false) runs synchronously, before showInFileManager returns.
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kObject, kInterface, QStringLiteral("ShowItems"));
    // The items as URIs, and no startup notification id.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // The call waits up to 10 seconds. A timeout comes back as an error reply, so it ends in
    // done(false).
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, done = std::move(done)]() {
                         // The reply has no arguments, so only its error state matters.
                         const QDBusPendingReply<> reply = *watcher;
                         if (reply.isError())
                             std::fprintf(stderr, "File manager did not show the folder: %s\n",
                                          qPrintable(reply.error().message()));
                         done(!reply.isError());
                         // deleteLater is used instead of delete because this code runs inside the
                         // watcher's own finished signal.
                         watcher->deleteLater();
                     });
}

}  // namespace orvane
