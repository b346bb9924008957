#pragma once

#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>
#include <string_view>

namespace tavrel {

// The two text forms of an identifier: upper case inside card documents and
// device JSON, lower case on the wire and in keys. Both are the canonical
// 36-character 8-4-4-4-12 form without braces.
[[nodiscard]] QString uuidUpperText(const QUuid &uuid);
[[nodiscard]] QString uuidLowerText(const QUuid &uuid);

// Reads canonical 8-4-4-4-12 hexadecimal text in any letter case. Braces,
// missing hyphens, surrounding blanks or any other length are refused, so the
// result can be trusted wherever the text ends up (file names, keys).
[[nodiscard]] std::optional<QUuid> parseUuidText(QStringView text);
[[nodiscard]] std::optional<QUuid> parseUuidText(std::string_view utf8Text);
[[nodiscard]] bool isCanonicalUuidText(QStringView text);

} // namespace tavrel
