/*
 * Replays a card's events in fold order and answers the final scheduler state with a record of
 * each review. After the version, policy and id checks, one FoldProgress is carried through the
 * sorted events: policy events replace the policy and convert the state where needed, and reviews
 * go through the SM-2 or FSRS step at a fold time that never runs backwards. A review that the
 * current state cannot take is tried once more on a fresh state and listed as quarantined. A
 * failure without such a fallback ends the fold, and no partial result is returned.
 */
#include "learning_order/learning_history_fold.h"

#include "fsrs_engine/schedule_fsrs.h"
#include "learning_order/event_order.h"
#include "sm2/schedule_sm2.h"

#include <optional>
#include <utility>
#include <variant>

namespace tavrel::engine {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// later - earlier as whole seconds plus a non-negative fraction; the seconds are negative exactly when the
// difference is.
Instant difference(Instant later, Instant earlier) noexcept
{
    std::int64_t seconds = later.seconds - earlier.seconds;
    // Both fractions are widened to signed 64 bits first, because an unsigned subtraction would
    // wrap instead of going negative.
    std::int64_t nanos = std::int64_t{later.nanoseconds} - std::int64_t{earlier.nanoseconds};
    // Borrows one second: 5.2 s - 3.9 s gives 2 s and -700,000,000 ns, which becomes 1 s and
    // 300,000,000 ns. Likewise 3.2 s - 3.9 s becomes -1 s and 300,000,000 ns, so callers can test
    // the seconds alone for a negative difference.
    if (nanos < 0) {
        seconds -= 1;
        nanos += kNanosPerSecond;
    }
    return {seconds, static_cast<std::uint32_t>(nanos)};
}

// Adds a span made by difference or clamped_elapsed back to an instant. Both fractions must be
// below one second: their sum then fits 32 bits and a single carry is enough, as in 1.7 s + 0.6 s
// = 2.3 s.
Instant advance(Instant from, Instant by) noexcept
{
    std::int64_t seconds = from.seconds + by.seconds;
    std::uint32_t nanos = from.nanoseconds + by.nanoseconds;
    if (nanos >= kNanosPerSecond) {
        seconds += 1;
        nanos -= static_cast<std::uint32_t>(kNanosPerSecond);
    }
    return {seconds, nanos};
}

// Whole days from `earlier` to `later`, fraction dropped, negative differences counted as 0.
std::int64_t wholeDaysBetween(Instant earlier, Instant later) noexcept
{
    const Instant span = difference(later, earlier);
    // The division drops the remainder, so a day and a half counts as 1.
    return span.seconds < 0 ? 0 : span.seconds / kSecondsPerDay;
}

// A count kept through a change of scheduler: a non-negative JSON integer, anything else 0.
std::uint64_t payloadCount(const json::JsonValue &payload, const char *key)
{
    if (!payload.is_object())
        return 0;
    const auto found = payload.find(key);
    if (found == payload.end())
        return 0;
    // Tested before the signed form, so a count too large for std::int64_t is still read in full.
    if (found->is_number_unsigned())
        return found->get<std::uint64_t>();
    if (found->is_number_integer()) {
        const std::int64_t value = found->get<std::int64_t>();
        return value < 0 ? 0 : static_cast<std::uint64_t>(value);
    }
    return 0;
}

// Serves both a fresh card, with all three counts 0, and a converted one, with the counts it kept.
// The ease factor starts at 2.5 either way, so an earlier ease is not carried through a
// conversion.
json::JsonValue sm2FreshPayload(std::uint64_t repetitions, std::uint64_t intervalDays, std::uint64_t lapses)
{
    json::JsonValue payload = json::JsonValue::object();
    payload["repetitions"] = repetitions;
    payload["intervalDays"] = intervalDays;
    payload["easeFactor"] = 2.5;
    payload["lapses"] = lapses;
    return payload;
}

// Names the algorithm and version alone; policies that differ only in parameters or retention get
// the same label.
std::string policyLabel(const SchedulerPolicy &policy)
{
    return std::string(rawValue(policy.algorithmID)) + "@" + std::to_string(policy.algorithmVersion);
}

// The review's rating: the payload's "rating" read as a Rating; no rating reads as null, which is refused.
EngineResult<Rating> reviewRating(const json::JsonValue &payload)
{
    // A payload that is no object and an object without the key both end up here, so they fail
    // through the same reader as a rating of the wrong form.
    static const json::JsonValue kNull(nullptr);
    const json::JsonValue *value = &kNull;
    if (payload.is_object()) {
        const auto found = payload.find("rating");
        if (found != payload.end())
            value = &*found;
    }
    json::Expected<Rating, json::DecodeError> rating = json::readDynamic<Rating>(*value);
    if (!rating)
        return EngineError::invalidRequest(rating.error().text);
    return *rating;
}

// A review is replayed in its own recorded zone first when that differs from the user's; a failure there is
// dropped and the user's zone is tried.
EngineResult<SchedulerState> replayInZones(const SchedulerPolicy &policy, const SchedulerState &state, Rating rating,
                                           const std::string &foldTime, const std::optional<std::string> &eventZone,
                                           const std::string &userZone)
{
    // With no recorded zone, or one equal to the user's, a single replay is enough; a second would
    // repeat the same call.
    if (eventZone && *eventZone != userZone) {
        // Any failure leads to the second try, not just one about the zone. If both fail, the
        // caller sees the failure from the user's zone.
        EngineResult<SchedulerState> inEventZone = replay_review_event(policy, state, rating, foldTime, *eventZone);
        if (inEventZone)
            return inEventZone;
    }
    return replay_review_event(policy, state, rating, foldTime, userZone);
}

// What the fold carries from one event to the next. The state must always fit the policy beside
// it, which is why a change of algorithm converts the state before the policy is replaced.
struct FoldProgress {
    SchedulerPolicy policy;
    SchedulerState state;
    // Empty until the first review has been replayed; policy events and practice attempts leave it
    // alone.
    std::optional<Instant> previousFoldTime;
    FoldLearningHistoryResult result;
};

// Every step that can fail runs before progress is touched, so a refused policy leaves both the
// policy and the state as they were.
std::optional<EngineError> applyPolicyEvent(FoldProgress &progress, const LearningFoldEvent &event)
{
    json::Expected<SchedulerPolicy, json::DecodeError> policy = scheduler_policy_from_value(event.payload);
    if (!policy)
        return EngineError::invalidRequest(policy.error().text);
    if (!is_supported_policy(*policy))
        return EngineError::unsupportedVersion(policy->algorithmVersion);
    // New parameters or a new retention under the same algorithm and version keep the state
    // unchanged; they take effect from the next review.
    if (policy->algorithmID != progress.policy.algorithmID ||
        policy->algorithmVersion != progress.policy.algorithmVersion) {
        EngineResult<SchedulerState> converted = convert_state(progress.state, *policy);
        if (!converted)
            return std::move(converted).error();
        progress.state = std::move(converted).value();
    }
    progress.policy = std::move(policy).value();
    return std::nullopt;
}

// Nothing in progress is written until a replay has succeeded. The per-review lists then grow
// together, so one index means the same review in all of them.
std::optional<EngineError> applyReview(FoldProgress &progress, const LearningFoldEvent &event,
                                       const std::string &userZone)
{
    EngineResult<Rating> rating = reviewRating(event.payload);
    if (!rating)
        return std::move(rating).error();
    const std::variant<Timestamp, TimestampParseError> occurred = parseRfc3339(event.occurredAt);
    if (const auto *failure = std::get_if<TimestampParseError>(&occurred))
        return EngineError::invalidRequest(std::string(describe(*failure)));
    const Instant occurredAt = std::get<Timestamp>(occurred).instant;

    // The first review has nothing to be measured from: it keeps its own time and an elapsed span
    // of 0.
    Instant foldTime = occurredAt;
    Instant elapsed{};
    if (progress.previousFoldTime) {
        elapsed = clamped_elapsed(*progress.previousFoldTime, occurredAt);
        // Moves on from the previous fold time, not to the recorded time, so both clamps take
        // effect. After a fold time on day 10, a review recorded on day 8 is folded on day 10, and
        // one recorded on day 13 moves the fold time by 3 days.
        foldTime = advance(*progress.previousFoldTime, elapsed);
    }
    // A fold time never passes the latest instant read from the events, so it is always writable.
    std::optional<std::string> foldText = formatRfc3339(foldTime, 0, FractionDigits::Milliseconds);
    if (!foldText)
        return EngineError::invalidRequest("fold time out of range");

    EngineResult<SchedulerState> replayed =
        replayInZones(progress.policy, progress.state, *rating, *foldText, event.timezoneName, userZone);
    if (!replayed) {
        // The card's state cannot take this review: replay it on a fresh state and drop the history before it.
        replayed = replayInZones(progress.policy, fresh_state(progress.policy), *rating, *foldText,
                                 event.timezoneName, userZone);
        // A failure on the fresh state is final and ends the whole fold.
        if (!replayed)
            return std::move(replayed).error();
        // A quarantined review still counts: its new state is kept and it gets its entries in the
        // lists below. The fold time is not restarted either, so its elapsed days still run from
        // the review before it.
        progress.result.quarantinedReviewIDs.push_back(event.eventId);
    }

    progress.result.foldTimes.push_back(std::move(*foldText));
    progress.result.elapsedDays.push_back(elapsed.seconds / kSecondsPerDay);
    progress.result.policyPerReview.push_back(policyLabel(progress.policy));
    progress.state = std::move(replayed).value();
    // Keeps the instant in full precision instead of the millisecond text, so shortened fractions
    // do not add up over many reviews.
    progress.previousFoldTime = foldTime;
    return std::nullopt;
}

} // namespace

