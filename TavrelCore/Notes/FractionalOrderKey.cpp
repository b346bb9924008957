/*
 * Makes and checks text keys whose plain text order is the order of the items, so a new key can be
 * made between two others. A key is an integer part, whose first letter fixes its length, and an
 * optional base-62 fraction: "a0V" is "a0" with fraction "V". Raw text passes one malformation
 * check, shared by the validating calls and JSON reading. New keys come from between, which
 * prefers a whole integer and falls back to a fraction midpoint; keys calls it repeatedly. The
 * arithmetic does no checking and relies on keys being valid.
 */
#include "Notes/FractionalOrderKey.h"

#include "Foundation/JsonRead.h"
#include "Foundation/LibraryText.h"

#include <QHashFunctions>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

namespace tavrel {

// The base class is initialised before the members, so the lambda reads both texts before they are
// moved from.
FractionalOrderKeyFailure::FractionalOrderKeyFailure(Kind kind, QString first, QString second)
    : Error([&] {
          switch (kind) {
          case Kind::malformed: return "malformed order key: " + first.toStdString();
          case Kind::notAscending: return "order keys not ascending: " + first.toStdString() + " " + second.toStdString();
          case Kind::exhausted: break;
          }
          return std::string("order key space exhausted");
      }())
    , m_kind(kind)
    , m_first(std::move(first))
    , m_second(std::move(second))
{
}

FractionalOrderKeyFailure FractionalOrderKeyFailure::malformed(QString message)
{
    return {Kind::malformed, std::move(message), {}};
}

FractionalOrderKeyFailure FractionalOrderKeyFailure::notAscending(QString lower, QString upper)
{
    return {Kind::notAscending, std::move(lower), std::move(upper)};
}

FractionalOrderKeyFailure FractionalOrderKeyFailure::exhausted()
{
    return {Kind::exhausted, {}, {}};
}

namespace {

// Key arithmetic runs on the ASCII bytes of validated keys.
constexpr std::string_view orderKeyDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Must equal the alphabet's length. As the value just past 'z' (61), it also stands for a missing
// upper limit in a midpoint.
constexpr int orderKeyBase = 62;

// The digit must be in the alphabet; find answers npos for others.
int orderKeyDigitValue(char digit)
{
    return static_cast<int>(orderKeyDigits.find(digit));
}

char orderKeyDigit(int value)
{
    return orderKeyDigits[static_cast<std::size_t>(value)];
}

// The integer part's length, head included; 0 for anything but an ASCII letter.
std::size_t orderKeyIntegerLength(char16_t head)
{
    // 'a' gives 2, 'b' gives 3 and 'z' gives 27.
    if (head >= u'a' && head <= u'z')
        return std::size_t(head - u'a') + 2;
    // Upper-case heads count the other way: 'Z' gives 2, 'Y' gives 3 and 'A' gives 27. That keeps
    // text order and integer order alike: "Yzz" < "Z0" < "a0" < "az" < "b00".
    if (head >= u'A' && head <= u'Z')
        return std::size_t(u'Z' - head) + 2;
    return 0;
}

const std::string &smallestOrderKeyInteger()
{
    // Head 'A' means 27 characters, hence 26 zeros after it.
    static const std::string value = "A" + std::string(26, '0');
    return value;
}

// The failure text of a raw text that is no key, checked in the fixed order; nothing for a key.
// Lengths count user-perceived characters, so a non-ASCII head is reported whole.
std::optional<QString> orderKeyMalformation(QStringView text)
{
    // Tested by itself because this text would pass all the checks below. As a key it would leave
    // no room for another key before it.
    if (text == QLatin1String(smallestOrderKeyInteger().c_str()))
        return QStringLiteral("smallest integer is reserved");
    if (text.isEmpty())
        return QStringLiteral("empty order key");
    // A text of alphabet digits only, as every key written here is, has one code unit per character:
    // the same checks without finding character bounds.
    const bool alphabetOnly = std::all_of(text.begin(), text.end(), [](QChar c) {
        // The range test must come before the cast: U+0141 cut down to a char would pass as 'A'.
        return c.unicode() < 0x80 && orderKeyDigits.find(char(c.unicode())) != std::string_view::npos;
    });
    if (alphabetOnly) {
        const auto integerLength = qsizetype(orderKeyIntegerLength(text.front().unicode()));
        if (integerLength == 0)
            return QStringLiteral("invalid order key head: ") + text.first(1).toString();
        if (text.size() < integerLength)
            return QStringLiteral("truncated order key: ") + text.toString();
        // Nothing sorts between "a1V" and "a1V0", so a fraction may not end in zero. The size test
        // spares whole integers such as "a0".
        if (text.size() > integerLength && text.back() == u'0')
            return QStringLiteral("non-canonical order key: ") + text.toString();
        return std::nullopt;
    }
    const QList<qsizetype> bounds = graphemeBoundaries(text);
    // The list holds the start of each character and the end of the text, one entry more than
    // there are characters. The text is not empty here, so entry 1 exists.
    const qsizetype characters = bounds.size() - 1;
    const QStringView head = text.first(bounds[1]);
    const std::size_t integerLength = head.size() == 1 ? orderKeyIntegerLength(head.front().unicode()) : 0;
    if (integerLength == 0)
        return QStringLiteral("invalid order key head: ") + head.toString();
    if (characters < qsizetype(integerLength))
        return QStringLiteral("truncated order key: ") + text.toString();
    const auto isDigit = [&](qsizetype character) {
        const QStringView digit = text.sliced(bounds[character], bounds[character + 1] - bounds[character]);
        return digit.size() == 1 && digit.front().unicode() < 0x80
            && orderKeyDigits.find(char(digit.front().unicode())) != std::string_view::npos;
    };
    // Fraction first, then the integer digits: callers see the fraction's error when both are wrong.
    for (qsizetype i = qsizetype(integerLength); i < characters; ++i) {
        if (!isDigit(i))
            return QStringLiteral("non-alphabet character in ") + text.toString();
    }
    for (qsizetype i = 1; i < qsizetype(integerLength); ++i) {
        if (!isDigit(i))
            return QStringLiteral("non-alphabet character in ") + text.toString();
    }
    if (characters > qsizetype(integerLength) && text.back() == u'0')
        return QStringLiteral("non-canonical order key: ") + text.toString();
    return std::nullopt;
}

// A key cut at its integer length: "b05V" gives "b05" and "V". The fraction is empty for a whole
// integer.
struct OrderKeyParts {
    std::string integer;
    std::string fraction;
};

OrderKeyParts orderKeyParts(const FractionalOrderKey &key)
{
    const std::string raw = key.rawValue().toStdString();
    const std::size_t length = orderKeyIntegerLength(char16_t(raw.front()));
    return {raw.substr(0, length), raw.substr(length)};
}

// A non-empty fraction strictly between `lower` and `upper` (absent or empty: no upper limit), never
// ending in the zero digit. The caller guarantees lower < upper.
std::string orderKeyMidpoint(const std::string &lower, const std::optional<std::string> &upper)
{
    const bool bounded = upper && !upper->empty();
    if (bounded) {
        std::size_t shared = 0;
        // Skips the common prefix, reading a used-up lower as zeros: for "" and "01" the shared
        // part is "0", and "" and "1" remain. The loop stops inside upper because upper is greater
        // and does not end in zero.
        while (shared < upper->size() && (shared < lower.size() ? lower[shared] : '0') == (*upper)[shared])
            ++shared;
        if (shared > 0)
            return upper->substr(0, shared)
                + orderKeyMidpoint(shared < lower.size() ? lower.substr(shared) : std::string(), upper->substr(shared));
    }
    const int lowerDigit = lower.empty() ? 0 : orderKeyDigitValue(lower.front());
    const int upperDigit = bounded ? orderKeyDigitValue(upper->front()) : orderKeyBase;
    // With a digit to spare, the middle one is enough, rounded up so that it is at least 1 and
    // never the zero digit: 0 and 2 give 1, 0 and 62 give 31, which is 'V'.
    if (upperDigit - lowerDigit >= 2)
        return std::string(1, orderKeyDigit((lowerDigit + upperDigit + 1) / 2));
    // The digits are neighbours, but upper goes on: between "1" and "2V" lies "2", a prefix of
    // upper and so below it. The digit exceeds lower's, so it is not zero.
    if (bounded && upper->size() >= 2)
        return upper->substr(0, 1);
    // Keeps lower's digit, which already puts the result below upper, and goes past the rest of
    // lower without a limit: "1" and "2" give "1V", "z" without an upper limit gives "zV".
    return std::string(1, orderKeyDigit(lowerDigit))
        + orderKeyMidpoint(lower.empty() ? std::string() : lower.substr(1), std::nullopt);
}

// The next integer part; nothing after the largest one.
std::optional<std::string> incrementedOrderKeyInteger(const std::string &integer)
{
    // Adds one with carry, 'z' rolling over to '0': "b0z" becomes "b10". If the loop ends, every
    // digit has rolled over and the head must change.
    std::string digits = integer.substr(1);
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != 'z') {
            *it = orderKeyDigit(orderKeyDigitValue(*it) + 1);
            return integer.front() + digits;
        }
        *it = '0';
    }
    const char head = integer.front();
    // The two head ranges meet here: "Zz" is followed by "a0", both of length 2.
    if (head == 'Z')
        return std::string("a0");
    if (head == 'z')
        return std::nullopt;
    const char next = char(head + 1);
    // The digit count must match the new head: it grows among lower-case heads ("az" to "b00") and
    // shrinks among upper-case ones ("Yzz" to "Z0").
    if (next >= 'a')
        digits.push_back('0');
    else
        digits.pop_back();
    return next + digits;
}

