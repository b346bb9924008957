#pragma once

// Which calendar editor sheet is open, and for which day or class. Its text `id` is the request's
// identity: two requests with the same id stand for the same open sheet. The calendar screen holds
// the id and each sheet reads it back, so the same texts cross to QML.

#include "Calendar/CalendarRecords.h"
#include "Calendar/LocalDate.h"

#include <QObject>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <variant>

namespace tavrel {

struct CalendarSheetRequest {
    // A new personal mark starting on the day.
    struct NewMark {
        LocalDate day;
        friend bool operator==(const NewMark &, const NewMark &) = default;
    };
    // A new class starting on the day.
    struct NewClass {
        LocalDate day;
        friend bool operator==(const NewClass &, const NewClass &) = default;
    };
    // The class to edit; its sheet starts on the class's first day.
    struct EditClass {
        ClassSchedule schedule;
        friend bool operator==(const EditClass &, const EditClass &) = default;
    };
    // A new exam on the day.
    struct NewExam {
        LocalDate day;
        friend bool operator==(const NewExam &, const NewExam &) = default;
    };
    using Case = std::variant<NewMark, NewClass, EditClass, NewExam>;

    Case value;

    // "new-mark:2025-03-14", "new-class:...", "class:" + the upper-case schedule id, "new-exam:...".
    [[nodiscard]] QString id() const;
    // The day the sheet starts on: the request's day, or the edited class's first day.
    [[nodiscard]] LocalDate defaultDate() const;

    friend bool operator==(const CalendarSheetRequest &, const CalendarSheetRequest &) = default;
};

// What an id names, read back without the store: the kind with its day, or the schedule's id.
struct CalendarSheetRequestKey {
    enum class Kind { newMark, newClass, editClass, newExam };
    Kind kind = Kind::newMark;
    LocalDate day;
    QUuid scheduleID;
    friend bool operator==(const CalendarSheetRequestKey &, const CalendarSheetRequestKey &) = default;
};

// None for a text that is no request id: an unknown prefix, a day that does not read, no UUID.
[[nodiscard]] std::optional<CalendarSheetRequestKey> calendarSheetRequestKey(QStringView id);

// The request ids for QML, where the screen makes them from a day text or a schedule id.
class CalendarSheetRequests : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Empty for a text that is no day or no identifier.
    Q_INVOKABLE [[nodiscard]] QString newMark(const QString &day) const;
    Q_INVOKABLE [[nodiscard]] QString newClass(const QString &day) const;
    Q_INVOKABLE [[nodiscard]] QString editClass(const QString &scheduleID) const;
    Q_INVOKABLE [[nodiscard]] QString newExam(const QString &day) const;
    // "mark", "class" (new or edited) or "exam"; empty for a text that is no request id.
    Q_INVOKABLE [[nodiscard]] QString sheetKind(const QString &id) const;
};

} // namespace tavrel
