/*
 * Schedules reviews through the learning engine. For a legacy review state it converts the state,
 * asks the engine and maps the answer back with legacyReviewState, or takes the local SM-2 step
 * when any of that throws; for a scheduler-neutral state it forwards the call and lets errors
 * through.
 */
#include "Engine/BridgedReviewScheduler.h"

#include "LearningHistory/SM2ReviewScheduler.h"

#include <QLoggingCategory>
#include <QTimeZone>

#include <cmath>

namespace tavrel {

// Defined in BridgedLearningEngine.cpp; the declaration must stay in the same namespace to link.
Q_DECLARE_LOGGING_CATEGORY(lcEngineBridge)

ReviewState BridgedReviewScheduler::schedule(const ReviewState &state, ReviewRating rating, const QDateTime &now) const
{
    // Covers the conversions as well as the engine call, so a failure in either also leads to the
    // fallback.
    try {
        const SchedulerState converted = SchedulerState::legacySM2(state);
        const QString timezoneID = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        const LearningScheduleResult result =
            m_engine.schedule(converted, rating, now, timezoneID, legacyDesiredRetention, {});
        return legacyReviewState(result, state);
    } catch (const std::exception &error) {
        // The learner's rating still counts: the local step answers instead of the engine.
        qCInfo(lcEngineBridge) << "scheduling falls back to SM-2:" << error.what();
        return SM2ReviewScheduler(QTimeZone::systemTimeZone()).schedule(state, rating, now);
    }
}

LearningScheduleResult BridgedReviewScheduler::schedule(const SchedulerState &state, ReviewRating rating,
                                                        const QDateTime &reviewedAt, const QString &timezoneID,
                                                        double desiredRetention,
                                                        const std::vector<double> &fsrsParameters) const
{
    return m_engine.schedule(state, rating, reviewedAt, timezoneID, desiredRetention, fsrsParameters);
}

ReviewState BridgedReviewScheduler::legacyReviewState(const LearningScheduleResult &result, const ReviewState &previous)
{
    // Stands in for a payload that is not an object, so every lookup misses and the previous
    // values are kept.
    static const JSONValue::Object empty;
    const JSONValue::Object *payload = result.state.payload.objectValue();
    if (payload == nullptr)
        payload = &empty;
    const auto member = [&](const char *key) -> const JSONValue * {
        const auto found = payload->find(QString::fromLatin1(key));
        return found == payload->end() ? nullptr : &found->second;
    };
    const auto integer = [&](const char *key, std::int64_t fallback) {
        const JSONValue *value = member(key);
        const auto read = value ? value->intValue() : std::nullopt;
        return read.value_or(fallback);
    };

    ReviewState next;
    next.repetitions = integer("repetitions", previous.repetitions);
    next.intervalDays = integer("intervalDays", previous.intervalDays);
    double ease = previous.easeFactor;
    // Other kinds, such as a string, keep the previous ease.
    if (const JSONValue *value = member("easeFactor");
        value && (value->kind() == JSONValue::Kind::number || value->kind() == JSONValue::Kind::integer))
        ease = value->doubleValue().value_or(ease);
    // NaN compares false with everything, so it needs its own test. An ease of 1.1 is raised to
    // the minimum.
    next.easeFactor = std::isnan(ease) || ease < ReviewState::minimumEaseFactor ? ReviewState::minimumEaseFactor : ease;
    next.lapses = integer("lapses", previous.lapses);
    // Unlike the counters, the dates have no fallback to the previous state.
    next.lastReviewedAt = result.state.lastReviewedAt;
    next.dueDate = result.state.dueAt;
    return next;
}

} // namespace tavrel
