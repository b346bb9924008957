#pragma once

#include "json/buffered_value.h"
#include "json/decode_error.h"
#include "json/string_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <emmintrin.h>

namespace tavrel::engine::json {

// Strict RFC 8259 reader over UTF-8 bytes. It is driven step by step by the request envelope reader, which
// needs to judge the "operation" tag where it stands, and buffers every other value whole. Failures are
// thrown as DecodeFailure carrying the description and the line and column where the reader stopped.
class StrictReader {
public:
    // Objects and arrays may nest 127 deep; the 128th level is refused.
    static constexpr int kNestingLimit = 128;

    explicit StrictReader(std::string_view text) noexcept : text_(text) {}

    // Skips white space and answers the next byte without taking it, or -1 at the end of the text.
    int peekAfterWhitespace() noexcept
    {
        // Compact text has no white space: a byte above the space character is the answer.
        if (index_ < text_.size() && static_cast<unsigned char>(text_[index_]) > ' ')
            return static_cast<unsigned char>(text_[index_]);
        return skipWhitespace();
    }
    [[nodiscard]] int peek() const noexcept { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : -1; }
    // The byte `distance` bytes ahead without taking anything, or -1 past the end of the text.
    [[nodiscard]] int peekAhead(std::size_t distance) const noexcept
    {
        return text_.size() - index_ > distance ? static_cast<unsigned char>(text_[index_ + distance]) : -1;
    }
    void advance() noexcept { ++index_; }
    [[nodiscard]] std::size_t offset() const noexcept { return index_; }

    // Reads one complete value of any kind at the current position (white space skipped first).
    BufferedValue readValue();
    // Reads a string whose opening quotation mark is the next byte.
    std::string readString();
    // For a value of the wrong kind: reads a scalar and answers its description ("integer `3`"); an array or an
    // object is described ("sequence", "map") but left unread. Malformed input throws its syntax error.
    std::string readForTypeError();

    // Reads one complete value and discards it, checking it exactly as readValue does but building nothing.
    void skipValue();
    // Reads a number whose first byte ('-' or a digit) is next, buffered as readValue would buffer it.
    BufferedValue readNumberValue();
    // The same number as its kind (unsigned, signed or floating) and value, without buffering it.
    struct ScannedNumber {
        BufferedKind kind = BufferedKind::unsignedInteger;
        // The one the kind names.
        union {
            std::uint64_t unsignedValue = 0;
            std::int64_t signedValue;
            double floatValue;
        };
    };
    // The one number scanner: checks the number's grammar, then converts it (integers exactly; floats with a
    // short significand and a small power of ten in one exact step, all others by std::from_chars). A lone
    // digit, as counts and versions mostly are, and a digit with one or two decimals, as retentions mostly
    // are, are taken here at once: the decimal as its digits over ten or a hundred, the one exact step the
    // longer way takes for it too.
    void scanNumber(ScannedNumber &out)
    {
        const std::size_t left = text_.size() - index_;
        if (left >= 2) {
            const char *here = text_.data() + index_;
            const auto digit = static_cast<unsigned char>(here[0] - '0');
            if (digit <= 9 && here[1] != '.' && endsNumber(here[1])) {
                out.kind = BufferedKind::unsignedInteger;
                out.unsignedValue = digit;
                ++index_;
                return;
            }
            if (digit <= 9 && here[1] == '.' && left >= 4) {
                const auto tenths = static_cast<unsigned char>(here[2] - '0');
                const auto hundredths = static_cast<unsigned char>(here[3] - '0');
                if (tenths <= 9 && endsNumber(here[3])) {
                    out.kind = BufferedKind::floating;
                    out.floatValue = static_cast<double>(digit * 10u + tenths) / 1e1;
                    index_ += 3;
                    return;
                }
                if (tenths <= 9 && hundredths <= 9 && left >= 5 && endsNumber(here[4])) {
                    out.kind = BufferedKind::floating;
                    out.floatValue = static_cast<double>(digit * 100u + tenths * 10u + hundredths) / 1e2;
                    index_ += 4;
                    return;
                }
            }
        }
        scanLongerNumber(out);
    }
    // Reads a string whose opening quotation mark is the next byte and answers the bytes between the quotation
    // marks, in place. False when the string holds an escape (the reader then stands somewhere inside it):
    // such a string has no in-place form. Malformed text throws its syntax error.
    [[nodiscard]] bool readPlainString(std::string_view &out)
    {
        // Short strings are settled here, sixteen bytes at a time; anything unusual (a text shorter than
        // sixteen bytes, a byte from 0x80 up, an escape, a control character, no closing quotation mark) goes
        // the general way from the start. Near the end the text's last sixteen bytes are read, their masks
        // moved down past the bytes before `at`.
        std::size_t at = index_ + 1;
        for (;;) {
            const std::size_t left = text_.size() - at;
            const char *from = text_.data() + at;
            unsigned before = 0;
            if (left < 16) {
                if (left == 0 || text_.size() < 16)
                    break;
                before = static_cast<unsigned>(16 - left);
                from -= before;
            }
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
                             _mm_cmpeq_epi8(_mm_subs_epu8(chunk, _mm_set1_epi8(0x1F)), _mm_setzero_si128()));
            const auto specialMask = static_cast<unsigned>(_mm_movemask_epi8(special)) >> before;
            const auto highMask = static_cast<unsigned>(_mm_movemask_epi8(chunk)) >> before;
            if (specialMask == 0) {
                if (highMask != 0 || before != 0)
                    break;
                at += 16;
                continue;
            }
            const auto length = static_cast<unsigned>(__builtin_ctz(specialMask));
            if (text_[at + length] != '"' || (highMask & ((1u << length) - 1u)) != 0)
                break;
            out = std::string_view(text_.data() + index_ + 1, at + length - index_ - 1);
            index_ = at + length + 1;
            return true;
        }
        return readPlainStringSlow(out);
    }

