#pragma once

// The new-exam sheet's form. An exam is the exam day of a deck's or folder's study plan, so saving
// starts a plan for the chosen scope or moves the exam of the one it has; the explanation under the
// form says which, before the user saves.

#include "Calendar/CalendarSheetForm.h"
#include "Study/DeckStudyPlan.h"

namespace tavrel {

class CalendarExamSheetForm : public CalendarSheetForm {
    Q_OBJECT
    QML_ELEMENT
    // "deck:<UUID>" or "folder:<UUID>"; "" while none is chosen.
    Q_PROPERTY(QString scope READ scopeText WRITE setScopeText NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString day READ dayText WRITE setDayText NOTIFY changed)
    // Today: the picker compares days, so today stays pickable although its midnight has passed.
    Q_PROPERTY(QString earliestDay READ earliestDayText NOTIFY changed)
    // False for a library without decks and folders: the sheet then shows only `emptyLibraryText`.
    Q_PROPERTY(bool hasChoices READ hasChoices NOTIFY changed)
    // [{value, title}]: "Choose a deck or folder" (""), the folders with " (folder)", then the decks.
    Q_PROPERTY(QVariantList coverChoices READ coverChoices NOTIFY changed)
    Q_PROPERTY(QString namePlaceholder READ namePlaceholder NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)

public:
    static constexpr auto emptyLibraryText = "Create a deck first — an exam belongs to what it is about.";

    explicit CalendarExamSheetForm(QObject *parent = nullptr);

    void load(const LocalDate &day);

    [[nodiscard]] const std::optional<StudyPlanScope> &scope() const { return m_scope; }
    void setScope(const std::optional<StudyPlanScope> &scope) { assign(m_scope, scope); }
    [[nodiscard]] const QString &name() const { return m_name; }
    void setName(const QString &name) { assign(m_name, name); }
    [[nodiscard]] const LocalDate &day() const { return m_day; }
    void setDay(const LocalDate &day) { assign(m_day, day); }

    [[nodiscard]] bool hasChoices() const;
    [[nodiscard]] QVariantList coverChoices() const;
    // The covered deck's title or folder's name; none when no scope is chosen or it is not listed.
    [[nodiscard]] std::optional<QString> coveredName(const StudyPlanScope &scope) const;
    [[nodiscard]] QString namePlaceholder() const;
    [[nodiscard]] QString explanation() const;

    [[nodiscard]] bool canSave() const override { return m_scope.has_value(); }
    [[nodiscard]] QString sheetTitle() const override { return QStringLiteral("New Exam"); }
    [[nodiscard]] QString confirmTitle() const override { return QStringLiteral("Add Exam"); }

    [[nodiscard]] QString scopeText() const;
    void setScopeText(const QString &text);
    [[nodiscard]] QString dayText() const { return m_day.isoString(); }
    void setDayText(const QString &text);
    [[nodiscard]] QString earliestDayText() const;

protected:
    void loadRequest() override;
    // The name goes as typed (the view model trims it). A scope whose deck or folder has gone saves
    // nothing and still closes; only a store failure keeps the sheet.
    bool performSave() override;

private:
    std::optional<StudyPlanScope> m_scope;
    QString m_name;
    LocalDate m_day;
};

// "deck:<UUID>" or "folder:<UUID>", upper case, as the calendar's exam entries name their scope.
[[nodiscard]] QString calendarSheetScopeText(const StudyPlanScope &scope);

} // namespace tavrel
