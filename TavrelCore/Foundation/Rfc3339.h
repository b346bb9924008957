#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace tavrel {

// RFC 3339 instants as the JSON forms carry them: written in UTC with
// milliseconds and "Z" ("2026-01-31T08:15:00.000Z"); read with any offset
// ("Z", "z" or ±HH:MM), an optional fraction of any length (kept to the
// millisecond, truncated) and "T", "t" or a blank between date and time.
[[nodiscard]] QString formatRfc3339(const QDateTime &instant);
// The same text as UTF-8 in place, for writers that build JSON text directly. Every instant Qt holds
// fits: its years have at most nine digits and a sign.
struct Rfc3339Utf8 {
    std::array<char, 40> bytes{};
    std::size_t size = 0;
    [[nodiscard]] std::string_view view() const noexcept { return {bytes.data(), size}; }
};
[[nodiscard]] Rfc3339Utf8 rfc3339Utf8(const QDateTime &instant);
[[nodiscard]] std::optional<QDateTime> parseRfc3339(QStringView text);

} // namespace tavrel