bool is_supported_policy(const SchedulerPolicy &policy) noexcept
{
    switch (policy.algorithmID) {
    case Algorithm::sm2: return policy.algorithmVersion == kSm2AlgorithmVersion;
    case Algorithm::fsrs: return policy.algorithmVersion == kFsrsAlgorithmVersion;
    }
    // Reached only by an algorithm value outside the two cases.
    return false;
}

// SM-2 starts from explicit zero counts and an ease factor, FSRS from an empty object. No due or
// last-review time is set here.
SchedulerState fresh_state(const SchedulerPolicy &policy)
{
    SchedulerState state;
    state.schemaVersion = 1;
    state.scheduler = SchedulerDescriptor{policy.algorithmID, policy.algorithmVersion};
    state.payload = policy.algorithmID == Algorithm::sm2 ? sm2FreshPayload(0, 0, 0) : json::JsonValue::object();
    return state;
}

Instant clamped_elapsed(Instant previous, Instant occurred) noexcept
{
    const Instant span = difference(occurred, previous);
    // Even a review 0.1 s too early has -1 in its seconds, so this test catches every negative
    // difference.
    if (span.seconds < 0)
        return {};
    // At the cap the fraction is dropped as well: the cap plus half a second gives exactly the
    // cap.
    if (span.seconds >= kFoldElapsedCapSeconds)
        return {kFoldElapsedCapSeconds, 0};
    return span;
}

