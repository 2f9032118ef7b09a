/*
 * Splits a stored transcript into speaker turns line by line. parseHeading recognises a line that
 * holds only a bracketed time and a name ending in a colon. Every other line is trimmed and
 * appended to the current turn, with blank lines dropped. number and trimmed are the small
 * scanners that parseHeading relies on.
 */
#include "search/TranscriptTurns.hpp"

#include <optional>

namespace orvane {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads one to `most` digits at `at`; nothing when there is none.
std::optional<long long> number(std::string_view line, std::size_t& at, std::size_t most) {
    std::size_t digits = 0;
    long long value = 0;
    while (at < line.size() && isDigit(line[at]) && digits < most) {
        value = value * 10 + (line[at] - '0');
        ++at;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

struct Heading {
    long long startMs = 0;
    std::string_view speaker;
};

// "[m:ss] Name:" or "[h:mm:ss] Name:", the line ending at its colon.
std::optional<Heading> parseHeading(std::string_view line) {
    line = trimmed(line);
    // Seven characters is the shortest heading, "[0:0]A:"; shorter lines are text.
    if (line.size() < 7 || line.front() != '[' || line.back() != ':')
        return std::nullopt;
    std::size_t at = 1;
    long long parts[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        // The first part takes up to three digits and the others up to two, and a fourth part is
        // rejected. Example: "[1:02:03] Speaker A:" gives 1, 2 and 3, and a start of
        // ((1*60+2)*60+3)*1000 = 3723000 ms.
        auto part = number(line, at, count == 0 ? 3 : 2);
        if (!part || count == 3)
            return std::nullopt;
        parts[count++] = *part;
        if (at < line.size() && line[at] == ':') {
            ++at;
            continue;
        }
        break;
    }
    if (count < 2 || at >= line.size() || line[at] != ']')
        return std::nullopt;
    const long long hours = count == 3 ? parts[0] : 0;
    const long long minutes = count == 3 ? parts[1] : parts[0];
    const long long seconds = count == 3 ? parts[2] : parts[1];
    // Minutes of an m:ss heading have no upper limit, so "[125:00]" means 125 minutes.
    if (seconds > 59 || (count == 3 && minutes > 59))
        return std::nullopt;
    // The speaker is what lies between "]" and the final colon, trimmed.
    const std::string_view speaker = trimmed(line.substr(at + 1, line.size() - at - 2));
    if (speaker.empty())
        return std::nullopt;
    return Heading{((hours * 60 + minutes) * 60 + seconds) * 1000, speaker};
}

void appendLine(std::string& text, std::string_view line) {
    line = trimmed(line);
    if (line.empty())
        return;
    if (!text.empty())
        text += '\n';
    text += line;
}

}  // namespace

std::vector<TranscriptTurn> parseTranscriptTurns(std::string_view transcript) {
    std::vector<TranscriptTurn> turns;
    TranscriptTurn current;
    bool opened = false;  // current holds a heading or some text
    std::size_t at = 0;
    // Using `<=` also handles a last line without a line feed, and an empty transcript as one
    // empty line.
    while (at <= transcript.size()) {
        std::size_t end = transcript.find('\n', at);
        if (end == std::string_view::npos)
            end = transcript.size();
        const std::string_view line = transcript.substr(at, end - at);
        if (auto heading = parseHeading(line)) {
            if (opened)
                turns.push_back(std::move(current));
            current = TranscriptTurn{heading->startMs, std::string(heading->speaker), {}};
            opened = true;
        } else {
            appendLine(current.text, line);
            // Blank lines before any heading open no turn, so they never make an untimed turn of
            // their own.
            opened = opened || !current.text.empty();
        }
        at = end + 1;
    }
    if (opened)
        turns.push_back(std::move(current));
    return turns;
}

}  // namespace orvane
