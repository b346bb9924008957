#pragma once

// The study plan sheet's state over one StudyPlanViewModel: the exam date the create form proposes,
// and what the sheet derives for display (today's figures, the pacing line, day counts, the steppers'
// next values). Days travel to and from QML as "yyyy-MM-dd" texts in the local calendar, so no date
// arithmetic happens in QML.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>

namespace tavrel {

class AppContainer;
class DateProvider;
class StudyPlanViewModel;

class StudyPlanSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built for one deck or folder by StudyPlanSheetFactory.")
    Q_MOC_INCLUDE("ViewModels/Study/StudyPlanViewModel.h")
    Q_PROPERTY(tavrel::StudyPlanViewModel *viewModel READ viewModel CONSTANT)
    // The folder's name under the title; empty for a deck.
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString createFooter READ createFooter CONSTANT)
    // 520 while a plan exists, else 290 for a folder and 240 for a deck.
    Q_PROPERTY(int preferredHeight READ preferredHeight NOTIFY changed)
    // A deck governed by a plan of an enclosing folder.
    Q_PROPERTY(bool showsFolderNote READ showsFolderNote NOTIFY changed)
    // Removing a folder's plan from a deck's sheet affects every deck in the folder, so it asks first.
    Q_PROPERTY(bool removalNeedsConfirmation READ showsFolderNote NOTIFY changed)
    // The create form's proposed exam day, never before today.
    Q_PROPERTY(QString draftExamDay READ draftExamDay NOTIFY changed)
    // The first day the create form offers: today.
    Q_PROPERTY(QString earliestDraftExamDay READ earliestDraftExamDay NOTIFY changed)
    // The plan's exam day (the proposed day without a plan).
    Q_PROPERTY(QString examDay READ examDay NOTIFY changed)
    // What the Today section shows: "failed", "passed", "recommendation" or "none".
    Q_PROPERTY(QString todaySummary READ todaySummary NOTIFY changed)
    // [{value, caption, accessibleName}]: New and Due, then Missed when some reviews were missed.
    Q_PROPERTY(QVariantList todayFigures READ todayFigures NOTIFY changed)
    Q_PROPERTY(QString pacingLine READ pacingLine NOTIFY changed)
    // The pacing line's colour: "secondary", "warning" or "danger"; empty without a line.
    Q_PROPERTY(QString pacingTone READ pacingTone NOTIFY changed)
    Q_PROPERTY(QString currentStreakText READ currentStreakText NOTIFY changed)
    Q_PROPERTY(int newCardsPerDay READ newCardsPerDay NOTIFY changed)
    Q_PROPERTY(int reviewsPerDay READ reviewsPerDay NOTIFY changed)
    Q_PROPERTY(bool canDecreaseNewCards READ canDecreaseNewCards NOTIFY changed)
    Q_PROPERTY(bool canIncreaseNewCards READ canIncreaseNewCards NOTIFY changed)
    Q_PROPERTY(bool canDecreaseReviews READ canDecreaseReviews NOTIFY changed)
    Q_PROPERTY(bool canIncreaseReviews READ canIncreaseReviews NOTIFY changed)

public:
    struct StepperRange {
        std::int64_t lowerBound;
        std::int64_t upperBound;
        std::int64_t step;
        // One step from `value` (not from a grid), stopping at the range's ends.
        [[nodiscard]] std::int64_t stepped(std::int64_t value, int direction) const;
    };
    static constexpr StepperRange newCardsStepper{0, 200, 5};
    static constexpr StepperRange reviewsStepper{1, 999, 25};

    // "1 day", otherwise the number and " days".
    [[nodiscard]] static QString dayCountText(std::int64_t days);

    // Takes the view model over (loaded by the container); `clock` gives today for the create form.
    StudyPlanSheetModel(std::unique_ptr<StudyPlanViewModel> viewModel, QString subtitle,
                        std::shared_ptr<DateProvider> clock, QObject *parent = nullptr);
    ~StudyPlanSheetModel() override;

    [[nodiscard]] StudyPlanViewModel *viewModel() const { return m_viewModel.get(); }
    [[nodiscard]] const QString &subtitle() const { return m_subtitle; }
    [[nodiscard]] QString createFooter() const;
    [[nodiscard]] int preferredHeight() const;
    [[nodiscard]] bool showsFolderNote() const;
    [[nodiscard]] QString draftExamDay() const;
    [[nodiscard]] QString earliestDraftExamDay() const;
    [[nodiscard]] QString examDay() const;
    [[nodiscard]] QString todaySummary() const;
    [[nodiscard]] QVariantList todayFigures() const;
    [[nodiscard]] QString pacingLine() const;
    [[nodiscard]] QString pacingTone() const;
    [[nodiscard]] QString currentStreakText() const;
    [[nodiscard]] int newCardsPerDay() const;
    [[nodiscard]] int reviewsPerDay() const;
    [[nodiscard]] bool canDecreaseNewCards() const;
    [[nodiscard]] bool canIncreaseNewCards() const;
    [[nodiscard]] bool canDecreaseReviews() const;
    [[nodiscard]] bool canIncreaseReviews() const;
    // The instant the create form would hand to the view model.
    [[nodiscard]] QDateTime draftExamDate() const;

    // When the sheet appears: the stored plan and a fresh evaluation.
    Q_INVOKABLE void appear();
    // Sets the proposed day; a day before today, or no day, is refused.
    Q_INVOKABLE void setDraftExamDay(const QString &isoDay);
    // A plan over the target's own scope (a deck's plan covers that deck only) on the proposed day.
    Q_INVOKABLE void createPlan();
    // The picked day at the exam's time of day; past days are allowed here and read as passed.
    Q_INVOKABLE void pickExamDay(const QString &isoDay);
    Q_INVOKABLE void setPlanEnabled(bool isEnabled);
    // One step up (+1) or down (-1); a step that changes nothing stores nothing.
    Q_INVOKABLE void stepNewCards(int direction);
    Q_INVOKABLE void stepReviews(int direction);
    Q_INVOKABLE void removePlan();

signals:
    void changed();

private:
    [[nodiscard]] QDate today() const;
    [[nodiscard]] QDateTime planExamDateOr(const QDateTime &fallback) const;

    std::unique_ptr<StudyPlanViewModel> m_viewModel;
    QString m_subtitle;
    std::shared_ptr<DateProvider> m_clock;
    // Seeded once, as the view model first loaded: later plan edits do not move it.
    QDateTime m_draftExamDate;
};

// Builds the plan sheets of the opened library, for a deck (the deck page) or a folder (the library).
class StudyPlanSheetFactory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built with the opened library's container.")

public:
    // The container must outlive the factory (both live as long as the window's library).
    explicit StudyPlanSheetFactory(const AppContainer &container, QObject *parent = nullptr);

    [[nodiscard]] std::unique_ptr<StudyPlanSheetModel> makeForDeck(const QUuid &deckID) const;
    [[nodiscard]] std::unique_ptr<StudyPlanSheetModel> makeForFolder(const QUuid &folderID, const QString &name) const;

    // For QML, which owns the result; null for a text that is no identifier.
    Q_INVOKABLE tavrel::StudyPlanSheetModel *makeDeckSheet(const QString &deckId) const;
    Q_INVOKABLE tavrel::StudyPlanSheetModel *makeFolderSheet(const QString &folderId, const QString &name) const;

private:
    const AppContainer &m_container;
};

} // namespace tavrel