EngineResult<SchedulerState> replay_review_event(const SchedulerPolicy &policy, const SchedulerState &state,
                                                 Rating rating, const std::string &foldTime,
                                                 std::string_view zoneName)
{
    ScheduleRequest request;
    request.schemaVersion = state.schemaVersion;
    request.timezoneID = std::string(zoneName);
    request.desiredRetention = policy.desiredRetention;
    request.fsrsParameters = policy.parameters;
    request.state = state;
    request.rating = rating;
    request.reviewedAt = foldTime;
    // Whatever is not SM-2 goes to FSRS, so the policy should have passed is_supported_policy
    // first; the fold checks the initial policy and each policy event.
    EngineResult<ScheduleResult> step =
        policy.algorithmID == Algorithm::sm2 ? schedule_sm2(request) : schedule_fsrs(request);
    if (!step)
        return std::move(step).error();
    return std::move(step).value().state;
}

EngineResult<SchedulerState> convert_state(const SchedulerState &state, const SchedulerPolicy &policy)
{
    // Read from the old payload whichever scheduler wrote it; a missing or unusable count becomes
    // 0 and does not fail the conversion.
    const std::uint64_t repetitions = payloadCount(state.payload, "repetitions");
    const std::uint64_t lapses = payloadCount(state.payload, "lapses");

    SchedulerState converted;
    converted.schemaVersion = state.schemaVersion;
    converted.scheduler = SchedulerDescriptor{policy.algorithmID, policy.algorithmVersion};
    // The due and last-review texts are carried over as they are, so a change of scheduler does
    // not by itself move the next review.
    converted.dueAt = state.dueAt;
    converted.lastReviewedAt = state.lastReviewedAt;

    if (policy.algorithmID == Algorithm::sm2) {
        std::int64_t intervalDays = 0;
        // Without both times the interval stays 0. A last review on 1 March and a due time six and
        // a half days later give 6, and a due time before the last review gives 0.
        if (state.dueAt && state.lastReviewedAt) {
            const auto lastReviewed = parseRfc3339(*state.lastReviewedAt);
            // Reported as an invalid state, not an invalid request, because the unreadable text
            // comes from the card's state.
            if (const auto *failure = std::get_if<TimestampParseError>(&lastReviewed))
                return EngineError::invalidState(std::string(describe(*failure)));
            const auto due = parseRfc3339(*state.dueAt);
            if (const auto *failure = std::get_if<TimestampParseError>(&due))
                return EngineError::invalidState(std::string(describe(*failure)));
            intervalDays = wholeDaysBetween(std::get<Timestamp>(lastReviewed).instant, std::get<Timestamp>(due).instant);
        }
        // wholeDaysBetween never answers below 0, so the cast to unsigned keeps the value.
        converted.payload = sm2FreshPayload(repetitions, static_cast<std::uint64_t>(intervalDays), lapses);
    } else {
        json::JsonValue payload = json::JsonValue::object();
        payload["repetitions"] = repetitions;
        payload["lapses"] = lapses;
        // Widening keeps the float's exact value, so a retention of 0.9f is stored as about
        // 0.89999998.
        payload["desiredRetention"] = static_cast<double>(policy.desiredRetention);
        converted.payload = std::move(payload);
    }
    return converted;
}

