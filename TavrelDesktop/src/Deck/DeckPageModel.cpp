/*
 * Holds one deck for its page and derives from it the tag chips, search texts, counts, visible
 * rows and selected card. A changed library enters at libraryChanged() and, when the deck really
 * differs, runs derive() and then refilter(); changes of search, tags, focus filters or the
 * selected card go straight to refilter(). The search texts and match masks are lists parallel to
 * the deck's cards, so derive() must have run on the current deck before refilter() indexes them.
 * The checkmark selection for bulk actions belongs to FoldersViewModel, while the card open in the
 * detail pane is kept here.
 */
#include "Deck/DeckPageModel.h"

#include "Foundation/SentenceText.h"
#include "Deck/DeckCardRecord.h"
#include "Foundation/LibraryText.h"
#include "Foundation/UnicodeText.h"
#include "Notes/StudyNoteProperties.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/LibraryTreeRecords.h"
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"

#include <algorithm>
#include <map>

namespace tavrel {

namespace {

// Matches the raw value exactly. An unknown name gives nothing, which the callers turn into a
// count of 0, "not selected" or no action.
std::optional<ReviewFilter> deckPageFilterNamed(const QString &text)
{
    for (const ReviewFilter filter : allCases<ReviewFilter>()) {
        if (rawValue(filter) == text)
            return filter;
    }
    return std::nullopt;
}

// The enumerator's value serves both as an index into the focus counts and as a bit number in an
// 8-bit mask. Values must therefore stay within 0 to 7 and inside the counts array; a filter of
// value 2 uses bit 4.
std::size_t deckPageFilterSlot(ReviewFilter filter)
{
    return static_cast<std::size_t>(filter);
}

} // namespace

DeckPageModel::DeckPageModel(QObject *parent) : QObject(parent) {}

DeckPageModel::DeckPageModel(FoldersViewModel *folders, const QUuid &deckID, Clock now, QObject *parent)
    : QObject(parent), m_deckID(deckID), m_now(std::move(now))
{
    // Called last, since it loads the deck and needs the id and the clock already in place.
    setFolders(folders);
}

void DeckPageModel::setFolders(FoldersViewModel *folders)
{
    if (m_folders == folders)
        return;
    // Drops every connection from the old view model to this page, so its later signals can't
    // reload the deck from the wrong source.
    if (m_folders)
        disconnect(m_folders, nullptr, this, nullptr);
    m_folders = folders;
    if (m_folders) {
        // Every library change (reload, tagging, deletes) is published as a new snapshot.
        // One reload publishes both signals, and the first may come while the view model still holds
        // the old deck: each re-reads the deck and derives only when it is a new read.
        connect(m_folders, &FoldersViewModel::snapshotChanged, this, &DeckPageModel::libraryChanged);
        connect(m_folders, &FoldersViewModel::cachedDeckChanged, this, &DeckPageModel::libraryChanged);
        connect(m_folders, &FoldersViewModel::selectionChanged, this, &DeckPageModel::visibleSelectionChanged);
        connect(m_folders, &FoldersViewModel::isSelectingChanged, this, &DeckPageModel::visibleSelectionChanged);
    }
    emit foldersChanged();
    // Runs for a null view model too, which clears the page.
    reloadDeck();
}

void DeckPageModel::setServices(DeckPageServices *services)
{
    if (m_services == services)
        return;
    m_services = services;
    emit servicesChanged();
    remakeRelatedNotes();
}

void DeckPageModel::remakeRelatedNotes()
{
    // The old view model goes first, and its connection with it. The signal at the end is sent on
    // every path, so the chips also empty when there are no services, no deck id or no new view
    // model.
    m_relatedNotes.reset();
    if (m_services && !m_deckID.isNull()) {
        m_relatedNotes = m_services->makeRelatedNotes(m_deckID);
        if (m_relatedNotes)
            connect(m_relatedNotes.get(), &DeckRelatedNotesViewModel::notesChanged, this,
                    &DeckPageModel::relatedNotesChanged);
    }
    emit relatedNotesChanged();
}

void DeckPageModel::reloadRelatedNotes()
{
    if (m_relatedNotes)
        m_relatedNotes->reload();
}

QVariantList DeckPageModel::noteChips() const
{
    QVariantList chips;
    if (!m_relatedNotes)
        return chips;
    for (const StudyNoteSummary &note : m_relatedNotes->notes()) {
        // A note without a kind falls back to the plain note symbol.
        const QString symbol = note.properties.kind ? tavrel::symbolName(*note.properties.kind) : QStringLiteral("note.text");
        chips.append(QVariantMap{{QStringLiteral("id"), note.id.toString(QUuid::WithoutBraces)},
                                 {QStringLiteral("title"), displayTitle(note)},
                                 {QStringLiteral("symbolName"), symbol}});
    }
    return chips;
}

void DeckPageModel::setDeckID(const QUuid &id)
{
    if (m_deckID == id)
        return;
    // The id must be set before the two calls below, as both read it. A null id leaves the page
    // with no notes and no deck.
    m_deckID = id;
    emit deckIdChanged();
    remakeRelatedNotes();
    reloadDeck();
}

void DeckPageModel::setClock(Clock now)
{
    m_now = std::move(now);
    // What is due depends on the clock, so the counts have to be worked out again.
    reloadDeck();
}

QDateTime DeckPageModel::now() const
{
    return m_now ? m_now() : QDateTime::currentDateTimeUtc();
}

QString DeckPageModel::title() const
{
    return m_deck ? m_deck->title : QStringLiteral("Deck");
}

QString DeckPageModel::symbolName() const
{
    return m_deck ? m_deck->symbolName : QString();
}

QString DeckPageModel::accent() const
{
    return m_deck ? rawValue(m_deck->accent) : QString();
}

QString DeckPageModel::statsLine() const
{
    if (!m_deck)
        return {};
    // The due number is the one refilter() last stored, not a fresh count, so it agrees with the
    // tiles. Time passing does not move it until something refilters.
    return QStringLiteral("%1 · %2 due").arg(countedNoun(m_deck->cardCount(), QStringLiteral("card"))).arg(m_counts.due);
}

int DeckPageModel::cardCount() const
{
    return m_deck ? static_cast<int>(m_deck->cardCount()) : 0;
}

int DeckPageModel::focusCount(ReviewFilter filter) const
{
    return m_counts.focus[deckPageFilterSlot(filter)];
}

int DeckPageModel::focusCount(const QString &filterRawValue) const
{
    const std::optional<ReviewFilter> filter = deckPageFilterNamed(filterRawValue);
    return filter ? focusCount(*filter) : 0;
}

void DeckPageModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    emit searchTextChanged();
    refilter();
}

