/*
 * Checks, hashes and converts the timetable records to and from JSON. The validate methods throw
 * at the first broken rule, and the isValid methods turn that throw into a bool. Reading JSON does
 * not call validate, so a record that decodes may still break a rule and has to be validated
 * separately. An exception's JSON is assembled in two steps, its identity fields and then its
 * kind, which share one flat object.
 */
#include "Calendar/CalendarRecords.h"

#include "Foundation/DecodingError.h"
#include "Foundation/DomainValidationError.h"
#include "Foundation/FieldCoding.h"
#include "Foundation/NameRule.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace tavrel {

QString rawValue(PersonalCalendarEventType type)
{
    switch (type) {
    case PersonalCalendarEventType::general: return QStringLiteral("general");
    case PersonalCalendarEventType::deadline: return QStringLiteral("deadline");
    case PersonalCalendarEventType::milestone: return QStringLiteral("milestone");
    }
    // Reached only for a value outside the enumerators. With no default case, a compiler can warn
    // when a new enumerator lacks its text.
    return {};
}

QString rawValue(CalendarColorToken token)
{
    switch (token) {
    case CalendarColorToken::blue: return QStringLiteral("blue");
    case CalendarColorToken::green: return QStringLiteral("green");
    case CalendarColorToken::orange: return QStringLiteral("orange");
    case CalendarColorToken::red: return QStringLiteral("red");
    case CalendarColorToken::purple: return QStringLiteral("purple");
    case CalendarColorToken::pink: return QStringLiteral("pink");
    case CalendarColorToken::teal: return QStringLiteral("teal");
    case CalendarColorToken::gray: return QStringLiteral("gray");
    }
    return {};
}

using VCase = DomainValidationError::Case;

void PersonalCalendarEvent::validate() const
{
    validateName(title, VCase::emptyCalendarEventTitle);
}

