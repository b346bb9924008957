/*
 * Replays a memory unit's reviews and policy events in key order to work out its scheduling state.
 * The main fold gathers the facts, sorts them, then starts either from a matching checkpoint or
 * from the first review's recorded state. Policy events change the settings in force, and each
 * review is passed to the injected schedule step under those settings. A review that cannot be
 * scheduled from the current state is quarantined and scheduled again from a fresh one. The result
 * carries a new checkpoint, which a later fold can resume from if its history still matches.
 */
#include "LearningHistory/LearningEventFold.h"

#include "Foundation/Uuid.h"
#include "Study/LearningEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

namespace tavrel {

// The descriptor is kept for callers but is not in the message. Cases without an event pass a null
// id, which prints as zeros.
LearningEventFoldError::LearningEventFoldError(Case errorCase, QUuid eventID, SchedulerDescriptor descriptor)
    : Error("learning event fold error " + std::to_string(static_cast<int>(errorCase)) + " " +
            eventID.toString(QUuid::WithoutBraces).toStdString()),
      m_case(errorCase), m_eventID(eventID), m_descriptor(descriptor)
{
}

LearningEventFoldError LearningEventFoldError::missingOrderKey(const QUuid &eventID)
{
    return {Case::missingOrderKey, eventID, {}};
}

LearningEventFoldError LearningEventFoldError::unsupportedPolicy(const SchedulerDescriptor &descriptor)
{
    return {Case::unsupportedPolicy, {}, descriptor};
}

LearningEventFoldError LearningEventFoldError::invalidPolicy()
{
    return {Case::invalidPolicy, {}, {}};
}

LearningEventFoldError LearningEventFoldError::unrecognizedState()
{
    return {Case::unrecognizedState, {}, {}};
}

LearningFoldInput LearningFoldInput::appendingPendingReview(const ReviewEvent &review, const QString &timezoneID) const
{
    LearningFoldInput copy = *this;
    copy.reviews.push_back(review);
    // The clock, device and sequence are all at their upper limits, so the pending review is
    // replayed last. The key is artificial: a checkpoint from a fold over this copy ends on it,
    // and can be resumed only where that same key sits at the same position.
    const QUuid allOnes = QUuid::fromString(QLatin1String("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF"));
    copy.orderKeys.insert(review.id, LearningEventOrderKey{{std::numeric_limits<std::int64_t>::max(),
                                                            LearningEventClock::maxLogicalCounter},
                                                           allOnes, std::numeric_limits<std::int64_t>::max(),
                                                           review.id});
    copy.timezoneIDs.insert(review.id, timezoneID);
    return copy;
}

// Works on its own copy of the reviews. With a key for C only, the input B, A, C comes out as C,
// A, B: the keyed review leads and the other two follow by id text.
std::vector<ReviewEvent> LearningEventOrdering::sortReviews(std::vector<ReviewEvent> reviews,
                                                            const QHash<QUuid, LearningEventOrderKey> &orderKeys)
{
    // Keys and texts are looked up once; the comparator below is a strict weak ordering for any mix.
    struct Entry {
        const LearningEventOrderKey *key;
        QString text;
        std::size_t index;
    };
    std::vector<Entry> entries;
    entries.reserve(reviews.size());
    for (std::size_t i = 0; i < reviews.size(); ++i) {
        const auto found = orderKeys.constFind(reviews[i].id);
        // The pointer refers into orderKeys, which stays unmodified while the entries are in use;
        // constFind also avoids detaching the shared hash.
        entries.push_back({found == orderKeys.cend() ? nullptr : &found.value(), uuidUpperText(reviews[i].id), i});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.key && b.key)
            return *a.key < *b.key;
        if (!a.key && !b.key)
            return a.text < b.text;
        return a.key != nullptr;
    });
    std::vector<ReviewEvent> sorted;
    sorted.reserve(reviews.size());
    // Each index occurs once in the entries, so no review is moved from twice.
    for (const Entry &entry : entries)
        sorted.push_back(std::move(reviews[entry.index]));
    return sorted;
}

