#pragma once

#include <exception>
#include <string>

class QString;

namespace tavrel {

// Base of every typed error the application throws. what() is for logs only;
// the view model that catches an error words the sentence a user sees.
class Error : public std::exception {
public:
    explicit Error(std::string logText) : m_logText(std::move(logText)) {}
    [[nodiscard]] const char *what() const noexcept override { return m_logText.c_str(); }

private:
    std::string m_logText;
};

// The log text of a caught error, whatever its type.
[[nodiscard]] inline std::string describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// The same, as text for the log.
[[nodiscard]] QString describeErrorText(const std::exception_ptr &error);

} // namespace tavrel
