/*
 * Gives the category texts and the hashes of the pack values. The hashes nest as the values do: a
 * pack's takes in its preview's, which takes in its sample cards'.
 */
#include "StorePacks/StorePack.h"

#include <QHashFunctions>

namespace tavrel {

QString rawValue(StorePackCategory value)
{
    switch (value) {
    case StorePackCategory::mathematics: return QStringLiteral("Mathematics");
    case StorePackCategory::computerScience: return QStringLiteral("Computer Science");
    case StorePackCategory::physics: return QStringLiteral("Physics");
    case StorePackCategory::languages: return QStringLiteral("Languages");
    }
    // A number outside the enum gives a null string.
    return {};
}

std::size_t qHash(const StorePackCard &card, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, static_cast<int>(card.type), card.front, card.back, card.options.size());
    return qHashRange(card.options.cbegin(), card.options.cend(), seed);
}

std::size_t qHash(const StorePackPreviewCard &card, std::size_t seed) noexcept
{
    // The id counts, as in the comparison, so two samples with the same sides but different ids
    // are different values.
    return qHashMulti(seed, card.id, card.front, card.back);
}

std::size_t qHash(const StorePackPreview &preview, std::size_t seed) noexcept
{
    // The lengths go in too, so that a label moved into the cards' place changes the hash.
    seed = qHashMulti(seed, preview.summary, preview.highlights.size(), preview.cards.size());
    seed = qHashRange(preview.highlights.cbegin(), preview.highlights.cend(), seed);
    return qHashRange(preview.cards.cbegin(), preview.cards.cend(), seed);
}

std::size_t qHash(const StorePack &pack, std::size_t seed) noexcept
{
    seed = qHashMulti(seed, pack.id, pack.title, pack.author, static_cast<int>(pack.category), pack.difficulty,
                      pack.symbolName, static_cast<int>(pack.accent), pack.preview, pack.cards.size());
    // Continues from the seed above, so the cards' order and the pack's own fields both shape the
    // result.
    return qHashRange(pack.cards.cbegin(), pack.cards.cend(), seed);
}

} // namespace tavrel
