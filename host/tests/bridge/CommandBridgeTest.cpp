/*
 * Drives CommandBridge with raw call text and checks the JSON replies it emits through its replied
 * signal. The fixture registers one synchronous command, echo_flag, in a CommandRegistry built
 * from a list holding only that name. It parses every reply back into an object and keeps them in
 * arrival order. The tests cover replies keyed by id, the error texts for bad arguments and
 * malformed messages, the size limit, calls dropped for lack of a usable id, and events forwarded
 * as JSON text.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "bridge/CommandBridge.hpp"

namespace orvane {
namespace {

// A bridge with one command, echo_flag {flag: boolean} -> the flag, and the replies it sends.
class CommandBridgeTest : public ::testing::Test {
  protected:
    CommandBridgeTest() {
        // args.boolean yields either the flag or an error. Returning the error's message makes the
        // call fail, and the expected texts below show the bridge prefixing it with the argument
        // and command names. On success the boolean becomes the reply's value.
        commands_.addSync("echo_flag", [](const CommandArguments& args) -> CommandResult {
            auto flag = args.boolean("flag");
            if (!flag)
                return flag.error().message;
            return QJsonValue(flag.value());
        });
        // Replies arrive as JSON text and are parsed back so tests can compare whole objects. Text
        // that fails to parse would show up as an empty object.
        QObject::connect(&bridge_, &CommandBridge::replied, [this](const QString& message) {
            replies_.append(QJsonDocument::fromJson(message.toUtf8()).object());
        });
    }

    CommandRegistry commands_{{QStringLiteral("echo_flag")}};
    // Members are initialised in declaration order, so commands_ already exists when the bridge is
    // built from it.
    CommandBridge bridge_{commands_, nullptr};
    QList<QJsonObject> replies_;
};

// Both replies are present as soon as call() returns, in call order. An unknown command still gets
// an error reply that carries its id.
TEST_F(CommandBridgeTest, AnswersEachCallByItsId) {
    bridge_.call(R"({"id": 3, "command": "echo_flag", "args": {"flag": true}})");
    bridge_.call(R"({"id": 4, "command": "missing", "args": {}})");
    ASSERT_EQ(replies_.size(), 2);
    EXPECT_EQ(replies_[0], QJsonObject({{"id", 3}, {"ok", true}, {"value", true}}));
    EXPECT_EQ(replies_[1],
              QJsonObject({{"id", 4}, {"ok", false}, {"error", "command missing not found"}}));
}

TEST_F(CommandBridgeTest, ArgumentErrorsNameTheArgumentAndTheCommand) {
    // Each pair is a raw call and its exact expected error. A missing args field reads like an
    // empty object. Args that are not an object, or a command name that is not a string, fail
    // before any argument is checked.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":1,"command":"echo_flag","args":{}})",
         "invalid args `flag` for command `echo_flag`: command echo_flag missing required key "
         "flag"},
        {R"({"id":1,"command":"echo_flag"})",
         "invalid args `flag` for command `echo_flag`: command echo_flag missing required key "
         "flag"},
        {R"({"id":1,"command":"echo_flag","args":{"flag":1}})",
         "invalid args `flag` for command `echo_flag`: invalid type: number 1, expected a "
         "boolean"},
        {R"({"id":1,"command":"echo_flag","args":{"flag":null}})",
         "invalid args `flag` for command `echo_flag`: invalid type: null, expected a boolean"},
        {R"({"id":1,"command":"echo_flag","args":[true]})",
         "invalid args for command `echo_flag`: the arguments must be an object"},
        {R"({"id":1,"command":5})", "malformed command call: the command name must be a string"},
    };
    // replies_ is cleared for each case, so index 0 is always this case's reply.
    for (const auto& [message, error] : cases) {
        replies_.clear();
        bridge_.call(QString::fromUtf8(message));
        ASSERT_EQ(replies_.size(), 1) << message;
        EXPECT_EQ(replies_[0].value("error").toString().toStdString(), error) << message;
        EXPECT_FALSE(replies_[0].value("ok").toBool());
    }
}

// However broken the rest, a message that begins with a usable id gets its answer, so that the
// caller's promise settles.
TEST_F(CommandBridgeTest, MalformedCallsWithAnIdAreEachAnswered) {
    // Five thousand nested brackets. The checks below expect this call to be refused as not valid
    // JSON rather than as a bad argument.
    const QString deep = QString("[").repeated(5000) + QString("]").repeated(5000);
    // The ids run from 7 to 13 in order, so reply i must carry id 7 + i. That holds only if each
    // message gets exactly one reply and the replies keep call order.
    const QStringList burst{
        R"({"id": 7, "command": "echo_flag", "args": {"flag": tru)",
        R"({"id":8,"command":"echo_flag","args":{"flag":true}} trailing)",
        QStringLiteral(R"({"id": 9, "command": "echo_flag", "args": {"flag": %1}})").arg(deep),
        R"({"id":10,"command":"echo_flag","args":"flag"})",
        R"({"id":11,"command":["echo_flag"]})",
        R"({"id":12})",
        QStringLiteral("{\"id\":13,\"command\":\"echo_flag\",\"args\":{\"flag\":\"\x01\"")
            .append(QString(100000, 'x')),
    };
    for (const QString& message : burst)
        bridge_.call(message);
    ASSERT_EQ(replies_.size(), burst.size());
    for (qsizetype i = 0; i < burst.size(); ++i) {
        EXPECT_EQ(replies_[i].value("id").toInt(), 7 + i) << burst[i].left(80).toStdString();
        EXPECT_FALSE(replies_[i].value("ok").toBool());
        // Indexes 0, 1, 2 and 6 (truncated, trailing text, too deep, cut off after a control
        // character) fail as JSON. Index 3 passes a string as args. Indexes 4 and 5 have an
        // unusable or missing command.
        EXPECT_TRUE(replies_[i].value("error").toString().startsWith(
            i < 3 || i == 6 ? "malformed command call: not valid JSON"
                            : (i == 3 ? "invalid args" : "malformed command call")))
            << replies_[i].value("error").toString().toStdString();
    }
}

// Appending kMaxMessageChars spaces puts each message over the limit. The first message begins
// with its id, so it still gets a refusal. The second has its id after the padding, so nothing is
// sent.
TEST_F(CommandBridgeTest, OversizedCallsAreRefusedUnread) {
    const QString padding(CommandBridge::kMaxMessageChars, ' ');
    bridge_.call(QStringLiteral(R"({"id": 21, "command": "echo_flag", "args": {"flag": true}})") +
                 padding);
    bridge_.call(padding + QStringLiteral(R"({"id": 22})"));
    ASSERT_EQ(replies_.size(), 1);
    EXPECT_EQ(replies_[0].value("id").toInt(), 21);
    EXPECT_FALSE(replies_[0].value("ok").toBool());
    EXPECT_TRUE(replies_[0].value("error").toString().startsWith("Слишком большой вызов команды"));
}

TEST_F(CommandBridgeTest, MessagesWithoutAUsableIdAreDropped) {
    // None of these has a usable id. They are empty, unparsable, not an object, without an id, or
    // have an id that is a string, negative, fractional, or too large for an integer. With no id a
    // reply cannot be addressed, so each is dropped silently.
    for (const char* message :
         {"", "{", "[]", "null", "42", R"({"command":"echo_flag"})", R"({"id":"1"})",
          R"({"id":-1,"command":"echo_flag"})", R"({"id":1.5,"command":"echo_flag"})",
          R"({"id":1e300,"command":"echo_flag"})"}) {
        bridge_.call(QString::fromUtf8(message));
    }
    EXPECT_TRUE(replies_.isEmpty());
}

// eventEmitted carries the payload serialised as compact JSON. A default QJsonValue is null, so it
// is sent as the text null.
TEST_F(CommandBridgeTest, EventsCarryTheirPayloadAsJsonText) {
    QList<std::pair<QString, QString>> events;
    QObject::connect(&bridge_, &CommandBridge::eventEmitted,
                     [&](const QString& name, const QString& payload) {
                         events.append({name, payload});
                     });
    bridge_.emitEvent("tray-toggle-recording", QJsonValue());
    bridge_.emitEvent("native-recording-event", QJsonObject{{"type", "started"}});
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0], std::make_pair(QString("tray-toggle-recording"), QString("null")));
    EXPECT_EQ(events[1].second, R"({"type":"started"})");
}

}  // namespace
}  // namespace orvane
