#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>

#include "bridge/CommandRegistry.hpp"

namespace orvane {

// The object that the page reaches over the web channel as "orvane".
//
// Page to host: call(message) with the JSON text {"id": n, "command": name, "args": {...}}.
// Host to page: replied(message) with {"id": n, "ok": true, "value": ...} or
// {"id": n, "ok": false, "error": text}; eventEmitted(name, payload) with the payload as JSON
// text. The page is untrusted: a message that is not of this form is answered with an error
// when it carries a usable id (also a text that is not valid JSON, cut short or nested too deep,
// but begins with {"id": n), and otherwise dropped; the first dropped message is logged.
class CommandBridge : public QObject {
    Q_OBJECT
  public:
    // A call longer than this (in UTF-16 units) is refused unread: the largest argument, a text
    // file's content, stays well below it even with every character escaped.
    static constexpr qsizetype kMaxMessageChars = 64 * 1024 * 1024;

    CommandBridge(const CommandRegistry& commands, QObject* parent);

    Q_INVOKABLE void call(const QString& message);

    // Sends an event to every page connected to the bridge.
    void emitEvent(const QString& name, const QJsonValue& payload);
    // The same with a payload that is already JSON text, sent as it is (keeping its key order).
    void emitEventJson(const QString& name, const QString& payloadJson);

  signals:
    void replied(const QString& message);
    void eventEmitted(const QString& name, const QString& payload);

  private:
    void reply(double id, const CommandResult& result);

    const CommandRegistry& commands_;
    bool droppedLogged_ = false;
};

}  // namespace orvane
