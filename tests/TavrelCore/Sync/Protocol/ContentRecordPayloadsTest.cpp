#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"

#include "Calendar/CalendarRecords.h"
#include "Library/LibraryRecords.h"
#include "Notes/StudyNoteRecords.h"

#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

nlohmann::json recordPayloadJSON(const JSONValue &value)
{
    return value.toJSON();
}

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
    EXPECT_FALSE(payload.contains("count"));
    entry.count = 40;
    EXPECT_EQ(recordPayloadJSON(ContentSyncMapper::activityEventPayload(entry))["count"], 40);
    entry.date = QDateTime();
    EXPECT_EQ(recordPayloadJSON(ContentSyncMapper::activityEventPayload(entry)), nlohmann::json::object());
}

TEST(ContentRecordPayloadsTest, CalendarRecordsTravelInTheirOwnJSONForm)
{
    ClassScheduleException moved;
    moved.id = QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000001"));
    moved.scheduleID = QUuid(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000002"));
    moved.originalDate = {2026, 3, 2};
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

TEST(ContentRecordPayloadsTest, ARecordTheSyncCoderCannotWriteGivesTheEmptyObject)
{
    StudyNoteCardOrigin origin{QUuid::createUuid(), QUuid::createUuid(), std::nullopt, QDateTime()};
    EXPECT_EQ(ContentSyncMapper::studyNoteCardOriginPayload(origin), JSONValue::object({}));
    origin.createdAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    const auto written = recordPayloadJSON(ContentSyncMapper::studyNoteCardOriginPayload(origin));
    EXPECT_EQ(written["createdAt"], "2023-11-14T22:13:20.123Z");
    EXPECT_FALSE(written.contains("blockID"));

    PersonalCalendarEvent event;
    event.title = QString(QChar(0xD800)); // an unpaired surrogate is no UTF-8 text
    EXPECT_EQ(ContentSyncMapper::calendarEventPayload(event), JSONValue::object({}));
}

} // namespace
} // namespace tavrel
