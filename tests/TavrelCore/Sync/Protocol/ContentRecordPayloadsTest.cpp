/*
 * Checks how library, note, calendar and activity records become JSON payloads for sync. The
 * mapper's builders take a filled record and return a JSON value, which the tests turn into
 * nlohmann JSON to compare keys and text. Optional members that are unset leave their key out, and
 * IDs are written in upper case. A record that cannot be written faithfully makes its builder
 * throw instead of returning a partial payload.
 */
#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"

#include "Calendar/CalendarRecords.h"
#include "Foundation/DecodingError.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryRecords.h"
#include "Notes/StudyNoteRecords.h"

#include <QTimeZone>

#include <functional>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Converts to nlohmann JSON so that the tests can look up single keys and compare whole objects
// regardless of key order.
nlohmann::json recordPayloadJSON(const JSONValue &value)
{
    return value.toJSON();
}

// The ID is parsed from lower case and must come out in upper case, so the payload does not depend
// on how the ID was first spelled.
TEST(ContentRecordPayloadsTest, AnActivityEntryTravelsWithUpperCaseIdAndOptionalCount)
{
    ActivityEvent entry;
    entry.id = QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-00000000000a"));
    entry.kind = ActivityEvent::Kind::goalReached;
    entry.title = QStringLiteral("Daily goal reached");
    entry.detail = QStringLiteral("40 cards");
    entry.date = QDateTime(QDate(2026, 3, 2), QTime(8, 30), QTimeZone::utc());
    const nlohmann::json payload = recordPayloadJSON(ContentSyncMapper::activityEventPayload(entry));
    EXPECT_EQ(payload["id"], "0A0B0C0D-0000-4000-8000-00000000000A");
    EXPECT_EQ(payload["schemaVersion"], 1);
    EXPECT_EQ(payload["kind"], rawValue(entry.kind).toStdString());
    // An unset count leaves no key at all, which is not the same as a key holding null.
    EXPECT_FALSE(payload.contains("count"));
    entry.count = 40;
    EXPECT_EQ(recordPayloadJSON(ContentSyncMapper::activityEventPayload(entry))["count"], 40);
}

// Whole objects are compared for the rescheduled lesson and the schedule, so an extra key fails
// the test just as a missing one does.
TEST(ContentRecordPayloadsTest, CalendarRecordsTravelInTheirOwnJSONForm)
{
    ClassScheduleException moved;
    moved.id = QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000001"));
    moved.scheduleID = QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000002"));
    moved.originalDate = {2026, 3, 2};
    // The unset last member has no counterpart in the expected JSON, while the new date and start
    // time appear as text beside the kind.
    moved.kind = ClassScheduleException::Rescheduled{LocalDate{2026, 3, 4}, LocalTime(14, 5), std::nullopt};
    EXPECT_EQ(recordPayloadJSON(ContentSyncMapper::classScheduleExceptionPayload(moved)),
              nlohmann::json::parse(R"({"id": "0A0B0C0D-0000-4000-8000-000000000001",
                                        "scheduleID": "0A0B0C0D-0000-4000-8000-000000000002",
                                        "originalDate": "2026-03-02", "kind": "rescheduled",
                                        "newDate": "2026-03-04", "newStartTime": "14:05"})"));
    moved.kind = ClassScheduleException::Cancelled{};
    EXPECT_EQ(recordPayloadJSON(ContentSyncMapper::classScheduleExceptionPayload(moved))["kind"], "cancelled");

    ClassSchedule schedule;
    schedule.id = moved.scheduleID;
    schedule.title = QStringLiteral("Chemistry");
    // Given as Friday then Monday but expected as [1, 5]: weekdays are written as numbers in
    // ascending order, so the same set of days gives the same payload.
    schedule.weekdays = {Weekday::friday, Weekday::monday};
    schedule.startTime = LocalTime(9, 0);
    schedule.endTime = LocalTime(10, 30);
    schedule.startDate = {2026, 1, 5};
    schedule.endDate = {2026, 6, 26};
    schedule.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
    schedule.colorToken = CalendarColorToken::teal;
    schedule.folderID = moved.id;
    EXPECT_EQ(recordPayloadJSON(ContentSyncMapper::classSchedulePayload(schedule)),
              nlohmann::json::parse(R"({"id": "0A0B0C0D-0000-4000-8000-000000000002", "title": "Chemistry",
                                        "weekdays": [1, 5], "startTime": "09:00", "endTime": "10:30",
                                        "startDate": "2026-01-05", "endDate": "2026-06-26",
                                        "timeZoneIdentifier": "Europe/Berlin", "colorToken": "teal",
                                        "folderID": "0A0B0C0D-0000-4000-8000-000000000001"})"));
}

