#pragma once

// The words of the start-up gate's status screens: fixed English sentences shown as they are, never
// translated (only the gate's button labels are).

#include "LibraryLocation/LibraryOpenFailure.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tavrel {

// Another running copy holding the library, as far as its lock record tells.
struct OtherCopy {
    std::optional<QString> appName;
    std::optional<QString> version;
    std::optional<std::int32_t> processIdentifier;
    friend bool operator==(const OtherCopy &, const OtherCopy &) = default;
};

struct LibraryStatusScreen {
    enum class Kind { waitingForOtherCopy, newerLibrary, legacyStoreUnreadable, storeUnavailable };
    Kind kind = Kind::storeUnavailable;
    QString symbol; // a symbol name of the icon table
    QString title;
    QString message;
    friend bool operator==(const LibraryStatusScreen &, const LibraryStatusScreen &) = default;
};

[[nodiscard]] const char *rawValue(LibraryStatusScreen::Kind kind);

[[nodiscard]] LibraryStatusScreen libraryStatusScreen(const OtherCopy &otherCopy);
[[nodiscard]] LibraryStatusScreen libraryStatusScreen(const LibraryOpenFailure &failure);

} // namespace tavrel