namespace {

// Reads an integer from the scheduler payload and treats a payload that is not an object, a
// missing member and a value with no integer form alike as 0. Callers cannot tell a stored 0 from
// an absent one.
std::int64_t payloadInt(const SchedulerState &state, const char *member)
{
    const JSONValue::Object *object = state.payload.objectValue();
    if (!object)
        return 0;
    const auto found = object->find(QString::fromLatin1(member));
    if (found == object->end())
        return 0;
    return found->second.intValue().value_or(0);
}

// Either review or policy is set, never both, and id() relies on that. The pointers borrow from
// the arguments of fold, so a fact must not outlive that call.
struct OrderedFact {
    const ReviewEvent *review = nullptr;
    const SchedulerPolicyEvent *policy = nullptr;
    const LearningEventOrderKey *key = nullptr;

    [[nodiscard]] const QUuid &id() const { return review ? review->id : policy->id; }
};

} // namespace

LearningEventFold LearningEventFold::forEngine(const LearningEngine &engine)
{
    // The engine is captured by reference and must outlive the returned fold.
    return {[&engine](const SchedulerState &state, ReviewRating rating, const QDateTime &reviewedAt,
                      const QString &timezoneID, double desiredRetention, const std::vector<double> &parameters) {
        return engine.schedule(state, rating, reviewedAt, timezoneID, desiredRetention, parameters);
    }};
}

std::optional<LearningEventFold::Result> LearningEventFold::fold(const QUuid &memoryUnitID,
                                                                 const LearningFoldInput &input) const
{
    // This shorter form falls back to UTC and passes no initial policy, so a full replay starts
    // with the default policy of the first review's scheduler.
    return fold(memoryUnitID, input.reviews, input.orderKeys, input.policyEvents, input.checkpoint,
                QStringLiteral("UTC"), input.timezoneIDs, std::nullopt);
}

