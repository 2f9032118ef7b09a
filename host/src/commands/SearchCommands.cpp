/*
 * Puts the transcript index behind three page commands and forwards the index's progress to the
 * page as an event. search_sync opens the chosen data folder through the file scope, then either
 * refreshes the index or points it at that folder. search_query and search_snippets check their
 * arguments, start the index's asynchronous work and turn the results into JSON. The index and the
 * bridge are held through QPointer. When the index is gone, a command answers null, and no
 * progress event is sent without both of them.
 */
#include "commands/SearchCommands.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <QJsonArray>
#include <QPointer>

namespace orvane {
namespace {

// Longer texts are no search of a person; refused with an error rather than cut silently.
constexpr qsizetype kLongestQuery = 1000;
// This is the most turns a single search_snippets call may ask for.
constexpr qsizetype kMostSnippets = 200;
constexpr double kLargestTurn = 9007199254740992.0;  // 2^53: exact in a JSON number

QJsonObject progressJson(const SearchProgress& progress) {
    return QJsonObject{{QStringLiteral("state"), QString::fromLatin1(stateName(progress.state))},
                       {QStringLiteral("done"), progress.done},
                       {QStringLiteral("total"), progress.total}};
}

// Errors from args.string pass through unchanged. Only a present string longer than 1000 UTF-16
// code units gets the extra refusal.
ServiceResult<QString> queryArgument(const CommandArguments& args) {
    auto query = args.string(QStringLiteral("query"));
    if (query && query.value().size() > kLongestQuery)
        return args.invalid(QStringLiteral("query"),
                            QStringLiteral("longer than %1 characters").arg(kLongestQuery));
    return query;
}

// Each entry must be a JSON number holding a whole value from 0 to 2^53. For example, 12 passes,
// while 12.5 fails the round trip through long long, and -1 and "12" are refused. The range checks
// come first, so the cast only ever sees values in range.
ServiceResult<std::vector<long long>> turnsArgument(const CommandArguments& args) {
    const QJsonValue value = args.values().value(QStringLiteral("turns"));
    if (!value.isArray())
        return args.invalid(QStringLiteral("turns"), QStringLiteral("expected a list of turns"));
    const QJsonArray list = value.toArray();
    if (list.size() > kMostSnippets)
        return args.invalid(QStringLiteral("turns"),
                            QStringLiteral("more than %1 turns").arg(kMostSnippets));
    std::vector<long long> turns;
    for (const QJsonValue& turn : list) {
        const double number = turn.toDouble(-1);
        if (!turn.isDouble() || number < 0 || number > kLargestTurn ||
            number != static_cast<double>(static_cast<long long>(number)))
            return args.invalid(QStringLiteral("turns"), QStringLiteral("not a turn number"));
        turns.push_back(static_cast<long long>(number));
    }
    return turns;
}

// The snippet's text in pieces, the matching words marked.
QJsonArray snippetParts(const std::string& text) {
    QJsonArray parts;
    const QString whole = QString::fromStdString(text);
    const QString start = QString::fromUtf8(kMatchStart);
    const QString end = QString::fromUtf8(kMatchEnd);
    qsizetype at = 0;
    while (at < whole.size()) {
        const qsizetype open = whole.indexOf(start, at);
        const qsizetype plainEnd = open < 0 ? whole.size() : open;
        if (plainEnd > at)
            parts.append(QJsonObject{{QStringLiteral("text"), whole.mid(at, plainEnd - at)},
                                     {QStringLiteral("match"), false}});
        if (open < 0)
            break;
        // A start marker with no end marks everything up to the text's end. `at` then moves past
        // the size, and the loop stops.
        qsizetype close = whole.indexOf(end, open + start.size());
        if (close < 0)
            close = whole.size();
        parts.append(QJsonObject{
            {QStringLiteral("text"), whole.mid(open + start.size(), close - open - start.size())},
            {QStringLiteral("match"), true}});
        at = close + end.size();
    }
    return parts;
}

}  // namespace

void registerSearchCommands(CommandRegistry& commands, TranscriptSearch& search,
                            const FileSystem& files, const AppFolders& folders,
                            CommandBridge& bridge) {
    QPointer<TranscriptSearch> index(&search);
    const FileSystem* fs = &files;
    const AppFolders* where = &folders;
    QPointer<CommandBridge> events(&bridge);
    // Because the bridge is the connection's context, the connection ends with the bridge.
    QObject::connect(&search, &TranscriptSearch::progressChanged, &bridge, [index, events] {
        if (index && events)
            events->emitEvent(kSearchProgressEvent, progressJson(index->progress()));
    });

    commands.addSync(
        QStringLiteral("search_sync"),
        [=](const CommandArguments& args) -> ServiceResult<QJsonValue> {
            auto folder = args.string(QStringLiteral("folder"));
            if (!folder)
                return folder.error();
            const QString path = pathForCall(folder.value(), *where, std::nullopt);
            const QString operation = QStringLiteral("search folder");
            // The final link is followed for read intent. The last name is then opened relative to
            // its located parent with O_NOFOLLOW and O_DIRECTORY, so a name that is now a link or
            // not a directory fails with its errno.
            auto place = fs->locate(path, FileScope::Last::Follow, FileScope::Intent::Read);
            if (!place)
                return refusalError(place.error(), operation, path);
            UniqueFd opened(::openat(place.value().folder.get(), place.value().name.constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!opened.valid())
                return fileError(operation, place.value().path, errno);
            if (!index)
                return QJsonValue();
            // When the same folder is already indexed, it is refreshed and the descriptor just
            // opened goes unused. Otherwise the descriptor is handed to the index.
            if (index->folderPath() == place.value().path)
                index->refreshAll();
            else
                index->useFolder(std::move(opened), place.value().path);
            // The answer is the progress at this moment; building continues after the reply.
            return QJsonValue(progressJson(index->progress()));
        });

    commands.add(QStringLiteral("search_query"), [=](const CommandArguments& args,
                                                     CommandReply reply) {
        auto query = queryArgument(args);
        // An argument error is answered with its message as the reply itself.
        if (!query)
            return reply(query.error().message);
        if (!index)
            return reply(QJsonValue());
        // The result callback captures the QPointer, so it reads progress only if the index still
        // exists when the results arrive. Turn numbers are sent as doubles.
        index->search(query.value(), [index, reply](IndexResult<SearchMatches> result) {
            if (!result)
                return reply(QStringLiteral("search failed: ") +
                             QString::fromStdString(result.error().message));
            QJsonArray matches;
            for (const TurnMatch& match : result.value().turns)
                matches.append(
                    QJsonObject{{QStringLiteral("recording"), QString::fromStdString(match.folder)},
                                {QStringLiteral("turn"), static_cast<double>(match.turn)}});
            QJsonArray names;
            for (const std::string& name : result.value().names)
                names.append(QString::fromStdString(name));
            reply(
                QJsonValue(QJsonObject{{QStringLiteral("matches"), matches},
                                       {QStringLiteral("names"), names},
                                       {QStringLiteral("progress"),
                                        index ? progressJson(index->progress()) : QJsonObject()}}));
        });
    });

    commands.add(QStringLiteral("search_snippets"), [=](const CommandArguments& args,
                                                        CommandReply reply) {
        auto query = queryArgument(args);
        if (!query)
            return reply(query.error().message);
        // The query is checked before the turns, so a bad query is the error reported when both
        // are wrong.
        auto turns = turnsArgument(args);
        if (!turns)
            return reply(turns.error().message);
        if (!index)
            return reply(QJsonValue());
        index->snippets(
            query.value(), std::move(turns.value()),
            [reply](IndexResult<std::vector<TurnSnippet>> result) {
                if (!result)
                    return reply(QStringLiteral("search failed: ") +
                                 QString::fromStdString(result.error().message));
                QJsonArray snippets;
                for (const TurnSnippet& snippet : result.value()) {
                    snippets.append(QJsonObject{
                        {QStringLiteral("turn"), static_cast<double>(snippet.turn)},
                        {QStringLiteral("recording"), QString::fromStdString(snippet.folder)},
                        {QStringLiteral("time"),
                         snippet.startMs < 0 ? QJsonValue()
                                             : QJsonValue(static_cast<double>(snippet.startMs))},
                        {QStringLiteral("speaker"), QString::fromStdString(snippet.speaker)},
                        {QStringLiteral("parts"), snippetParts(snippet.text)}});
                }
                reply(QJsonValue(snippets));
            });
    });
}

}  // namespace orvane