void DeckPageModel::setSelectedCardId(const std::optional<QUuid> &id)
{
    if (m_selectedCardID == id)
        return;
    m_selectedCardID = id;
    emit selectedCardIdChanged();
    // Filtering again is what looks up the card for the detail pane; the rows themselves don't
    // depend on the selected id.
    refilter();
}

QString DeckPageModel::searchableText(const Flashcard &card)
{
    // Joined and lowercased once per deck read, with the same function that lowercases the query.
    // The parts are separated by a space, so a query can match across them: "cell wall" finds a
    // card with "Cell" on the front and "Wall" on the back.
    QStringList parts;
    parts.reserve(3 + card.options.size() + card.tags.size());
    parts.append(card.document.front.plainText());
    parts.append(card.document.back.plainText());
    parts.append(tavrel::title(card.type));
    for (const AnswerOption &option : card.options)
        parts.append(option.text);
    for (const CardTag &tag : card.tags)
        parts.append(tag.name);
    return lowercasedText(parts.join(QLatin1Char(' ')));
}

// The chosen names are alternatives: with "bio" and "exam" chosen, a card tagged only "exam"
// passes. With none chosen every card passes.
bool DeckPageModel::passesTagFilter(const Flashcard &card) const
{
    // A chip stands for a name: every tag of that name counts, whatever its id.
    return m_selectedTagNames.isEmpty()
        || std::any_of(card.tags.cbegin(), card.tags.cend(),
                       [&](const CardTag &tag) { return m_selectedTagNames.contains(tag.normalizedName); });
}

QList<QUuid> DeckPageModel::visibleSelectedCardIDs() const
{
    QList<QUuid> ids;
    if (!m_folders)
        return ids;
    // Walks the visible rows and not the selection, so the ids come in row order and a selected
    // card hidden by a filter is left out.
    for (const Flashcard &card : m_filteredCards) {
        if (m_folders->isCardSelected(card.id))
            ids.append(card.id);
    }
    return ids;
}

int DeckPageModel::focusedCardCount() const
{
    return m_counts.focused;
}

