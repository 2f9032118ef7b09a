#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One speaker turn of a stored transcript: the heading "[12:05] Анна:" (or "[1:02:03] Speaker
// A:") and the lines under it up to the next heading.
struct TranscriptTurn {
    long long startMs = -1;  // -1: text before the first heading, or a transcript without them
    std::string speaker;     // the heading's name, trimmed; empty without a heading
    std::string text;        // the turn's lines, trimmed, joined by line feeds
};

// The turns of a transcript in order. Text without any heading is one turn without a time;
// turns with no text are kept (their speaker is still found).
std::vector<TranscriptTurn> parseTranscriptTurns(std::string_view transcript);

}  // namespace orvane
