/*
 * Checks the timetable records (class schedules, their exceptions, personal events), streak spans
 * and activity levels, first as values and then as JSON. Most JSON tests start from one fixture
 * that exists both as a record and as text, change one thing, and read it back. Reading a bad
 * value directly throws DecodingError, while ContentSyncMapper turns the same input into an empty
 * optional. Reading and validating are separate steps, so a record can decode and still be refused
 * by validate().
 */
#include "Calendar/CalendarRecords.h"
#include "Calendar/StreakSpan.h"

#include "Foundation/DecodingError.h"
#include "Foundation/DomainValidationError.h"
#include "Sync/Protocol/ContentRecordPayloads.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tavrel::timetable_records_test {

// These two identifiers also stand in for event, deck and folder identifiers further down; no test
// looks up a record through them.
const QUuid scheduleUuid{QStringLiteral("0a0b0c0d-0000-4000-8000-000000000002")};
const QUuid exceptionUuid{QStringLiteral("0a0b0c0d-0000-4000-8000-000000000001")};

// Must stay equal, field for field, to what scheduleJSON() describes, because the set-reading test
// compares the two. The last two fields are the optional deck and folder links, left unset.
ClassSchedule mondayWednesdayClass()
{
    return ClassSchedule{scheduleUuid,         QStringLiteral("Chemistry"),   {Weekday::monday, Weekday::wednesday},
                         LocalTime(9, 0),      LocalTime(10, 30),             LocalDate{2025, 3, 3},
                         LocalDate{2025, 4, 2}, QStringLiteral("America/New_York"), CalendarColorToken::teal,
                         std::nullopt,         std::nullopt};
}

// The weekdays are out of order on purpose (3 is Wednesday, 1 is Monday), and the deck and folder
// keys are left out, so reading has to cope with both.
nlohmann::json scheduleJSON()
{
    return nlohmann::json::parse(R"({"id": "0a0b0c0d-0000-4000-8000-000000000002", "title": "Chemistry",
        "weekdays": [3, 1], "startTime": "09:00", "endTime": "10:30", "startDate": "2025-03-03",
        "endDate": "2025-04-02", "timeZoneIdentifier": "America/New_York", "colorToken": "teal"})");
}

// Collecting the keys in a set lets a test demand exactly these keys whatever their order. A key
// written with a null value would show up as an extra one.
std::set<std::string> keysOf(const nlohmann::json &object)
{
    std::set<std::string> keys;
    for (const auto &item : object.items())
        keys.insert(item.key());
    return keys;
}

TEST(TimetableRecords, ActivityLevelsFollowTheReviewCount)
{
    // Both sides of each threshold are listed: below 1 is none, 1 to 9 low, 10 to 19 medium, and
    // 20 upwards high. A negative count is none too.
    const std::pair<std::int64_t, CalendarActivityLevel> cases[] = {
        {-1, CalendarActivityLevel::none},  {0, CalendarActivityLevel::none},    {1, CalendarActivityLevel::low},
        {9, CalendarActivityLevel::low},    {10, CalendarActivityLevel::medium}, {19, CalendarActivityLevel::medium},
        {20, CalendarActivityLevel::high},  {5000, CalendarActivityLevel::high}};
    for (const auto &[count, level] : cases)
        EXPECT_EQ(calendarActivityLevel(count), level) << count;
    EXPECT_EQ(activityLevelFromRawValue(2), CalendarActivityLevel::medium);
    EXPECT_EQ(activityLevelFromRawValue(4), std::nullopt);
    // In JSON a level is its bare number, 0 to 3. A number outside that range gives an empty
    // optional from the raw-value function but throws when read from JSON.
    EXPECT_EQ(nlohmann::json(CalendarActivityLevel::high), 3);
    EXPECT_EQ(nlohmann::json(1).get<CalendarActivityLevel>(), CalendarActivityLevel::low);
    EXPECT_THROW((void)nlohmann::json(4).get<CalendarActivityLevel>(), DecodingError);
}