// Only a broken rule becomes false; an exception of another type still reaches the caller.
bool PersonalCalendarEvent::isValid() const
{
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

void ClassSchedule::validate() const
{
    validateName(title, VCase::emptyCalendarEventTitle);
    if (weekdays.empty())
        throw DomainValidationError(VCase::noWeekdaysSelected);
    // Strictly before: a class cannot be empty or run past midnight.
    if (startTime.minutesSinceMidnight() >= endTime.minutesSinceMidnight())
        throw DomainValidationError(VCase::invalidTimeRange);
    // Equal dates pass, so a term may last a single day.
    if (endDate < startDate)
        throw DomainValidationError(VCase::invalidDateRange);
    // The identifier exactly as stored: a stray blank is not silently accepted.
    const QByteArray zoneId = timeZoneIdentifier.toUtf8();
    if (zoneId.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(zoneId))
        throw DomainValidationError::unknownTimeZone(timeZoneIdentifier);
}

bool ClassSchedule::isValid() const
{
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

std::optional<QTimeZone> ClassSchedule::timeZone() const
{
    return timeZoneNamed(timeZoneIdentifier);
}

bool ClassSchedule::occurs(const LocalDate &on) const
{
    // Cheap range test first; the weekday is worked out only for days inside the term.
    return isWithin(on, startDate, endDate) && weekdays.contains(weekday(on));
}

std::optional<ClassScheduleException::Kind> ClassScheduleException::rescheduling(
    const std::optional<LocalDate> &newDate, const std::optional<LocalTime> &newStartTime,
    const std::optional<LocalTime> &newEndTime)
{
    // Keeps an empty rescheduling from being built here; one made directly or read from JSON is
    // caught by validate() through changesOccurrence.
    if (!newDate && !newStartTime && !newEndTime)
        return std::nullopt;
    return Kind{Rescheduled{newDate, newStartTime, newEndTime}};
}

bool changesOccurrence(const ClassScheduleException::Kind &kind)
{
    const auto *rescheduled = std::get_if<ClassScheduleException::Rescheduled>(&kind);
    // A null pointer means the kind is Cancelled, which counts as a change by itself.
    return !rescheduled || rescheduled->newDate || rescheduled->newStartTime || rescheduled->newEndTime;
}

void ClassScheduleException::validate() const
{
    if (!changesOccurrence(kind))
        throw DomainValidationError(VCase::emptyScheduleException);
    const auto *rescheduled = std::get_if<Rescheduled>(&kind);
    if (!rescheduled)
        return; // a cancellation is always valid
    // Times are compared only when both are new. A lone new start or end passes, because the
    // exception holds just the schedule's id and not the times it would be paired with. Equal
    // times are refused, as in ClassSchedule.
    if (rescheduled->newStartTime && rescheduled->newEndTime &&
        rescheduled->newStartTime->minutesSinceMidnight() >= rescheduled->newEndTime->minutesSinceMidnight())
        throw DomainValidationError(VCase::invalidTimeRange);
}

bool ClassScheduleException::isValid() const
{
    try {
        validate();
        return true;
    } catch (const DomainValidationError &) {
        return false;
    }
}

namespace {

template <typename T>
size_t calendarOptionalHash(const std::optional<T> &value, size_t seed)
{
    // The presence flag goes into the hash too, so an absent value still contributes: a record
    // with only a deckID and one with only the same folderID feed different sequences.
    return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

} // namespace

size_t qHash(const PersonalCalendarEvent &event, size_t seed) noexcept
{
    // Each result becomes the seed of the next step, so the order of the fields matters. Hash only
    // fields that operator== compares, or equal events could hash differently.
    seed = qHashMulti(seed, event.id, event.title, event.date, static_cast<int>(event.type),
                      static_cast<int>(event.colorToken));
    seed = calendarOptionalHash(event.time, seed);
    seed = calendarOptionalHash(event.deckID, seed);
    return calendarOptionalHash(event.folderID, seed);
}

size_t qHash(const ClassSchedule &schedule, size_t seed) noexcept
{
    // Folds the set of weekdays into one integer, a bit per raw value: Monday (1) and Wednesday
    // (3) give 2 + 8 = 10. Each set has its own number, whatever the order its days were added in.
    int weekdayBits = 0;
    for (const Weekday day : schedule.weekdays)
        weekdayBits |= 1 << rawValue(day);
    seed = qHashMulti(seed, schedule.id, schedule.title, weekdayBits, schedule.startTime, schedule.endTime,
                      schedule.startDate, schedule.endDate, schedule.timeZoneIdentifier,
                      static_cast<int>(schedule.colorToken));
    seed = calendarOptionalHash(schedule.deckID, seed);
    return calendarOptionalHash(schedule.folderID, seed);
}

size_t qHash(const ClassScheduleException::Kind &kind, size_t seed) noexcept
{
    const auto *rescheduled = std::get_if<ClassScheduleException::Rescheduled>(&kind);
    if (!rescheduled)
        return qHashMulti(seed, 0);
    // The leading 1, against 0 for a cancellation, keeps a rescheduling without new values apart
    // from a cancellation, which operator== also treats as different.
    seed = qHashMulti(seed, 1);
    seed = calendarOptionalHash(rescheduled->newDate, seed);
    seed = calendarOptionalHash(rescheduled->newStartTime, seed);
    return calendarOptionalHash(rescheduled->newEndTime, seed);
}

size_t qHash(const ClassScheduleException &exception, size_t seed) noexcept
{
    return qHashMulti(seed, exception.id, exception.scheduleID, exception.originalDate, exception.kind);
}

void to_json(nlohmann::json &json, CalendarActivityLevel level)
{
    json = rawValue(level);
}

void decodeJSON(const nlohmann::json &json, std::string_view path, CalendarActivityLevel &level)
{
    // Read at 64 bits and checked before the cast, so a large number is refused rather than
    // narrowed into the range. level is assigned last and keeps its old value when reading fails.
    const std::int64_t number = json::int64Value(json, path);
    const std::optional<CalendarActivityLevel> read = activityLevelFromRawValue(number);
    if (!read)
        throw DecodingError(DecodingError::Kind::dataCorrupted, std::string(path),
                            "Cannot initialize CalendarActivityLevel from invalid raw value " + std::to_string(number));
    level = *read;
}

void from_json(const nlohmann::json &json, CalendarActivityLevel &level)
{
    decodeJSON(json, "activityLevel", level);
}

TAVREL_CODED_RECORD_JSON(PersonalCalendarEvent, "calendarEvent")
TAVREL_CODED_RECORD_JSON(ClassSchedule, "classSchedule")

namespace {

// Writer and reader share these texts; changing one makes records already stored under the old
// text unreadable.
constexpr const char *cancelledKindText = "cancelled";
constexpr const char *rescheduledKindText = "rescheduled";

// The kind's keys into `object`, which may already hold the exception's own.
void writeScheduleExceptionKind(nlohmann::json &object, const ClassScheduleException::Kind &kind)
{
    if (const auto *rescheduled = std::get_if<ClassScheduleException::Rescheduled>(&kind)) {
        // Merges the new values into the object, leaving the identity keys already there in place.
        object.update(fieldcoding::encodeFields(*rescheduled));
        object["kind"] = rescheduledKindText;
    } else {
        object["kind"] = cancelledKindText;
    }
}

ClassScheduleException::Kind readScheduleExceptionKind(const nlohmann::json &json, std::string_view path)
{
    const nlohmann::json &object = json::expectObject(json, path);
    const QString kind = json::stringValue(json::member(object, "kind"), "kind");
    // Decided before any new value is decoded, so even a malformed newDate beside "cancelled"
    // cannot make the read fail.
    if (kind == QLatin1StringView(cancelledKindText))
        return ClassScheduleException::Cancelled{};
    if (kind == QLatin1StringView(rescheduledKindText))
        return fieldcoding::decodeFields<ClassScheduleException::Rescheduled>(object, path);
    throw DecodingError(DecodingError::Kind::dataCorrupted, "kind",
                        "Cannot initialize ClassScheduleException.Kind from invalid String value " +
                            kind.toStdString());
}

} // namespace

void to_json(nlohmann::json &json, const ClassScheduleException::Kind &kind)
{
    // Starts from an empty object, so nothing json held before survives.
    json = nlohmann::json::object();
    writeScheduleExceptionKind(json, kind);
}

void from_json(const nlohmann::json &json, ClassScheduleException::Kind &kind)
{
    kind = readScheduleExceptionKind(json, "kind");
}

void to_json(nlohmann::json &json, const ClassScheduleException &exception)
{
    // This assignment replaces the whole of json, so it must come before the kind's keys are
    // added.
    json = fieldcoding::encodeFields(exception, ClassScheduleException::identityFields);
    writeScheduleExceptionKind(json, exception.kind);
}

void from_json(const nlohmann::json &json, ClassScheduleException &exception)
{
    constexpr std::string_view path = "classScheduleException";
    // Decoded into a local and moved out at the end: if the identity fields or the kind fail to
    // read, the caller's exception stays as it was.
    ClassScheduleException read =
        fieldcoding::decodeFields<ClassScheduleException>(json, path, ClassScheduleException::identityFields);
    // Given the same object, not a nested one, since the kind's keys stand beside the id.
    read.kind = readScheduleExceptionKind(json, path);
    exception = std::move(read);
}

} // namespace tavrel
