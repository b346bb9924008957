#pragma once

// The built-in sample deck packs of the store tab: what the store lists and shows of a pack before
// import, and the cards an import creates. Values only: never coded, stored or synced.

#include "CardContent/LegacyCardBlocks.h"
#include "Foundation/TextEnum.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <cstddef>

namespace tavrel {

enum class StorePackCategory { mathematics, computerScience, physics, languages };

template <>
inline std::span<const StorePackCategory> allCases<StorePackCategory>()
{
    static constexpr std::array values{StorePackCategory::mathematics, StorePackCategory::computerScience,
                                       StorePackCategory::physics, StorePackCategory::languages};
    return values;
}

// The raw text is the title and the identity: "Mathematics", "Computer Science", "Physics", "Languages".
// Built from text by fromRawValue, which takes exactly these four.
[[nodiscard]] QString rawValue(StorePackCategory value);
[[nodiscard]] inline QString title(StorePackCategory value) { return rawValue(value); }

// One card of a pack, with legacy sides.
struct StorePackCard {
    CardType type = CardType::basic;
    CardSide front;
    CardSide back;
    QList<AnswerOption> options; // empty unless multiple choice

    friend bool operator==(const StorePackCard &, const StorePackCard &) = default;
};

// A sample card the detail page shows; its id is its own, not that of a pack card.
struct StorePackPreviewCard {
    QUuid id;
    CardSide front;
    CardSide back;

    friend bool operator==(const StorePackPreviewCard &, const StorePackPreviewCard &) = default;
};

// What the detail page shows before an import.
struct StorePackPreview {
    QString summary;           // one sentence
    QStringList highlights;    // short topic labels, in order
    QList<StorePackPreviewCard> cards;

    friend bool operator==(const StorePackPreview &, const StorePackPreview &) = default;
};

struct StorePack {
    QUuid id; // fixed: the import store's record of which deck a pack became keys on it
    QString title;
    QString author;     // the publisher label shown with the pack
    StorePackCategory category = StorePackCategory::mathematics;
    QString difficulty; // a free-text level ("Foundation", "Beginner", "Intermediate")
    QString symbolName;
    DeckAccent accent = DeckAccent::blue; // also the imported deck's
    StorePackPreview preview;
    QList<StorePackCard> cards; // the cards an import creates, in order

    friend bool operator==(const StorePack &, const StorePack &) = default;
};

[[nodiscard]] std::size_t qHash(const StorePackCard &card, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StorePackPreviewCard &card, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StorePackPreview &preview, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StorePack &pack, std::size_t seed = 0) noexcept;

} // namespace tavrel
