/*
 * Offers one deck's state to QML through properties, signals and a few invokable methods, and to
 * C++ through plain getters. Reading is left to functions handed in, and saving to a store held by
 * reference, so the class itself knows no database. A deck that cannot be found is an ordinary
 * state here: deck() is then empty and the filter counts are cleared. The methods that take a
 * ReviewFilter are not invokable, so they are for C++ callers.
 */
#pragma once

// One deck's page: its summary, its study settings with a save that reports failure in one sentence,
// and the card-status filters with the number of the deck's cards each would select.

#include "Library/CardSchedulingState.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Study/DeckStudySettings.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <map>
#include <set>

namespace tavrel {

class DeckStudySettingsStore;

class DeckDetailViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container for one deck.")
    Q_PROPERTY(bool isDeckMissing READ isDeckMissing NOTIFY deckChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString persistenceErrorMessage READ persistenceErrorMessageText NOTIFY persistenceErrorMessageChanged)

public:
    using DeckSummaryReader = std::function<std::optional<Deck>(const QUuid &)>;
    using CardStatesReader = std::function<QList<CardSchedulingState>(const QUuid &)>;
    // Absent: each card's status comes from its review state alone.
    using StatusClassifier = std::function<QHash<QUuid, CardStatus>(const QList<CardSchedulingState> &, const QDateTime &)>;

    // Reads the summary, the settings and the counts at once.
    DeckDetailViewModel(QUuid deckId, DeckSummaryReader loadDeckSummary, CardStatesReader loadCardStates,
                        DeckStudySettingsStore &settingsStore, std::function<QDateTime()> now,
                        StatusClassifier classifyCardStatuses = {}, QObject *parent = nullptr);

    [[nodiscard]] const QUuid &deckId() const { return m_deckId; }
    [[nodiscard]] const std::optional<Deck> &deck() const { return m_deck; }
    [[nodiscard]] const DeckStudySettings &settings() const { return m_settings; }
    void setSettings(const DeckStudySettings &settings);
    [[nodiscard]] const std::optional<QString> &persistenceErrorMessage() const { return m_persistenceErrorMessage; }
    [[nodiscard]] const std::set<ReviewFilter> &selectedFilters() const { return m_selectedFilters; }
    // Holds only filters that at least one card matches; use count() to get 0 for the others.
    [[nodiscard]] const std::map<ReviewFilter, qint64> &filterCounts() const { return m_filterCounts; }
    [[nodiscard]] bool isDeckMissing() const { return !m_deck.has_value(); }

    Q_INVOKABLE void reload();
    // Recounts for the deck already held, without reading its summary again.
    void loadStatuses();
    Q_INVOKABLE void saveSettings();
    [[nodiscard]] bool isSelected(ReviewFilter filter) const { return m_selectedFilters.contains(filter); }
    void toggleFilter(ReviewFilter filter);
    Q_INVOKABLE void clearFilters();
    [[nodiscard]] qint64 count(ReviewFilter filter) const { const auto found = m_filterCounts.find(filter); return found == m_filterCounts.end() ? 0 : found->second; }

signals:
    void deckChanged();
    void settingsChanged();
    void persistenceErrorMessageChanged();
    void selectedFiltersChanged();

private:
    [[nodiscard]] QString persistenceErrorMessageText() const { return m_persistenceErrorMessage.value_or(QString()); }

    // Set at construction and not changed afterwards; every read and save uses it.
    QUuid m_deckId;
    // Must hold a callable: the constructor calls it without a check.
    DeckSummaryReader m_loadDeckSummary;
    CardStatesReader m_loadCardStates;
    // Not owned, so the store has to outlive this object.
    DeckStudySettingsStore &m_settingsStore;
    std::function<QDateTime()> m_now;
    // May be empty; loadStatuses() tests it before the call.
    StatusClassifier m_classifyCardStatuses;

    std::optional<Deck> m_deck;
    // The working copy, which can differ from the store between setSettings() and saveSettings().
    DeckStudySettings m_settings;
    std::optional<QString> m_persistenceErrorMessage;
    // Not touched by reload(), so the user's choice survives a refresh of the counts.
    std::set<ReviewFilter> m_selectedFilters;
    std::map<ReviewFilter, qint64> m_filterCounts;
};

} // namespace tavrel