TEST(TimetableRecords, AScheduleMeetsOnItsWeekdaysWithinTheTermBothEndsIncluded)
{
    ClassSchedule schedule = mondayWednesdayClass();
    const std::pair<LocalDate, bool> days[] = {
        {{2025, 3, 3}, true},   // first day, a Monday
        {{2025, 4, 2}, true},   // last day, a Wednesday
        {{2025, 3, 4}, false},  // a Tuesday inside the term
        {{2025, 4, 7}, false},  // a Monday after the term
        {{2025, 2, 26}, false}, // a Wednesday before it
    };
    for (const auto &[day, meets] : days)
        EXPECT_EQ(schedule.occurs(day), meets) << day.isoString().toStdString();
    // 09:00 to 10:30 is 90 minutes.
    EXPECT_EQ(schedule.durationMinutes(), 90);
    ASSERT_TRUE(schedule.timeZone());
    EXPECT_EQ(schedule.timeZone()->id(), QByteArray("America/New_York"));

    // The zone follows the identifier's current text, so changing the field is enough to lose it.
    // The schedule accepts an unknown name, and callers must handle an empty timeZone().
    schedule.timeZoneIdentifier = QStringLiteral("Mars/Base");
    EXPECT_FALSE(schedule.timeZone());
    std::swap(schedule.startDate, schedule.endDate); // a term that ends before it starts never meets
    EXPECT_FALSE(schedule.occurs({2025, 3, 3}));
    // 10 March is a Monday between the two swapped dates, so a check that ignored their order
    // would wrongly meet here.
    EXPECT_FALSE(schedule.occurs({2025, 3, 10}));
}

