#pragma once

// The plan of one study session and the small values it is made of, with the preset factories that make
// ready plans.

#include "Foundation/CodingField.h"
#include "Study/StudyPreset.h"

#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tavrel {

// Which of the deck's cards a session draws from.
struct SessionSelection {
    struct Due {
        friend bool operator==(const Due &, const Due &) = default;
    };
    struct New {
        friend bool operator==(const New &, const New &) = default;
    };
    struct All {
        friend bool operator==(const All &, const All &) = default;
    };
    struct Tags {
        std::vector<QUuid> tagIDs;
        friend bool operator==(const Tags &, const Tags &) = default;
    };
    struct Categories {
        std::vector<QString> categories;
        friend bool operator==(const Categories &, const Categories &) = default;
    };
    struct CategoriesAndTags {
        std::vector<QString> categories;
        std::vector<QUuid> tagIDs;
        friend bool operator==(const CategoriesAndTags &, const CategoriesAndTags &) = default;
    };

    std::variant<Due, New, All, Tags, Categories, CategoriesAndTags> value = All{};

    [[nodiscard]] static SessionSelection all() { return {All{}}; }

    friend bool operator==(const SessionSelection &, const SessionSelection &) = default;
};

// When a session is complete.
struct CompletionPolicy {
    struct QuestionCount {
        std::int64_t count = 0;
        friend bool operator==(const QuestionCount &, const QuestionCount &) = default;
    };
    struct MasteryThreshold {
        double threshold = 0.0; // compared as numbers: 0.0 equals -0.0
        friend bool operator==(const MasteryThreshold &, const MasteryThreshold &) = default;
    };
    struct ExhaustSelection {
        friend bool operator==(const ExhaustSelection &, const ExhaustSelection &) = default;
    };

    std::variant<QuestionCount, MasteryThreshold, ExhaustSelection> value = ExhaustSelection{};

    [[nodiscard]] static CompletionPolicy questionCount(std::int64_t count) { return {QuestionCount{count}}; }

    friend bool operator==(const CompletionPolicy &, const CompletionPolicy &) = default;
};

// One question of a plan.
struct PlannedQuestion {
    QUuid id;
    QUuid memoryUnitID;
    StudyQuestionType questionType = StudyQuestionType::revealAndRate;

    friend bool operator==(const PlannedQuestion &, const PlannedQuestion &) = default;
    using S = PlannedQuestion;
    static constexpr std::tuple codingFields{CodingField{"id", &S::id}, CodingField{"memoryUnitID", &S::memoryUnitID},
                                             CodingField{"questionType", &S::questionType}};
};

// The plan of one study session. Nothing ties its fields together: a profile that does not match the
// preset, or an empty question list, is a valid value.
struct SessionPlan {
    std::int64_t schemaVersion = 1;
    QUuid id;
    QUuid deckID;
    StudyPreset preset = StudyPreset::study;
    StudyExecutionProfile profile = StudyExecutionProfile::scheduledReview;
    SessionSelection selection;
    std::vector<PlannedQuestion> questions;
    std::vector<StudyQuestionType> questionTypes;
    FeedbackPolicy feedbackPolicy = FeedbackPolicy::immediate;
    SchedulingPolicy schedulingPolicy = SchedulingPolicy::manualRating;
    CompletionPolicy completionPolicy;

    // Every field given; an absent profile or question list takes the preset's. Nothing is checked.
    [[nodiscard]] static SessionPlan withFields(std::int64_t schemaVersion, QUuid id, QUuid deckID, StudyPreset preset,
                                                std::optional<StudyExecutionProfile> profile,
                                                SessionSelection selection, std::vector<PlannedQuestion> questions,
                                                std::optional<std::vector<StudyQuestionType>> questionTypes,
                                                FeedbackPolicy feedbackPolicy, SchedulingPolicy schedulingPolicy,
                                                CompletionPolicy completionPolicy);

    // A new plan for a deck under a preset: the preset decides profile, feedback and scheduling; the
    // count (default 20, at least 1), the selection (default all) and the question types (default: the
    // preset's; an empty list counts as none) may be given. Never fails.
    [[nodiscard]] static SessionPlan make(const QUuid &deckID, StudyPreset preset,
                                          std::optional<std::int64_t> questionCount = std::nullopt,
                                          std::optional<SessionSelection> selection = std::nullopt,
                                          std::optional<std::vector<StudyQuestionType>> questionTypes = std::nullopt);

    friend bool operator==(const SessionPlan &, const SessionPlan &) = default;
    // The keys as written. Not `codingFields`: a plan of an earlier form takes its profile and
    // question types from its preset.
    using S = SessionPlan;
    static constexpr std::tuple writtenFields{CodingField{"schemaVersion", &S::schemaVersion},
                                              CodingField{"id", &S::id},
                                              CodingField{"deckID", &S::deckID},
                                              CodingField{"preset", &S::preset},
                                              CodingField{"profile", &S::profile},
                                              CodingField{"selection", &S::selection},
                                              CodingField{"questions", &S::questions},
                                              CodingField{"questionTypes", &S::questionTypes},
                                              CodingField{"feedbackPolicy", &S::feedbackPolicy},
                                              CodingField{"schedulingPolicy", &S::schedulingPolicy},
                                              CodingField{"completionPolicy", &S::completionPolicy}};
};

// A preset as the screens describe it.
struct StudyPresetDescriptor {
    StudyPreset preset = StudyPreset::study;
    QString title;
    QString summary;
    QString systemImage;
    std::int64_t defaultQuestionCount = 20;

    // Study, practice and test, in that order.
    [[nodiscard]] static const std::vector<StudyPresetDescriptor> &all();
    [[nodiscard]] static const StudyPresetDescriptor &descriptor(StudyPreset preset);

    friend bool operator==(const StudyPresetDescriptor &, const StudyPresetDescriptor &) = default;
};

void to_json(nlohmann::json &json, const SessionSelection &selection);
void from_json(const nlohmann::json &json, SessionSelection &selection);
void to_json(nlohmann::json &json, const CompletionPolicy &policy);
void from_json(const nlohmann::json &json, CompletionPolicy &policy);
void to_json(nlohmann::json &json, const PlannedQuestion &question);
void from_json(const nlohmann::json &json, PlannedQuestion &question);
// Writes all eleven keys; reading defaults "schemaVersion" (1), "profile" and "questionTypes" (the
// preset's) and "questions" (empty) when absent or null.
void to_json(nlohmann::json &json, const SessionPlan &plan);
void from_json(const nlohmann::json &json, SessionPlan &plan);

} // namespace tavrel
