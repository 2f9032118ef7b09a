#pragma once

#include "bridge/CommandBridge.hpp"
#include "bridge/CommandRegistry.hpp"
#include "fs/AppFolders.hpp"
#include "fs/FileSystem.hpp"
#include "search/TranscriptSearch.hpp"

namespace orvane {

// The event that carries the index's progress: {"state", "done", "total"}, state being "idle",
// "building" or "ready".
inline const QString kSearchProgressEvent = QStringLiteral("search-index-progress");

// The transcript search of the library for the page:
// search_sync {folder}: the index follows the data folder at `folder` (in the file scope); the
// first call builds it in the background, later ones compare the folder's transcripts with it.
// Answers the progress.
// search_query {query}: {"matches": [{"recording", "turn"}], "names": [recording, ...],
// "progress"}: the recordings whose transcript matches the typed text with their best turn, and
// those whose name does. The text is never query syntax (see fullTextQuery).
// search_snippets {query, turns}: for each known turn {"turn", "recording", "time" (ms or null),
// "speaker", "parts": [{"text", "match"}]}: the turn's text around the matching words.
void registerSearchCommands(CommandRegistry& commands, TranscriptSearch& search,
                            const FileSystem& files, const AppFolders& folders,
                            CommandBridge& bridge);

}  // namespace orvane
