/*
 * Parses one line of helper output into a HelperEvent. JsonReader walks the text once, keeping
 * each top-level key with its string or number value and checking, without keeping, any other
 * value. parseHelperEvent then looks up the fields the named type needs. A syntax error, repeated
 * key, over-deep nesting or unrepresentable number fails the reader, and the line yields no event.
 * The reader holds only a view of the text and a position, so the text must outlive it.
 */
#include "common/HelperEventParser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "common/Utf8.hpp"

namespace orvane {
namespace {

// The top-level field value counts as depth 1. So up to 128 nested arrays or objects inside one
// field are read, and a 129th is refused.
constexpr int kMaxDepth = 128;

// One top-level value of the object, kept only as far as the events need it.
struct Field {
    // String and number values are kept for lookup. Other only records that a key was present, so
    // a field of the wrong JSON type is found but then not accepted.
    enum class Kind { string, number, other };
    std::string key;
    Kind kind = Kind::other;
    std::string text;
    double number = 0;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A strict reader of JSON text as the standard defines it.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text_(text) {}

    // Whitespace after the object is allowed; any other text makes the line no event.
    bool atEnd() {
        skipWhitespace();
        return pos_ == text_.size();
    }

    bool readObject(std::vector<Field>& fields) {
        if (!take('{'))
            return false;
        skipWhitespace();
        // The empty object {} passes here, but it has no type, so parseHelperEvent refuses it.
        if (take('}'))
            return true;
        do {
            skipWhitespace();
            Field field;
            if (!readString(field.key))
                return false;
            skipWhitespace();
            if (!take(':'))
                return false;
            skipWhitespace();
            if (!readFieldValue(field))
                return false;
            const bool duplicate = std::any_of(fields.begin(), fields.end(),
                                               [&](const Field& f) { return f.key == field.key; });
            if (duplicate)
                return false;
            fields.push_back(std::move(field));
            skipWhitespace();
        } while (take(','));
        // A trailing comma fails, because the loop then expects a key and readString refuses '}'.
        return take('}');
    }

  private:
    bool readFieldValue(Field& field) {
        if (peek() == '"') {
            field.kind = Field::Kind::string;
            return readString(field.text);
        }
        // A leading '+' or '.' matches neither branch and falls to skipValue, which refuses it
        // because no literal begins there.
        if (peek() == '-' || isDigit(peek())) {
            field.kind = Field::Kind::number;
            return readNumber(field.number);
        }
        field.kind = Field::Kind::other;
        return skipValue(1);
    }

    // Checks a value's syntax without keeping it. The same string and number rules apply, so a bad
    // escape or an oversized number inside an ignored key still fails the line.
    bool skipValue(int depth) {
        if (depth > kMaxDepth)
            return false;
        const char c = peek();
        if (c == '"') {
            std::string ignored;
            return readString(ignored);
        }
        if (c == '-' || isDigit(c)) {
            double ignored = 0;
            return readNumber(ignored);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++pos_;
            skipWhitespace();
            if (take(close))
                return true;
            do {
                skipWhitespace();
                if (c == '{') {
                    std::string key;
                    if (!readString(key))
                        return false;
                    skipWhitespace();
                    if (!take(':'))
                        return false;
                    skipWhitespace();
                }
                if (!skipValue(depth + 1))
                    return false;
                skipWhitespace();
            } while (take(','));
            return take(close);
        }
        // Literals are matched by prefix, so "trueish" passes here and then fails when readObject
        // finds neither ',' nor '}'.
        return takeWord("true") || takeWord("false") || takeWord("null");
    }

