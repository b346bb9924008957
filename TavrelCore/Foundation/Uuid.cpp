#include "Foundation/Uuid.h"

namespace tavrel {

namespace {

template <typename Char>
bool isCanonicalUuidShape(const Char *text, qsizetype size)
{
    if (size != 36)
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = static_cast<char32_t>(text[i]);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != U'-')
                return false;
            continue;
        }
        const bool hex = (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace

QString uuidUpperText(const QUuid &uuid)
{
    // Only the text's hex letters change case: one by one, rather than through the Unicode case
    // tables a whole-text toUpper walks (an earlier library's journal makes a million of these).
    QString text = uuid.toString(QUuid::WithoutBraces);
    for (QChar &c : text) {
        if (c >= u'a' && c <= u'f')
            c = QChar(char16_t(c.unicode() - (u'a' - u'A')));
    }
    return text;
}

QString uuidLowerText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces);
}

bool isCanonicalUuidText(QStringView text)
{
    return isCanonicalUuidShape(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
}

std::optional<QUuid> parseUuidText(QStringView text)
{
    if (!isCanonicalUuidText(text))
        return std::nullopt;
    return QUuid::fromString(text);
}

std::optional<QUuid> parseUuidText(std::string_view utf8Text)
{
    if (!isCanonicalUuidShape(utf8Text.data(), static_cast<qsizetype>(utf8Text.size())))
        return std::nullopt;
    return QUuid::fromString(QLatin1StringView(utf8Text.data(), static_cast<qsizetype>(utf8Text.size())));
}

} // namespace tavrel