// Reviews of other memory units are skipped, but policy events are not filtered: each one passed
// in is applied, so the caller selects those that concern this unit. A refused policy, a missing
// key or a second scheduling failure ends the whole fold with an exception and no partial result.
std::optional<LearningEventFold::Result>
LearningEventFold::fold(const QUuid &memoryUnitID, const std::vector<ReviewEvent> &reviews,
                        const QHash<QUuid, LearningEventOrderKey> &orderKeys,
                        const std::vector<SchedulerPolicyEvent> &policyEvents,
                        const std::optional<StateCheckpoint> &checkpoint, const QString &defaultTimezoneID,
                        const QHash<QUuid, QString> &timezoneIDs,
                        const std::optional<SchedulerPolicyPayloadV1> &initialPolicy) const
{
    // 1. Facts: this unit's reviews, then every policy event, in input order.
    std::vector<OrderedFact> facts;
    facts.reserve(reviews.size() + policyEvents.size());
    bool anyReview = false;
    for (const ReviewEvent &review : reviews) {
        if (review.memoryUnitID == memoryUnitID) {
            facts.push_back({&review, nullptr, nullptr});
            anyReview = true;
        }
    }
    for (const SchedulerPolicyEvent &event : policyEvents)
        facts.push_back({nullptr, &event, nullptr});
    for (OrderedFact &fact : facts) {
        const auto found = orderKeys.constFind(fact.id());
        if (found != orderKeys.cend())
            fact.key = &found.value();
    }

    // 2. Order: every fact needs a key once there is anything to compare.
    if (facts.size() > 1) {
        // This runs before the test for an empty history, so two policy events without keys throw
        // even when the unit has no review. A lone review without a key gets past here and is
        // refused in the replay loop.
        for (const OrderedFact &fact : facts) {
            if (!fact.key)
                throw LearningEventFoldError::missingOrderKey(fact.id());
        }
        std::stable_sort(facts.begin(), facts.end(),
                         [](const OrderedFact &a, const OrderedFact &b) { return *a.key < *b.key; });
    }

    // 3. Nothing to fold.
    if (!anyReview)
        return std::nullopt;

    // 4. Resume test.
    std::size_t resumeCount = 0;
    // A checkpoint is used only if the fact at its last covered position still has the key it
    // ended on. With eventCount 3 and five facts, facts[2] must match, and then facts[3] and
    // facts[4] are replayed. If an earlier event has since arrived, the positions shift, the keys
    // differ and everything is replayed. Testing eventCount >= 1 first keeps a negative count from
    // turning into a huge unsigned one.
    if (checkpoint && checkpoint->memoryUnitID == memoryUnitID && checkpoint->foldRules == currentFoldRules &&
        checkpoint->intervalDays && checkpoint->eventCount >= 1 &&
        static_cast<std::uint64_t>(checkpoint->eventCount) <= facts.size()) {
        const OrderedFact &at = facts[static_cast<std::size_t>(checkpoint->eventCount) - 1];
        if (at.key && *at.key == checkpoint->through.orderKey())
            resumeCount = static_cast<std::size_t>(checkpoint->eventCount);
    }
    const bool resuming = resumeCount > 0;

    // 5. Starting values.
    Result result;
    SchedulerState state;
    SchedulerPolicyPayloadV1 policy;
    std::optional<QDateTime> foldTime;
    std::optional<QUuid> policyEpoch;
    const OrderedFact *lastApplied = nullptr;
    if (resuming) {
        state = checkpoint->state;
        policy = checkpoint->currentPolicy;
        foldTime = checkpoint->foldTime;
        policyEpoch = checkpoint->policyEpochID;
        // The checkpoint does not supply the last applied review, so it is found again among the
        // covered facts. The repeat test in the loop needs it for the first new review.
        for (std::size_t i = 0; i < resumeCount; ++i) {
            if (facts[i].review && facts[i].key && (!lastApplied || *lastApplied->key < *facts[i].key))
                lastApplied = &facts[i];
        }
    } else {
        // anyReview guarantees a hit, so the iterator can be dereferenced. The state recorded
        // before that review seeds the replay, even when policy events sort ahead of it.
        const auto firstReview = std::find_if(facts.begin(), facts.end(), [](const OrderedFact &f) { return f.review; });
        state = firstReview->review->previousState;
        policy = initialPolicy ? *initialPolicy
                               : SchedulerPolicyPayloadV1::defaultPolicy(state.scheduler.algorithmID,
                                                                         state.scheduler.algorithmVersion);
    }
    // A resumed fold takes the interval the covered facts gave: an FSRS payload holds none.
    std::int64_t interval = resuming ? *checkpoint->intervalDays : payloadInt(state, "intervalDays");

    // Captures policy by reference, so each call uses the settings in force at that point of the
    // replay. A failure in the default zone is not caught here and reaches the caller.
    const auto attempt = [&](const SchedulerState &from, const ReviewEvent &review, const QDateTime &at) {
        const auto zone = timezoneIDs.constFind(review.id);
        if (zone != timezoneIDs.cend() && zone.value() != defaultTimezoneID) {
            try {
                return schedule(from, review.rating, at, zone.value(), policy.desiredRetention, policy.parameters);
            } catch (...) {
                // The review's own zone was refused; the default zone decides below.
            }
        }
        return schedule(from, review.rating, at, defaultTimezoneID, policy.desiredRetention, policy.parameters);
    };

    // 6, 7. Replay.
    for (std::size_t i = resumeCount; i < facts.size(); ++i) {
        const OrderedFact &fact = facts[i];
        if (fact.policy) {
            const SchedulerPolicyPayloadV1 &next = fact.policy->policy;
            // A bad policy event is not quarantined: the exception leaves the fold, before state
            // or policy has been changed by this event.
            validatePolicy(next.algorithmID, next.algorithmVersion, next.parameters, next.desiredRetention);
            // Only a change of algorithm or version needs a new payload layout. New parameters or
            // retention leave the state alone and take effect at the next review.
            if (next.algorithmID != policy.algorithmID || next.algorithmVersion != policy.algorithmVersion) {
                state = convertState(state, next.algorithmID, next.algorithmVersion, next.desiredRetention);
                // After a switch away from sm2 the converted payload has no intervalDays, so this
                // becomes 0 until the next review sets it.
                interval = payloadInt(state, "intervalDays");
            }
            policy = next;
            policyEpoch = fact.policy->id;
            continue;
        }

        const ReviewEvent &review = *fact.review;
        if (!fact.key)
            throw LearningEventFoldError::missingOrderKey(review.id);

        // Detects a review recorded from the same starting point as the one just applied: same
        // device, previous state, rating, resulting scheduler and payload. The state is then wound
        // back so the effect is not counted twice. If both records go from 0 to 1 repetitions, the
        // second is scheduled from 0 again, not from 1. Only the state is wound back; the fold
        // time stays, and the review is still listed as folded. Dates in the resulting states are
        // not compared, so they may differ.
        if (lastApplied) {
            const ReviewEvent &last = *lastApplied->review;
            if (lastApplied->key->deviceInstallationID == fact.key->deviceInstallationID &&
                last.previousState != last.resultingState && review.previousState == last.previousState &&
                review.rating == last.rating && review.resultingState.scheduler == last.resultingState.scheduler &&
                review.resultingState.payload == last.resultingState.payload &&
                review.previousState.scheduler == policy.descriptor())
                state = review.previousState;
        }

        QDateTime reviewTime;
        std::int64_t elapsed = 0;
        if (!foldTime) {
            reviewTime = review.occurredAt;
        } else {
            // Whole milliseconds keep the arithmetic exact; the cap bounds the jump.
            constexpr std::int64_t capMillis = maximumElapsedDays * 86'400'000LL;
            std::int64_t millis = foldTime->msecsTo(review.occurredAt);
            // Fold time never runs backwards. A review dated an hour before the fold time gets 0
            // and is scheduled at the fold time itself; one 36 hours later moves it by 129,600,000
            // ms and counts as 1 elapsed day.
            millis = std::clamp<std::int64_t>(millis, 0, capMillis);
            reviewTime = foldTime->addMSecs(millis);
            elapsed = millis / 86'400'000LL;
        }

        LearningScheduleResult scheduled;
        bool quarantined = false;
        try {
            // Thrown inside the try block on purpose: it is caught just below and sends the review
            // to quarantine, so the caller does not see it.
            if (state.unrecognized)
                throw LearningEventFoldError::unrecognizedState();
            scheduled = attempt(state, review, reviewTime);
        } catch (...) {
            quarantined = true;
        }
        // This retry is outside the try block, so if a fresh state fails too, the fold ends.
        // Progress from earlier reviews is dropped from the state, and the id is recorded only
        // once the retry has succeeded.
        if (quarantined)
            scheduled = attempt(initialState(policy.algorithmID, policy.algorithmVersion), review, reviewTime);

        if (quarantined)
            result.quarantinedReviewIDs.push_back(review.id);
        state = scheduled.state;
        interval = scheduled.intervalDays;
        foldTime = reviewTime;
        result.foldedReviewIDs.push_back(review.id);
        result.foldTimes.push_back(reviewTime);
        result.elapsedDays.push_back(elapsed);
        result.policyPerReview.push_back(policy.descriptor());
        lastApplied = &fact;
    }

    // 8. After the last fact.
    const OrderedFact &lastFact = facts.back();
    if (!lastFact.key)
        throw LearningEventFoldError::missingOrderKey(lastFact.id());
    result.orderedEventIDs.reserve(facts.size());
    StateCheckpoint next;
    // Runs over all facts, including those a checkpoint covered, so the per-device figures are
    // rebuilt in full. Each device starts at the lowest possible value and keeps the largest
    // sequence seen: 4, 9, 7 gives 9.
    for (const OrderedFact &fact : facts) {
        result.orderedEventIDs.push_back(fact.id());
        if (fact.key) {
            std::int64_t &seq = next.lastDeviceSeqPerDevice
                                    .try_emplace(uuidLowerText(fact.key->deviceInstallationID),
                                                 std::numeric_limits<std::int64_t>::min())
                                    .first->second;
            seq = std::max(seq, fact.key->deviceSeq);
        }
    }
    next.memoryUnitID = memoryUnitID;
    next.through = LearningEventOrderKeySnapshot::fromOrderKey(*lastFact.key);
    // Always set by now: either the checkpoint supplied it or at least one review has been
    // replayed.
    next.foldTime = *foldTime;
    // The state and policy are copied into the checkpoint before the moves below empty them.
    next.state = state;
    next.policyEpochID = policyEpoch;
    // Counts policy events as well as reviews, because the resume test uses it as a position in
    // the combined order.
    next.eventCount = static_cast<std::int64_t>(facts.size());
    next.currentPolicy = policy;
    next.foldRules = currentFoldRules;
    next.intervalDays = interval;

    result.state = std::move(state);
    result.currentPolicy = std::move(policy);
    result.finalIntervalDays = interval;
    result.checkpoint = std::move(next);
    return result;
}

