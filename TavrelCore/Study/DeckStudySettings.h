#pragma once

// The study options of one deck, and the device-local preferences.

#include "Foundation/CodingField.h"
#include "Foundation/TextEnum.h"
#include "Study/StudySessionSettings.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <optional>

namespace tavrel {

struct DeckStudySettings {
    enum class ReviewMode { spacedRepetition, cram, preview };
    enum class FontSize { small, medium, large };
    enum class CardOrientation { questionFirst, answerFirst };
    enum class DeckTheme { system, ocean, sunset, forest, graphite };

    static constexpr ClosedRange cardsPerSessionRange{5, 100};
    // The allowed auto-flip delays in seconds, 0 meaning off.
    static constexpr std::array<std::int64_t, 6> autoFlipOptions{0, 3, 5, 10, 15, 30};

    std::int64_t cardsPerSession = 20;
    ReviewMode reviewMode = ReviewMode::spacedRepetition;
    FontSize fontSize = FontSize::medium;
    std::int64_t autoFlipSeconds = 0;
    CardOrientation orientation = CardOrientation::questionFirst;
    bool shuffleCards = false;
    bool showAnswerPreview = true;
    DeckTheme theme = DeckTheme::system;

    [[nodiscard]] static DeckStudySettings defaultValue() { return {}; }

    // Cards per session clamped into 5...100; an auto-flip delay that is not
    // one of the options becomes 0 (off), not the nearest option.
    [[nodiscard]] DeckStudySettings normalized() const;
    // "Off" for 0 or less, otherwise the number followed by "s".
    [[nodiscard]] QString autoFlipLabel() const;

    friend bool operator==(const DeckStudySettings &, const DeckStudySettings &) = default;
    using S = DeckStudySettings;
    static constexpr std::tuple codingFields{CodingField{"cardsPerSession", &S::cardsPerSession},
                                             CodingField{"reviewMode", &S::reviewMode},
                                             CodingField{"fontSize", &S::fontSize},
                                             CodingField{"autoFlipSeconds", &S::autoFlipSeconds},
                                             CodingField{"orientation", &S::orientation},
                                             CodingField{"shuffleCards", &S::shuffleCards},
                                             CodingField{"showAnswerPreview", &S::showAnswerPreview},
                                             CodingField{"theme", &S::theme}};
};

template <>
inline std::span<const DeckStudySettings::ReviewMode> allCases<DeckStudySettings::ReviewMode>()
{
    using M = DeckStudySettings::ReviewMode;
    static constexpr std::array values{M::spacedRepetition, M::cram, M::preview};
    return values;
}
template <>
inline std::span<const DeckStudySettings::FontSize> allCases<DeckStudySettings::FontSize>()
{
    using F = DeckStudySettings::FontSize;
    static constexpr std::array values{F::small, F::medium, F::large};
    return values;
}
template <>
inline std::span<const DeckStudySettings::CardOrientation> allCases<DeckStudySettings::CardOrientation>()
{
    using O = DeckStudySettings::CardOrientation;
    static constexpr std::array values{O::questionFirst, O::answerFirst};
    return values;
}
template <>
inline std::span<const DeckStudySettings::DeckTheme> allCases<DeckStudySettings::DeckTheme>()
{
    using T = DeckStudySettings::DeckTheme;
    static constexpr std::array values{T::system, T::ocean, T::sunset, T::forest, T::graphite};
    return values;
}

[[nodiscard]] QString rawValue(DeckStudySettings::ReviewMode mode);
[[nodiscard]] QString title(DeckStudySettings::ReviewMode mode);
[[nodiscard]] QString rawValue(DeckStudySettings::FontSize size);
[[nodiscard]] QString title(DeckStudySettings::FontSize size);
[[nodiscard]] double textScale(DeckStudySettings::FontSize size);
[[nodiscard]] QString rawValue(DeckStudySettings::CardOrientation orientation);
[[nodiscard]] QString title(DeckStudySettings::CardOrientation orientation);
[[nodiscard]] QString rawValue(DeckStudySettings::DeckTheme theme);
[[nodiscard]] QString title(DeckStudySettings::DeckTheme theme);

[[nodiscard]] std::size_t qHash(const DeckStudySettings &settings, std::size_t seed = 0) noexcept;

// All eight keys written as the values are; decoding requires all eight and
// does not normalise.
void to_json(nlohmann::json &json, const DeckStudySettings &settings);
void from_json(const nlohmann::json &json, DeckStudySettings &settings);

struct LocalPreferences {
    bool hasCompletedOnboarding = false;
    QString displayName; // stored as given; may be empty

    [[nodiscard]] static LocalPreferences defaultValue() { return {}; }

    // The same flag and the display name trimmed of white space and line breaks.
    [[nodiscard]] LocalPreferences normalized() const;
    // The trimmed display name, or none when nothing is left.
    [[nodiscard]] std::optional<QString> resolvedDisplayName() const;

    friend bool operator==(const LocalPreferences &, const LocalPreferences &) = default;
    using S = LocalPreferences;
    static constexpr std::tuple codingFields{CodingField{"hasCompletedOnboarding", &S::hasCompletedOnboarding},
                                             CodingField{"displayName", &S::displayName}};
};

[[nodiscard]] std::size_t qHash(const LocalPreferences &preferences, std::size_t seed = 0) noexcept;

void to_json(nlohmann::json &json, const LocalPreferences &preferences);
void from_json(const nlohmann::json &json, LocalPreferences &preferences);

} // namespace tavrel
