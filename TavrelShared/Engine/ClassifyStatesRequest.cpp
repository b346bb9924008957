#include "Engine/ClassifyStatesRequest.h"

#include "Foundation/DecodingError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/JsonRead.h"
#include "Foundation/Rfc3339.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>
#include <utility>

namespace tavrel {

namespace {

// A key table's entries in the order the tree writes them: nlohmann keeps object keys sorted by
// their bytes.
template <typename Fields>
constexpr auto requestTextKeyOrder(const Fields &fields)
{
    constexpr std::size_t count = std::tuple_size_v<Fields>;
    std::array<std::string_view, count> keys{};
    std::size_t next = 0;
    std::apply([&](const auto &...field) { ((keys[next++] = field.key), ...); }, fields);
    std::array<std::size_t, count> order{};
    for (std::size_t i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

template <typename T>
inline constexpr bool isRequestTextSpan = false;
template <typename T>
inline constexpr bool isRequestTextSpan<std::span<T>> = true;

// Compact JSON text written as the shared coders write a tree (nlohmann's dump without indentation,
// UTF-8 kept as is, strict), with the values coded as Foundation/FieldCoding.h codes them.
class EngineRequestTextWriter {
public:
    explicit EngineRequestTextWriter(std::size_t expectedSize) { m_out.reserve(expectedSize); }

    [[nodiscard]] std::string take()
    {
        flush();
        return std::move(m_out);
    }

    template <const auto &Fields, typename Record>
    void record(const Record &record)
    {
        static constexpr auto order = requestTextKeyOrder(Fields);
        put('{');
        bool first = true;
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (field(record, std::get<order[I]>(Fields), first), ...);
        }(std::make_index_sequence<order.size()>{});
        put('}');
    }

    // `path` names a number JSON cannot hold in the error, as the tree form names it: by its key.
    template <typename T>
    void value(const T &value, std::string_view path = "number")
    {
        if constexpr (std::is_same_v<T, QString>) {
            string(value);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            integer(value);
        } else if constexpr (std::is_same_v<T, double>) {
            number(value, path);
        } else if constexpr (std::is_same_v<T, QDateTime>) {
            // RFC 3339 text is digits and punctuation only: nothing to escape.
            put('"');
            put(rfc3339Utf8(value).view());
            put('"');
        } else if constexpr (std::is_same_v<T, JSONValue>) {
            jsonValue(value);
        } else if constexpr (std::is_same_v<T, SchedulerState>) {
            if (value.unrecognized)
                jsonValue(*value.unrecognized);
            else
                record<SchedulerState::strictFields>(value);
        } else if constexpr (TextEnum<T>) {
            string(rawValue(value));
        } else if constexpr (fieldcoding::isList<T> || isRequestTextSpan<T>) {
            put('[');
            bool first = true;
            for (const auto &element : value) {
                if (!first)
                    put(',');
                first = false;
                this->value(element, path);
            }
            put(']');
        } else if constexpr (fieldcoding::HasCodingFields<T>) {
            record<T::codingFields>(value);
        } else {
            static_assert(sizeof(T) == 0, "no text form for this type");
        }
    }

private:
    template <typename Record, typename Field>
    void field(const Record &record, const Field &field, bool &first)
    {
        const auto &member = record.*(field.member);
        using V = std::remove_cvref_t<decltype(member)>;
        if constexpr (fieldcoding::isOptional<V>) {
            if (member) {
                key(field.key, first);
                value(*member, field.key);
            }
        } else {
            key(field.key, first);
            value(member, field.key);
        }
    }

    void key(std::string_view key, bool &first)
    {
        char *out = room(key.size() + 4);
        if (!first)
            *out++ = ',';
        first = false;
        // Table keys are plain ASCII names: written as they are.
        *out++ = '"';
        out = std::copy(key.begin(), key.end(), out);
        *out++ = '"';
        *out++ = ':';
        advanceTo(out);
    }

    void integer(std::int64_t value)
    {
        char *const out = room(24);
        advanceTo(std::to_chars(out, out + 24, value).ptr);
    }

    void number(double value, std::string_view path)
    {
        (void)json::finiteNumber(value, path); // the shared coder's refusal of NaN and the infinities
        // nlohmann's own shortest round-trip form ("0.9", "2.5", "1e+20"), so the bytes match its dump.
        char *const out = room(64); // nlohmann's own buffer size
        advanceTo(nlohmann::detail::to_chars(out, out + 64, value));
    }

    // UTF-16 to UTF-8 with nlohmann's escapes: the two-letter ones, \u00xx for other controls, the
    // rest unchanged.
    void string(QStringView text)
    {
        if (plainString(text))
            return;
        const char16_t *const units = text.utf16();
        const qsizetype size = text.size();
        put('"');
        // Written into the staging buffer directly, with room checked once a unit: at most six bytes
        // (an escaped control).
        char *out = room(6);
        for (qsizetype i = 0; i < size; ++i) {
            if (out + 6 > m_staging.data() + m_staging.size()) {
                advanceTo(out);
                out = room(6);
            }
            const char32_t unit = units[i];
            if (unit < 0x80) {
                out = escapedAscii(out, static_cast<char>(unit));
            } else if (unit < 0x800) {
                *out++ = static_cast<char>(0xC0 | (unit >> 6));
                *out++ = static_cast<char>(0x80 | (unit & 0x3F));
            } else if (unit >= 0xD800 && unit <= 0xDFFF) {
                // An unpaired surrogate fails as the shared coder's text does.
                if (unit > 0xDBFF || i + 1 == size || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
                    throw EncodingError(EncodingError::Kind::invalidValue, "a text is not valid UTF-8");
                const char32_t point = 0x10000 + ((unit - 0xD800) << 10) + (units[++i] - 0xDC00);
                *out++ = static_cast<char>(0xF0 | (point >> 18));
                *out++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
                *out++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (point & 0x3F));
            } else {
                *out++ = static_cast<char>(0xE0 | (unit >> 12));
                *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (unit & 0x3F));
            }
        }
        advanceTo(out);
        put('"');
    }

    // A short text of printable ASCII with nothing to escape, as member names and scheduler names are,
    // written quoted a unit a byte; false, with nothing written, for any other. Every unit is copied
    // and checked without a branch, and the copy kept only when all were plain.
    bool plainString(QStringView text)
    {
        constexpr qsizetype plainLimit = 64;
        const qsizetype size = text.size();
        if (size > plainLimit)
            return false;
        const char16_t *const units = text.utf16();
        char *const out = room(static_cast<std::size_t>(size) + 2);
        bool plain = true;
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = units[i];
            plain &= (unit >= 0x20) & (unit < 0x80) & (unit != u'"') & (unit != u'\\');
            out[i + 1] = static_cast<char>(unit);
        }
        if (!plain)
            return false;
        out[0] = '"';
        out[size + 1] = '"';
        advanceTo(out + size + 2);
        return true;
    }

