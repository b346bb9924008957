/*
 * Writes sheet requests as prefixed texts and reads such texts back into keys, both directions
 * sharing one set of prefixes. A day request survives the trip whole, but a class request keeps
 * only its schedule's id, so the holder of the key has to find the schedule. The QML singleton
 * parses its text first and then builds a request just to take its id, so the format is written in
 * one place.
 */
#include "Calendar/CalendarSheetRequest.h"

#include "Foundation/Uuid.h"

namespace tavrel {

namespace {

// Joins several lambdas into one callable for std::visit. Each lambda is a base class, and the
// using line brings their call operators into one overload set; without it the call would be
// ambiguous.
template <class... Ts>
struct SheetRequestVisitor : Ts... {
    using Ts::operator()...;
};

// No prefix here begins with another: "new-class:" holds "class:" but does not start with it. A
// new prefix has to keep this, because reading settles on the first one that fits.
constexpr QStringView sheetRequestNewMarkPrefix = u"new-mark:";
constexpr QStringView sheetRequestNewClassPrefix = u"new-class:";
constexpr QStringView sheetRequestEditClassPrefix = u"class:";
constexpr QStringView sheetRequestNewExamPrefix = u"new-exam:";

std::optional<LocalDate> sheetRequestDay(QStringView text)
{
    const std::optional<LocalDate> day = localDateFromText(text);
    if (!day || !day->isValid())
        return std::nullopt;
    return day;
}

} // namespace

QString CalendarSheetRequest::id() const
{
    return std::visit(SheetRequestVisitor{
                          [](const NewMark &c) { return sheetRequestNewMarkPrefix.toString() + c.day.isoString(); },
                          [](const NewClass &c) { return sheetRequestNewClassPrefix.toString() + c.day.isoString(); },
                          [](const EditClass &c) { return sheetRequestEditClassPrefix.toString() + uuidUpperText(c.schedule.id); },
                          [](const NewExam &c) { return sheetRequestNewExamPrefix.toString() + c.day.isoString(); },
                      },
                      value);
}

LocalDate CalendarSheetRequest::defaultDate() const
{
    // The generic lambda serves the three cases that have a day; for EditClass the plain lambda
    // wins, since a non-template is preferred on an equal match.
    return std::visit(SheetRequestVisitor{
                          [](const EditClass &c) { return c.schedule.startDate; },
                          [](const auto &c) { return c.day; },
                      },
                      value);
}

std::optional<CalendarSheetRequestKey> calendarSheetRequestKey(QStringView id)
{
    using Kind = CalendarSheetRequestKey::Kind;
    const std::pair<QStringView, Kind> dayKinds[] = {
        {sheetRequestNewMarkPrefix, Kind::newMark}, {sheetRequestNewClassPrefix, Kind::newClass}, {sheetRequestNewExamPrefix, Kind::newExam}};
    for (const auto &[prefix, kind] : dayKinds) {
        if (!id.startsWith(prefix))
            continue;
        const std::optional<LocalDate> day = sheetRequestDay(id.mid(prefix.size()));
        // A matching prefix settles the kind, so "new-mark:abc" ends here as none and no other
        // prefix is tried.
        if (!day)
            return std::nullopt;
        // The schedule id stays null for the day kinds, and the day stays at its default for
        // editClass, so check the kind before reading either.
        return CalendarSheetRequestKey{kind, *day, {}};
    }
    if (id.startsWith(sheetRequestEditClassPrefix)) {
        const std::optional<QUuid> scheduleID = parseUuidText(id.mid(sheetRequestEditClassPrefix.size()));
        if (!scheduleID)
            return std::nullopt;
        return CalendarSheetRequestKey{Kind::editClass, {}, *scheduleID};
    }
    return std::nullopt;
}

QString CalendarSheetRequests::newMark(const QString &day) const
{
    const std::optional<LocalDate> parsed = sheetRequestDay(day);
    // The id is written from the parsed day and not from the given text, so it carries the
    // isoString form.
    return parsed ? CalendarSheetRequest{CalendarSheetRequest::NewMark{*parsed}}.id() : QString();
}

QString CalendarSheetRequests::newClass(const QString &day) const
{
    const std::optional<LocalDate> parsed = sheetRequestDay(day);
    return parsed ? CalendarSheetRequest{CalendarSheetRequest::NewClass{*parsed}}.id() : QString();
}

QString CalendarSheetRequests::editClass(const QString &scheduleID) const
{
    const std::optional<QUuid> parsed = parseUuidText(scheduleID);
    if (!parsed)
        return {};
    // Only the id goes into the text, so a schedule with its other fields at their defaults is
    // enough here; it stands for no stored class.
    ClassSchedule schedule;
    schedule.id = *parsed;
    return CalendarSheetRequest{CalendarSheetRequest::EditClass{schedule}}.id();
}

QString CalendarSheetRequests::newExam(const QString &day) const
{
    const std::optional<LocalDate> parsed = sheetRequestDay(day);
    return parsed ? CalendarSheetRequest{CalendarSheetRequest::NewExam{*parsed}}.id() : QString();
}

QString CalendarSheetRequests::sheetKind(const QString &id) const
{
    const std::optional<CalendarSheetRequestKey> key = calendarSheetRequestKey(id);
    if (!key)
        return {};
    // With no default label, compilers that warn about unhandled enum values can point here when a
    // kind is added.
    switch (key->kind) {
    case CalendarSheetRequestKey::Kind::newMark:
        return QStringLiteral("mark");
    case CalendarSheetRequestKey::Kind::newClass:
    case CalendarSheetRequestKey::Kind::editClass:
        return QStringLiteral("class");
    case CalendarSheetRequestKey::Kind::newExam:
        return QStringLiteral("exam");
    }
    return {};
}

} // namespace tavrel