QString DeckPageModel::startReviewHelpText() const
{
    return m_selectedFilters.empty() ? QStringLiteral("Start review")
                                     : QStringLiteral("Review %1").arg(countedNoun(focusedCardCount(), QStringLiteral("focused card")));
}

void DeckPageModel::toggleFilter(ReviewFilter filter)
{
    // erase() reports how many entries it removed, so zero means the filter was off and has to be
    // switched on.
    if (!m_selectedFilters.erase(filter))
        m_selectedFilters.insert(filter);
    emit filtersChanged();
    refilter();
}

void DeckPageModel::toggleFilter(const QString &filterRawValue)
{
    if (const std::optional<ReviewFilter> filter = deckPageFilterNamed(filterRawValue))
        toggleFilter(*filter);
}

bool DeckPageModel::isFilterSelected(const QString &filterRawValue) const
{
    const std::optional<ReviewFilter> filter = deckPageFilterNamed(filterRawValue);
    return filter && m_selectedFilters.contains(*filter);
}

void DeckPageModel::clearFilters()
{
    if (m_selectedFilters.empty())
        return;
    m_selectedFilters.clear();
    emit filtersChanged();
    refilter();
}

void DeckPageModel::toggleTag(const QString &chipIdOrName)
{
    // Text that parses as an id is looked up among the chips, and an id without a chip changes
    // nothing. Other text is taken as a name in its normalised form, the form in which the chosen
    // names are stored.
    QString name = CardTag::normalize(chipIdOrName);
    if (const std::optional<QUuid> id = libraryRecordUUID(chipIdOrName)) {
        const auto chip = std::find_if(m_availableTags.cbegin(), m_availableTags.cend(),
                                       [&](const CardTag &tag) { return tag.id == *id; });
        if (chip == m_availableTags.cend())
            return;
        name = chip->normalizedName;
    }
    if (name.isEmpty())
        return;
    if (!m_selectedTagNames.remove(name))
        m_selectedTagNames.insert(name);
    emit tagsChanged();
    refilter();
}

void DeckPageModel::clickCard(const QString &cardId)
{
    const std::optional<QUuid> id = libraryRecordUUID(cardId);
    if (!id)
        return;
    // Clicking the selected card again clears the selection.
    setSelectedCardId(m_selectedCardID == id ? std::nullopt : id);
}

void DeckPageModel::deleteVisibleSelectedCards()
{
    if (!m_folders)
        return;
    const QList<QUuid> visible = visibleSelectedCardIDs();
    // deleteSelectedCards() is given no ids, so the hidden cards are taken out of the shared
    // selection first. With cards 1, 2 and 3 selected and only 1 and 3 visible, card 2 is toggled
    // off and stays off afterwards. The difference is a set of its own, so toggling does not
    // disturb the loop.
    const QSet<QUuid> hidden = m_folders->selectedCardIds() - QSet<QUuid>(visible.cbegin(), visible.cend());
    for (const QUuid &id : hidden)
        m_folders->toggleCardSelection(id);
    m_folders->deleteSelectedCards();
}

void DeckPageModel::tagSelectedCards(const QString &name)
{
    if (m_folders)
        m_folders->tagCards(name);
}

void DeckPageModel::deleteCard(const QString &cardId)
{
    const std::optional<QUuid> id = libraryRecordUUID(cardId);
    if (!id || !m_folders)
        return;
    m_folders->deleteCard(*id);
    // Clears the detail pane's selection too, so that it does not keep the id of a deleted card.
    if (m_selectedCardID == id)
        setSelectedCardId(std::nullopt);
}

QVariant DeckPageModel::cardRecord(const QString &cardId) const
{
    const std::optional<QUuid> id = libraryRecordUUID(cardId);
    if (!id || !m_deck)
        return {};
    // Searches the whole deck and not just the visible rows, so a card hidden by a filter is still
    // found.
    for (const Flashcard &card : m_deck->cards) {
        if (card.id == *id)
            return QVariant::fromValue(DeckCardRecord{card});
    }
    return {};
}

void DeckPageModel::reloadDeck()
{
    // Derives without comparing, unlike libraryChanged(), because the callers have changed the
    // source, the deck id or the clock.
    derive((m_folders && !m_deckID.isNull()) ? m_folders->deckWithCards(m_deckID) : std::nullopt);
}

