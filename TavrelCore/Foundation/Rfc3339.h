#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>

namespace tavrel {

// RFC 3339 instants as the JSON forms carry them: written in UTC with
// milliseconds and "Z" ("2026-01-31T08:15:00.000Z"); read with any offset
// ("Z", "z" or ±HH:MM), an optional fraction of any length (kept to the
// millisecond, truncated) and "T", "t" or a blank between date and time.
[[nodiscard]] QString formatRfc3339(const QDateTime &instant);
// The same text appended as UTF-8, for writers that build JSON text directly.
void appendRfc3339Utf8(std::string &out, const QDateTime &instant);
[[nodiscard]] std::optional<QDateTime> parseRfc3339(QStringView text);

} // namespace tavrel
