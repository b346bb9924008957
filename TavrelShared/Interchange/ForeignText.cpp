#include "Interchange/ForeignText.h"

#include <QStringDecoder>

#include <algorithm>

namespace tavrel::ForeignText {

QString decodeUTF8(QByteArrayView bytes)
{
    // Exactly one mark goes: the decoder is told to keep any, as QString::fromUtf8 would drop it too.
    const QByteArrayView mark("\xEF\xBB\xBF", 3);
    if (bytes.startsWith(mark))
        bytes = bytes.sliced(3);
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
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

bool hasZipSignature(const QByteArray &data)
{
    return data.startsWith(QByteArrayView("PK\x03\x04", 4));
}

} // namespace tavrel::ForeignText
