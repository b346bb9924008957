#pragma once

// Letter case and order of user text, the same for every key, search and sort that compares it.

#include <QString>
#include <QStringView>

namespace tavrel {

// The Unicode default, locale-independent full lower-case mapping, with its context rules: a capital
// sigma that ends a word becomes the final sigma ("ΟΔΟΣ" gives "οδος"), and one character may become
// several (U+0130 gives "i" and a combining dot above). Qt's own toLower maps each character alone.
[[nodiscard]] QString lowercasedText(QStringView text);

// Ascending Unicode code point order, the same in every language; UTF-16 order differs for
// characters above the surrogates.
[[nodiscard]] bool codePointLess(QStringView lhs, QStringView rhs);

} // namespace tavrel
