/*
 * Reads JSON text through one shared cursor, index_, and throws DecodeFailure at the first thing
 * it does not accept. A caller either has a whole value built or skipped by the recursive readers,
 * or walks a container itself: enter it, ask for the next element or key until the answer is
 * false, then end it. The step functions look past whitespace and leave the byte they judged
 * unread, so that the function called next takes it. Numbers are scanned into a plain record
 * before any BufferedValue is made, and strings go through one template shared by keeping and
 * skipping. Lists and objects under construction share two member stacks, each level owning what
 * lies above the height it found.
 */
#include "json/strict_reader.h"
#include "json/decimal_powers.h"
#include "json/string_bytes.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

namespace tavrel::engine::json {

namespace {

constexpr bool isWhitespace(int byte)
{
    return byte == ' ' || byte == '\n' || byte == '\t' || byte == '\r';
}

constexpr bool isDigit(int byte)
{
    return byte >= '0' && byte <= '9';
}


// Digits are read eight bytes to a word, the first byte the word's lowest.
static_assert(std::endian::native == std::endian::little, "the number scanner reads words in little-endian order");

// How many of the eight bytes (first byte lowest) are digits before the first that is not.
int leadingDigitCount(std::uint64_t chunk)
{
    // Adding 0x46 to a byte's low seven bits sets the high bit from 0x3A up, and adding 0x50 sets
    // it from 0x30 up. The largest sum is 0x7F + 0x50 = 0xCF, so no byte spills into its
    // neighbour.
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    const std::uint64_t low = chunk & kLow7;
    // Per byte, the high bit: from 0x3A up, from 0x80 up, or below 0x30 (no carries cross bytes).
    const std::uint64_t notDigit = ((low + 0x4646464646464646ULL) | chunk | ~(low + 0x5050505050505050ULL)) & kHigh;
    // For "12.5" the point is byte 2, so the lowest mark is bit 23 and 23 >> 3 gives 2 digits. The
    // all-digit case is split off because counting the trailing zeros of zero is undefined.
    return notDigit == 0 ? 8 : __builtin_ctzll(notDigit) >> 3;
}

// The eight bytes of `text` from `at` (at most its size) as one word, the first byte lowest; bytes past the
// text's end read as zero. Near the end the text's last eight bytes are read and moved down, so no copy is
// stored only to be loaded again.
std::uint64_t wordAt(std::string_view text, std::size_t at)
{
    std::uint64_t word = 0;
    // Needs at <= text.size(): the subtraction is unsigned and would wrap to a huge length.
    const std::size_t left = text.size() - at;
    if (left >= sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        return word;
    }
    // Returns before the shift below, which would otherwise move a 64-bit word by 64 bits, and
    // that is undefined.
    if (left == 0)
        return 0;
    if (text.size() >= sizeof word) {
        std::memcpy(&word, text.data() + text.size() - sizeof word, sizeof word);
        // With ten bytes of text and at = 7, bytes 2 to 9 are loaded and moved down by 40 bits:
        // bytes 7 to 9 remain, with zeros above them.
        return word >> (8 * (sizeof word - left));
    }
    std::memcpy(&word, text.data() + at, left);
    return word;
}

// Byte `index` (0 to 8; 8 reads as zero) of a word, the first byte lowest.
int byteOf(std::uint64_t word, int index)
{
    // Index 8 is what a word full of digits yields; shifting by 64 bits for it would be undefined,
    // hence the test.
    return index < 8 ? static_cast<int>((word >> (8 * index)) & 0xFF) : 0;
}

// The value of the first `count` (1 to 8) digits of the chunk.
std::uint64_t digitsValue(std::uint64_t chunk, int count)
{
    // Moved up so that the digits end the eight bytes, the bytes before them zero.
    chunk <<= 8 * (8 - count);
    // Joins neighbours in three steps, the earlier digit being the lower byte. For "12345678" the
    // multiplier 10 * 2^8 + 1 makes 12, 34, 56, 78; then 100 * 2^16 + 1 makes 1234 and 5678; then
    // 10000 * 2^32 + 1 makes 12345678. The first mask turns ASCII digits into their values and
    // leaves the zero bytes in front as leading zeros. A count of 0 is not allowed, as the shift
    // above would be by 64 bits.
    chunk = ((chunk & 0x0F0F0F0F0F0F0F0FULL) * 2561) >> 8;
    chunk = ((chunk & 0x00FF00FF00FF00FFULL) * 6553601) >> 16;
    return ((chunk & 0x0000FFFF0000FFFFULL) * 42949672960001ULL) >> 32;
}

int hexValue(unsigned char byte)
{
    if (byte >= '0' && byte <= '9')
        return byte - '0';
    if (byte >= 'a' && byte <= 'f')
        return byte - 'a' + 10;
    if (byte >= 'A' && byte <= 'F')
        return byte - 'A' + 10;
    // Negative for a byte that is no hex digit, which readHexEscape tests for.
    return -1;
}

// Takes the bytes of a string that is only checked, not kept.
struct DiscardingSink {
    // These two operations are all that scanString and appendCodePoint ask of a sink, so a skipped
    // string passes exactly the checks a kept one does.
    void append(const char *, std::size_t) noexcept {}
    DiscardingSink &operator+=(char) noexcept { return *this; }
};

// Writes one code point as UTF-8, one to four bytes. U+20AC takes the three-byte branch and
// becomes E2 82 AC. Surrogates and values above U+10FFFF are not tested for here; scanString
// passes neither.
template <class Sink>
void appendCodePoint(Sink &out, std::uint32_t codePoint)
{
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const unsigned char *bytes, std::size_t length)
{
    std::size_t i = 0;
    while (i < length) {
        // Runs of ASCII eight bytes at a time.
        while (i + 8 <= length) {
            // Copied rather than read through a cast pointer, since the bytes may lie at any
            // alignment.
            std::uint64_t chunk;
            std::memcpy(&chunk, bytes + i, sizeof chunk);
            // A non-ASCII byte somewhere in the eight hands over to the byte-wise code below,
            // which takes one character and then comes back to try eight again.
            if (chunk & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= length)
            break;
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        // The range allowed for the second byte, narrowed for four leads: E0 needs A0 or more and
        // F0 needs 90 or more (less would be overlong), ED stops at 9F (A0 starts the surrogates),
        // F4 stops at 8F (the end of U+10FFFF).
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            // Reached by continuation bytes with no lead, by C0 and C1, which could only start
            // overlong forms, and by F5 and up.
            return false;
        }
        // The sequence is cut off by the end of the run; the test also keeps the reads below
        // inside it.
        if (i + extra >= length)
            return false;
        const unsigned char second = bytes[i + 1];
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// Leaves index_ on the first byte that is not whitespace, or at the end of the text.
int StrictReader::skipWhitespace() noexcept
{
    while (index_ < text_.size() && isWhitespace(static_cast<unsigned char>(text_[index_])))
        ++index_;
    return peek();
}

// Scans from the start of the text, so the cost grows with the index. The column counts bytes
// after the last line feed before the index: for "{", a line feed and two spaces, index 4 gives
// column 2 and one line feed counted. The index must not exceed the text's size, because substr
// would throw inside a noexcept function.
TextPosition StrictReader::positionOf(std::size_t index) const noexcept
{
    const std::string_view before = text_.substr(0, index);
    const std::size_t lastFeed = before.rfind('\n');
    const std::size_t lineStart = lastFeed == std::string_view::npos ? 0 : lastFeed + 1;
    TextPosition where;
    for (std::size_t i = 0; i < lineStart; ++i)
        if (text_[i] == '\n')
            ++where.line;
    where.column = index - lineStart;
    return where;
}

// Points one past the unread byte, so that the column includes the byte being complained about; at
// the end of the text it is held to the text's size.
TextPosition StrictReader::peekPosition() const noexcept
{
    return positionOf(std::min(text_.size(), index_ + 1));
}

// For errors found after the offending byte was taken, or where the text has run out: the position
// is that of the cursor as it stands, so callers set index_ first.
void StrictReader::fail(std::string_view description) const
{
    throw DecodeFailure(DecodeError::syntax(description).at(position()));
}

// For errors about a byte that was looked at but not taken.
void StrictReader::failAhead(std::string_view description) const
{
    throw DecodeFailure(DecodeError::syntax(description).at(peekPosition()));
}

// Lowers the count before testing it, so a starting count of 4 admits three nested containers and
// refuses the fourth. This is what bounds the recursion of readValue and skipValue. The opening
// bracket is taken only once the depth is accepted.
void StrictReader::enterContainer()
{
    if (--remainingDepth_ == 0)
        failAhead(syntax::recursionLimit);
    advance();
}

// True leaves the cursor at the start of an element; false leaves it on the closing bracket, which
// endList takes. The caller starts with first set to true and passes the same variable each time.
bool StrictReader::nextElementSlow(bool &first)
{
    int next = peekAfterWhitespace();
    if (next == ']')
        return false;
    // A comma counts as a separator only after an element. In "[,1]" it falls to the next branch,
    // is handed on as the start of a value, and the value reader refuses it.
    if (next == ',' && !first) {
        advance();
        next = peekAfterWhitespace();
    } else if (next >= 0) {
        if (!first)
            failAhead(syntax::expectedListCommaOrEnd);
        first = false;
    } else {
        failAhead(syntax::eofInList);
    }
    // Only a comma just taken can lead here with a closing bracket next, since an empty or
    // finished list returned above.
    if (next == ']')
        failAhead(syntax::trailingComma);
    if (next < 0)
        failAhead(syntax::eofInValue);
    return true;
}

// The same protocol for objects, except that true also promises a quotation mark at the cursor,
// which the string readers step over without looking. A comma before the first key ends in the
// error for a key that is not a string.
bool StrictReader::nextKeySlow(bool &first)
{
    int next = peekAfterWhitespace();
    if (next == '}')
        return false;
    if (next == ',' && !first) {
        advance();
        next = peekAfterWhitespace();
    } else if (next >= 0) {
        if (!first)
            failAhead(syntax::expectedObjectCommaOrEnd);
        first = false;
    } else {
        failAhead(syntax::eofInObject);
    }
    if (next == '"')
        return true;
    if (next == '}')
        failAhead(syntax::trailingComma);
    if (next < 0)
        failAhead(syntax::eofInValue);
    failAhead(syntax::keyMustBeString);
}

void StrictReader::readColonSlow()
{
    const int next = peekAfterWhitespace();
    if (next == ':') {
        advance();
        return;
    }
    // The text ending here is reported as an unfinished object, because a key has already been
    // read.
    failAhead(next < 0 ? syntax::eofInObject : syntax::expectedColon);
}

// nextElementSlow answers false only at the closing bracket, so the other branches serve a caller
// that stops asking for elements sooner.
void StrictReader::endList()
{
    const int next = peekAfterWhitespace();
    if (next == ']') {
        advance();
        return;
    }
    if (next == ',') {
        advance();
        // Looks beyond the comma to tell "[1,]" from a list with more in it than the caller read.
        failAhead(peekAfterWhitespace() == ']' ? syntax::trailingComma : syntax::trailingCharacters);
    }
    failAhead(next < 0 ? syntax::eofInList : syntax::expectedListCommaOrEnd);
}

void StrictReader::endObjectSlow()
{
    const int next = peekAfterWhitespace();
    if (next == '}') {
        advance();
        return;
    }
    // Unlike endList, this does not look past the comma: whatever follows it, the error is the
    // same.
    if (next == ',')
        failAhead(syntax::trailingComma);
    failAhead(next < 0 ? syntax::eofInObject : syntax::trailingCharacters);
}

bool StrictReader::atEndAfterWhitespace() noexcept
{
    return peekAfterWhitespace() < 0;
}

// The caller has already taken the first letter. What comes after the word is not looked at: in
// "nullx" the x is left for the next read.
void StrictReader::readLiteral(std::string_view rest)
{
    for (const char expected : rest) {
        if (index_ >= text_.size())
            fail(syntax::eofInValue);
        // Taken before it is compared, so the error position lies after the wrong byte.
        const char next = text_[index_++];
        if (next != expected)
            fail(syntax::expectedIdent);
    }
}

// Builds a value of any kind, recursing for containers. Each case either returns or throws, so
// none runs into the next.
BufferedValue StrictReader::readValue()
{
    const int next = peekAfterWhitespace();
    switch (next) {
    case -1: failAhead(syntax::eofInValue);
    case 'n': advance(); readLiteral("ull"); return BufferedValue();
    case 't': advance(); readLiteral("rue"); return BufferedValue(true);
    case 'f': advance(); readLiteral("alse"); return BufferedValue(false);
    case '"': return BufferedValue(readString());
    case '[': {
        enterContainer();
        // An index rather than an iterator, as nested reads can make the stack grow and move. For
        // [1,[2,3]] the outer list has base 0 and pushes 1; the inner one has base 1, pushes 2 and
        // 3, moves both out and shrinks the stack to 1; then the outer list pushes the inner one
        // as its second element.
        const std::size_t base = elementStack_.size();
        bool first = true;
        while (nextElement(first))
            elementStack_.push_back(readValue());
        endList();
        leaveContainer();
        BufferedValue::List items(std::make_move_iterator(elementStack_.begin() + static_cast<std::ptrdiff_t>(base)),
                                  std::make_move_iterator(elementStack_.end()));
        // Drops the moved-from elements, leaving the stack as the enclosing list had it.
        elementStack_.resize(base);
        return BufferedValue(std::move(items));
    }
    case '{': {
        enterContainer();
        const std::size_t base = memberStack_.size();
        bool first = true;
        while (nextKey(first)) {
            // Key and value stay in locals until the value is complete, so members of a nested
            // object are pushed and removed before this pair goes on the stack. Repeated keys are
            // not looked for here: every pair reaches the object's constructor in text order.
            std::string key = readString();
            readColon();
            BufferedValue value = readValue();
            memberStack_.push_back({std::move(key), std::move(value)});
        }
        endObject();
        leaveContainer();
        BufferedValue::Object members(std::make_move_iterator(memberStack_.begin() + static_cast<std::ptrdiff_t>(base)),
                                      std::make_move_iterator(memberStack_.end()));
        memberStack_.resize(base);
        return BufferedValue(std::move(members));
    }
    default:
        if (next == '-' || isDigit(next)) {
            BufferedValue number;
            readNumber(number);
            return number;
        }
        failAhead(syntax::expectedValue);
    }
}

// Describes the value found where another type was wanted. Scalars are read in full, so a
// malformed one raises its syntax error instead; lists and objects are named from their opening
// bracket alone, which stays unread.
std::string StrictReader::readForTypeError()
{
    const int next = peekAfterWhitespace();
    switch (next) {
    case 'n': advance(); readLiteral("ull"); return "null";
    case 't': advance(); readLiteral("rue"); return describeBoolean(true);
    case 'f': advance(); readLiteral("alse"); return describeBoolean(false);
    case '"': return describeString(readString());
    case '[': return "sequence";
    case '{': return "map";
    default:
        if (next == '-' || isDigit(next)) {
            BufferedValue number;
            readNumber(number);
            return describeFound(number);
        }
        if (next < 0)
            failAhead(syntax::eofInValue);
        failAhead(syntax::expectedValue);
    }
}

namespace {

// The decimal magnitude of a number's text (the power of ten of its leading digit, plus one): what tells a
// number too large for a double from one too small for it.
long long decimalMagnitude(const char *first, const char *last, bool negative)
{
    // Works on text already checked as a number. "12e400" gives 2 + 400 = 402; "0.00123e-400" has
    // two zeros after the point and gives -2 - 400 = -402.
    const char *cursor = first + (negative ? 1 : 0);
    long long leadingDigits = 0;
    bool seenNonZero = false;
    long long zerosAfterPoint = 0;
    bool afterPoint = false;
    for (; cursor < last && *cursor != 'e' && *cursor != 'E'; ++cursor) {
        if (*cursor == '.') {
            afterPoint = true;
            continue;
        }
        // Zeros before the first other digit add nothing to the leading digits; those after the
        // point lower the magnitude instead.
        if (!seenNonZero && *cursor == '0') {
            if (afterPoint)
                ++zerosAfterPoint;
            continue;
        }
        seenNonZero = true;
        if (!afterPoint)
            ++leadingDigits;
    }
    long long exponent = 0;
    if (cursor < last) {
        ++cursor;
        bool exponentNegative = false;
        if (*cursor == '+' || *cursor == '-')
            exponentNegative = *cursor++ == '-';
        // Reading stops once the exponent reaches the cap, so it stays below 10^10 however many
        // digits are written.
        constexpr long long kCap = 1'000'000'000;
        for (; cursor < last && exponent < kCap; ++cursor)
            exponent = exponent * 10 + (*cursor - '0');
        if (exponentNegative)
            exponent = -exponent;
    }
    return (leadingDigits > 0 ? leadingDigits : -zerosAfterPoint) + exponent;
}

} // namespace

void StrictReader::scanLongerNumber(ScannedNumber &out)
{
    const std::size_t i = index_;
    // Short plain numbers first, as figures mostly are: up to seven digits, then either a non-digit or a
    // point and up to seven more, each run read as one word. The significand then holds at most fourteen
    // digits, far below 2^53, so the one division below rounds as the general way's does. Anything else (a
    // sign, a leading zero before a digit, an exponent, more digits) goes the general way. Past the text's end
    // a word reads zero bytes, which end a number as the end does.
    {
        const std::uint64_t whole = wordAt(text_, i);
        const int wholeDigits = leadingDigitCount(whole);
        const int after = byteOf(whole, wholeDigits);
        // Eight digits are refused because the byte after them is outside the word, so it is not
        // known whether the number ends there. A zero passes only as the sole whole digit, which
        // leaves "01" to the general way and its error.
        if (wholeDigits > 0 && wholeDigits < 8 && ((whole & 0xFF) != '0' || wholeDigits == 1) && after != 'e' &&
            after != 'E') {
            const std::uint64_t wholeValue = digitsValue(whole, wholeDigits);
            if (after != '.') {
                // Whatever byte follows is left unread: if it cannot follow a number, the next
                // read refuses it.
                index_ = i + static_cast<std::size_t>(wholeDigits);
                out.kind = BufferedKind::unsignedInteger;
                out.unsignedValue = wholeValue;
                return;
            }
            // The point is a real byte of the text, so this index is at most the text's size, as
            // wordAt requires.
            const std::size_t fractionStart = i + static_cast<std::size_t>(wholeDigits) + 1;
            const std::uint64_t fraction = wordAt(text_, fractionStart);
            const int fractionDigits = leadingDigitCount(fraction);
            const int end = byteOf(fraction, fractionDigits);
            if (fractionDigits > 0 && fractionDigits < 8 && end != 'e' && end != 'E') {
                index_ = fractionStart + static_cast<std::size_t>(fractionDigits);
                out.kind = BufferedKind::floating;
                // For 2.15 this is (2 * 100 + 15) / 100, that is 215 / 100, with a single rounding
                // in the division.
                out.floatValue =
                    static_cast<double>(wholeValue * kIntegerPowersOfTen[static_cast<std::size_t>(fractionDigits)] +
                                        digitsValue(fraction, fractionDigits)) /
                    kExactPowersOfTen[static_cast<std::size_t>(fractionDigits)];
                return;
            }
        }
    }
    // Nothing above has moved index_ unless it returned, so the general way starts again at the
    // number's first byte.
    scanNumberDigitByDigit(out);
}

// The rest of scanLongerNumber, out of line so that the short numbers above are read without its frame.
void StrictReader::scanNumberDigitByDigit(ScannedNumber &out)
{
    const char *const text = text_.data();
    const std::size_t size = text_.size();
    const std::size_t start = index_;
    std::size_t i = index_;
    const auto digitAt = [&](std::size_t at) { return at < size && isDigit(static_cast<unsigned char>(text[at])); };
    const bool negative = i < size && text[i] == '-';
    if (negative)
        ++i;

    // Reached with a lone minus sign at the end of the text.
    if (i >= size) {
        index_ = i;
        fail(syntax::eofInValue);
    }
    const int lead = static_cast<unsigned char>(text[i++]);
    // The digits up to the 19th (leading zeros of a fraction included), and how many digits there are in
    // all: the quick conversion of short decimals needs every digit in the significand.
    std::uint64_t significand = 0;
    // Also counts digits that were not added to the significand, so a count above 19 tells that it
    // may be incomplete. The single zero before a point is not counted.
    std::int64_t digitCount = 0;
    bool exceedsIntegerRange = false;
    // Runs of digits eight at a time while they fit in 19; one at a time otherwise. `takeDigit` takes one.
    const auto readDigits = [&](auto takeDigit) {
        for (;;) {
            if (size - i >= 8) {
                std::uint64_t chunk;
                std::memcpy(&chunk, text + i, sizeof chunk);
                const int count = leadingDigitCount(chunk);
                if (count == 0)
                    return;
                // Nineteen digits stay below 10^19, which fits in 64 bits, so joining a run needs
                // no overflow test. A run that would pass 19 falls through to takeDigit, one digit
                // per round; its first byte is known to be a digit because count is not zero.
                if (digitCount + count <= 19) {
                    significand = significand * kIntegerPowersOfTen[static_cast<std::size_t>(count)] +
                                  digitsValue(chunk, count);
                    digitCount += count;
                    i += static_cast<std::size_t>(count);
                    // Fewer than eight digits means the word held the byte that ends the run.
                    if (count < 8)
                        return;
                    continue;
                }
            } else if (!digitAt(i)) {
                return;
            }
            takeDigit(static_cast<std::uint64_t>(text[i] - '0'));
            ++digitCount;
            ++i;
        }
    };
    if (lead == '0') {
        if (digitAt(i)) {
            index_ = i;
            failAhead(syntax::invalidNumber);
        }
    } else if (lead >= '1' && lead <= '9') {
        significand = static_cast<std::uint64_t>(lead - '0');
        digitCount = 1;
        readDigits([&](std::uint64_t digit) {
            if (!exceedsIntegerRange) {
                // Tests before multiplying, so nothing wraps. With 1844674407370955161 so far, a 5
                // still fits and gives the largest 64-bit value, while a 6 does not.
                if (significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                    exceedsIntegerRange = true;
                else
                    significand = significand * 10 + digit;
            }
        });
    } else {
        index_ = i;
        fail(syntax::invalidNumber);
    }

    // A whole number too large for 64 bits becomes a float; it has at least 20 digits, so it is
    // converted from the text and not from the significand.
    bool isFloat = exceedsIntegerRange;
    std::int64_t fractionDigits = 0;
    if (i < size && text[i] == '.') {
        ++i;
        // At least one digit must follow the point: "1." at the end of the text and "1.x" get
        // different errors.
        if (!digitAt(i)) {
            index_ = i;
            failAhead(i >= size ? syntax::eofInValue : syntax::invalidNumber);
        }
        const std::size_t fractionStart = i;
        // Past 19 digits the significand is left as it is: the quick conversion is then off.
        readDigits([&](std::uint64_t digit) {
            if (digitCount < 19)
                significand = significand * 10 + digit;
        });
        fractionDigits = static_cast<std::int64_t>(i - fractionStart);
        isFloat = true;
    }
    // Exponents beyond this are never converted quickly; the cap keeps the sum from overflowing.
    constexpr std::int64_t kExponentCap = 100000;
    std::int64_t writtenExponent = 0;
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponentNegative = false;
        if (i < size && (text[i] == '+' || text[i] == '-'))
            exponentNegative = text[i++] == '-';
        if (i >= size) {
            index_ = i;
            fail(syntax::eofInValue);
        }
        if (!isDigit(static_cast<unsigned char>(text[i++]))) {
            index_ = i;
            fail(syntax::invalidNumber);
        }
        writtenExponent = text[i - 1] - '0';
        // Once the cap is reached, further digits are passed over without being added, so the
        // value stays below a million. The result is unaffected, because such exponents are
        // converted from the text itself.
        while (digitAt(i)) {
            if (writtenExponent < kExponentCap)
                writtenExponent = writtenExponent * 10 + (text[i] - '0');
            ++i;
        }
        if (exponentNegative)
            writtenExponent = -writtenExponent;
        isFloat = true;
    }
    // Moves the cursor past the whole number only now; the error paths above each set it
    // themselves.
    index_ = i;

    if (!isFloat) {
        if (!negative) {
            out.kind = BufferedKind::unsignedInteger;
            out.unsignedValue = significand;
            return;
        }
        // -0 is the float -0.0; negatives below -2^63 are floats as well.
        constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
        if (significand != 0 && significand <= kMostNegative) {
            out.kind = BufferedKind::signedInteger;
            // 2^63 has no positive counterpart in a signed 64-bit integer, so the smallest value
            // is named directly instead of negated.
            out.signedValue = significand == kMostNegative ? std::numeric_limits<std::int64_t>::min()
                                                           : -static_cast<std::int64_t>(significand);
            return;
        }
    }

    // A significand of at most 2^53 and a power of ten of at most 22 are both exact doubles, so one
    // multiplication or division rounds once, to the same double std::from_chars finds.
    constexpr std::uint64_t kExactSignificand = std::uint64_t{1} << 53;
    // For 1.5e3 the significand is 15 and the power is 3 - 1 = 2, so the result is 15 * 100.
    const std::int64_t powerOfTen = writtenExponent - fractionDigits;
    if (digitCount <= 19 && significand <= kExactSignificand && powerOfTen >= -22 && powerOfTen <= 22) {
        double number = static_cast<double>(significand);
        if (powerOfTen < 0)
            number /= kExactPowersOfTen[static_cast<std::size_t>(-powerOfTen)];
        else
            number *= kExactPowersOfTen[static_cast<std::size_t>(powerOfTen)];
        out.kind = BufferedKind::floating;
        out.floatValue = negative ? -number : number;
        return;
    }

    // The full text from the sign on, for numbers whose digits or power are too large for the
    // exact way above.
    const char *first = text + start;
    const char *last = text + index_;
    double number = 0.0;
    const auto [end, status] = std::from_chars(first, last, number);
    if (status == std::errc::result_out_of_range) {
        // Too small underflows to zero; too large is refused.
        if (decimalMagnitude(first, last, negative) > 0)
            fail(syntax::numberOutOfRange);
        number = negative ? -0.0 : 0.0;
    } else if (status != std::errc() || end != last || !std::isfinite(number)) {
        fail(syntax::numberOutOfRange);
    }
    out.kind = BufferedKind::floating;
    out.floatValue = number;
}

void StrictReader::readNumber(BufferedValue &out)
{
    ScannedNumber number;
    scanNumber(number);
    switch (number.kind) {
    case BufferedKind::unsignedInteger: out = BufferedValue(number.unsignedValue); return;
    case BufferedKind::signedInteger: out = BufferedValue(number.signedValue); return;
    default: out = BufferedValue(number.floatValue); return;
    }
}

std::string StrictReader::readString()
{
    std::string out;
    readStringInto(out);
    return out;
}

// Starts after the "u" and takes exactly four bytes: "00e9" gives 233. All four are taken before a
// bad digit is reported, so the error position lies after the group.
std::uint16_t StrictReader::readHexEscape()
{
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        fail(syntax::eofInString);
    }
    int value = 0;
    bool valid = true;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexValue(static_cast<unsigned char>(text_[index_ + static_cast<std::size_t>(i)]));
        valid = valid && digit >= 0;
        value = value * 16 + (digit < 0 ? 0 : digit);
    }
    index_ += 4;
    if (!valid)
        fail(syntax::invalidEscape);
    return static_cast<std::uint16_t>(value);
}

// Appends to what the string already holds; it is not cleared first.
void StrictReader::readStringInto(std::string &out)
{
    scanString(out);
}

// Yields a view into the text itself, without a copy, so it lasts no longer than the text. False
// means an escape was met: out is untouched and the cursor stands on the backslash, whereas
// scanString expects to start at the opening quotation mark.
bool StrictReader::readPlainStringSlow(std::string_view &out)
{
    advance(); // the opening quotation mark
    const auto *bytes = reinterpret_cast<const unsigned char *>(text_.data());
    const std::size_t start = index_;
    bool sawHigh = false;
    index_ = skipPlainBytes(bytes, index_, text_.size(), sawHigh);
    if (index_ >= text_.size())
        fail(syntax::eofInString);
    const unsigned char byte = bytes[index_];
    if (byte == '\\')
        return false;
    // A byte that is neither the end, a backslash nor a quotation mark can only be a control
    // character here.
    if (byte != '"') {
        ++index_;
        fail(syntax::controlCharacter);
    }
    out = text_.substr(start, index_ - start);
    ++index_;
    if (sawHigh && !isValidUtf8(bytes + start, out.size()))
        fail(syntax::invalidCodePoint);
    return true;
}

BufferedValue StrictReader::readNumberValue()
{
    BufferedValue number;
    readNumber(number);
    return number;
}

// Walks the same grammar as readValue and refuses the same text, but builds no values and leaves
// the two stacks alone. Keys and strings are still checked, and a number out of range still fails.
void StrictReader::skipValue()
{
    const int next = peekAfterWhitespace();
    switch (next) {
    case -1: failAhead(syntax::eofInValue);
    case 'n': advance(); readLiteral("ull"); return;
    case 't': advance(); readLiteral("rue"); return;
    case 'f': advance(); readLiteral("alse"); return;
    case '"': {
        DiscardingSink sink;
        scanString(sink);
        return;
    }
    case '[': {
        enterContainer();
        bool first = true;
        while (nextElement(first))
            skipValue();
        endList();
        leaveContainer();
        return;
    }
    case '{': {
        enterContainer();
        bool first = true;
        while (nextKey(first)) {
            DiscardingSink sink;
            scanString(sink);
            readColon();
            skipValue();
        }
        endObject();
        leaveContainer();
        return;
    }
    default:
        if (next == '-' || isDigit(next)) {
            ScannedNumber number;
            scanNumber(number);
            return;
        }
        failAhead(syntax::expectedValue);
    }
}

// Copies the string run by run: plain bytes are appended in one piece, then one escape is decoded,
// until the closing quotation mark. On an error the sink may already hold part of the string.
template <class Sink>
void StrictReader::scanString(Sink &out)
{
    advance(); // the opening quotation mark
    // Bad UTF-8 is only noted here and reported at the closing quotation mark, so a bad escape, a
    // control character or a missing end later in the string is reported instead.
    bool wellFormed = true;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text_.data());
    std::size_t start = index_;
    // The high bits of the run's bytes: a run of ASCII alone needs no UTF-8 check.
    for (;;) {
        bool sawHigh = false;
        index_ = skipPlainBytes(bytes, index_, text_.size(), sawHigh);
        if (index_ >= text_.size())
            fail(syntax::eofInString);
        const unsigned char byte = bytes[index_];
        const bool ascii = !sawHigh;
        if (byte == '"') {
            wellFormed = wellFormed && (ascii || isValidUtf8(bytes + start, index_ - start));
            out.append(text_.data() + start, index_ - start);
            ++index_;
            if (!wellFormed)
                fail(syntax::invalidCodePoint);
            return;
        }
        if (byte != '\\') {
            ++index_;
            fail(syntax::controlCharacter);
        }
        // Each run is checked on its own, so a multi-byte character split by an escape is not
        // well-formed.
        wellFormed = wellFormed && (ascii || isValidUtf8(bytes + start, index_ - start));
        out.append(text_.data() + start, index_ - start);
        ++index_; // the backslash
        if (index_ >= text_.size())
            fail(syntax::eofInString);
        const char escape = text_[index_++];
        switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            const std::uint16_t unit = readHexEscape();
            // A trailing surrogate cannot come first.
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                fail(syntax::loneLeadingSurrogate);
            if (unit < 0xD800 || unit > 0xDBFF) {
                appendCodePoint(out, unit);
                break;
            }
            // A leading surrogate must be followed by the escape of a trailing one.
            for (const char expected : {'\\', 'u'}) {
                if (index_ >= text_.size())
                    fail(syntax::eofInString);
                if (text_[index_++] != expected)
                    fail(syntax::unexpectedEndOfHexEscape);
            }
            const std::uint16_t trailing = readHexEscape();
            if (trailing < 0xDC00 || trailing > 0xDFFF)
                fail(syntax::loneLeadingSurrogate);
            // Each half carries ten bits: D83D and DE00 give (0x3D << 10 | 0x200) + 0x10000 =
            // 0x1F600.
            appendCodePoint(out, 0x10000 + ((static_cast<std::uint32_t>(unit - 0xD800) << 10) |
                                            static_cast<std::uint32_t>(trailing - 0xDC00)));
            break;
        }
        default: fail(syntax::invalidEscape);
        }
        // The next run begins after the escape, whose bytes must not be copied as they stand.
        start = index_;
    }
}

} // namespace tavrel::engine::json
