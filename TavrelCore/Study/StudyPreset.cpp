/*
 * Turns the study enums into their case-name texts, and maps a preset to the profile it runs with
 * and the question types it starts with. The functions are pure and share no state. Their switches
 * have no default label, so a compiler can warn about an enumerator that was added but not
 * handled; the return after a switch is reached only by a value outside the enumerators.
 */
#include "Study/StudyPreset.h"

namespace tavrel {

QString rawValue(StudyExecutionProfile value)
{
    switch (value) {
    case StudyExecutionProfile::scheduledReview: return QStringLiteral("scheduledReview");
    case StudyExecutionProfile::practice: return QStringLiteral("practice");
    case StudyExecutionProfile::assessment: return QStringLiteral("assessment");
    }
    return {};
}

QString rawValue(StudyPreset value)
{
    switch (value) {
    case StudyPreset::study: return QStringLiteral("study");
    case StudyPreset::practice: return QStringLiteral("practice");
    case StudyPreset::test: return QStringLiteral("test");
    }
    return {};
}

QString rawValue(StudyQuestionType value)
{
    switch (value) {
    case StudyQuestionType::revealAndRate: return QStringLiteral("revealAndRate");
    case StudyQuestionType::typedAnswer: return QStringLiteral("typedAnswer");
    case StudyQuestionType::multipleChoice: return QStringLiteral("multipleChoice");
    case StudyQuestionType::trueFalse: return QStringLiteral("trueFalse");
    case StudyQuestionType::cloze: return QStringLiteral("cloze");
    }
    return {};
}

QString rawValue(FeedbackPolicy value)
{
    switch (value) {
    case FeedbackPolicy::immediate: return QStringLiteral("immediate");
    case FeedbackPolicy::immediateRepeatErrors: return QStringLiteral("immediateRepeatErrors");
    case FeedbackPolicy::delayedScored: return QStringLiteral("delayedScored");
    }
    return {};
}

QString rawValue(SchedulingPolicy value)
{
    // Anything other than manualRating gives "practiceOnly", so a third enumerator would take that
    // text without a compiler warning.
    return value == SchedulingPolicy::manualRating ? QStringLiteral("manualRating") : QStringLiteral("practiceOnly");
}

QString rawValue(PracticeMode value)
{
    return value == PracticeMode::practice ? QStringLiteral("practice") : QStringLiteral("test");
}

StudyExecutionProfile executionProfile(StudyPreset preset)
{
    switch (preset) {
    case StudyPreset::study: return StudyExecutionProfile::scheduledReview;
    case StudyPreset::practice: return StudyExecutionProfile::practice;
    case StudyPreset::test: return StudyExecutionProfile::assessment;
    }
    // An out-of-range preset runs like study.
    return StudyExecutionProfile::scheduledReview;
}

std::vector<StudyQuestionType> defaultQuestionTypes(StudyPreset preset)
{
    // Only test drops revealAndRate, where learners rate themselves. trueFalse is in neither list,
    // so no preset offers it by default.
    if (preset == StudyPreset::test)
        return {StudyQuestionType::typedAnswer, StudyQuestionType::multipleChoice, StudyQuestionType::cloze};
    return {StudyQuestionType::revealAndRate, StudyQuestionType::typedAnswer, StudyQuestionType::multipleChoice,
            StudyQuestionType::cloze};
}

} // namespace tavrel
