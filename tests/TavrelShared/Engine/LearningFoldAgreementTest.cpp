// The application's fold, scheduling each review through the real engine, and the engine's own
// "foldLearningHistory" must rebuild the same state from the same history: the order, the fold clock,
// the policy per review, the quarantine and the final state.

#include "Engine/BridgedLearningEngine.h"
#include "Foundation/Rfc3339.h"
#include "Foundation/TextEnumJson.h"
#include "Foundation/Uuid.h"
#include "LearningEngineNative.h"
#include "LearningHistory/LearningEventFold.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tavrel;

namespace {

// All reviews belong to this one unit, which is also the one folded; the deck identifier is
// carried by the policy events.
const QUuid unitID = QUuid::fromString(QLatin1String("0F000000-0000-4000-8000-000000000001"));
const QUuid deckID = QUuid::fromString(QLatin1String("0F000000-0000-4000-8000-000000000002"));
// The leading digits matter: deviceB starts with 0 and deviceA with A, so B sorts first when two
// events have equal clocks, the reverse of what the names suggest.
const char *const deviceA = "A0000000-0000-4000-8000-00000000000A";
const char *const deviceB = "0B000000-0000-4000-8000-00000000000B";

// One fact of a history, written once and turned into both the application's input and the
// engine's request. The texts are bare pointers, so whatever they point to has to outlive the
// script.
struct ScriptEvent {
    const char *id;
    const char *device;
    // Sequence, milliseconds and counter go into the order key together with the device and the
    // event's identifier. The time of occurrence is kept apart from them, so a script can place a
    // review late in the order and still date it early.
    std::int64_t seq;
    std::int64_t millis;
    std::uint32_t counter;
    const char *occurredAt;
    ReviewRating rating = ReviewRating::good;          // reviews
    const char *zone = nullptr;                        // reviews: the recorded time zone, if any
    // Its presence decides the kind of event. The rating and zone of such a row are not used by
    // the application's input, which is why the rows pass an empty rating.
    std::optional<SchedulerPolicyPayloadV1> policy{};  // set for a policy event
};

struct Script {
    const char *name;
    SchedulerState initial;
    std::vector<ScriptEvent> events;
};

// Both start states come from the application's fold, and the same value is later sent to the
// engine, so the two sides begin alike.
SchedulerState sm2Fresh() { return LearningEventFold::initialState(SchedulerAlgorithmID::sm2, 1); }
SchedulerState fsrsFresh() { return LearningEventFold::initialState(SchedulerAlgorithmID::fsrs, 6); }

// A card already under way, with figures that fit together: a review on 1 December and an interval
// of 6 days make it due on 7 December. Scripts that convert to FSRS start from it so that there is
// something to convert.
SchedulerState sm2Reviewed()
{
    SchedulerState state = sm2Fresh();
    state.lastReviewedAt = parseRfc3339(u"2025-12-01T08:00:00.000Z");
    state.dueAt = parseRfc3339(u"2025-12-07T08:00:00.000Z");
    state.payload = JSONValue::object({{"repetitions", JSONValue::integer(2)},
                                       {"intervalDays", JSONValue::integer(6)},
                                       {"easeFactor", JSONValue::number(2.36)},
                                       {"lapses", JSONValue::integer(1)}});
    return state;
}

// A state the SM-2 step cannot read, so the first review is quarantined.
SchedulerState sm2Damaged()
{
    // Only the repetitions are spoiled, as text where a whole number belongs; dates and other
    // figures stay valid, so the quarantine can have no other cause.
    SchedulerState state = sm2Reviewed();
    state.payload = JSONValue::object({{"repetitions", JSONValue::string(QStringLiteral("two"))},
                                       {"intervalDays", JSONValue::integer(6)},
                                       {"easeFactor", JSONValue::number(2.36)},
                                       {"lapses", JSONValue::integer(1)}});
    return state;
}

SchedulerPolicyPayloadV1 fsrsPolicy(double retention = 0.9)
{
    SchedulerPolicyPayloadV1 policy = SchedulerPolicyPayloadV1::fsrsDefault();
    policy.desiredRetention = retention;
    return policy;
}

// The retention is kept while the parameter list is emptied, so both folds have to settle on the
// same parameters for a policy that names none.
SchedulerPolicyPayloadV1 fsrsWithoutParameters(double retention)
{
    SchedulerPolicyPayloadV1 policy = fsrsPolicy(retention);
    policy.parameters.clear();
    return policy;
}

SchedulerPolicyPayloadV1 sm2Policy(double retention = 0.9)
{
    SchedulerPolicyPayloadV1 policy = SchedulerPolicyPayloadV1::sm2Default();
    policy.desiredRetention = retention;
    return policy;
}

// Pads the number to seven digits after the letter E, which makes the eight hexadecimal digits
// that open a UUID: 3 gives E0000003-0000-4000-8000-000000000000. Larger numbers also sort later.
std::string idText(int n)
{
    return QStringLiteral("E%1-0000-4000-8000-000000000000").arg(n, 7, 10, QLatin1Char('0')).toStdString();
}

// The table of histories. Each row aims at one or two rules of the fold and names them, and the
// second test below finds rows by these names.
std::vector<Script> scripts()
{
    // Static, because the events keep pointers into these strings after the function has returned.
    // The helper counts from 1, so it accepts 1 to 7; another event in a script needs another
    // entry here.
    static const std::string ids[] = {idText(1), idText(2), idText(3), idText(4), idText(5), idText(6), idText(7)};
    const auto id = [&](int n) { return ids[n - 1].c_str(); };
    // Most rows list their events in clock order. The last one is shuffled on purpose and has
    // equal clocks, so it passes only if both sides sort by the same key.
    return {
        {"sm2 reviews of every rating",
         sm2Fresh(),
         {{id(1), deviceA, 1, 1000, 0, "2026-01-01T09:00:00.000Z", ReviewRating::good},
          {id(2), deviceA, 2, 2000, 0, "2026-01-04T09:30:00.250Z", ReviewRating::easy},
          {id(3), deviceA, 3, 3000, 0, "2026-01-15T21:00:00.000Z", ReviewRating::again},
          {id(4), deviceA, 4, 4000, 0, "2026-01-16T07:00:00.000Z", ReviewRating::hard}}},
        {"sm2 to fsrs and back",
         sm2Reviewed(),
         {{id(1), deviceA, 1, 1000, 0, "2026-01-01T09:00:00.000Z", ReviewRating::good},
          {id(2), deviceB, 1, 1500, 0, "2026-01-02T09:00:00.000Z", {}, nullptr, fsrsPolicy()},
          {id(3), deviceA, 2, 2000, 0, "2026-01-10T09:00:00.000Z", ReviewRating::good},
          {id(4), deviceA, 3, 3000, 0, "2026-01-30T09:00:00.000Z", ReviewRating::hard},
          {id(5), deviceB, 2, 3500, 0, "2026-02-01T09:00:00.000Z", {}, nullptr, sm2Policy()},
          {id(6), deviceA, 4, 4000, 0, "2026-02-20T09:00:00.000Z", ReviewRating::good}}},
        {"fsrs to sm2 and a retention change",
         fsrsFresh(),
         {{id(1), deviceA, 1, 1000, 0, "2026-01-01T09:00:00.000Z", ReviewRating::easy},
          {id(2), deviceA, 2, 2000, 0, "2026-01-09T09:00:00.000Z", ReviewRating::good},
          {id(3), deviceB, 1, 2500, 0, "2026-01-10T09:00:00.000Z", {}, nullptr, fsrsPolicy(0.8)},
          {id(4), deviceA, 3, 3000, 0, "2026-02-09T09:00:00.000Z", ReviewRating::again},
          {id(5), deviceB, 2, 3500, 0, "2026-02-10T09:00:00.000Z", {}, nullptr, sm2Policy(0.85)},
          {id(6), deviceA, 4, 4000, 0, "2026-02-11T09:00:00.000Z", ReviewRating::good}}},
        {"fsrs parameters dropped, then the review after a conversion",
         sm2Reviewed(),
         {{id(1), deviceA, 1, 1000, 0, "2026-01-01T09:00:00.000Z", ReviewRating::good},
          {id(2), deviceB, 1, 1500, 0, "2026-01-02T09:00:00.000Z", {}, nullptr, fsrsWithoutParameters(0.85)},
          {id(3), deviceA, 2, 2000, 0, "2026-01-12T09:00:00.000Z", ReviewRating::good}}},
        {"conversion as the last fact",
         sm2Reviewed(),
         {{id(1), deviceA, 1, 1000, 0, "2026-01-01T09:00:00.000Z", ReviewRating::good},
          {id(2), deviceB, 1, 1500, 0, "2026-01-02T09:00:00.000Z", {}, nullptr, fsrsPolicy(0.85)}}},
        {"quarantine of an unreadable start, then normal replay",
         sm2Damaged(),
         {{id(1), deviceA, 1, 1000, 0, "2026-01-01T09:00:00.000Z", ReviewRating::good},
          {id(2), deviceA, 2, 2000, 0, "2026-01-07T09:00:00.000Z", ReviewRating::good}}},
        {"gap cap and a review recorded before the fold time",
         sm2Fresh(),
         {{id(1), deviceA, 1, 1000, 0, "1900-01-01T00:00:00.000Z", ReviewRating::good},
          {id(2), deviceA, 2, 2000, 0, "2100-06-01T12:00:00.000Z", ReviewRating::good},
          {id(3), deviceB, 1, 3000, 0, "1950-01-01T00:00:00.000Z", ReviewRating::hard},
          {id(4), deviceB, 2, 4000, 0, "1960-06-30T23:59:59.999Z", ReviewRating::good}}},
        {"recorded zones: known, unknown and the default",
         sm2Fresh(),
         {{id(1), deviceA, 1, 1000, 0, "2026-03-28T23:30:00.000Z", ReviewRating::good, "Europe/Berlin"},
          {id(2), deviceA, 2, 2000, 0, "2026-04-01T22:30:00.000Z", ReviewRating::easy, "Pacific/Kiritimati"},
          {id(3), deviceA, 3, 3000, 0, "2026-04-10T10:00:00.000Z", ReviewRating::good, "Mars/Olympus_Mons"},
          {id(4), deviceA, 4, 4000, 0, "2026-04-30T10:00:00.000Z", ReviewRating::hard, "UTC"}}},
        {"fsrs zones with a fractional gap",
         fsrsFresh(),
         {{id(1), deviceA, 1, 1000, 0, "2026-03-01T06:00:00.000Z", ReviewRating::good, "America/New_York"},
          {id(2), deviceA, 2, 2000, 0, "2026-03-11T18:00:00.500Z", ReviewRating::good, "Asia/Tokyo"},
          {id(3), deviceA, 3, 3000, 0, "2026-03-12T18:00:00.000Z", ReviewRating::again, "Nowhere/Unknown"}}},
        {"two installations interleaved by clock, same physical time",
         sm2Fresh(),
         {{id(5), deviceB, 2, 5000, 0, "2026-01-05T09:00:00.000Z", ReviewRating::good},
          {id(1), deviceB, 1, 1000, 0, "2026-01-01T09:00:00.000Z", ReviewRating::good},
          {id(4), deviceA, 4, 5000, 0, "2026-01-06T09:00:00.000Z", ReviewRating::again},
          {id(2), deviceA, 1, 1000, 1, "2026-01-02T09:00:00.000Z", ReviewRating::good},
          {id(3), deviceA, 2, 1000, 1, "2026-01-03T09:00:00.000Z", {}, nullptr, fsrsPolicy()}}},
    };
}

// Gives the engine's short form for an algorithm and its version, such as "fsrs@6", so the
// policies of both sides can be compared as text.
QString descriptorText(const SchedulerDescriptor &descriptor)
{
    return rawValue(descriptor.algorithmID) + QLatin1Char('@') + QString::number(descriptor.algorithmVersion);
}

// The common ground of the two folds: each side's result is brought into this form before it is
// compared. Times and identifiers are held as text, which also makes a difference readable in a
// failure.
struct Comparable {
    std::vector<std::string> order;
    std::vector<std::string> foldTimes;
    std::vector<std::int64_t> elapsedDays;
    std::vector<std::string> policyPerReview;
    std::string currentPolicy;
    std::string state;
    std::vector<std::string> quarantined;