// Maps the scheduler state onto the older review fields. The interval comes from
// finalIntervalDays, since the payload may not hold one, and a missing or non-numeric easeFactor
// gives the default.
ReviewState LearningEventFold::Result::legacyReviewState() const
{
    ReviewState legacy;
    legacy.repetitions = payloadInt(state, "repetitions");
    legacy.intervalDays = finalIntervalDays;
    double ease = ReviewState::defaultEaseFactor;
    if (const JSONValue::Object *object = state.payload.objectValue()) {
        const auto found = object->find(QStringLiteral("easeFactor"));
        if (found != object->end() && (found->second.kind() == JSONValue::Kind::number ||
                                       found->second.kind() == JSONValue::Kind::integer))
            ease = found->second.doubleValue().value_or(ReviewState::defaultEaseFactor);
    }
    // NaN is tested on its own because comparing it with the minimum is false, which would let it
    // through.
    legacy.easeFactor = (std::isnan(ease) || ease < ReviewState::minimumEaseFactor) ? ReviewState::minimumEaseFactor : ease;
    legacy.lapses = payloadInt(state, "lapses");
    legacy.lastReviewedAt = state.lastReviewedAt;
    legacy.dueDate = state.dueAt;
    return legacy;
}

void LearningEventFold::validatePolicy(SchedulerAlgorithmID algorithmID, std::int64_t algorithmVersion,
                                       const std::vector<double> &parameters, double desiredRetention)
{
    // Negating the range test refuses NaN too, while 0.7 and 0.99 themselves pass. It comes first,
    // so a policy wrong in both respects is reported as invalidPolicy.
    if (!(desiredRetention >= 0.7 && desiredRetention <= 0.99))
        throw LearningEventFoldError::invalidPolicy();
    // An empty list is accepted for both algorithms. A wrong parameter count is reported as
    // unsupportedPolicy, whose descriptor names only the algorithm and version.
    const bool accepted = algorithmID == SchedulerAlgorithmID::sm2
                              ? algorithmVersion == 1 && parameters.empty()
                              : algorithmVersion == 6 && (parameters.empty() || parameters.size() == 21);
    if (!accepted)
        throw LearningEventFoldError::unsupportedPolicy({algorithmID, algorithmVersion});
}

