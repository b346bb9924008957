#pragma once

#include <exception>
#include <string>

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

} // namespace tavrel
