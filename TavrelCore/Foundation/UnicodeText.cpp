#include "Foundation/UnicodeText.h"

#include <unicode/ustring.h>

#include <algorithm>
#include <limits>

namespace tavrel {

static_assert(sizeof(UChar) == sizeof(char16_t), "QString and ICU share UTF-16 code units");

QString lowercasedText(QStringView text)
{
    if (text.isEmpty())
        return {};
    // ICU takes 32-bit lengths; no user text comes near them, and a failure below falls back the same way.
    if (text.size() > std::numeric_limits<int32_t>::max() / 2)
        return text.toString().toLower();
    const auto length = static_cast<int32_t>(text.size());
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    // The empty locale is the root locale: the default mapping, without Turkish or Lithuanian rules.
    QString lowered(length, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = u_strToLower(reinterpret_cast<UChar *>(lowered.data()), length, source, length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // One-to-many mappings made the text longer; the first call reported the size needed.
        lowered.resize(written);
        status = U_ZERO_ERROR;
        written = u_strToLower(reinterpret_cast<UChar *>(lowered.data()), written, source, length, "", &status);
    }
    if (U_FAILURE(status))
        return text.toString().toLower();
    lowered.resize(written);
    return lowered;
}

bool codePointLess(QStringView lhs, QStringView rhs)
{
    qsizetype i = 0;
    const qsizetype common = std::min(lhs.size(), rhs.size());
    while (i < common && lhs[i] == rhs[i])
        ++i;
    if (i == common)
        return lhs.size() < rhs.size();
    // The first differing unit decides, except that a surrogate (part of a code point from U+10000)
    // sorts after every unit from U+E000, which UTF-16 order puts above it.
    const auto weight = [](QChar unit) -> char32_t {
        const char16_t value = unit.unicode();
        return unit.isSurrogate() ? char32_t{0x10000} + value : char32_t{value};
    };
    return weight(lhs[i]) < weight(rhs[i]);
}

} // namespace tavrel