    // The defaulted comparison covers each member, so a field added later is compared without
    // further work, but it then has to be filled on both sides.
    friend bool operator==(const Comparable &, const Comparable &) = default;
};

// A conversion to FSRS writes the policy's retention into the payload: the engine's fold at single
// precision widened to double (0.85 reads 0.8500000238418579), the application's fold at double
// precision. Both sides are written so on purpose; the difference lasts only until the next review,
// whose state the engine writes either way, so the comparison reads the retention at single precision.
std::string comparableState(const SchedulerState &state)
{
    nlohmann::json json = state;
    // A payload that is not an object, or has no retention written as a floating-point number, is
    // left alone, so states without the conversion's rounding are compared exactly.
    if (auto payload = json.find("payload"); payload != json.end() && payload->is_object()) {
        if (auto retention = payload->find("desiredRetention"); retention != payload->end() && retention->is_number_float())
            *retention = static_cast<double>(static_cast<float>(retention->get<double>()));
    }
    // The library keeps an object's members sorted by key, so the text does not depend on the
    // order in which they were added.
    return json.dump();
}

// Parses the identifier and writes it again in capitals, so that a difference in letter case
// between the two sides does not count as a difference in order.
std::string upper(const std::string &uuidText)
{
    return uuidUpperText(QUuid::fromString(QString::fromStdString(uuidText))).toStdString();
}

// The script as the application's fold input; `leftOut` names an event to leave out.
LearningFoldInput foldInput(const Script &script, const std::optional<QUuid> &leftOut = std::nullopt)
{
    // Builds what the application's fold needs: an order key for each event, the reviews and
    // policy events in separate lists, and the zones of those reviews that recorded one.
    LearningFoldInput input;
    for (const ScriptEvent &event : script.events) {
        const QUuid id = QUuid::fromString(QLatin1String(event.id));
        // Without an event to leave out the comparison with the empty optional is false, so
        // nothing is skipped.
        if (id == leftOut)
            continue;
        input.orderKeys.insert(id, LearningEventOrderKey{{event.millis, event.counter},
                                                         QUuid::fromString(QLatin1String(event.device)),
                                                         event.seq, id});
        // The result is read without a test, so the times in the table have to be valid RFC 3339
        // text.
        const QDateTime at = *parseRfc3339(QString::fromLatin1(event.occurredAt));
        if (event.policy) {
            // A policy event ends its turn here: it already has its order key, which places it
            // among the reviews although it sits in another list.
            input.policyEvents.push_back(SchedulerPolicyEvent{id, deckID, at, *event.policy});
            continue;
        }
        // Every review records its start as its outcome, so no review repeats another and only the
        // first review's start matters: the start of the whole fold.
        ReviewEvent review;
        review.id = id;
        review.memoryUnitID = unitID;
        review.rating = event.rating;
        review.previousState = script.initial;
        review.resultingState = script.initial;
        review.occurredAt = at;
        input.reviews.push_back(review);
        // A review without a zone gets no entry at all, which leaves the choice to the fold's
        // default.
        if (event.zone)
            input.timezoneIDs.insert(id, QString::fromLatin1(event.zone));
    }
    return input;
}

LearningEventFold::Result folded(const LearningEngine &engine, const LearningFoldInput &input)
{
    // The fold may give no result. Throwing then ends the test with a clear reason, where reading
    // an empty value would be undefined behaviour.
    const auto result = LearningEventFold::forEngine(engine).fold(unitID, input);
    if (!result)
        throw std::runtime_error("the application fold gave no result");
    return *result;
}

// Declared ahead because the two functions below use it before its definition.
Comparable comparable(const LearningEventFold::Result &result);

Comparable appFold(const Script &script, const LearningEngine &engine)
{
    return comparable(folded(engine, foldInput(script)));
}

// Folds all but the last fact, then the whole script from that fold's checkpoint: only the last fact is
// replayed. The lists cover the replayed reviews only, so just the final values are kept.
Comparable appFoldResumed(const Script &script, const LearningEngine &engine)
{
    LearningFoldInput input = foldInput(script);
    // The last fact is taken from the folded order and not from the end of the table. In the
    // shuffled script the table ends with event 3, but the fold ends with event 4, and leaving out
    // event 3 would remove a fact from the middle.
    const QUuid last = folded(engine, input).orderedEventIDs.back();
    // The checkpoint covers everything but the last fact, while the input still holds the full
    // history. The next fold can therefore start from the checkpoint.
    input.checkpoint = folded(engine, foldInput(script, last)).checkpoint;
    const LearningEventFold::Result resumed = folded(engine, input);
    // One review is replayed if the last fact is a review, and none if it is a policy event. More
    // than one means that the fold started over, which would give the right state without testing
    // the checkpoint at all.
    if (resumed.foldedReviewIDs.size() > 1)
        throw std::runtime_error("the fold did not resume from its checkpoint");
    Comparable out = comparable(resumed);
    // The order, the current policy and the state remain to be compared; the lists for single
    // reviews would be shorter than those of a full fold.
    out.foldTimes.clear();
    out.elapsedDays.clear();
    out.policyPerReview.clear();
    out.quarantined.clear();
    return out;
}

Comparable comparable(const LearningEventFold::Result &result)
{
    Comparable out;
    for (const QUuid &id : result.orderedEventIDs)
        out.order.push_back(uuidUpperText(id).toStdString());
    // The engine sends its fold times as text, so the application's are formatted here, and the
    // comparison then covers the format down to the millisecond digits.
    for (const QDateTime &at : result.foldTimes)
        out.foldTimes.push_back(formatRfc3339(at).toStdString());
    out.elapsedDays = result.elapsedDays;
    for (const SchedulerDescriptor &descriptor : result.policyPerReview)
        out.policyPerReview.push_back(descriptorText(descriptor).toStdString());
    out.currentPolicy = descriptorText(result.currentPolicy.descriptor()).toStdString();
    out.state = comparableState(result.state);
    for (const QUuid &id : result.quarantinedReviewIDs)
        out.quarantined.push_back(uuidUpperText(id).toStdString());
    return out;
}

// Writes the same script as a request for the engine's own fold. Events keep the order of the
// table, so sorting is left to the engine.
nlohmann::json engineRequest(const Script &script)
{
    nlohmann::json events = nlohmann::json::array();
    for (const ScriptEvent &event : script.events) {
        // A braced list of pairs that begin with text becomes a JSON object, and the nested pairs
        // of the clock become an object inside it.
        nlohmann::json wire = {
            {"eventId", event.id},
            {"kind", event.policy ? "schedulerPolicyEvent" : "reviewEvent"},
            {"deviceInstallationId", event.device},
            {"deviceSeq", event.seq},
            {"eventClock", {{"physicalMillis", event.millis}, {"logicalCounter", event.counter}}},
            {"occurredAt", event.occurredAt},
        };
        if (event.policy)
            wire["payload"] = *event.policy;
        else
            wire["payload"] = {{"rating", nlohmann::json(event.rating)}};
        // The member is left out when no zone was recorded, so that the request's own time zone
        // applies and not an empty name.
        if (event.zone)
            wire["timezoneName"] = event.zone;
        events.push_back(std::move(wire));
    }
    // UTC is the default zone for reviews without one of their own. The first policy is the
    // default for the start state's algorithm and version, so an FSRS script begins under FSRS.
    return {{"operation", "foldLearningHistory"},
            {"schemaVersion", 1},
            {"timezoneID", "UTC"},
            {"initialPolicy", SchedulerPolicyPayloadV1::defaultPolicy(script.initial.scheduler.algorithmID,
                                                                      script.initial.scheduler.algorithmVersion)},
            {"initialState", script.initial},
            {"events", std::move(events)}};
}

Comparable engineFold(const Script &script)
{
    // Calls the native entry directly and not through the bridge, so the fold runs entirely on the
    // engine's side and the reply is read here as plain JSON.
    const nlohmann::json reply = nlohmann::json::parse(LearningEngineNative::invoke(engineRequest(script).dump()));
    // The error member has to be there even on success, as null; at() throws if it is absent. An
    // engine error ends the test with its full text and not with a puzzling mismatch.
    if (!reply.at("error").is_null())
        throw std::runtime_error("the engine fold failed: " + reply.at("error").dump());
    const nlohmann::json &result = reply.at("result");

    Comparable out;
    for (const auto &id : result.at("order"))
        out.order.push_back(upper(id.get<std::string>()));
    // Taken exactly as sent. The text must equal what the application's formatter writes for the
    // same instant, so a change of format on either side fails the comparison.
    out.foldTimes = result.at("foldTimes").get<std::vector<std::string>>();
    out.elapsedDays = result.at("elapsedDays").get<std::vector<std::int64_t>>();
    out.policyPerReview = result.at("policyPerReview").get<std::vector<std::string>>();
    out.currentPolicy = descriptorText(result.at("currentPolicy").get<SchedulerDescriptor>()).toStdString();
    // Read into the application's type, so that both sides are written by one writer.
    out.state = comparableState(result.at("state").get<SchedulerState>());
    for (const auto &id : result.at("quarantinedReviewIDs"))
        out.quarantined.push_back(upper(id.get<std::string>()));
    return out;
}

// GoogleTest finds this function through the type's namespace and uses it in failure messages;
// without it a mismatch would be printed as raw bytes.
void PrintTo(const Comparable &value, std::ostream *os)
{
    // Takes values of any type because the lists hold text in some members and numbers in others.
    const auto list = [os](const char *name, const auto &values) {
        *os << "\n  " << name << ":";
        for (const auto &v : values)
            *os << ' ' << v;
    };
    list("order", value.order);
    list("foldTimes", value.foldTimes);
    list("elapsedDays", value.elapsedDays);
    list("policyPerReview", value.policyPerReview);
    *os << "\n  currentPolicy: " << value.currentPolicy << "\n  state: " << value.state;
    list("quarantined", value.quarantined);
}

} // namespace

