/*
 * Flattens a calendar entry into the plain strings and the flag a chip is drawn from.
 * calendarChipPresentation fills the fields, choosing between a start time and a symbol for the
 * lead mark, while the helpers word the tooltip and pick the symbol by entry kind. toVariantMap
 * then turns the result into the map that CalendarDayListModel puts in its chip and entry lists.
 */
#include "Calendar/CalendarChipPresentation.h"

#include "Theme/Presentation.h"

namespace tavrel {

namespace {

const QString kChipSeparator = QStringLiteral(" \u00B7 ");

QString chipSymbolName(const CalendarEntry &entry)
{
    if (entry.exam())
        return QStringLiteral("graduationcap.fill");
    if (const PersonalCalendarEvent *event = entry.personalEvent())
        return personalEventTypeSymbolName(event->type);
    // A class sitting has no symbol of its own, so the chip's symbolName stays empty for it.
    return {};
}

QString chipHelpText(const CalendarEntry &entry)
{
    if (const ExamMarker *exam = entry.exam()) {
        // A plan without a name of its own carries the covered name as its title: named once.
        if (exam->title == exam->coversName)
            return QStringLiteral("Exam") + kChipSeparator + exam->title;
        // An exam titled "Finals" that covers "Biology" reads "Exam · Finals · Biology".
        return QStringLiteral("Exam") + kChipSeparator + exam->title + kChipSeparator + exam->coversName;
    }
    if (const PersonalCalendarEvent *event = entry.personalEvent()) {
        if (!event->time)
            return event->title + kChipSeparator + QStringLiteral("all day");
        return event->title + kChipSeparator + event->time->isoString();
    }
    // Dereferenced without a check: an entry that is neither an exam nor a personal event has to
    // be a class sitting. A further kind of entry would need its own branch above.
    const ClassOccurrence &sitting = *entry.classOccurrence();
    if (sitting.status == ClassOccurrence::Status::cancelled)
        return sitting.title + kChipSeparator + QStringLiteral("cancelled this week");
    return sitting.title + kChipSeparator + sitting.startTime.isoString() + QStringLiteral("\u2013") +
           sitting.endTime.isoString();
}

} // namespace

QVariantMap CalendarChipPresentation::toVariantMap() const
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("kind"), kind},
            {QStringLiteral("title"), title},
            {QStringLiteral("leadTime"), leadTime},
            {QStringLiteral("symbolName"), symbolName},
            {QStringLiteral("helpText"), helpText},
            {QStringLiteral("colorToken"), colorToken},
            {QStringLiteral("isCancelled"), isCancelled}};
}

CalendarChipPresentation calendarChipPresentation(const CalendarEntry &entry)
{
    CalendarChipPresentation chip;
    chip.id = entry.id();
    chip.kind = rawValue(entry.kind());
    chip.title = entry.title();
    if (const std::optional<LocalTime> start = entry.startTime())
        chip.leadTime = start->isoString();
    else
        chip.symbolName = chipSymbolName(entry);
    chip.helpText = chipHelpText(entry);
    chip.colorToken = rawValue(entry.colorToken());
    const ClassOccurrence *sitting = entry.classOccurrence();
    // The pointer is null for exams and personal events, which makes the flag false for them.
    chip.isCancelled = sitting && sitting->status == ClassOccurrence::Status::cancelled;
    return chip;
}

} // namespace tavrel
