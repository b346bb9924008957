// The calendar sheet requests' ids and their reading back.

#include "Calendar/CalendarSheetRequest.h"

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// The class cases share this schedule. Its fixed id lets the tests spell out the expected texts,
// and its start date, 3 September 2025, is the day the edit sheet is expected to open on. Each
// call builds a fresh schedule, so a test can alter one, as the renamed class below does, without
// touching the others.
ClassSchedule requestTestSchedule()
{
    ClassSchedule schedule;
    schedule.id = QUuid(QStringLiteral("{0b9e5f4c-3d2a-4e1b-9c8d-7a6f5e4d3c2b}"));
    schedule.startDate = {2025, 9, 3};
    schedule.endDate = {2026, 1, 3};
    return schedule;
}

} // namespace

TEST(CalendarSheetRequestIDs, EachCaseNamesItsSheetAndDay)
{
    using R = CalendarSheetRequest;
    struct Case {
        CalendarSheetRequest request;
        const char *id;
        LocalDate defaultDate;
    };
    // Each row goes through both id() and defaultDate(). The year 987 shows that years are padded
    // to four digits: {987, 1, 2} must become 0987-01-02.
    const Case cases[] = {
        {R{R::NewMark{{2025, 3, 14}}}, "new-mark:2025-03-14", {2025, 3, 14}},
        {R{R::NewExam{{2025, 6, 1}}}, "new-exam:2025-06-01", {2025, 6, 1}},
        {R{R::NewClass{{2025, 9, 3}}}, "new-class:2025-09-03", {2025, 9, 3}},
        // The class's own id in upper case; its sheet starts on the class's first day.
        {R{R::EditClass{requestTestSchedule()}}, "class:0B9E5F4C-3D2A-4E1B-9C8D-7A6F5E4D3C2B", {2025, 9, 3}},
        {R{R::NewMark{{987, 1, 2}}}, "new-mark:0987-01-02", {987, 1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.request.id(), QString::fromLatin1(c.id));
        EXPECT_EQ(c.request.defaultDate(), c.defaultDate);
    }
    // Two requests for the same class are the same open sheet even when the class changed meanwhile.
    ClassSchedule renamed = requestTestSchedule();
    renamed.title = QStringLiteral("Renamed");
    EXPECT_EQ(R{R::EditClass{renamed}}.id(), R{R::EditClass{requestTestSchedule()}}.id());
}

// Reading back yields a key, not the whole request: the three new kinds carry a date and an empty
// id, while a class key carries the id and a default date. The schedule itself can't be recovered
// from the text.
TEST(CalendarSheetRequestIDs, ReadBackOrRefused)
{
    using Kind = CalendarSheetRequestKey::Kind;
    EXPECT_EQ(calendarSheetRequestKey(u"new-mark:2025-03-14"), (CalendarSheetRequestKey{Kind::newMark, {2025, 3, 14}, {}}));
    EXPECT_EQ(calendarSheetRequestKey(u"new-exam:2025-06-01"), (CalendarSheetRequestKey{Kind::newExam, {2025, 6, 1}, {}}));
    EXPECT_EQ(calendarSheetRequestKey(u"new-class:2025-10-31"), (CalendarSheetRequestKey{Kind::newClass, {2025, 10, 31}, {}}));
    // The id is read in lower case here although id() writes it in upper case, so both spellings
    // lead to the same key.
    EXPECT_EQ(calendarSheetRequestKey(u"class:0b9e5f4c-3d2a-4e1b-9c8d-7a6f5e4d3c2b"),
              (CalendarSheetRequestKey{Kind::editClass, {}, requestTestSchedule().id}));
    // Reading is strict: 30 February is no date, 2025-3-14 lacks the padded month, a UUID in
    // braces is refused, and the prefix must be in lower case even though the UUID's digits need
    // not be.
    for (const char16_t *refused : {u"", u"new-mark:", u"new-mark:2025-02-30", u"new-mark:2025-3-14", u"mark:2025-03-14",
                                    u"class:", u"class:{0b9e5f4c-3d2a-4e1b-9c8d-7a6f5e4d3c2b}", u"NEW-MARK:2025-03-14"}) {
        SCOPED_TRACE(QString::fromUtf16(refused).toStdString());
        EXPECT_EQ(calendarSheetRequestKey(refused), std::nullopt);
    }
}

// These helpers take text, so they also have to cope with text that is no date or id; the answer
// is then an empty string. A lower-case class id comes out in upper case, which keeps it equal to
// what id() gives.
TEST(CalendarSheetRequestIDs, TheQmlHelpersMakeTheSameIDs)
{
    const CalendarSheetRequests requests;
    EXPECT_EQ(requests.newMark(QStringLiteral("2025-03-14")), QStringLiteral("new-mark:2025-03-14"));
    EXPECT_EQ(requests.newExam(QStringLiteral("2025-06-01")), QStringLiteral("new-exam:2025-06-01"));
    EXPECT_EQ(requests.newClass(QStringLiteral("2025-09-03")), QStringLiteral("new-class:2025-09-03"));
    EXPECT_EQ(requests.editClass(QStringLiteral("0b9e5f4c-3d2a-4e1b-9c8d-7a6f5e4d3c2b")),
              QStringLiteral("class:0B9E5F4C-3D2A-4E1B-9C8D-7A6F5E4D3C2B"));
    EXPECT_EQ(requests.newMark(QStringLiteral("14 March")), QString());
    EXPECT_EQ(requests.editClass(QStringLiteral("not an id")), QString());
    // The kind tells which sheet to show, so adding and editing a class both give "class". An
    // unknown prefix such as "event" gives an empty string.
    EXPECT_EQ(requests.sheetKind(QStringLiteral("new-mark:2025-03-14")), QStringLiteral("mark"));
    EXPECT_EQ(requests.sheetKind(QStringLiteral("class:0B9E5F4C-3D2A-4E1B-9C8D-7A6F5E4D3C2B")), QStringLiteral("class"));
    EXPECT_EQ(requests.sheetKind(QStringLiteral("new-class:2025-09-03")), QStringLiteral("class"));
    EXPECT_EQ(requests.sheetKind(QStringLiteral("new-exam:2025-06-01")), QStringLiteral("exam"));
    EXPECT_EQ(requests.sheetKind(QStringLiteral("event:2025-06-01")), QString());
}