    static char *escapedAscii(char *out, char c)
    {
        const auto pair = [&](char second) {
            *out++ = '\\';
            *out++ = second;
            return out;
        };
        switch (c) {
        case '\b': return pair('b');
        case '\t': return pair('t');
        case '\n': return pair('n');
        case '\f': return pair('f');
        case '\r': return pair('r');
        case '"': return pair('"');
        case '\\': return pair('\\');
        default: break;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            for (const char part : {'\\', 'u', '0', '0', hex[(c >> 4) & 0xF], hex[c & 0xF]})
                *out++ = part;
            return out;
        }
        *out++ = c;
        return out;
    }

    void jsonValue(const JSONValue &value)
    {
        switch (value.kind()) {
        case JSONValue::Kind::string:
            string(*value.stringValue());
            return;
        case JSONValue::Kind::number:
            number(*value.doubleValue(), "");
            return;
        case JSONValue::Kind::integer:
            integer(*value.intValue());
            return;
        case JSONValue::Kind::boolean:
            put(*value.boolValue() ? std::string_view("true") : std::string_view("false"));
            return;
        case JSONValue::Kind::object:
            object(*value.objectValue());
            return;
        case JSONValue::Kind::array: {
            put('[');
            bool first = true;
            for (const JSONValue &element : *value.arrayValue()) {
                if (!first)
                    put(',');
                first = false;
                jsonValue(element);
            }
            put(']');
            return;
        }
        case JSONValue::Kind::null:
            put(std::string_view("null"));
            return;
        }
    }

    void object(const JSONValue::Object &members)
    {
        // The map's order is UTF-8 byte order unless a key holds a unit from the surrogates up, where
        // UTF-16 order and code point order part: only then are the keys sorted again by their bytes.
        const bool mapOrderIsByteOrder = std::all_of(members.begin(), members.end(), [](const auto &member) {
            return std::all_of(member.first.cbegin(), member.first.cend(),
                               [](QChar c) { return c.unicode() < 0xD800; });
        });
        put('{');
        bool first = true;
        const auto write = [&](const QString &name, const JSONValue &member) {
            if (!first)
                put(',');
            first = false;
            string(name);
            put(':');
            jsonValue(member);
        };
        if (mapOrderIsByteOrder) {
            for (const auto &[name, member] : members)
                write(name, member);
        } else {
            std::vector<std::pair<QByteArray, const JSONValue::Object::value_type *>> sorted;
            sorted.reserve(members.size());
            for (const auto &member : members)
                sorted.emplace_back(member.first.toUtf8(), &member);
            std::sort(sorted.begin(), sorted.end(),
                      [](const auto &a, const auto &b) { return a.first < b.first; });
            for (const auto &[bytes, member] : sorted)
                write(member->first, member->second);
        }
        put('}');
    }

