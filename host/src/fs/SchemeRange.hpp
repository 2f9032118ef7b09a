#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;
class QWebEngineUrlRequestJob;

namespace orvane {

// How the engine will apply a request's Range header to a body of a known size. The engine parses
// the header itself when a scheme handler replies and trusts the handler to have checked it: a
// range that starts at or after the end of the body ends the engine's IO thread, and a suffix
// range (`bytes=-N`) is sent from wherever the body's read position stands. So every answer of
// our scheme is checked against the same parse first.
struct RangeAnswer {
    enum class Kind {
        Whole,          // no range the engine would apply (absent, malformed or several)
        FromStart,      // a range from a first byte the engine seeks to itself
        Suffix,         // the last bytes: the body must be positioned at `start` before the reply
        Unsatisfiable,  // refused before the reply
    };
    Kind kind = Kind::Whole;
    qint64 start = 0;
};

// The answer for the value of a Range header (empty when there is none) and a body of `size` bytes.
RangeAnswer answerRange(const QByteArray& rangeHeader, qint64 size);
// The same for the Range header of a request.
RangeAnswer answerRange(const QWebEngineUrlRequestJob* job, qint64 size);

// Replies to the job with the body (which it takes), or refuses a range that the body cannot
// satisfy. A scheme handler of Qt 6.4 cannot set a status: the refusal fails the request, which
// the page sees as a network error, the nearest to "416 Range Not Satisfiable" that it allows.
void replyWithinRange(QWebEngineUrlRequestJob* job, const QByteArray& contentType, QIODevice* body);

}  // namespace orvane
