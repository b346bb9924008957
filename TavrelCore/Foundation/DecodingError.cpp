/*
 * Words the log text of the JSON reading and writing errors; the parts stay available through the
 * accessors.
 */
#include "Foundation/DecodingError.h"

namespace tavrel {

namespace {

const char *kindText(DecodingError::Kind kind)
{
    switch (kind) {
    case DecodingError::Kind::keyNotFound:
        return "key not found";
    case DecodingError::Kind::typeMismatch:
        return "type mismatch";
    case DecodingError::Kind::valueNotFound:
        return "value not found";
    case DecodingError::Kind::dataCorrupted:
        return "data corrupted";
    }
    // Reached only by a value outside the enumeration; with no default label, compilers can warn
    // when a new kind lacks its text.
    return "decoding error";
}

} // namespace

// The base is initialised first, so the text is put together before the strings are moved from.
DecodingError::DecodingError(Kind kind, std::string codingPath, std::string description)
    : Error(std::string(kindText(kind)) + " at '" + codingPath + "': " + description)
    , m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_description(std::move(description))
{
}

EncodingError::EncodingError(Kind kind, std::string description)
    : Error("invalid value: " + description)
    , m_kind(kind)
    , m_description(std::move(description))
{
}

} // namespace tavrel
