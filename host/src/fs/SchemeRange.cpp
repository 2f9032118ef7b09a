/*
 * Repeats the engine's own parse of a Range header so that a scheme reply is checked before the
 * engine applies it. answerRange splits the value at '=', requires the unit bytes, parses each
 * comma-separated piece with parseOne and number, and classifies a single range against the body
 * size; replyWithinRange then refuses, repositions the body or replies.
 */
#include "fs/SchemeRange.hpp"

#include <QIODevice>
#include <QList>
#include <QMap>
#include <QWebEngineUrlRequestJob>
#include <charconv>
#include <optional>

namespace orvane {
namespace {

// The engine's mark of a byte position that the header left out.
constexpr qint64 kUnspecified = -1;

QByteArrayView trimmed(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

// A whole decimal number with an optional sign, as the engine reads the positions of a range;
// nothing on overflow, on spaces or on any other character.
std::optional<qint64> number(QByteArrayView text) {
    bool negative = false;
    if (!text.isEmpty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return negative ? -value : value;
}

// first and last stay at kUnspecified when absent; a suffixLength of 0 means the piece is not a
// suffix range.
struct ParsedRange {
    qint64 first = kUnspecified;
    qint64 last = kUnspecified;
    qint64 suffixLength = 0;
};

// One `first-last`, `first-` or `-suffix` of the header, when the engine would take it as valid.
std::optional<ParsedRange> parseOne(QByteArrayView spec) {
    // Split at the first '-': "-200" has an empty first part and becomes suffixLength 200, "5-" is
    // first 5 with last unspecified, and "-" alone is refused below.
    const qsizetype minus = spec.indexOf('-');
    if (minus < 0)
        return std::nullopt;
    const QByteArrayView firstText = trimmed(spec.first(minus));
    const QByteArrayView lastText = trimmed(spec.sliced(minus + 1));
    ParsedRange range;
    if (!firstText.isEmpty()) {
        const auto first = number(firstText);
        if (!first)
            return std::nullopt;
        range.first = *first;
    }
    if (!lastText.isEmpty()) {
        const auto last = number(lastText);
        if (!last)
            return std::nullopt;
        if (range.first != kUnspecified)
            range.last = *last;
        else
            range.suffixLength = *last;
    } else if (range.first == kUnspecified) {
        return std::nullopt;
    }
    // A suffix of 0 ("-0") or a last before the first ("5-3") is invalid, and the caller then
    // treats the whole header as absent.
    const bool valid =
        range.suffixLength > 0 ||
        (range.first >= 0 && (range.last == kUnspecified || range.last >= range.first));
    if (!valid)
        return std::nullopt;
    return range;
}

QByteArray rangeHeaderOf(const QWebEngineUrlRequestJob* job) {
    const auto headers = job->requestHeaders();
    for (auto entry = headers.cbegin(); entry != headers.cend(); ++entry) {
        if (entry.key().compare("range", Qt::CaseInsensitive) == 0)
            return entry.value();
    }
    return {};
}

}  // namespace

RangeAnswer answerRange(const QByteArray& rangeHeader, qint64 size) {
    const qsizetype equals = rangeHeader.indexOf('=');
    if (equals < 0)
        return {};
    if (trimmed(QByteArrayView(rangeHeader).first(equals)).compare("bytes", Qt::CaseInsensitive) !=
        0)
        return {};
    QList<ParsedRange> ranges;
    // Empty pieces from stray commas are skipped, but one malformed piece makes the whole header
    // count as absent.
    for (const QByteArray& piece : rangeHeader.sliced(equals + 1).split(',')) {
        const QByteArrayView spec = trimmed(piece);
        if (spec.isEmpty())
            continue;
        const auto range = parseOne(spec);
        if (!range)
            return {};
        ranges.append(*range);
    }
    // The engine serves several ranges as the whole body, and never applies one to an empty body.
    if (ranges.size() != 1 || size <= 0)
        return {};
    const ParsedRange& range = ranges.front();
    // With size 1000: "-200" gives Suffix at 800, "-5000" is clamped to Suffix at 0, "1000-" is
    // Unsatisfiable and "0-" is FromStart at 0; a range's last byte is never checked against the
    // size.
    if (range.suffixLength > 0)
        return {RangeAnswer::Kind::Suffix, size - std::min(size, range.suffixLength)};
    if (range.first >= size)
        return {RangeAnswer::Kind::Unsatisfiable, range.first};
    return {RangeAnswer::Kind::FromStart, range.first};
}

RangeAnswer answerRange(const QWebEngineUrlRequestJob* job, qint64 size) {
    return answerRange(rangeHeaderOf(job), size);
}

void replyWithinRange(QWebEngineUrlRequestJob* job, const QByteArray& contentType,
                      QIODevice* body) {
    // Parenting makes the job own the body, so it is freed with the job on the failure paths as
    // well.
    body->setParent(job);
    const RangeAnswer answer = answerRange(job, body->size());
    if (answer.kind == RangeAnswer::Kind::Unsatisfiable) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    // Only a suffix needs this seek, since the engine sends it from the body's current position.
    if (answer.kind == RangeAnswer::Kind::Suffix && !body->seek(answer.start)) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    job->reply(contentType, body);
}

}  // namespace orvane
