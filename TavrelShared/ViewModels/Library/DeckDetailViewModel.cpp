/*
 * Holds the state of one deck's page, read through the callbacks and the settings store passed to
 * the constructor. Construction and reload() both end in loadStatuses(), which needs m_deck to be
 * set first: without a deck it only empties the counts. setSettings() changes the settings in
 * memory and saveSettings() writes them, so reload() leaves an unsaved edit in place.
 */
#include "ViewModels/Library/DeckDetailViewModel.h"

#include "Foundation/PublishedValue.h"
#include "Study/DeckStudySettingsStore.h"
#include "Study/UseCases/BuildStudySessionUseCase.h"

#include <utility>

namespace tavrel {

DeckDetailViewModel::DeckDetailViewModel(QUuid deckId, DeckSummaryReader loadDeckSummary,
                                         CardStatesReader loadCardStates, DeckStudySettingsStore &settingsStore,
                                         std::function<QDateTime()> now, StatusClassifier classifyCardStatuses,
                                         QObject *parent)
    : QObject(parent)
    , m_deckId(deckId)
    , m_loadDeckSummary(std::move(loadDeckSummary))
    , m_loadCardStates(std::move(loadCardStates))
    , m_settingsStore(settingsStore)
    , m_now(std::move(now))
    , m_classifyCardStatuses(std::move(classifyCardStatuses))
{
    m_deck = m_loadDeckSummary(m_deckId);
    m_settings = m_settingsStore.settings(m_deckId);
    loadStatuses();
}

void DeckDetailViewModel::setSettings(const DeckStudySettings &settings)
{
    publishValue(this, m_settings, settings, &DeckDetailViewModel::settingsChanged);
}

void DeckDetailViewModel::reload()
{
    publishValue(this, m_deck, m_loadDeckSummary(m_deckId), &DeckDetailViewModel::deckChanged);
    loadStatuses();
}

void DeckDetailViewModel::loadStatuses()
{
    if (!m_deck) {
        m_filterCounts.clear();
        return;
    }
    // Read once per pass, so that the classifier and every filter judge all cards at the same
    // moment.
    const QDateTime now = m_now();
    const QList<CardSchedulingState> states = m_loadCardStates(m_deckId);
    std::optional<QHash<QUuid, CardStatus>> statuses;
    if (m_classifyCardStatuses)
        statuses = m_classifyCardStatuses(states, now);

    std::map<ReviewFilter, qint64> counts;
    for (const CardSchedulingState &state : states) {
        // Stays empty without a classifier. With one, a card missing from its answer counts as
        // CardStatus::new_.
        std::function<CardStatus()> status;
        if (statuses)
            status = [&] { return statuses->value(state.id, CardStatus::new_); };
        for (const ReviewFilter filter : allCases<ReviewFilter>()) {
            // A card adds one to each filter it matches, so the counts may sum to more than the
            // number of cards. A filter without a match gets no entry.
            if (matchesClassified(filter, state.reviewState, now, status))
                ++counts[filter];
        }
    }
    m_filterCounts = std::move(counts);
}

void DeckDetailViewModel::saveSettings()
{
    try {
        m_settingsStore.save(m_settings, m_deckId);
    } catch (...) {
        // Puts the stored settings back, so the page does not go on showing values that were not
        // kept.
        setSettings(m_settingsStore.settings(m_deckId));
        publishValue(this, m_persistenceErrorMessage,
                     std::optional<QString>(QStringLiteral("The study settings could not be saved. Please try again.")),
                     &DeckDetailViewModel::persistenceErrorMessageChanged);
        return;
    }
    publishValue(this, m_persistenceErrorMessage, std::optional<QString>(),
                 &DeckDetailViewModel::persistenceErrorMessageChanged);
}

void DeckDetailViewModel::toggleFilter(ReviewFilter filter)
{
    // erase() returns how many entries it removed; 0 means the filter was not selected and has to
    // be added.
    if (m_selectedFilters.erase(filter) == 0)
        m_selectedFilters.insert(filter);
    emit selectedFiltersChanged();
}

void DeckDetailViewModel::clearFilters()
{
    if (m_selectedFilters.empty())
        return;
    m_selectedFilters.clear();
    emit selectedFiltersChanged();
}

} // namespace tavrel
