#pragma once

// The snapshot of an interrupted review session, kept so the user can continue later.

#include "Foundation/CodingField.h"
#include "Study/StudyPreset.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>

namespace tavrel {

struct ResumableSession {
    struct Stats {
        // Ratings given so far, keyed by the rating's raw text.
        std::map<QString, std::int64_t> ratingCounts;
        std::int64_t multipleChoiceTotal = 0;
        std::int64_t multipleChoiceCorrect = 0;
        std::int64_t dueNextCount = 0;
        std::optional<QDateTime> earliestFutureDue;

        [[nodiscard]] static Stats empty() { return {}; }

        friend bool operator==(const Stats &, const Stats &) = default;
        using S = Stats;
        static constexpr std::tuple codingFields{
            CodingField{"ratingCounts", &S::ratingCounts}, CodingField{"multipleChoiceTotal", &S::multipleChoiceTotal},
            CodingField{"multipleChoiceCorrect", &S::multipleChoiceCorrect},
            CodingField{"dueNextCount", &S::dueNextCount}, CodingField{"earliestFutureDue", &S::earliestFutureDue}};
    };

    QUuid deckId;
    QString deckTitle;
    QList<QUuid> cardIds;
    std::int64_t completedCount = 0;
    QDateTime updatedAt;
    Stats stats;
    std::optional<QUuid> sessionID;
    std::optional<StudyPreset> preset; // absent counts as study

    [[nodiscard]] StudyPreset resumedPreset() const { return preset.value_or(StudyPreset::study); }
    [[nodiscard]] std::int64_t remainingCount() const;
    // Not clamped: a completed count beyond the cards gives more than 1.
    [[nodiscard]] double progress() const;
    // Something done and something left.
    [[nodiscard]] bool isResumable() const;

    friend bool operator==(const ResumableSession &, const ResumableSession &) = default;
    using S = ResumableSession;
    static constexpr std::tuple codingFields{
        CodingField{"deckId", &S::deckId},       CodingField{"deckTitle", &S::deckTitle},
        CodingField{"cardIds", &S::cardIds},     CodingField{"completedCount", &S::completedCount},
        CodingField{"updatedAt", &S::updatedAt}, CodingField{"stats", &S::stats},
        CodingField{"sessionID", &S::sessionID}, CodingField{"preset", &S::preset}};
};

// Strict JSON: the required keys must be present with the right types; the
// optional ones are omitted when absent and read as absent when missing or null.
void to_json(nlohmann::json &json, const ResumableSession::Stats &stats);
void from_json(const nlohmann::json &json, ResumableSession::Stats &stats);
void to_json(nlohmann::json &json, const ResumableSession &session);
void from_json(const nlohmann::json &json, ResumableSession &session);

} // namespace tavrel