// Each record below has one defect that cannot be put into JSON: text that is not valid Unicode, a
// missing or invalid instant, or nesting that is too deep. The builder must report it as an
// EncodingError.
TEST(ContentRecordPayloadsTest, ABuilderThatCannotWriteItsRecordRefusesItInsteadOfAnsweringAnEmptyObject)
{
    // An empty upsert would blank the entity on every other device.
    const QString broken(QChar(0xD800)); // an unpaired surrogate is no UTF-8 text
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);

    // A default QDateTime is invalid and has no text form. This record is given a real instant at
    // the end to show that nothing else was wrong with it.
    StudyNoteCardOrigin origin{QUuid::createUuid(), QUuid::createUuid(), std::nullopt, QDateTime()};
    ActivityEvent entry;
    entry.title = QStringLiteral("Reviewed");
    PersonalCalendarEvent event;
    event.title = broken;
    StudyNote note;
    // Both instants are valid, which leaves the broken course name as the reason for the refusal.
    note.createdAt = at;
    note.metadataUpdatedAt = at;
    note.properties.course = broken;
    StudyNoteBlock block{QUuid::createUuid(), FractionalOrderKey::validated(u"a0"),
                         CardBlock{QUuid::createUuid(), BlockKind::divider()}, QDateTime()};
    Folder folder;
    folder.name = broken;
    Deck archived;
    archived.title = QStringLiteral("Acids");
    // An archive instant that is set but invalid must be refused; writing the deck as if it were
    // not archived would change its meaning on other devices.
    archived.archivedAt = QDateTime();
    Flashcard card = Flashcard::make(QUuid::createUuid(), QUuid::createUuid(), std::nullopt, 0, CardDirection::forward,
                                     {CardTag::make(QUuid::createUuid(), broken)}, std::nullopt, CardType::basic,
                                     CardContentDocument());
    CardContentDocument deep;
    // Starting from one empty array, the loop wraps it maximumDepth times, giving maximumDepth + 1
    // nested arrays. Building the value has to succeed here, because the throw is expected later,
    // from the note builder that puts it inside a document.
    JSONValue nested = JSONValue::array({});
    for (int level = 0; level < JSONValue::maximumDepth; ++level)
        nested = JSONValue::array({nested});
    deep.front.blocks.push_back(CardBlock{QUuid::createUuid(), BlockKind::unsupported(QStringLiteral("x"), nested)});

    // The lambdas capture the records by reference and run later in the loop, so the records must
    // stay unchanged until then. Functions that return a JSON value and those that return encoded
    // bytes are both covered, as either could go out to sync.
    const struct {
        const char *what;
        std::function<void()> build;
    } builders[] = {
        {"origin without an instant", [&] { (void)ContentSyncMapper::studyNoteCardOriginPayload(origin); }},
        {"activity without a date", [&] { (void)ContentSyncMapper::activityEventPayload(entry); }},
        {"calendar entry with broken text", [&] { (void)ContentSyncMapper::calendarEventPayload(event); }},
        {"note with broken text", [&] { (void)ContentSyncMapper::studyNotePayload(note); }},
        {"block without an instant", [&] { (void)ContentSyncMapper::studyNoteBlockPayload(block); }},
        {"block bytes without an instant",
         [&] {
             (void)ContentSyncMapper::studyNoteBlockPayloadData(block.block.id, block.noteID, QStringLiteral("a0"),
                                                                nlohmann::json::object(), QDateTime());
         }},
        {"folder with broken text", [&] { (void)ContentSyncMapper::folderPayload(folder); }},
        {"deck with an invalid archive instant", [&] { (void)ContentSyncMapper::deckPayload(archived); }},
        {"card with a broken tag", [&] { (void)ContentSyncMapper::cardPayload(card); }},
        {"card bytes with a broken tag", [&] { (void)ContentSyncMapper::encodedCardPayload(card); }},
        {"note deeper than a JSON value holds",
         [&] { (void)ContentSyncMapper::notePayload(QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("basic"), deep); }},
    };
    for (const auto &builder : builders) {
        EXPECT_THROW(builder.build(), EncodingError) << builder.what;
    }

    // With the instant supplied the same record is accepted. The 123 ms at the end of
    // 1'700'000'000'123 survive as .123 in the text, so instants are not cut to whole seconds.
    origin.createdAt = at;
    const auto written = recordPayloadJSON(ContentSyncMapper::studyNoteCardOriginPayload(origin));
    EXPECT_EQ(written["createdAt"], "2023-11-14T22:13:20.123Z");
    EXPECT_FALSE(written.contains("blockID"));
}

} // namespace
} // namespace tavrel
