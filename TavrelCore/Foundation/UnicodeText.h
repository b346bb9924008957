#pragma once

// Letter case of user text, the same for every key and search that compares it.

#include <QString>
#include <QStringView>

namespace tavrel {

// The Unicode default, locale-independent full lower-case mapping, with its context rules: a capital
// sigma that ends a word becomes the final sigma ("ΟΔΟΣ" gives "οδος"), and one character may become
// several (U+0130 gives "i" and a combining dot above). Qt's own toLower maps each character alone.
[[nodiscard]] QString lowercasedText(QStringView text);

} // namespace tavrel
