#pragma once

// The closed vocabularies of a study session. Raw texts are the case names; they are stored, synced and
// sent to the learning engine, so they never change.

#include "Foundation/TextEnum.h"

#include <array>
#include <vector>

#include <QString>

namespace tavrel {

// How a session executes.
enum class StudyExecutionProfile { scheduledReview, practice, assessment };
// The kind of a study session a learner starts.
enum class StudyPreset { study, practice, test };
// How one card is asked.
enum class StudyQuestionType { revealAndRate, typedAnswer, multipleChoice, trueFalse, cloze };
// When the learner learns whether an answer was right.
enum class FeedbackPolicy { immediate, immediateRepeatErrors, delayedScored };
// Whether answers change scheduling.
enum class SchedulingPolicy { manualRating, practiceOnly };
// Which kind of unscheduled session a practice attempt came from.
enum class PracticeMode { practice, test };

template <>
inline std::span<const StudyExecutionProfile> allCases<StudyExecutionProfile>()
{
    static constexpr std::array values{StudyExecutionProfile::scheduledReview, StudyExecutionProfile::practice,
                                       StudyExecutionProfile::assessment};
    return values;
}
template <>
inline std::span<const StudyPreset> allCases<StudyPreset>()
{
    static constexpr std::array values{StudyPreset::study, StudyPreset::practice, StudyPreset::test};
    return values;
}
template <>
inline std::span<const StudyQuestionType> allCases<StudyQuestionType>()
{
    static constexpr std::array values{StudyQuestionType::revealAndRate, StudyQuestionType::typedAnswer,
                                       StudyQuestionType::multipleChoice, StudyQuestionType::trueFalse,
                                       StudyQuestionType::cloze};
    return values;
}
template <>
inline std::span<const FeedbackPolicy> allCases<FeedbackPolicy>()
{
    static constexpr std::array values{FeedbackPolicy::immediate, FeedbackPolicy::immediateRepeatErrors,
                                       FeedbackPolicy::delayedScored};
    return values;
}
template <>
inline std::span<const SchedulingPolicy> allCases<SchedulingPolicy>()
{
    static constexpr std::array values{SchedulingPolicy::manualRating, SchedulingPolicy::practiceOnly};
    return values;
}
template <>
inline std::span<const PracticeMode> allCases<PracticeMode>()
{
    static constexpr std::array values{PracticeMode::practice, PracticeMode::test};
    return values;
}

[[nodiscard]] QString rawValue(StudyExecutionProfile value);
[[nodiscard]] QString rawValue(StudyPreset value);
[[nodiscard]] QString rawValue(StudyQuestionType value);
[[nodiscard]] QString rawValue(FeedbackPolicy value);
[[nodiscard]] QString rawValue(SchedulingPolicy value);
[[nodiscard]] QString rawValue(PracticeMode value);

// The profile and the question types that belong to each preset.
[[nodiscard]] StudyExecutionProfile executionProfile(StudyPreset preset);
[[nodiscard]] std::vector<StudyQuestionType> defaultQuestionTypes(StudyPreset preset);

} // namespace tavrel
