#pragma once

// A reader of plain JSON for the derived tables' functions, which read a few members of a stored text
// in one pass instead of one SQLite JSON call per member: strict JSON (RFC 8259) in ASCII, every
// string's escapes checked. What it takes SQLite takes too and reads alike; whatever it refuses, the
// callers leave to SQLite's own functions, so that the two never disagree.

#include <sqlite3.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::persistence {

struct PlainJSONReader {
    const char *at;
    const char *end;

    void skipSpace()
    {
        while (at != end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
    }
    // A string's content (between its quotes) into `content`; `escaped` tells whether it holds an escape.
    bool string(std::string_view &content, bool &escaped)
    {
        if (at == end || *at != '"')
            return false;
        const char *start = ++at;
        escaped = false;
        while (at != end) {
            const unsigned char c = static_cast<unsigned char>(*at);
            if (c == '"') {
                content = std::string_view(start, std::size_t(at - start));
                ++at;
                return true;
            }
            if (c < 0x20 || c >= 0x80)
                return false;
            if (c == '\\') {
                escaped = true;
                if (++at == end)
                    return false;
                switch (*at) {
                case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
                    break;
                case 'u':
                    for (int i = 0; i < 4; ++i) {
                        if (++at == end || !((*at >= '0' && *at <= '9') || (*at >= 'a' && *at <= 'f')
                                             || (*at >= 'A' && *at <= 'F')))
                            return false;
                    }
                    break;
                default:
                    return false;
                }
            }
            ++at;
        }
        return false;
    }
    bool digits()
    {
        const char *start = at;
        while (at != end && *at >= '0' && *at <= '9')
            ++at;
        return at != start;
    }
    bool number()
    {
        if (at != end && *at == '-')
            ++at;
        if (at != end && *at == '0')
            ++at;
        else if (!digits())
            return false;
        if (at != end && *at == '.') {
            ++at;
            if (!digits())
                return false;
        }
        if (at != end && (*at == 'e' || *at == 'E')) {
            ++at;
            if (at != end && (*at == '+' || *at == '-'))
                ++at;
            if (!digits())
                return false;
        }
        return true;
    }
    bool word(std::string_view text)
    {
        if (std::size_t(end - at) < text.size() || std::string_view(at, text.size()) != text)
            return false;
        at += text.size();
        return true;
    }
    // The members of the object at `at`, one by one: onMember(key, escaped) gets the reader at the
    // member's value, reads it and returns false to stop. False for text that is no object, is cut
    // short or was stopped.
    template <typename OnMember>
    bool members(OnMember onMember)
    {
        return elements('{', onMember);
    }
    // The elements of the object or array (`open`) at `at`, one by one, as members() reads them; an
    // array's elements come with no key.
    template <typename OnElement>
    bool elements(char open, OnElement onElement)
    {
        if (at == end || *at != open)
            return false;
        const char close = open == '{' ? '}' : ']';
        ++at;
        skipSpace();
        if (at != end && *at == close) {
            ++at;
            return true;
        }
        while (true) {
            std::string_view key;
            bool escaped = false;
            if (open == '{') {
                if (!string(key, escaped))
                    return false;
                skipSpace();
                if (at == end || *at != ':')
                    return false;
                ++at;
                skipSpace();
            }
            if (!onElement(key, escaped))
                return false;
            skipSpace();
            if (at == end)
                return false;
            if (*at == close) {
                ++at;
                return true;
            }
            if (*at != ',')
                return false;
            ++at;
            skipSpace();
        }
    }
    // The value at `at` passed over, as its text; false when it is no JSON value.
    bool token(int depth, std::string_view &text)
    {
        const char *start = at;
        if (!value(depth))
            return false;
        text = std::string_view(start, std::size_t(at - start));
        return true;
    }
    // Any value, checked and passed over; nested deeper than 64 it is refused.
    bool value(int depth)
    {
        if (at == end || depth > 64)
            return false;
        switch (*at) {
        case '{':
        case '[':
            return elements(*at, [this, depth](std::string_view, bool) { return value(depth + 1); });
        case '"': {
            std::string_view content;
            bool escaped = false;
            return string(content, escaped);
        }
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }
};

// An SQL function of one stored text (as text or bytes) that `read` reads: its answer as text, or NULL
// where `read` has none, for a text the caller leaves to SQLite's own functions.
template <std::optional<std::string> (*read)(std::string_view)>
void plainJSONFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    const int type = sqlite3_value_type(arguments[0]);
    if (type != SQLITE_TEXT && type != SQLITE_BLOB)
        return sqlite3_result_null(context);
    const void *data = sqlite3_value_blob(arguments[0]);
    const std::optional<std::string> answer =
        read(std::string_view(static_cast<const char *>(data), std::size_t(sqlite3_value_bytes(arguments[0]))));
    if (!answer)
        return sqlite3_result_null(context);
    sqlite3_result_text(context, answer->data(), int(answer->size()), SQLITE_TRANSIENT);
}

} // namespace tavrel::persistence
