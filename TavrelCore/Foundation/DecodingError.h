#pragma once

#include "Foundation/Error.h"

#include <string>

namespace tavrel {

// A JSON form could not be read. The kinds mirror the failures a keyed reader
// meets: a required key is missing, a value has the wrong JSON type, a value
// is absent where one is required, or the data is unusable as it stands.
class DecodingError : public Error {
public:
    enum class Kind { keyNotFound, typeMismatch, valueNotFound, dataCorrupted };

    DecodingError(Kind kind, std::string codingPath, std::string description);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    // Dotted path of the key or element at which reading failed ("front.blocks", "type").
    [[nodiscard]] const std::string &codingPath() const noexcept { return m_codingPath; }
    [[nodiscard]] const std::string &description() const noexcept { return m_description; }

private:
    Kind m_kind;
    std::string m_codingPath;
    std::string m_description;
};

// A value has no JSON form (a non-finite number), so nothing is written.
class EncodingError : public Error {
public:
    enum class Kind { invalidValue };

    EncodingError(Kind kind, std::string description);

    [[nodiscard]] Kind kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string &description() const noexcept { return m_description; }

private:
    Kind m_kind;
    std::string m_description;
};

} // namespace tavrel