// A state with no review behind it, used as the starting point after a quarantine. It sets no
// dates and does not check the version it is given.
SchedulerState LearningEventFold::initialState(SchedulerAlgorithmID algorithmID, std::int64_t algorithmVersion)
{
    SchedulerState state;
    state.schemaVersion = 1;
    state.scheduler = {algorithmID, algorithmVersion};
    state.payload = algorithmID == SchedulerAlgorithmID::sm2
                        ? JSONValue::object({{QStringLiteral("repetitions"), JSONValue::integer(0)},
                                             {QStringLiteral("intervalDays"), JSONValue::integer(0)},
                                             {QStringLiteral("easeFactor"), JSONValue::number(2.5)},
                                             {QStringLiteral("lapses"), JSONValue::integer(0)}})
                        : JSONValue::object({});
    return state;
}

// Carries over the dates and the repetition and lapse counts, but not the ease: a move to sm2
// restarts it at 2.5.
SchedulerState LearningEventFold::convertState(const SchedulerState &state, SchedulerAlgorithmID algorithmID,
                                               std::int64_t algorithmVersion, double desiredRetention)
{
    const std::int64_t repetitions = payloadInt(state, "repetitions");
    const std::int64_t lapses = payloadInt(state, "lapses");
    SchedulerState converted;
    converted.schemaVersion = state.schemaVersion;
    converted.dueAt = state.dueAt;
    converted.lastReviewedAt = state.lastReviewedAt;
    converted.scheduler = {algorithmID, algorithmVersion};
    if (algorithmID == SchedulerAlgorithmID::sm2) {
        std::int64_t interval = 0;
        // Whole days between last review and due date, rounded down: 5 days 23 hours gives 5. A
        // due date before the review gives 0, as does a missing date.
        if (state.lastReviewedAt && state.dueAt)
            interval = std::max<std::int64_t>(0, state.lastReviewedAt->secsTo(*state.dueAt) / 86'400);
        converted.payload = JSONValue::object({{QStringLiteral("repetitions"), JSONValue::integer(repetitions)},
                                               {QStringLiteral("intervalDays"), JSONValue::integer(interval)},
                                               {QStringLiteral("easeFactor"), JSONValue::number(2.5)},
                                               {QStringLiteral("lapses"), JSONValue::integer(lapses)}});
    } else {
        // There is no intervalDays here, which is why fold tracks the interval separately and
        // stores it in the checkpoint.
        converted.payload = JSONValue::object({{QStringLiteral("repetitions"), JSONValue::integer(repetitions)},
                                               {QStringLiteral("lapses"), JSONValue::integer(lapses)},
                                               {QStringLiteral("desiredRetention"), JSONValue::number(desiredRetention)}});
    }
    return converted;
}

} // namespace tavrel
