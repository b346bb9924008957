/*
 * Defines the messages exchanged with the learning engine. Candidates go in and a
 * PlannedLearningSession comes out; each answer then goes in as a LearningInteraction and comes
 * back as a decision between review and practice. An interrupted session goes in as a
 * LearningSessionSnapshot and returns as a RecoveredLearningSession. The records check nothing
 * themselves, so ranges and matching ids are up to the code that fills and reads them. Except for
 * the decision, each record lists its JSON keys in codingFields.
 */
#pragma once

// The values the learning engine takes and returns for one scheduling step and for engine-planned study
// sessions. They carry no logic beyond their JSON forms, whose keys are those of the engine's messages.

#include "Foundation/CodingField.h"
#include "Library/SchedulerState.h"
#include "Library/LibraryEnumerations.h"
#include "Library/SchedulerState.h"
#include "Study/SessionPlan.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace tavrel {

// The outcome of one scheduling step.
struct LearningScheduleResult {
    SchedulerState state;
    // Whole days, so a step shorter than a day cannot be expressed here.
    std::int64_t intervalDays = 0;

    friend bool operator==(const LearningScheduleResult &, const LearningScheduleResult &) = default;
    using S = LearningScheduleResult;
    static constexpr std::tuple codingFields{CodingField{"state", &S::state},
                                             CodingField{"intervalDays", &S::intervalDays}};
};

// One card offered to the session planner.
struct LearningSessionCandidate {
    // Both ids travel with a candidate, but an answer comes back with memoryUnitID alone, so a
    // caller that needs the card must keep the link between them.
    QUuid memoryUnitID;
    QUuid cardID;
    // This type does not tie a missing due date to isNew; the two are set separately, and any
    // combination can be built.
    std::optional<QDateTime> dueAt;
    bool isNew = false;
    QString category;
    std::vector<QUuid> tagIDs;
    std::vector<StudyQuestionType> supportedQuestionTypes;

    friend bool operator==(const LearningSessionCandidate &, const LearningSessionCandidate &) = default;
    using S = LearningSessionCandidate;
    // A member added to this record must be listed here as well, or it takes part in equality but
    // is left out of the JSON.
    static constexpr std::tuple codingFields{CodingField{"memoryUnitID", &S::memoryUnitID},
                                             CodingField{"cardID", &S::cardID},
                                             CodingField{"dueAt", &S::dueAt},
                                             CodingField{"isNew", &S::isNew},
                                             CodingField{"category", &S::category},
                                             CodingField{"tagIDs", &S::tagIDs},
                                             CodingField{"supportedQuestionTypes", &S::supportedQuestionTypes}};
};

// The engine's plan of questions for a session.
struct PlannedLearningSession {
    std::int64_t schemaVersion = 1;
    QUuid planID;
    // The order matters once a session is saved, because the snapshot keeps its place in its own
    // question list as an index.
    std::vector<PlannedQuestion> questions;

    friend bool operator==(const PlannedLearningSession &, const PlannedLearningSession &) = default;
    using S = PlannedLearningSession;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"planID", &S::planID},
                                             CodingField{"questions", &S::questions}};
};

// One answer given during an engine-planned session.
struct LearningInteraction {
    // The whole plan travels with every answer because decideInteraction receives nothing but this
    // record.
    SessionPlan plan;
    QUuid memoryUnitID;
    QUuid sessionID;
    StudyQuestionType questionType = StudyQuestionType::revealAndRate;
    // Absence is a value of its own here: the engine can tell an answer without a rating from one
    // rated good, which a plain enumeration with a default could not show.
    std::optional<ReviewRating> explicitRating;
    // Three states: absent, wrong and right. Testing the optional itself only asks whether a value
    // is present, so an answer holding false also passes such a test; compare the contained value
    // instead.
    std::optional<bool> isCorrect;
    std::optional<std::int64_t> responseTimeMilliseconds;
    std::int64_t hintsUsed = 0;
    QDateTime occurredAt;

    friend bool operator==(const LearningInteraction &, const LearningInteraction &) = default;
    using S = LearningInteraction;
    static constexpr std::tuple codingFields{CodingField{"plan", &S::plan},
                                             CodingField{"memoryUnitID", &S::memoryUnitID},
                                             CodingField{"sessionID", &S::sessionID},
                                             CodingField{"questionType", &S::questionType},
                                             CodingField{"explicitRating", &S::explicitRating},
                                             CodingField{"isCorrect", &S::isCorrect},
                                             CodingField{"responseTimeMilliseconds", &S::responseTimeMilliseconds},
                                             CodingField{"hintsUsed", &S::hintsUsed},
                                             CodingField{"occurredAt", &S::occurredAt}};
};

// The two cases of an interaction decision.
struct LearningInteractionReviewEvent {
    // The default is only a starting value for construction and decoding; it does not mean that
    // the learner chose good.
    ReviewRating rating = ReviewRating::good;
    friend bool operator==(const LearningInteractionReviewEvent &, const LearningInteractionReviewEvent &) = default;
    using S = LearningInteractionReviewEvent;
    static constexpr std::tuple codingFields{CodingField{"rating", &S::rating}};
};