    // Appends the unescaped bytes to out, and callers pass an empty string. Bytes from 0x20 up,
    // including non-ASCII ones, are copied as they are.
    bool readString(std::string& out) {
        if (!take('"'))
            return false;
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            // JSON requires control characters to be escaped, so a raw tab or line feed inside a
            // string fails.
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size())
                return false;
            switch (text_[pos_++]) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u':
                    if (!readEscapedCodePoint(out))
                        return false;
                    break;
                default:
                    return false;
            }
        }
        // Reached when the text ends before the closing quote.
        return false;
    }

    // After "\u": four hex digits; a surrogate must come as a complete pair.
    bool readEscapedCodePoint(std::string& out) {
        std::uint32_t code = 0;
        if (!readHex4(code))
            return false;
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!take('\\') || !take('u') || !readHex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
        return true;
    }

    bool readHex4(std::uint32_t& code) {
        // Checked before reading, so the loop never runs past the end; a line cut inside an escape
        // fails.
        if (text_.size() - pos_ < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_++];
            std::uint32_t digit = 0;
            if (c >= '0' && c <= '9') {
                digit = static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return false;
            }
            // Accumulates onto code, so the caller must start it at zero, as both callers do.
            code = code * 16 + digit;
        }
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?, read as the nearest double. A value too
    // small for a double reads as zero; one too large is refused.
    bool readNumber(double& out) {
        const std::size_t start = pos_;
        // from_chars later parses from start, so the sign is part of what it reads, and "-0"
        // becomes negative zero.
        take('-');
        // Roughly the decimal exponent of the number, enough to tell a number too large for a
        // double from one too small for it.
        long long magnitude = 0;
        bool significant = false;  // a non-zero digit has been seen
        // A leading zero takes no more integer digits. So "01" stops after the 0, and the 1 then
        // fails the object syntax.
        if (!take('0')) {
            if (!isDigit(peek()))
                return false;
            significant = true;
            for (; isDigit(peek()); ++pos_)
                ++magnitude;
        }
        if (take('.')) {
            if (!isDigit(peek()))
                return false;
            for (; isDigit(peek()); ++pos_) {
                significant = significant || text_[pos_] != '0';
                // Leading fractional zeros lower magnitude: "0.00012" counts three of them and
                // ends at -3, and digits after the first non-zero one no longer change it.
                if (!significant)
                    --magnitude;
            }
        }
        if (peek() == 'e' || peek() == 'E') {
            ++pos_;
            const bool negative = take('-');
            if (!negative)
                take('+');
            if (!isDigit(peek()))
                return false;
            long long exponent = 0;
            while (isDigit(peek())) {
                // Clamping at 1e9 keeps the sum from overflowing on a very long exponent, while it
                // stays far outside any double's range.
                exponent = std::min(exponent * 10 + (text_[pos_] - '0'), 1'000'000'000LL);
                ++pos_;
            }
            magnitude += negative ? -exponent : exponent;
        }
        const std::string_view number = text_.substr(start, pos_ - start);
        const auto parsed = std::from_chars(number.data(), number.data() + number.size(), out);
        // from_chars reports this for both overflow and underflow, and magnitude tells them apart.
        // "1e400" has magnitude 1 + 400 = 401 and is refused; "1e-400" has 1 - 400 = -399 and
        // reads as 0.0.
        if (parsed.ec == std::errc::result_out_of_range) {
            if (!significant || magnitude < 0) {
                out = number.front() == '-' ? -0.0 : 0.0;
                return true;
            }
            return false;
        }
        // Also fails a parse that stops short of the scanned text, or one that gives a non-finite
        // value.
        return parsed.ec == std::errc() && parsed.ptr == number.data() + number.size() &&
               std::isfinite(out);
    }

    void skipWhitespace() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                       text_[pos_] == '\n' || text_[pos_] == '\r')) {
            ++pos_;
        }
    }

    // Returns '\0' past the end, which the grammar never looks for, so callers need no separate
    // bounds check.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    bool take(char c) {
        if (peek() != c)
            return false;
        ++pos_;
        return true;
    }

    bool takeWord(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word)
            return false;
        pos_ += word.size();
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// readObject refuses repeated keys, so the first match is the only one.
const Field* find(const std::vector<Field>& fields, std::string_view key) {
    const auto found =
        std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.key == key; });
    return found == fields.end() ? nullptr : &*found;
}

const std::string* stringField(const std::vector<Field>& fields, std::string_view key) {
    const Field* field = find(fields, key);
    // A key present with a non-string value counts as missing.
    return field != nullptr && field->kind == Field::Kind::string ? &field->text : nullptr;
}

std::optional<double> doubleField(const std::vector<Field>& fields, std::string_view key) {
    const Field* field = find(fields, key);
    if (field == nullptr || field->kind != Field::Kind::number)
        return std::nullopt;
    return field->number;
}

// A 32-bit field: the number rounded to the nearest float. Numbers that round to the largest
// float still count (its shortest text reads as slightly more than it); larger ones are refused.
std::optional<float> floatField(const std::vector<Field>& fields, std::string_view key) {
    const auto number = doubleField(fields, key);
    if (!number)
        return std::nullopt;
    constexpr double largest = std::numeric_limits<float>::max();
    // The spacing between floats at the top of their range is 2^104. A double below largest +
    // 2^103 rounds to the largest float, so clamping gives the same float the cast would. At or
    // above it the cast would reach infinity, so the number is refused; fabs applies this to both
    // signs.
    constexpr double halfStep = 0x1p103;  // half the distance to the next power of two
    if (std::fabs(*number) >= largest + halfStep)
        return std::nullopt;
    return static_cast<float>(std::clamp(*number, -largest, largest));
}

}  // namespace

std::optional<HelperEvent> parseHelperEvent(std::string_view text) {
    JsonReader reader(text);
    std::vector<Field> fields;
    // The line must hold one object and nothing after it. Fields left half filled by a failure are
    // discarded with the nullopt.
    if (!reader.readObject(fields) || !reader.atEnd())
        return std::nullopt;
    const std::string* type = stringField(fields, "type");
    if (type == nullptr)
        return std::nullopt;
    // Type names match exactly and case-sensitively. "started" needs no other field, and extra
    // keys are ignored for every type.
    if (*type == "started")
        return helper_event::Started{};
    if (*type == "level") {
        const auto mic = floatField(fields, "mic");
        const auto system = floatField(fields, "system");
        const auto t = doubleField(fields, "t");
        // All three must be present as numbers, and mic and system must also fit a float. Example:
        // "mic":1e39 fails because it lies past the largest float plus half a step.
        if (!mic || !system || !t)
            return std::nullopt;
        return helper_event::Level{*mic, *system, *t};
    }
    if (*type == "done") {
        const std::string* path = stringField(fields, "path");
        const auto t = doubleField(fields, "t");
        if (path == nullptr || !t)
            return std::nullopt;
        return helper_event::Done{*path, *t};
    }
    if (*type == "error") {
        const std::string* message = stringField(fields, "message");
        if (message == nullptr)
            return std::nullopt;
        return helper_event::Error{*message};
    }
    // An unknown type name gives no event, not an error event.
    return std::nullopt;
}

}  // namespace orvane