EngineResult<FoldLearningHistoryResult> fold_learning_history(FoldLearningHistoryRequest request)
{
    if (request.schemaVersion != kFoldSchemaVersion)
        return EngineError::unsupportedVersion(request.schemaVersion);
    if (!is_supported_policy(request.initialPolicy))
        return EngineError::unsupportedVersion(request.initialPolicy.algorithmVersion);
    if (std::optional<EngineError> failure = sort_fold_events(request.events))
        return std::move(*failure);

    // The policy and state are moved out of the request; its events and zone are still read in the
    // loop below.
    FoldProgress progress{std::move(request.initialPolicy), std::move(request.initialState), std::nullopt, {}};
    progress.result.order.reserve(request.events.size());
    for (const LearningFoldEvent &event : request.events) {
        std::optional<EngineError> failure;
        // A practice attempt changes neither policy, state nor fold time; only its id is added to
        // the order.
        switch (event.kind) {
        case LearningEventKind::practiceAttempt: break;
        case LearningEventKind::schedulerPolicyEvent: failure = applyPolicyEvent(progress, event); break;
        case LearningEventKind::reviewEvent: failure = applyReview(progress, event, request.timezoneID); break;
        }
        if (failure)
            return std::move(*failure);
        progress.result.order.push_back(event.eventId);
    }

    progress.result.currentPolicy = SchedulerDescriptor{progress.policy.algorithmID, progress.policy.algorithmVersion};
    progress.result.state = std::move(progress.state);
    // The explicit move is needed because result is a member of a local object, which a plain
    // return would copy.
    return std::move(progress.result);
}

} // namespace tavrel::engine