// Holds what the decision says about a practice answer. It has no ids and no instant, so a caller
// that builds a PracticeAttempt from it takes the unit, the session and the time from elsewhere,
// such as the LearningInteraction it sent.
struct LearningInteractionPracticeAttempt {
    // Text here, while PracticeAttempt::mode is an enumeration, so recording the attempt needs a
    // conversion that can meet an unknown text.
    QString mode;
    StudyQuestionType questionType = StudyQuestionType::revealAndRate;
    std::optional<bool> isCorrect;
    std::optional<std::int64_t> responseTimeMilliseconds;
    std::int64_t hintsUsed = 0;
    friend bool operator==(const LearningInteractionPracticeAttempt &,
                           const LearningInteractionPracticeAttempt &) = default;
    using S = LearningInteractionPracticeAttempt;
    static constexpr std::tuple codingFields{
        CodingField{"mode", &S::mode}, CodingField{"questionType", &S::questionType},
        CodingField{"isCorrect", &S::isCorrect}, CodingField{"responseTimeMilliseconds", &S::responseTimeMilliseconds},
        CodingField{"hintsUsed", &S::hintsUsed}};
};

// What an answer counts as: a review to rate, or a practice attempt to record.
struct LearningInteractionDecision {
    using ReviewEventCase = LearningInteractionReviewEvent;
    using PracticeAttemptCase = LearningInteractionPracticeAttempt;

    // The order of the alternatives matters: a default-constructed decision holds the first one, a
    // review rated good. Check which case is held before reading it, since std::get throws on the
    // other.
    std::variant<ReviewEventCase, PracticeAttemptCase> value;

    [[nodiscard]] static LearningInteractionDecision reviewEvent(ReviewRating rating)
    {
        // The braces initialise the aggregate's only member; adding a constructor to the struct
        // would change what this line means.
        return {ReviewEventCase{rating}};
    }

    friend bool operator==(const LearningInteractionDecision &, const LearningInteractionDecision &) = default;
};

// The saved state of an interrupted engine-planned session.
struct LearningSessionSnapshot {
    std::int64_t schemaVersion = 1;
    SessionPlan plan;
    std::vector<PlannedQuestion> questions;
    // Signed and starting at 0, which is also its value when there are no questions. Check it
    // against the size of questions before using it as an index.
    std::int64_t currentIndex = 0;
    // Kept as ids beside the index, so which questions are done does not have to be inferred from
    // the position. Nothing here prevents duplicates or ids that are not in questions.
    std::vector<QUuid> completedQuestionIDs;
    QDateTime savedAt;

    friend bool operator==(const LearningSessionSnapshot &, const LearningSessionSnapshot &) = default;
    using S = LearningSessionSnapshot;
    static constexpr std::tuple codingFields{CodingField{"schemaVersion", &S::schemaVersion},
                                             CodingField{"plan", &S::plan},
                                             CodingField{"questions", &S::questions},
                                             CodingField{"currentIndex", &S::currentIndex},
                                             CodingField{"completedQuestionIDs", &S::completedQuestionIDs},
                                             CodingField{"savedAt", &S::savedAt}};
};

// Where an interrupted session resumes.
struct RecoveredLearningSession {
    SessionPlan plan;
    std::vector<PlannedQuestion> questions;
    std::int64_t currentIndex = 0;
    std::vector<QUuid> completedQuestionIDs;
    // An explicit flag, so a reader need not work out completion from the index and the id list.
    bool isComplete = false;

    friend bool operator==(const RecoveredLearningSession &, const RecoveredLearningSession &) = default;
    using S = RecoveredLearningSession;
    // Unlike the snapshot, this carries neither schemaVersion nor savedAt, so a caller that saves
    // the session again must supply both.
    static constexpr std::tuple codingFields{CodingField{"plan", &S::plan}, CodingField{"questions", &S::questions},
                                             CodingField{"currentIndex", &S::currentIndex},
                                             CodingField{"completedQuestionIDs", &S::completedQuestionIDs},
                                             CodingField{"isComplete", &S::isComplete}};
};

// These are declared against nlohmann's forward header, so code that converts a record must
// include the full one. A new record needs its pair declared here and defined in the source file.
void to_json(nlohmann::json &json, const LearningScheduleResult &value);
void from_json(const nlohmann::json &json, LearningScheduleResult &value);
void to_json(nlohmann::json &json, const LearningSessionCandidate &value);
void from_json(const nlohmann::json &json, LearningSessionCandidate &value);
void to_json(nlohmann::json &json, const PlannedLearningSession &value);
void from_json(const nlohmann::json &json, PlannedLearningSession &value);
void to_json(nlohmann::json &json, const LearningInteraction &value);
void from_json(const nlohmann::json &json, LearningInteraction &value);
// {"reviewEvent": {...}} or {"practiceAttempt": {...}}; reading needs exactly one of the two keys.
void to_json(nlohmann::json &json, const LearningInteractionDecision &value);
// Throws DecodingError when both keys or neither are present.
void from_json(const nlohmann::json &json, LearningInteractionDecision &value);
void to_json(nlohmann::json &json, const LearningSessionSnapshot &value);
void from_json(const nlohmann::json &json, LearningSessionSnapshot &value);
void to_json(nlohmann::json &json, const RecoveredLearningSession &value);
void from_json(const nlohmann::json &json, RecoveredLearningSession &value);

} // namespace tavrel