// The previous integer part; nothing before the smallest one.
std::optional<std::string> decrementedOrderKeyInteger(const std::string &integer)
{
    // Subtracts one with borrow, the mirror of the increment: "b10" becomes "b0z".
    std::string digits = integer.substr(1);
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '0') {
            *it = orderKeyDigit(orderKeyDigitValue(*it) - 1);
            return integer.front() + digits;
        }
        *it = 'z';
    }
    const char head = integer.front();
    if (head == 'a')
        return std::string("Zz");
    if (head == 'A')
        return std::nullopt;
    const char previous = char(head - 1);
    // Lengths change the opposite way: "Z0" goes to "Yzz", "b00" to "az".
    if (previous <= 'Z')
        digits.push_back('z');
    else
        digits.pop_back();
    return previous + digits;
}

} // namespace

FractionalOrderKey::FractionalOrderKey() : m_rawValue(QStringLiteral("a0")) {}

const FractionalOrderKey &FractionalOrderKey::first()
{
    static const FractionalOrderKey key;
    return key;
}

QStringView FractionalOrderKey::alphabet()
{
    return u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

const QString &FractionalOrderKey::smallestInteger()
{
    static const QString value = QString::fromStdString(smallestOrderKeyInteger());
    return value;
}

// Throws the malformed failure with the check's text, where validating answers nothing for the
// same input.
FractionalOrderKey FractionalOrderKey::validated(QStringView rawValue)
{
    if (auto failure = orderKeyMalformation(rawValue))
        throw Failure::malformed(std::move(*failure));
    return FractionalOrderKey(rawValue.toString());
}

bool FractionalOrderKey::isValid(QStringView rawValue)
{
    return !orderKeyMalformation(rawValue);
}

std::optional<FractionalOrderKey> FractionalOrderKey::validating(QStringView rawValue)
{
    if (orderKeyMalformation(rawValue))
        return std::nullopt;
    return FractionalOrderKey(rawValue.toString());
}

FractionalOrderKey FractionalOrderKey::between(const std::optional<FractionalOrderKey> &lower,
                                               const std::optional<FractionalOrderKey> &upper)
{
    // Equal keys are refused too, since nothing lies between them.
    if (lower && upper && !(*lower < *upper))
        throw Failure::notAscending(lower->rawValue(), upper->rawValue());
    // Wraps computed text without validating it, so each branch below must produce a valid key.
    const auto key = [](const std::string &raw) { return FractionalOrderKey(QString::fromStdString(raw)); };
    if (lower) {
        const OrderKeyParts low = orderKeyParts(*lower);
        const std::optional<std::string> next = incrementedOrderKeyInteger(low.integer);
        // The fraction is dropped when there is a next integer: both "a0" and "a0V" give "a1".
        if (!upper) {
            // Past the largest integer only the fraction can grow.
            return key(next ? *next : low.integer + orderKeyMidpoint(low.fraction, std::nullopt));
        }
        const OrderKeyParts high = orderKeyParts(*upper);
        // With equal integers, upper can only be greater by its fraction, which is therefore not
        // empty and acts as a real limit.
        if (low.integer == high.integer)
            return key(low.integer + orderKeyMidpoint(low.fraction, high.fraction));
        // lower's integer is below upper's, so it has a successor.
        if (key(*next) < *upper)
            return key(*next);
        // The next integer is upper itself, as for "a0" and "a1", which give "a0V". The fraction
        // needs no limit, because lower's smaller integer already keeps the key below upper.
        return key(low.integer + orderKeyMidpoint(low.fraction, std::nullopt));
    }
    if (!upper)
        return first();
    const OrderKeyParts high = orderKeyParts(*upper);
    // There is no smaller integer to step to, so the key goes below upper's fraction: "V" becomes
    // "G".
    if (high.integer == smallestOrderKeyInteger())
        return key(high.integer + orderKeyMidpoint({}, high.fraction));
    // Cutting off the fraction is enough to get below upper: "a5V" gives "a5".
    if (!high.fraction.empty())
        return key(high.integer);
    // Not the smallest integer, so it has a predecessor.
    const std::string previous = *decrementedOrderKeyInteger(high.integer);
    // The smallest integer alone is reserved, so it gets the fraction "V".
    if (previous == smallestOrderKeyInteger())
        return key(previous + orderKeyMidpoint({}, std::nullopt));
    return key(previous);
}

// Returns the keys in ascending order. A count of zero or less gives an empty list without
// comparing the bounds.
QList<FractionalOrderKey> FractionalOrderKey::keys(qsizetype count, const std::optional<FractionalOrderKey> &lower,
                                                   const std::optional<FractionalOrderKey> &upper)
{
    QList<FractionalOrderKey> result;
    if (count <= 0)
        return result;
    if (count == 1) {
        result.append(between(lower, upper));
        return result;
    }
    result.reserve(count);
    if (!upper) {
        // Each key becomes the lower bound of the next: three keys after "a0" are "a1", "a2" and
        // "a3".
        std::optional<FractionalOrderKey> previous = lower;
        for (qsizetype i = 0; i < count; ++i)
            previous = result.emplace_back(between(previous, std::nullopt));
        return result;
    }
    if (!lower) {
        // Works downwards from upper, so the list is built in descending order and must be
        // reversed.
        std::optional<FractionalOrderKey> next = upper;
        for (qsizetype i = 0; i < count; ++i)
            next = result.emplace_back(between(std::nullopt, next));
        std::reverse(result.begin(), result.end());
        return result;
    }
    // Halving the gap keeps the keys short, as their length grows with the depth of the halving
    // and not with the count. Three keys between "a0" and "a1" are "a0G", "a0V" and "a0l".
    const FractionalOrderKey middle = between(lower, upper);
    const qsizetype below = count / 2;
    result.append(keys(below, lower, middle));
    result.append(middle);
    // The middle key is one of the count, so a count of 4 splits into 2, the middle and 1.
    result.append(keys(count - below - 1, middle, upper));
    return result;
}

std::size_t qHash(const FractionalOrderKey &key, std::size_t seed) noexcept
{
    return qHash(key.rawValue(), seed);
}

void to_json(nlohmann::json &json, const FractionalOrderKey &key)
{
    // The name before :: is the namespace, although the parameter is called the same: lookup there
    // ignores variables.
    json = json::fromQString(key.rawValue());
}

void from_json(const nlohmann::json &json, FractionalOrderKey &key)
{
    // Text that is no valid key throws, and the target keeps its old value.
    key = FractionalOrderKey::validated(json::stringValue(json, "orderKey"));
}

} // namespace tavrel