bool DeckPageModel::isSameRead(const std::optional<Deck> &deck) const
{
    if (m_deck.has_value() != deck.has_value())
        return false;
    if (!m_deck)
        return true;
    // Shared card storage is the view model's cached deck handed out again: only the rest can differ.
    if (m_deck->cards.isSharedWith(deck->cards)) {
        // Copying a deck shares its card list, and clear() detaches only the copy. The comparison
        // thus covers the title, symbol and other deck fields without touching a card or altering
        // m_deck.
        Deck held = *m_deck;
        Deck read = *deck;
        held.cards.clear();
        read.cards.clear();
        return held == read;
    }
    // A fresh read of the same cards; comparing stops at the first difference and costs far less
    // than deriving again.
    return *m_deck == *deck;
}

void DeckPageModel::libraryChanged()
{
    std::optional<Deck> deck = (m_folders && !m_deckID.isNull()) ? m_folders->deckWithCards(m_deckID) : std::nullopt;
    // A library signal may concern another deck or repeat the read just handled. Skipping derive()
    // then avoids rebuilding the search texts and resetting the rows in QML.
    if (!isSameRead(deck)) {
        derive(std::move(deck));
        return;
    }
    // Hold the view model's copy, so that its next hand-out is recognised by its shared storage.
    m_deck = std::move(deck);
}

void DeckPageModel::derive(std::optional<Deck> deck)
{
    m_deck = std::move(deck);
    m_availableTags.clear();
    m_searchTexts.clear();
    if (m_deck) {
        // Tags that share a normalised name become one chip, and the last one met supplies its id
        // and spelling. That is why the filter compares names and not ids.
        std::map<QString, CardTag> tagsByName; // ordered by plain code-unit order
        m_searchTexts.reserve(m_deck->cards.size());
        for (const Flashcard &card : m_deck->cards) {
            for (const CardTag &tag : card.tags)
                tagsByName.insert_or_assign(tag.normalizedName, tag);
            // Exactly one text per card, in card order, because refilter() uses the card's index
            // here.
            m_searchTexts.append(searchableText(card));
        }
        m_availableTags.reserve(static_cast<qsizetype>(tagsByName.size()));
        for (auto &[name, tag] : tagsByName)
            m_availableTags.append(tag);
    }
    emit deckChanged();
    emit tagsChanged();
    refilter();
}

void DeckPageModel::refilter()
{
    // One instant for the header, the tiles and the rows, so they never disagree about a card.
    const QDateTime at = now();
    // Filled aside and compared with the stored counts at the end, so that countsChanged is sent
    // only when a number moved.
    DeckPageCounts counts;
    m_filteredCards.clear();
    m_filteredIDs.clear();
    if (m_deck) {
        const QList<Flashcard> &cards = m_deck->cards;
        counts.hasDeck = true;
        counts.cards = static_cast<int>(m_deck->cardCount());
        counts.due = static_cast<int>(m_deck->dueCount(at));
        counts.focusing = !m_selectedFilters.empty();
        // Gathers the chosen filters as bits: slots 0 and 2 give 1 | 4 = 5. Zero means that no
        // focus filter is on.
        std::uint8_t selectedMask = 0;
        for (const ReviewFilter filter : m_selectedFilters)
            selectedMask |= std::uint8_t(1U << deckPageFilterSlot(filter));
        m_matchMasks.assign(static_cast<std::size_t>(cards.size()), 0);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            std::uint8_t mask = 0;
            // A card can match several filters and is counted under each, so the tiles may add up
            // to more than the deck. They cover all its cards, whatever the search and tags hide.
            for (const ReviewFilter filter : allCases<ReviewFilter>()) {
                if (matches(filter, cards[i].reviewState, at)) {
                    mask |= std::uint8_t(1U << deckPageFilterSlot(filter));
                    ++counts.focus[deckPageFilterSlot(filter)];
                }
            }
            m_matchMasks[static_cast<std::size_t>(i)] = mask;
            // Counts a card once however many chosen filters it matches: mask 6 against selection
            // 5 leaves 4, which adds one. With nothing chosen the total stays 0.
            if (mask & selectedMask)
                ++counts.focused;
        }

        // Needs the same lowercasing as the prepared texts. Trimming makes a search of nothing but
        // spaces count as empty.
        const QString query = lowercasedText(trimmedLibraryText(m_searchText));
        if (m_selectedFilters.empty() && m_selectedTagNames.isEmpty() && query.isEmpty()) {
            // With nothing to filter by, the assignment shares the deck's card list instead of
            // copying card by card.
            m_filteredCards = cards;
        } else {
            for (qsizetype i = 0; i < cards.size(); ++i) {
                // Focus filters are alternatives among themselves, but a card has to pass focus,
                // tags and search together.
                if (selectedMask && !(m_matchMasks[static_cast<std::size_t>(i)] & selectedMask))
                    continue;
                if (!passesTagFilter(cards[i]))
                    continue;
                // The prepared text stands in for the card's own, so the search is one scan per card.
                if (!query.isEmpty() && !m_searchTexts[i].contains(query))
                    continue;
                m_filteredCards.append(cards[i]);
            }
        }
        for (const Flashcard &card : m_filteredCards)
            m_filteredIDs.insert(card.id);
    }

    m_selectedCard.reset();
    // The detail pane shows the card only while its row is visible. The id is kept when a filter
    // hides it, so the card returns once the filter is lifted.
    if (m_selectedCardID && m_filteredIDs.contains(*m_selectedCardID) && m_folders) {
        std::optional<Flashcard> card = m_folders->cachedCard(*m_selectedCardID);
        // The lookup is by card id alone, so the deck is checked as well before the card is shown.
        if (card && card->deckId == m_deckID)
            m_selectedCard = std::move(card);
    }
    const bool countsMoved = !(counts == m_counts);
    // Stored before the signal, so that listeners read the new numbers.
    m_counts = counts;
    if (countsMoved)
        emit countsChanged();
    emit filteredCardsChanged();
    // The visible part of the selection depends on the rows, so it is announced again even though
    // the selection itself did not change.
    emit visibleSelectionChanged();
}