    // The text is staged in a small buffer and appended to the result a block at a time: appending
    // each small piece costs more than writing it, and a result sized up front would be filled with
    // zeros first, touching every page of tens of megabytes once more.
    static constexpr std::size_t stagingSize = 16 * 1024;

    // Room for `count` (at most a staging buffer's) more bytes.
    char *room(std::size_t count)
    {
        if (m_staging.size() - m_staged < count) [[unlikely]]
            flush();
        return m_staging.data() + m_staged;
    }
    void advanceTo(const char *end) { m_staged = static_cast<std::size_t>(end - m_staging.data()); }
    // Out of line, so that the many small writes stay small.
    Q_NEVER_INLINE void flush()
    {
        m_out.append(m_staging.data(), m_staged);
        m_staged = 0;
    }
    void put(char c)
    {
        if (m_staged == m_staging.size()) [[unlikely]]
            flush();
        m_staging[m_staged++] = c;
    }
    void put(std::string_view text) { advanceTo(std::copy(text.begin(), text.end(), room(text.size()))); }

    std::string m_out;
    std::array<char, stagingSize> m_staging;
    std::size_t m_staged = 0;
};

} // namespace

std::string classifyStatesRequestText(const ClassifyStatesRequest &request)
{
    // About what one FSRS state takes (legacy SM-2 ones take less), so that a library's batch is
    // written without regrowing; reserved pages that stay unused are never touched.
    constexpr std::size_t bytesPerState = 320;
    EngineRequestTextWriter writer(256 + request.states.size() * bytesPerState);
    writer.record<ClassifyStatesRequest::codingFields>(request);
    return writer.take();
}

std::optional<CardStatus> cardStatusNamed(std::string_view name)
{
    static const auto names = [] {
        std::vector<std::pair<std::string, CardStatus>> table;
        for (const CardStatus status : allCases<CardStatus>())
            table.emplace_back(rawValue(status).toStdString(), status);
        return table;
    }();
    const auto known = std::find_if(names.begin(), names.end(), [&](const auto &entry) { return entry.first == name; });
    return known == names.end() ? std::nullopt : std::optional(known->second);
}

std::optional<std::vector<CardStatus>> readPlainClassifyStatesReply(std::string_view reply)
{
    const auto take = [&](std::string_view expected) {
        if (!reply.starts_with(expected))
            return false;
        reply.remove_prefix(expected.size());
        return true;
    };
    // The versions are read by the shared decoder too and never compared: only their form is checked.
    // At most 18 digits, so that the number is a 64-bit integer however it reads.
    if (!take(R"({"schemaVersion":)"))
        return std::nullopt;
    std::size_t digits = 0;
    while (digits < reply.size() && reply[digits] >= '0' && reply[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 18 || (digits > 1 && reply.front() == '0'))
        return std::nullopt;
    reply.remove_prefix(digits);
    if (!take(R"(,"engineVersion":")"))
        return std::nullopt;
    const std::size_t versionEnd = reply.find('"');
    if (versionEnd == std::string_view::npos
        || !std::all_of(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(versionEnd),
                        [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }))
        return std::nullopt;
    reply.remove_prefix(versionEnd + 1);
    if (!take(R"(,"result":{"statuses":[)"))
        return std::nullopt;
    std::vector<CardStatus> statuses;
    // About the engine's own figure for an answer's size per status.
    statuses.reserve(reply.size() / 10);
    bool first = true;
    while (!take("]")) {
        if ((!first && !take(",")) || !take("\""))
            return std::nullopt;
        first = false;
        // A status holds no escape: a name with one matches none and leaves the text to the decoder.
        const std::size_t nameEnd = reply.find('"');
        const std::optional<CardStatus> known =
            nameEnd == std::string_view::npos ? std::nullopt : cardStatusNamed(reply.substr(0, nameEnd));
        if (!known)
            return std::nullopt;
        reply.remove_prefix(nameEnd + 1);
        statuses.push_back(*known);
    }
    if (reply != R"(},"error":null})")
        return std::nullopt;
    return statuses;
}

} // namespace tavrel
