/*
 * Checks every CommandArguments reader against one table of JSON inputs and expected outcomes.
 * Each Reader lambda calls one reader on key "a" and renders its result as text through the shown
 * overloads. A failed result renders as "error: " plus its message. The loop adds the prefix
 * naming argument a and command c to every expected error, so each table row states only the
 * error's tail.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>

#include "bridge/CommandArguments.hpp"

// The one reader of command arguments, for every type the commands read.

namespace orvane {
namespace {

// What a reader gave, as text: its value, or "error: " and the message.
QString shown(const bool& value) {
    // One shown overload exists for each value type the readers return, and the template below
    // picks one by the result's type.
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
QString shown(const qint64& value) {
    return QString::number(value);
}
QString shown(const QString& value) {
    return value;
}
QString shown(const QByteArray& value) {
    return QString::fromUtf8(value);
}
QString shown(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("(none)");
}
// Joining with '|' makes ["x","y"] compare as "x|y", and an empty list as "".
QString shown(const QStringList& value) {
    return value.join('|');
}
template <typename T>
QString shown(const ServiceResult<T>& result) {
    // An error renders as "error: " plus its message, which the loop matches against the prefixed
    // expected text.
    return result ? shown(result.value()) : QStringLiteral("error: ") + result.error().message;
}

using Reader = std::function<QString(const CommandArguments&)>;
// Every reader reads argument "a", matching the `a` named in the error prefix.
const QString key = QStringLiteral("a");
const Reader boolean = [](const CommandArguments& args) { return shown(args.boolean(key)); };
const Reader string = [](const CommandArguments& args) { return shown(args.string(key)); };
const Reader path = [](const CommandArguments& args) { return shown(args.path(key)); };
const Reader byteCount = [](const CommandArguments& args) { return shown(args.byteCount(key)); };
const Reader optionalString = [](const CommandArguments& args) {
    return shown(args.optionalString(key));
};
// The default true is what the missing and null cases expect.
const Reader flag = [](const CommandArguments& args) { return shown(args.flag(key, true)); };
const Reader stringList = [](const CommandArguments& args) { return shown(args.stringList(key)); };

TEST(CommandArguments, ReadsEachTypeAndNamesTheArgumentAndCommandInErrors) {
    struct Case {
        const char* type;
        Reader read;
        const char* args;
        const char* outcome;
    };
    const QString prefix = QStringLiteral("error: invalid args `a` for command `c`: ");
    // The rows cover a missing key, null, each wrong JSON type and the number edges: 2^53 is
    // accepted, while -1, 1.5 and 1e300 are refused. The refusal renders 1e300 as "1e+300".
    const Case cases[] = {
        {"boolean", boolean, R"({"a":false})", "false"},
        {"boolean", boolean, R"({})", "command c missing required key a"},
        {"boolean", boolean, R"({"a":null})", "invalid type: null, expected a boolean"},
        {"boolean", boolean, R"({"a":"yes"})", "invalid type: string \"yes\", expected a boolean"},
        {"string", string, R"({"a":"Запись"})", "Запись"},
        {"string", string, R"({"b":"x"})", "command c missing required key a"},
        {"string", string, R"({"a":1.5})", "invalid type: number 1.5, expected a string"},
        {"path", path, R"({"a":"/tmp/x y"})", "/tmp/x y"},
        {"path", path, R"({"a":[]})", "invalid type: sequence, expected a string"},
        {"byteCount", byteCount, R"({"a":0})", "0"},
        {"byteCount", byteCount, R"({"a":9007199254740992})", "9007199254740992"},
        {"byteCount", byteCount, R"({})", "command c missing required key a"},
        {"byteCount", byteCount, R"({"a":-1})",
         "invalid type: number -1, expected a whole number of bytes"},
        {"byteCount", byteCount, R"({"a":1.5})",
         "invalid type: number 1.5, expected a whole number of bytes"},
        {"byteCount", byteCount, R"({"a":1e300})",
         "invalid type: number 1e+300, expected a whole number of bytes"},
        {"byteCount", byteCount, R"({"a":"16"})",
         "invalid type: string \"16\", expected a whole number of bytes"},
        {"optionalString", optionalString, R"({})", "(none)"},
        {"optionalString", optionalString, R"({"a":null})", "(none)"},
        {"optionalString", optionalString, R"({"a":"t"})", "t"},
        {"optionalString", optionalString, R"({"a":true})",
         "invalid type: boolean `true`, expected a string"},
        {"flag", flag, R"({})", "true"},
        {"flag", flag, R"({"a":null})", "true"},
        {"flag", flag, R"({"a":false})", "false"},
        {"flag", flag, R"({"a":{}})", "invalid type: map, expected a boolean"},
        {"stringList", stringList, R"({})", ""},
        {"stringList", stringList, R"({"a":["x","y"]})", "x|y"},
        {"stringList", stringList, R"({"a":["x",2]})",
         "invalid type: sequence, expected a sequence of strings"},
        {"stringList", stringList, R"({"a":"x"})",
         "invalid type: string \"x\", expected a sequence of strings"},
    };
    for (const auto& c : cases) {
        // Each case parses its JSON into a fresh argument set for command "c".
        const CommandArguments args(QStringLiteral("c"),
                                    QJsonDocument::fromJson(QByteArray(c.args)).object());
        const QString expected = QString::fromUtf8(c.outcome);
        // Only outcomes opening with "command " or "invalid type" are errors. "(none)" and "" are
        // values, so they get no prefix.
        const bool isError = expected.startsWith(QStringLiteral("command ")) ||
                             expected.startsWith(QStringLiteral("invalid type"));
        // The type and raw arguments are streamed into the failure message, so a failing row can
        // be found.
        EXPECT_EQ(c.read(args), isError ? prefix + expected : expected) << c.type << " " << c.args;
    }
}

}  // namespace
}  // namespace orvane