QString DeckPageModel::deckIdText() const
{
    return m_deckID.isNull() ? QString() : libraryRecordID(m_deckID);
}

void DeckPageModel::setDeckIdText(const QString &text)
{
    // Text that is not an id becomes the null id, which empties the page.
    setDeckID(libraryRecordUUID(text).value_or(QUuid()));
}

QString DeckPageModel::selectedCardIdText() const
{
    return libraryRecordID(m_selectedCardID);
}

void DeckPageModel::setSelectedCardIdText(const QString &text)
{
    // Text that is not an id clears the selection.
    setSelectedCardId(libraryRecordUUID(text));
}

QStringList DeckPageModel::selectedFilterNames() const
{
    QStringList names;
    for (const ReviewFilter filter : m_selectedFilters)
        names.append(rawValue(filter));
    return names;
}

QVariantMap DeckPageModel::focusCountMap() const
{
    QVariantMap counts;
    // Each filter gets an entry, also at zero, so QML can look up a tile's count without testing
    // for the key.
    for (const ReviewFilter filter : allCases<ReviewFilter>())
        counts.insert(rawValue(filter), focusCount(filter));
    return counts;
}

QVariantList DeckPageModel::availableTagItems() const
{
    QVariantList items;
    items.reserve(m_availableTags.size());
    for (const CardTag &tag : m_availableTags)
        items.append(QVariant::fromValue(LibraryTagRecord{tag, m_selectedTagNames.contains(tag.normalizedName)}));
    return items;
}

QVariantList DeckPageModel::filteredCardItems() const
{
    QVariantList items;
    items.reserve(m_filteredCards.size());
    for (const Flashcard &card : m_filteredCards)
        items.append(QVariant::fromValue(DeckCardRecord{card}));
    return items;
}

QVariant DeckPageModel::selectedCardItem() const
{
    // With no visible selection QML receives an invalid variant, which it sees as undefined.
    return m_selectedCard ? QVariant::fromValue(DeckCardRecord{*m_selectedCard}) : QVariant();
}

QString DeckPageModel::focusHint() const
{
    return m_selectedFilters.empty() ? QStringLiteral("Tap a category to focus your next review.")
                                     : QStringLiteral("Start Review will focus on the highlighted categories.");
}

QString DeckPageModel::emptyTitle() const
{
    if (!m_filteredCards.isEmpty())
        return {};
    // Only a loaded deck with no cards gets the first text; an empty list for another reason gets
    // the second. emptyMessage() tests the same condition, so the two must change together.
    return m_deck && m_deck->cardCount() == 0 ? QStringLiteral("This deck has no cards yet")
                                               : QStringLiteral("No cards match these filters");
}

QString DeckPageModel::emptyMessage() const
{
    if (!m_filteredCards.isEmpty())
        return {};
    return m_deck && m_deck->cardCount() == 0 ? QStringLiteral("Add your first card with the + button above.")
                                               : QStringLiteral("Clear the search, tags or focus tiles to see the rest.");
}

} // namespace tavrel
