#pragma once

// The session settings sheet's state: a working copy of the settings that every control reads and
// writes, and the save that hands it to whoever presented the sheet. Nothing is stored while the user
// edits; the sheet closes only after a save that worked.

#include "Study/StudySessionSettings.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace tavrel {

class StudySettingsStore;

class ReviewSettingsForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built for one presentation by ReviewSettingsFormFactory.")
    // The picked mode's raw text: "study", "practice" or "test".
    Q_PROPERTY(QString preset READ presetText WRITE setPreset NOTIFY workingChanged)
    // [{value, title, symbol, summary}] in the order study, practice, test.
    Q_PROPERTY(QVariantList presetOptions READ presetOptions CONSTANT)
    Q_PROPERTY(QString presetSummary READ presetSummary NOTIFY workingChanged)
    // [{value, title}] in the order basic, typed answer, multiple choice, cloze.
    Q_PROPERTY(QVariantList cardTypeOptions READ cardTypeOptions CONSTANT)
    // The raw texts of the selected card types; empty means every type.
    Q_PROPERTY(QStringList selectedCardTypes READ selectedCardTypes NOTIFY workingChanged)
    // The size the card limit falls into; writing picks a size and so sets the limit.
    Q_PROPERTY(QString sessionSize READ sessionSizeText WRITE setSessionSize NOTIFY workingChanged)
    // [{value, title}] in the order all, ten, twenty, fifty.
    Q_PROPERTY(QVariantList sessionSizeOptions READ sessionSizeOptions CONSTANT)
    Q_PROPERTY(QString cardOrder READ cardOrderText WRITE setCardOrder NOTIFY workingChanged)
    // [{value, title}] in the order smart, deck, random.
    Q_PROPERTY(QVariantList cardOrderOptions READ cardOrderOptions CONSTANT)
    Q_PROPERTY(bool repeatIncorrect READ repeatIncorrect WRITE setRepeatIncorrect NOTIFY workingChanged)
    // Only practice sessions bring missed cards back.
    Q_PROPERTY(bool showsRepeatIncorrect READ showsRepeatIncorrect NOTIFY workingChanged)
    // Empty until a save fails; then it stays until the sheet closes.
    Q_PROPERTY(QString persistenceErrorMessage READ persistenceErrorMessage NOTIFY persistenceErrorMessageChanged)

public:
    // Stores the settings; true when they were stored.
    using Save = std::function<bool(const StudySessionSettings &)>;

    static inline const QString saveFailureMessage =
        QStringLiteral("The session settings could not be saved. Please try again.");

    // Works on the settings after normalisation, so out-of-range counts are corrected before they show.
    ReviewSettingsForm(const StudySessionSettings &settings, Save onSave, QObject *parent = nullptr);

    [[nodiscard]] const StudySessionSettings &working() const { return m_working; }

    [[nodiscard]] QString presetText() const;
    void setPreset(const QString &rawValue);
    [[nodiscard]] static QVariantList presetOptions();
    [[nodiscard]] QString presetSummary() const;
    [[nodiscard]] static QVariantList cardTypeOptions();
    [[nodiscard]] QStringList selectedCardTypes() const;
    [[nodiscard]] QString sessionSizeText() const;
    void setSessionSize(const QString &rawValue);
    [[nodiscard]] static QVariantList sessionSizeOptions();
    [[nodiscard]] QString cardOrderText() const;
    void setCardOrder(const QString &rawValue);
    [[nodiscard]] static QVariantList cardOrderOptions();
    [[nodiscard]] bool repeatIncorrect() const { return m_working.repeatIncorrect; }
    void setRepeatIncorrect(bool repeat);
    [[nodiscard]] bool showsRepeatIncorrect() const { return m_working.preset == StudyPreset::practice; }
    [[nodiscard]] QString persistenceErrorMessage() const { return m_persistenceErrorMessage; }

    Q_INVOKABLE bool isCardTypeSelected(const QString &rawValue) const;
    // Switching a type on inserts it, off removes it; every combination is allowed.
    Q_INVOKABLE void setCardTypeSelected(const QString &rawValue, bool selected);
    // Hands a normalised copy to the presenter (the working copy itself stays as edited). True when it
    // was stored; otherwise publishes the failure sentence and keeps every edit for another try.
    Q_INVOKABLE bool save();

signals:
    void workingChanged();
    void persistenceErrorMessageChanged();

private:
    template <typename Change>
    void changeWorking(Change change);

    StudySessionSettings m_working;
    Save m_onSave;
    QString m_persistenceErrorMessage;
};

class StudySessionViewModel;

// Builds the sheet's state for its two presenters: the review session, which applies the settings to
// its session, and the deck page, which only stores them for later sessions.
class ReviewSettingsFormFactory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built with the opened library's study settings store.")

public:
    explicit ReviewSettingsFormFactory(std::shared_ptr<StudySettingsStore> store, QObject *parent = nullptr);

    // Over the stored settings; saving stores them and reports whether the store took them.
    [[nodiscard]] std::unique_ptr<ReviewSettingsForm> makeForStore() const;
    // Over a session's settings; saving applies them to the session (which stores them first).
    [[nodiscard]] static std::unique_ptr<ReviewSettingsForm> makeForSession(StudySessionViewModel *session);

    // For QML, which owns the result: a `StudySessionViewModel` or null for the stored settings.
    Q_INVOKABLE tavrel::ReviewSettingsForm *make(QObject *session) const;

private:
    std::shared_ptr<StudySettingsStore> m_store;
};

} // namespace tavrel