    // Takes `written` when the text ahead (from the current byte) is exactly it; false, taking nothing,
    // otherwise.
    [[nodiscard]] bool takeWritten(const WrittenText &written) noexcept
    {
        const std::size_t left = text_.size() - index_;
        const char *here = text_.data() + index_;
        if (written.size <= 16 && left >= 16) {
            const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i *>(here));
            const __m128i expected = _mm_load_si128(reinterpret_cast<const __m128i *>(written.bytes.data()));
            const auto equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ahead, expected)));
            if ((equal & written.firstMask) != written.firstMask)
                return false;
            index_ += written.size;
            return true;
        }
        if (written.size > 16 && left >= written.size) {
            // The first sixteen bytes and the last sixteen, overlapping.
            const std::size_t tail = written.size - 16;
            const __m128i expected = _mm_load_si128(reinterpret_cast<const __m128i *>(written.bytes.data()));
            const __m128i expectedTail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(written.bytes.data() + tail));
            const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i *>(here));
            const __m128i aheadTail = _mm_loadu_si128(reinterpret_cast<const __m128i *>(here + tail));
            const __m128i equal = _mm_and_si128(_mm_cmpeq_epi8(ahead, expected), _mm_cmpeq_epi8(aheadTail, expectedTail));
            if (_mm_movemask_epi8(equal) != 0xFFFF)
                return false;
            index_ += written.size;
            return true;
        }
        if (left < written.size || std::memcmp(here, written.bytes.data(), written.size) != 0)
            return false;
        index_ += written.size;
        return true;
    }

    // Takes the `size` bytes at `bytes` when the text ahead is exactly them; false, taking nothing, otherwise.
    // For fixed runs of compact text longer than a written key (whole members, with their values).
    [[nodiscard]] bool takeBytes(const char *bytes, std::size_t size) noexcept
    {
        if (text_.size() - index_ < size)
            return false;
        const char *here = text_.data() + index_;
        if (size >= 16) {
            // Sixteen bytes at a time, the last sixteen overlapping the ones before.
            __m128i equal = _mm_set1_epi8(-1);
            for (std::size_t i = 0; i + 16 < size; i += 16)
                equal = _mm_and_si128(equal, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(here + i)),
                                                            _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i))));
            equal = _mm_and_si128(equal,
                                  _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(here + size - 16)),
                                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + size - 16))));
            if (_mm_movemask_epi8(equal) != 0xFFFF)
                return false;
            index_ += size;
            return true;
        }
        if (std::memcmp(here, bytes, size) != 0)
            return false;
        index_ += size;
        return true;
    }
    // Takes the literal null when it is next (no white space before it); false, taking nothing, otherwise.
    [[nodiscard]] bool takeNull() noexcept
    {
        if (text_.size() - index_ < 4 || std::memcmp(text_.data() + index_, "null", 4) != 0)
            return false;
        index_ += 4;
        return true;
    }

    // A place in the text to come back to, nesting level included.
    struct Mark {
        std::size_t index = 0;
        int remainingDepth = kNestingLimit;
    };
    [[nodiscard]] Mark mark() const noexcept { return {index_, remainingDepth_}; }
    void restore(Mark where) noexcept
    {
        index_ = where.index;
        remainingDepth_ = where.remainingDepth;
    }

    // Opening brace or bracket: counts one nesting level (refusing the last) and takes the byte.
    void enterContainer();
    void leaveContainer() noexcept { ++remainingDepth_; }
    // Between the elements of an array: true when an element follows (reader positioned at it), false at the
    // closing bracket (not taken). `first` is true until the first element has been announced.
    bool nextElement(bool &first)
    {
        // Compact text: the element starts right here, or right after the comma.
        const std::size_t at = first ? index_ : index_ + 1;
        if (at < text_.size() && (first || text_[index_] == ',')) {
            const auto byte = static_cast<unsigned char>(text_[at]);
            if (byte > ' ' && byte != ']') {
                index_ = at;
                first = false;
                return true;
            }
        }
        return nextElementSlow(first);
    }
    // Between the members of an object: true when a key follows (reader at its quotation mark), false at the
    // closing brace (not taken).
    bool nextKey(bool &first)
    {
        // Compact text: the key's quotation mark right here, or right after the comma.
        const std::size_t at = first ? index_ : index_ + 1;
        if (at < text_.size() && text_[at] == '"' && (first || text_[index_] == ',')) {
            index_ = at;
            first = false;
            return true;
        }
        if (index_ < text_.size() && text_[index_] == '}')
            return false;
        return nextKeySlow(first);
    }
    void readColon()
    {
        if (index_ < text_.size() && text_[index_] == ':') {
            ++index_;
            return;
        }
        readColonSlow();
    }
    // Takes the closing bracket or brace.
    void endList();
    void endObject()
    {
        if (index_ < text_.size() && text_[index_] == '}') {
            ++index_;
            return;
        }
        endObjectSlow();
    }
    // True when only white space is left; the trailing-characters error otherwise (not thrown).
    [[nodiscard]] bool atEndAfterWhitespace() noexcept;

    // Positions: the reader's own (bytes taken so far), or one byte further for errors about the byte ahead.
    [[nodiscard]] TextPosition position() const noexcept { return positionOf(index_); }
    [[nodiscard]] TextPosition peekPosition() const noexcept;
    [[nodiscard]] TextPosition positionOf(std::size_t index) const noexcept;

    [[noreturn]] void fail(std::string_view description) const;     // at position()
    [[noreturn]] void failAhead(std::string_view description) const; // at peekPosition()

