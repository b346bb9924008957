#pragma once

#include <QString>

#include <optional>

namespace tavrel {

// An error whose sentence a user may read as it is (every interchange error supplies one). Mixed into
// a typed error beside `Error`, so a screen can show the sentence without knowing the error's type.
class UserDescribedError {
public:
    virtual ~UserDescribedError() = default;
    [[nodiscard]] virtual std::optional<QString> userDescription() const = 0;
};

} // namespace tavrel
