/*
 * Converts rest-day numbers to weekdays, brings plan values into range, and reads and writes plans
 * as JSON. Decoding does not call normalized(), so a plan just read can hold values outside the
 * ranges until a caller normalises it.
 */
#include "Study/DeckStudyPlan.h"

#include "Foundation/FieldCoding.h"
#include "Study/ContractCoding.h"

#include <algorithm>

namespace tavrel {

using namespace contract;

// The numbers sit one below Weekday's raw values: 0 becomes raw 1, 6 becomes raw 7, and -1 or 7
// gives none. Checking the range first also keeps the addition from overflowing.
std::optional<Weekday> weekdayFromRestDayNumber(std::int64_t number)
{
    if (number < 0 || number > 6)
        return std::nullopt;
    return weekdayFromRawValue(number + 1);
}

std::int64_t restDayNumber(Weekday weekday)
{
    return rawValue(weekday) - 1;
}

std::set<Weekday> DeckStudyPlan::restWeekdays() const
{
    std::set<Weekday> weekdays;
    for (const std::int64_t number : restDays) {
        if (const auto weekday = weekdayFromRestDayNumber(number))
            weekdays.insert(*weekday);
    }
    return weekdays;
}

// Looks up the weekday's number directly, so a stray number such as 9 in the set matches no
// weekday.
bool DeckStudyPlan::isRestDay(Weekday weekday) const
{
    return restDays.contains(restDayNumber(weekday));
}

DeckStudyPlan DeckStudyPlan::normalized() const
{
    DeckStudyPlan copy = *this;
    if (copy.title) {
        const QString trimmed = copy.title->trimmed();
        copy.title = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    }
    // NaN compares false both ways, so it is caught explicitly and takes the lower bound.
    if (!(copy.targetRetention >= 0.7))
        copy.targetRetention = 0.7;
    // Runs after the lower bound, so NaN has already become 0.7; infinity comes down to 0.99 and
    // 0.95 stays.
    copy.targetRetention = std::min(copy.targetRetention, 0.99);
    // The template argument is spelled out because the 64-bit field and the int literal would
    // otherwise deduce different types.
    copy.maximumNewCardsPerDay = std::max<std::int64_t>(copy.maximumNewCardsPerDay, 0);
    copy.maximumReviewsPerDay = std::max<std::int64_t>(copy.maximumReviewsPerDay, 1);
    return copy;
}

TAVREL_CODED_RECORD_JSON(StudyPlanScope, "scope")

// Hand-coded: a deck plan also writes its deck as "deckID", which is all a plan of an earlier form has.
void to_json(nlohmann::json &out, const DeckStudyPlan &plan)
{
    // Built locally and moved out last, so an exception on the way leaves the output untouched.
    // The variable does not hide the json namespace, because a name before :: is never looked up
    // as a variable.
    nlohmann::json json = nlohmann::json::object();
    json["schemaVersion"] = plan.schemaVersion;
    json["id"] = plan.id;
    json["scope"] = plan.scope;
    if (const auto deck = plan.deckID())
        json["deckID"] = *deck;
    if (plan.title)
        json["title"] = *plan.title;
    json["isEnabled"] = plan.isEnabled;
    json["examDate"] = plan.examDate;
    json["timezoneID"] = plan.timezoneID;
    json["targetRetention"] = json::finiteNumber(plan.targetRetention, "targetRetention");
    json["maximumNewCardsPerDay"] = plan.maximumNewCardsPerDay;
    json["maximumReviewsPerDay"] = plan.maximumReviewsPerDay;
    json["restDays"] = nlohmann::json(plan.restDays);
    json["scheduler"] = plan.scheduler;
    out = std::move(json);
}

void from_json(const nlohmann::json &json, DeckStudyPlan &plan)
{
    json::expectObject(json, "plan");
    // Fields go into a fresh plan that replaces the caller's only after every read succeeded.
    DeckStudyPlan read;
    read.schemaVersion = json::requiredInt64(json, "schemaVersion");
    read.id = json::requiredUuid(json, "id");
    // When the scope is present it decides alone, and "deckID" is not read.
    if (const auto *scope = json::optionalMember(json, "scope"))
        read.scope = scope->get<StudyPlanScope>();
    else
        read.scope = StudyPlanScope::deck(json::requiredUuid(json, "deckID"));
    read.title = json::optionalString(json, "title");
    read.isEnabled = optionalBool(json, "isEnabled").value_or(true);
    read.examDate = requiredInstant(json, "examDate");
    read.timezoneID = json::requiredString(json, "timezoneID");
    read.targetRetention = requiredDouble(json, "targetRetention");
    read.maximumNewCardsPerDay = json::requiredInt64(json, "maximumNewCardsPerDay");
    read.maximumReviewsPerDay = json::requiredInt64(json, "maximumReviewsPerDay");
    if (const auto *days = json::optionalMember(json, "restDays")) {
        json::expectArray(*days, "restDays");
        // The set sorts and drops duplicates: 6, 0, 6 is kept as 0, 6.
        for (const auto &day : *days)
            read.restDays.insert(json::int64Value(day, "restDays"));
    }
    read.scheduler = json::member(json, "scheduler").get<SchedulerDescriptor>();
    plan = std::move(read);
}

} // namespace tavrel
