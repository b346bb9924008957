/*
 * Builds tags, derives the key they are compared by, and checks and hashes them.
 */
#include "CardContent/CardTag.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/Hasher.h"
#include "Foundation/JsonRead.h"
#include "Foundation/QtJson.h"
#include "Foundation/UnicodeText.h"
#include "Foundation/Uuid.h"

namespace tavrel {

CardTag CardTag::make(const QUuid &id, QString name, std::optional<QString> normalizedName)
{
    // The key has to be made before name is moved from. " Biology " gives "biology"; a key passed
    // in is stored as it is.
    QString key = normalizedName ? std::move(*normalizedName) : normalize(name);
    return CardTag{id, std::move(name), std::move(key)};
}

QString CardTag::normalize(const QString &text)
{
    // QChar::isSpace covers the separators (category Z), tab, line feed,
    // vertical tab, form feed, carriage return and next line.
    return lowercasedText(text.trimmed());
}

bool CardTag::isValid() const
{
    // Only the key is tested; a name of spaces normalises to an empty one and fails.
    return !normalizedName.isEmpty() && !normalizedName.contains(QStringLiteral("::"));
}

void hashInto(Hasher &hasher, const CardTag &tag)
{
    hasher.add(tag.id);
    hasher.add(QStringView(tag.name));
    hasher.add(QStringView(tag.normalizedName));
}

std::size_t qHash(const CardTag &tag, std::size_t seed) noexcept
{
    return hashWithSeed(tag, seed);
}

TAVREL_CODED_RECORD_JSON(CardTag, "tag")

} // namespace tavrel