TEST(TimetableRecords, AReschedulingWithoutNewValuesIsNoneAndChangesNothing)
{
    // The arguments are the new date, new start and new end. With none of them set there is
    // nothing to reschedule, so the factory returns no kind instead of an empty one.
    EXPECT_EQ(ClassScheduleException::rescheduling(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
    const auto onlyStart = ClassScheduleException::rescheduling(std::nullopt, LocalTime(23, 0), std::nullopt);
    ASSERT_TRUE(onlyStart);
    EXPECT_EQ(*onlyStart, (ClassScheduleException::Kind{
                              ClassScheduleException::Rescheduled{std::nullopt, LocalTime(23, 0), std::nullopt}}));
    EXPECT_TRUE(changesOccurrence(*onlyStart));
    EXPECT_TRUE(changesOccurrence(ClassScheduleException::Cancelled{}));

    // Building Rescheduled{} directly bypasses the factory's check, which leaves validate() as the
    // guard against an exception that changes nothing.
    ClassScheduleException empty{exceptionUuid, scheduleUuid, {2025, 3, 3}, ClassScheduleException::Rescheduled{}};
    EXPECT_FALSE(changesOccurrence(empty.kind));
    try {
        empty.validate();
        // Reached only if validate() returns normally; without it the test would pass with no
        // error thrown.
        FAIL() << "an empty rescheduling was accepted";
    } catch (const DomainValidationError &error) {
        EXPECT_EQ(error.errorCase(), DomainValidationError::Case::emptyScheduleException);
    }
    // A new start alone is valid whatever the schedule's end.
    empty.kind = *onlyStart;
    EXPECT_TRUE(empty.isValid());
}

TEST(TimetableRecords, StreakSpansEndOnTheirLastDay)
{
    const auto one = StreakSpan::ending({2025, 3, 5}, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, (StreakSpan{{2025, 3, 5}, {2025, 3, 5}, 1}));
    // The length counts the last day itself, so the start is the end less (length - 1) days: 5
    // March less 2 is 3 March, a Monday. Lengths below 1 give no span.
    const auto three = StreakSpan::ending({2025, 3, 5}, 3); // a Wednesday
    ASSERT_TRUE(three);
    EXPECT_EQ(three->start, (LocalDate{2025, 3, 3}));
    EXPECT_EQ(StreakSpan::ending({2025, 3, 5}, 0), std::nullopt);
    EXPECT_EQ(StreakSpan::ending({2025, 3, 5}, -2), std::nullopt);
    EXPECT_TRUE(three->contains({2025, 3, 3}));
    EXPECT_TRUE(three->contains({2025, 3, 5}));
    EXPECT_FALSE(three->contains({2025, 3, 2}));
    EXPECT_FALSE(three->contains({2025, 3, 6}));
}

TEST(TimetableRecords, AScheduleReadsItsWeekdaysAsASet)
{
    const ClassSchedule read = scheduleJSON().get<ClassSchedule>();
    EXPECT_EQ(read, mondayWednesdayClass());

    nlohmann::json repeated = scheduleJSON();
    // A repeated weekday is not an error; it collapses in the set. A number outside 1 to 7, as
    // tested next, fails the whole schedule.
    repeated["weekdays"] = {3, 1, 3};
    EXPECT_EQ(repeated.get<ClassSchedule>().weekdays, (std::set<Weekday>{Weekday::monday, Weekday::wednesday}));

    for (const int outside : {0, 8}) {
        nlohmann::json json = scheduleJSON();
        json["weekdays"] = {1, outside};
        EXPECT_THROW((void)json.get<ClassSchedule>(), DecodingError) << outside;
    }

    ClassSchedule linked = mondayWednesdayClass();
    linked.deckID = exceptionUuid;
    const nlohmann::json written = linked;
    // Identifiers are written in upper case, yet the lower-case ones of the fixture read as well,
    // so code that compares JSON text must not assume one case.
    EXPECT_EQ(written["deckID"], "0A0B0C0D-0000-4000-8000-000000000001");
    // Absence is tested with contains() because operator[] on a const JSON object must not be
    // given a missing key.
    EXPECT_FALSE(written.contains("folderID"));
    EXPECT_EQ(written.get<ClassSchedule>(), linked);
}

TEST(TimetableRecords, ARecordFailsWholeOnAnyBadValue)
{
    // Each call starts from a fresh fixture, so a row differs from a good schedule in one key
    // only. A discarded value serves as the mark for removing the key, which keeps null free to be
    // used as a real value.
    const auto changed = [](const char *key, nlohmann::json value) {
        nlohmann::json json = scheduleJSON();
        if (value.is_discarded())
            json.erase(key);
        else
            json[key] = std::move(value);
        return json;
    };
    // Reading is stricter than building. LocalTime's constructor clamps an hour that is too large,
    // but the text "24:00" is refused; colour names are case-sensitive, and a month needs both
    // digits.
    const struct {
        const char *what;
        nlohmann::json json;
    } cases[] = {
        {"missing title", changed("title", nlohmann::json(nlohmann::json::value_t::discarded))},
        {"title not text", changed("title", 5)},
        {"colour outside its values", changed("colorToken", "Teal")},
        {"day that does not read", changed("startDate", "2025-3-03")},
        {"time that does not read", changed("endTime", "24:00")},
        {"identifier not a UUID", changed("id", "x")},
        {"weekdays not a list", changed("weekdays", 1)},
    };
    for (const auto &entry : cases) {
        EXPECT_THROW((void)entry.json.get<ClassSchedule>(), DecodingError) << entry.what;
        // The same input goes through the sync mapper, which must report failure without letting
        // the exception out.
        EXPECT_EQ(ContentSyncMapper::decodeClassSchedule(JSONValue::fromJSON(entry.json)), std::nullopt) << entry.what;
    }
}

TEST(TimetableRecords, ACancelledExceptionWritesExactlyItsFourKeys)
{
    // The unset fields of an exception are left out of the JSON, not written as null, so a
    // cancellation has four keys and a move to a new date has five.
    const ClassScheduleException cancelled{exceptionUuid, scheduleUuid, {2025, 3, 3}, ClassScheduleException::Cancelled{}};
    const nlohmann::json written = cancelled;
    EXPECT_EQ(keysOf(written), (std::set<std::string>{"id", "scheduleID", "originalDate", "kind"}));
    EXPECT_EQ(written["kind"], "cancelled");
    EXPECT_EQ(written.get<ClassScheduleException>(), cancelled);

    const ClassScheduleException moved{exceptionUuid, scheduleUuid, {2025, 3, 3},
                                       ClassScheduleException::Rescheduled{LocalDate{2025, 3, 6}, {}, {}}};
    const nlohmann::json movedJSON = moved;
    EXPECT_EQ(keysOf(movedJSON), (std::set<std::string>{"id", "scheduleID", "originalDate", "kind", "newDate"}));
    EXPECT_EQ(movedJSON.get<ClassScheduleException>(), moved);
    // The kind on its own is the same object without the exception's keys.
    EXPECT_EQ(nlohmann::json(moved.kind), (nlohmann::json{{"kind", "rescheduled"}, {"newDate", "2025-03-06"}}));
}

TEST(TimetableRecords, AnExceptionReadsItsKindFromItsOwnObject)
{
    nlohmann::json json = nlohmann::json(ClassScheduleException{exceptionUuid, scheduleUuid, {2025, 3, 3},
                                                                ClassScheduleException::Cancelled{}});
    json["newDate"] = "2025-03-06"; // ignored beside "cancelled"
    EXPECT_EQ(json.get<ClassScheduleException>().kind, ClassScheduleException::Kind{ClassScheduleException::Cancelled{}});

    // The newDate added above is still in the object and counts now that the kind is
    // "rescheduled".
    json["kind"] = "rescheduled";
    json["newStartTime"] = nullptr; // null reads as absent
    EXPECT_EQ(json.get<ClassScheduleException>().kind,
              (ClassScheduleException::Kind{ClassScheduleException::Rescheduled{LocalDate{2025, 3, 6}, {}, {}}}));

    // Copied so that json keeps its new date for the checks below, where only the kind is at
    // fault.
    nlohmann::json bare = json;
    bare.erase("newDate");
    bare.erase("newStartTime");
    EXPECT_EQ(bare.get<ClassScheduleException>().kind,
              ClassScheduleException::Kind{ClassScheduleException::Rescheduled{}}); // reads; validation refuses it

    // Kinds match by exact text, so "Cancelled" with a capital is as unknown as "moved".
    for (const char *kind : {"Cancelled", "moved", ""}) {
        json["kind"] = kind;
        EXPECT_THROW((void)json.get<ClassScheduleException>(), DecodingError) << kind;
        EXPECT_EQ(ContentSyncMapper::decodeClassScheduleException(JSONValue::fromJSON(json)), std::nullopt) << kind;
    }
    // There is no default kind: an exception without one is refused, not taken as cancelled or
    // rescheduled.
    json.erase("kind");
    EXPECT_THROW((void)json.get<ClassScheduleException>(), DecodingError);
}

TEST(TimetableRecords, AnEventWithoutATimeCoversTheWholeDay)
{
    // The last two fields are the deck and folder links. Only the folder is set, so the JSON has
    // "folderID" and neither "deckID" nor "time".
    PersonalCalendarEvent event{exceptionUuid, QStringLiteral("Essay due"), {2025, 3, 7}, std::nullopt,
                                PersonalCalendarEventType::deadline, CalendarColorToken::red, std::nullopt,
                                scheduleUuid};
    EXPECT_TRUE(event.isAllDay());
    const nlohmann::json written = event;
    EXPECT_EQ(keysOf(written),
              (std::set<std::string>{"id", "title", "date", "type", "colorToken", "folderID"}));
    const PersonalCalendarEvent read = written.get<PersonalCalendarEvent>();
    EXPECT_EQ(read, event);
    EXPECT_TRUE(read.isAllDay());

    PersonalCalendarEvent recoloured = event;
    recoloured.colorToken = CalendarColorToken::blue;
    // Equality compares the contents, not just the identifier, so it can be used to detect an
    // edit.
    EXPECT_NE(recoloured, event); // same identity, different value
    // Having no time is the whole meaning of all-day; no separate flag has to be kept in step.
    event.time = LocalTime(8, 15);
    EXPECT_FALSE(event.isAllDay());
    EXPECT_EQ(nlohmann::json(event)["time"], "08:15");
}

TEST(TimetableRecords, TheSyncPayloadsAreTheRecordsJSONAndReadBack)
{
    const ClassSchedule schedule = mondayWednesdayClass();
    // The two times are set and the date is not, the reverse of the move tested above, so both
    // forms make the round trip.
    const ClassScheduleException moved{exceptionUuid, scheduleUuid, {2025, 3, 3},
                                       ClassScheduleException::Rescheduled{std::nullopt, LocalTime(11, 0),
                                                                           LocalTime(12, 0)}};
    const PersonalCalendarEvent event{exceptionUuid, QStringLiteral("Milestone"), {2025, 3, 7}, LocalTime(8, 0),
                                      PersonalCalendarEventType::milestone, CalendarColorToken::gray, scheduleUuid,
                                      std::nullopt};

    const JSONValue schedulePayload = ContentSyncMapper::classSchedulePayload(schedule);
    // The payload must equal the record's own JSON. A field added to the record's conversion
    // therefore reaches sync without a second list of keys to maintain.
    EXPECT_EQ(schedulePayload.toJSON(), nlohmann::json(schedule));
    EXPECT_EQ(ContentSyncMapper::decodeClassSchedule(schedulePayload), schedule);
    const JSONValue exceptionPayload = ContentSyncMapper::classScheduleExceptionPayload(moved);
    EXPECT_EQ(exceptionPayload.toJSON(), nlohmann::json(moved));
    EXPECT_EQ(ContentSyncMapper::decodeClassScheduleException(exceptionPayload), moved);
    const JSONValue eventPayload = ContentSyncMapper::calendarEventPayload(event);
    EXPECT_EQ(eventPayload.toJSON(), nlohmann::json(event));
    EXPECT_EQ(ContentSyncMapper::decodeCalendarEvent(eventPayload), event);

    // An absent payload, an object without the needed keys and a payload that is not an object all
    // give the same empty result, so a caller cannot tell them apart.
    EXPECT_EQ(ContentSyncMapper::decodeCalendarEvent(std::nullopt), std::nullopt);
    EXPECT_EQ(ContentSyncMapper::decodeClassSchedule(std::nullopt), std::nullopt);
    EXPECT_EQ(ContentSyncMapper::decodeClassScheduleException(std::nullopt), std::nullopt);
    EXPECT_EQ(ContentSyncMapper::decodeCalendarEvent(JSONValue::object({})), std::nullopt);
    EXPECT_EQ(ContentSyncMapper::decodeClassSchedule(JSONValue::string(QStringLiteral("schedule"))), std::nullopt);
}

} // namespace tavrel::timetable_records_test