private:
    // A byte that cannot continue a number's digits: the number ends before it (or the grammar check after
    // it refuses the text).
    [[nodiscard]] static bool endsNumber(char byte) noexcept
    {
        const auto value = static_cast<unsigned char>(byte);
        return static_cast<unsigned char>(value - '0') > 9 && value != 'e' && value != 'E';
    }
    int skipWhitespace() noexcept;
    void scanLongerNumber(ScannedNumber &out);
    [[gnu::noinline]] void scanNumberDigitByDigit(ScannedNumber &out);
    bool nextElementSlow(bool &first);
    bool nextKeySlow(bool &first);
    bool readPlainStringSlow(std::string_view &out);
    void readColonSlow();
    void endObjectSlow();
    void readNumber(BufferedValue &out);
    void readLiteral(std::string_view rest);
    void readStringInto(std::string &out);
    template <class Sink>
    void scanString(Sink &out);
    std::uint16_t readHexEscape();

    std::string_view text_;
    std::size_t index_ = 0;
    int remainingDepth_ = kNestingLimit;
    // Elements and members of the containers being read, shared by all levels, so that each finished
    // container gets a vector of its exact size instead of growing one per container.
    BufferedValue::List elementStack_;
    BufferedValue::Object memberStack_;
};

// The fixed descriptions of syntax failures.
namespace syntax {
inline constexpr std::string_view eofInList = "EOF while parsing a list";
inline constexpr std::string_view eofInObject = "EOF while parsing an object";
inline constexpr std::string_view eofInString = "EOF while parsing a string";
inline constexpr std::string_view eofInValue = "EOF while parsing a value";
inline constexpr std::string_view expectedColon = "expected `:`";
inline constexpr std::string_view expectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view expectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view expectedIdent = "expected ident";
inline constexpr std::string_view expectedValue = "expected value";
inline constexpr std::string_view invalidEscape = "invalid escape";
inline constexpr std::string_view invalidNumber = "invalid number";
inline constexpr std::string_view numberOutOfRange = "number out of range";
inline constexpr std::string_view invalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view controlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view keyMustBeString = "key must be a string";
inline constexpr std::string_view loneLeadingSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailingComma = "trailing comma";
inline constexpr std::string_view trailingCharacters = "trailing characters";
inline constexpr std::string_view unexpectedEndOfHexEscape = "unexpected end of hex escape";
inline constexpr std::string_view recursionLimit = "recursion limit exceeded";
} // namespace syntax

} // namespace tavrel::engine::json
