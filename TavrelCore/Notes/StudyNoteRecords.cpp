#include "Notes/StudyNoteRecords.h"

namespace tavrel {

namespace {

constexpr QStringView orderKeyAlphabet = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

bool isOrderKeyDigit(QChar c)
{
    return orderKeyAlphabet.contains(c);
}

// The integer part's length, head included, or 0 for a head that is no ASCII letter.
qsizetype orderKeyIntegerLength(QChar head)
{
    const char16_t c = head.unicode();
    if (c >= u'a' && c <= u'z')
        return qsizetype(c - u'a') + 2;
    if (c >= u'A' && c <= u'Z')
        return qsizetype(u'Z' - c) + 2;
    return 0;
}

} // namespace

std::optional<FractionalOrderKey> FractionalOrderKey::validating(QStringView text)
{
    static const QString smallestInteger = QStringLiteral("A") + QString(26, QLatin1Char('0'));
    if (text.isEmpty() || text == smallestInteger)
        return std::nullopt;
    const qsizetype integerLength = orderKeyIntegerLength(text.front());
    if (integerLength == 0 || text.size() < integerLength)
        return std::nullopt;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (!isOrderKeyDigit(text[i]))
            return std::nullopt;
    if (text.size() > integerLength && text.back() == QLatin1Char('0'))
        return std::nullopt;
    return FractionalOrderKey(text.toString());
}

} // namespace tavrel
