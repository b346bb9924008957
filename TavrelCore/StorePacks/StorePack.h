#pragma once

// The built-in sample deck packs of the store tab, as far as listing and
// importing them goes.

#include "CardContent/LegacyCardBlocks.h"
#include "Foundation/TextEnum.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <array>

namespace tavrel {

enum class StorePackCategory { mathematics, computerScience, physics, languages };

template <>
inline std::span<const StorePackCategory> allCases<StorePackCategory>()
{
    static constexpr std::array values{StorePackCategory::mathematics, StorePackCategory::computerScience,
                                       StorePackCategory::physics, StorePackCategory::languages};
    return values;
}

// The raw text is the title: "Mathematics", "Computer Science", "Physics", "Languages".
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

struct StorePack {
    QUuid id;
    QString title;
    StorePackCategory category = StorePackCategory::mathematics;
    QString symbolName;
    DeckAccent accent = DeckAccent::blue;
    QList<StorePackCard> cards;

    friend bool operator==(const StorePack &, const StorePack &) = default;
};

} // namespace tavrel