// Compares the two full folds for each script, then the fold resumed from a checkpoint with the
// engine's final values.
TEST(LearningFoldAgreement, ApplicationAndEngineFoldAgreeOnSharedScripts)
{
    const BridgedLearningEngine engine;
    for (const Script &script : scripts()) {
        SCOPED_TRACE(script.name);
        const Comparable app = appFold(script, engine);
        const Comparable native = engineFold(script);
        EXPECT_EQ(app, native);

        // Cleared in the same way as the resumed result, so that both sides are empty where a
        // resumed fold cannot match and the strict comparison can still be used.
        Comparable nativeFinal = native;
        nativeFinal.foldTimes.clear();
        nativeFinal.elapsedDays.clear();
        nativeFinal.policyPerReview.clear();
        nativeFinal.quarantined.clear();
        EXPECT_EQ(appFoldResumed(script, engine), nativeFinal) << "resumed from a checkpoint";
    }
}

TEST(LearningFoldAgreement, ScriptsExerciseWhatTheyName)
{
    // Guards the table above against silently losing its point (a quarantine that no longer happens,
    // a cap that is never reached, a policy that never changes).
    const BridgedLearningEngine engine;
    const std::vector<Script> all = scripts();
    // Folds the named script with the application's side alone. A name that is not in the table
    // throws, so renaming a row cannot silently drop its check.
    const auto byName = [&](const char *name) {
        for (const Script &script : all)
            if (std::string(script.name) == name)
                return appFold(script, engine);
        throw std::runtime_error(name);
    };
    // Just the first review is quarantined; the second must replay normally and so is missing from
    // this list.
    EXPECT_EQ(byName("quarantine of an unreadable start, then normal replay").quarantined,
              std::vector<std::string>{upper(idText(1))});
    const Comparable gap = byName("gap cap and a review recorded before the fold time");
    // From 1900 to 2100 is about 73,000 days, which is cut to 36500. The clock of the fold then
    // stands near the end of 1999, so the reviews dated 1950 and 1960 lie before it and count 0
    // days instead of a negative number. The first review has nothing before it and also counts 0.
    EXPECT_EQ(gap.elapsedDays, (std::vector<std::int64_t>{0, 36500, 0, 0}));
    // The list has one entry for each review and none for the policy events: review 1 runs under
    // SM-2, reviews 3 and 4 under FSRS after the first change, and review 6 under SM-2 again.
    EXPECT_EQ(byName("sm2 to fsrs and back").policyPerReview,
              (std::vector<std::string>{"sm2@1", "fsrs@6", "fsrs@6", "sm2@1"}));
    // Event 1 has the lowest clock, 1000 with counter 0. Events 2 and 3 share 1000 with counter 1
    // and a device, so their sequence numbers 1 and 2 decide. Events 5 and 4 share 5000 with
    // counter 0, and the device starting with 0B goes before the one starting with A0, which puts
    // 5 ahead of 4.
    EXPECT_EQ(byName("two installations interleaved by clock, same physical time").order,
              (std::vector<std::string>{upper(idText(1)), upper(idText(2)), upper(idText(3)), upper(idText(5)),
                                        upper(idText(4))}));
}
