#pragma once

// The fixed English sentences of the library screens' edits and bulk actions. A view model catches
// every failure of a library use case and shows one of these; nothing else reaches the screen.

#include "Foundation/SentenceText.h"

#include <QString>

#include <exception>
#include <optional>

namespace tavrel {

// The sentence for a failed folder, deck or card edit: the validation case's own text, "Names must be
// N characters or fewer." for a name over the limit, a generic field text for the card and calendar
// cases, and "Something went wrong. Please try again." for any error that is not a validation error.
[[nodiscard]] QString libraryEditMessage(const std::exception_ptr &error);

// The text a screen writes back into a message property: empty means no message.
[[nodiscard]] inline std::optional<QString> messageFromText(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace tavrel
