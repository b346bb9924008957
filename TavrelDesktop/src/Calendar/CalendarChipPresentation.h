#pragma once

// What a calendar chip shows of its entry: the lead mark (start time, or the kind's symbol when the
// entry has no time), the title, whether it is drawn as cancelled, its colour and its tooltip.

#include "ViewModels/Calendar/CalendarEntry.h"

#include <QString>
#include <QVariantMap>

namespace tavrel {

struct CalendarChipPresentation {
    QString id;
    // "exam", "personal" or "classOccurrence".
    QString kind;
    QString title;
    // "HH:mm", empty when the entry has no start time.
    QString leadTime;
    // Set only when leadTime is empty.
    QString symbolName;
    QString helpText;
    QString colorToken;
    // Only a cancelled class sitting; a rescheduled one is drawn as a scheduled one.
    bool isCancelled = false;

    [[nodiscard]] QVariantMap toVariantMap() const;

    friend bool operator==(const CalendarChipPresentation &, const CalendarChipPresentation &) = default;
};

[[nodiscard]] CalendarChipPresentation calendarChipPresentation(const CalendarEntry &entry);

} // namespace tavrel
