#pragma once

// How the user wants review sessions put together, and the pickers of the
// session settings sheet.

#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"
#include "Library/LibraryEnumerations.h"
#include "Study/StudyPreset.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <set>

namespace tavrel {

enum class SessionSize { all, ten, twenty, fifty };
enum class CardOrder { smart, deck, random };

template <>
inline std::span<const SessionSize> allCases<SessionSize>()
{
    static constexpr std::array values{SessionSize::all, SessionSize::ten, SessionSize::twenty, SessionSize::fifty};
    return values;
}
template <>
inline std::span<const CardOrder> allCases<CardOrder>()
{
    static constexpr std::array values{CardOrder::smart, CardOrder::deck, CardOrder::random};
    return values;
}

[[nodiscard]] QString rawValue(SessionSize size);
[[nodiscard]] QString title(SessionSize size);
// The card limit of a size; none for all.
[[nodiscard]] std::optional<std::int64_t> cardLimit(SessionSize size);
// The smallest size whose limit covers the count; all above 50, ten for zero or less.
[[nodiscard]] SessionSize sessionSizeCovering(std::int64_t count);

[[nodiscard]] QString rawValue(CardOrder order);
[[nodiscard]] QString title(CardOrder order);

// A closed range of allowed values.
struct ClosedRange {
    std::int64_t lowerBound;
    std::int64_t upperBound;

    [[nodiscard]] constexpr bool contains(std::int64_t value) const
    {
        return lowerBound <= value && value <= upperBound;
    }
    [[nodiscard]] constexpr std::int64_t clamped(std::int64_t value) const
    {
        return value < lowerBound ? lowerBound : (value > upperBound ? upperBound : value);
    }
};

struct StudySessionSettings {
    static constexpr ClosedRange cardsRange{5, 1000};
    static constexpr ClosedRange newCardsRange{0, 50};
    // The card limit that stands for "All matching cards".
    static constexpr std::int64_t allCardsSentinel = 1000;

    StudyPreset preset = StudyPreset::study;
    std::set<StudyCardTypeFilter> selectedCardTypes; // empty: every kind
    std::int64_t maxCardsPerSession = 20;
    CardOrder cardOrder = CardOrder::smart;
    bool repeatIncorrect = false;
    std::int64_t maxNewCardsPerSession = 10;
    bool includeDueCards = true;
    bool includeNewCards = true;
    std::set<QUuid> selectedTagIDs;

    [[nodiscard]] static StudySessionSettings defaultValue() { return {}; }

    // Clamps the card limit into 5...1000 and the new-card limit into 0...50.
    [[nodiscard]] StudySessionSettings normalized() const;

    [[nodiscard]] SessionSize sessionSize() const { return sessionSizeCovering(maxCardsPerSession); }
    void setSessionSize(SessionSize size);

    friend bool operator==(const StudySessionSettings &, const StudySessionSettings &) = default;
    // The keys as written. Not `codingFields`: every key may be missing, and the preset reads the
    // names of earlier versions.
    using S = StudySessionSettings;
    static constexpr std::tuple writtenFields{CodingField{"preset", &S::preset},
                                              CodingField{"selectedCardTypes", &S::selectedCardTypes},
                                              CodingField{"maxCardsPerSession", &S::maxCardsPerSession},
                                              CodingField{"cardOrder", &S::cardOrder},
                                              CodingField{"repeatIncorrect", &S::repeatIncorrect},
                                              CodingField{"maxNewCardsPerSession", &S::maxNewCardsPerSession},
                                              CodingField{"includeDueCards", &S::includeDueCards},
                                              CodingField{"includeNewCards", &S::includeNewCards},
                                              CodingField{"selectedTagIDs", &S::selectedTagIDs}};
};

[[nodiscard]] std::size_t qHash(const StudySessionSettings &settings, std::size_t seed = 0) noexcept;

// The preset read leniently from stored text: legacy names map to their preset,
// unknown text to practice, and no text (or not a string) to study.
[[nodiscard]] StudyPreset lenientStudyPreset(const std::optional<QString> &storedText);

// Encoding writes all nine keys as they are. Decoding treats every key as
// optional (missing or null takes the default), reads the preset leniently,
// never clamps, and fails on a present value of the wrong type or an unknown
// card order or question kind.
void to_json(nlohmann::json &json, const StudySessionSettings &settings);
void from_json(const nlohmann::json &json, StudySessionSettings &settings);

void to_json(nlohmann::json &json, SessionSize size);
void from_json(const nlohmann::json &json, SessionSize &size);
void to_json(nlohmann::json &json, CardOrder order);
void from_json(const nlohmann::json &json, CardOrder &order);

} // namespace tavrel
