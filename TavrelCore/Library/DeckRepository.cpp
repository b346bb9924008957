/*
 * Builds the wider deck-store interface from a few primitives, such as fetchDecks, fetchDeck,
 * createDeck and createFlashcard. Summaries and metadata are the fetched decks themselves, and
 * lookups of cards search the decks' card lists. Batch writes loop over the single ones with no
 * transaction around them. Archiving, edit baselines and scheduler states have no storage at this
 * level, so their calls do nothing, return nothing or fall back to a simpler write.
 */
#include "Library/DeckRepository.h"

#include "Foundation/LibraryText.h"

#include <QHash>
#include <QSet>

namespace tavrel {

QList<Folder> DeckRepository::folderSummaries() const
{
    return fetchFolders();
}

QList<Deck> DeckRepository::deckSummaries() const
{
    return fetchDecks();
}

QList<Deck> DeckRepository::recentDeckSummaries(qsizetype limit) const
{
    QList<Deck> summaries = deckSummaries();
    // A negative limit means no limit, and 0 gives an empty list. The cut keeps the front of the
    // order fetchDecks gives; nothing is sorted here.
    if (limit >= 0 && summaries.size() > limit)
        summaries.resize(limit);
    return summaries;
}

std::optional<Deck> DeckRepository::deckSummary(const QUuid &deckID) const
{
    return fetchDeck(deckID);
}

std::optional<Deck> DeckRepository::deckMetadata(const QUuid &deckID) const
{
    return deckSummary(deckID);
}

QList<Deck> DeckRepository::allDeckMetadata() const
{
    return deckSummaries();
}

// Loads the whole deck to find one card. A card that lies in another deck gives none, just as a
// missing deck does.
std::optional<Flashcard> DeckRepository::deckCard(const QUuid &deckID, const QUuid &cardID) const
{
    const std::optional<Deck> deck = fetchDeck(deckID);
    if (!deck)
        return std::nullopt;
    for (const Flashcard &card : deck->cards) {
        if (card.id == cardID)
            return card;
    }
    return std::nullopt;
}

// A missing deck and a deck without cards both give an empty list.
QList<CardSchedulingState> DeckRepository::cardSchedulingStates(const QUuid &deckID) const
{
    QList<CardSchedulingState> states;
    if (const auto deck = fetchDeck(deckID)) {
        states.reserve(deck->cards.size());
        for (const Flashcard &card : deck->cards)
            states.append(CardSchedulingState::fromCard(card));
    }
    return states;
}

QList<Flashcard> DeckRepository::cards(const QList<QUuid> &cardIDs) const
{
    if (cardIDs.isEmpty())
        return {};
    const QSet<QUuid> wanted(cardIDs.cbegin(), cardIDs.cend());
    QHash<QUuid, Flashcard> found;
    for (const Deck &deck : fetchDecks()) {
        for (const Flashcard &card : deck.cards) {
            if (wanted.contains(card.id))
                found.insert(card.id, card); // a card met twice keeps the one met last
        }
    }
    // The result follows the request, not the decks: ids B, X, A, B with X unknown give B, A, B.
    QList<Flashcard> result;
    for (const QUuid &id : cardIDs) {
        const auto it = found.constFind(id);
        if (it != found.cend())
            result.append(*it);
    }
    return result;
}

FolderLibrarySnapshot DeckRepository::folderLibrarySnapshot() const
{
    FolderLibrarySnapshot snapshot{fetchFolders(), {}};
    // Taken from the same folder list that is returned, so a deck is left out of unfiledDecks only
    // when its folder is in the snapshot.
    QSet<QUuid> folderIDs;
    for (const Folder &folder : std::as_const(snapshot.folders))
        folderIDs.insert(folder.id);
    // A deck naming a folder that is not here is listed with the unfiled decks, where the tree
    // shows it, rather than nowhere.
    for (const Deck &deck : fetchDecks()) {
        if (!deck.folderId || !folderIDs.contains(*deck.folderId))
            snapshot.unfiledDecks.append(deck);
    }
    return snapshot;
}

// The flag has no effect here; both values give the same snapshot.
FolderLibrarySnapshot DeckRepository::folderLibrarySnapshot(bool) const
{
    return folderLibrarySnapshot();
}

// Only the legacy review state is saved; the scheduler state passed with it is dropped.
void DeckRepository::updateSchedulerState(const SchedulerState &, const ReviewState &legacyReviewState,
                                          const QUuid &cardID, const QUuid &deckID)
{
    saveReviewState(legacyReviewState, cardID, deckID);
}

std::optional<SyncEditBaseline> DeckRepository::editBaseline(const QUuid &) const
{
    return std::nullopt;
}

// The baseline is ignored, in line with editBaseline giving none, so the card is written without
// comparing it to an earlier state.
void DeckRepository::updateCard(const Flashcard &card, const std::optional<SyncEditBaseline> &)
{
    updateFlashcard(card);
}

// If one creation throws, the cards before it have already been created and the rest are not
// tried.
void DeckRepository::createCards(const QList<Flashcard> &cards)
{
    for (const Flashcard &card : cards)
        createFlashcard(card);
}

void DeckRepository::createDeckWithCards(const Deck &deck, const QList<Flashcard> &cards)
{
    createDeck(deck);
    createCards(cards);
}

void DeckRepository::createContent(const QList<Folder> &folders, const QList<Deck> &decks,
                                   const QList<Flashcard> &cards)
{
    // Containers go first: a deck can name a folder and a card names its deck, so what they refer
    // to has been created by then.
    for (const Folder &folder : folders)
        createFolder(folder);
    for (const Deck &deck : decks)
        createDeck(deck);
    createCards(cards);
}

void DeckRepository::createContentInSteps(const QList<Folder> &folders,
                                          const std::function<std::optional<ContentStep>()> &next)
{
    // Everything is gathered before the first write, so a `next` that throws leaves the store
    // unchanged, at the cost of holding all content in memory. An empty optional ends the loop; a
    // step with empty lists does not.
    QList<Deck> decks;
    QList<Flashcard> cards;
    while (std::optional<ContentStep> step = next()) {
        decks.append(std::move(step->decks));
        cards.append(std::move(step->cards));
    }
    createContent(folders, decks, cards);
}

QList<ArchivedItem> DeckRepository::archivedItems() const
{
    return {};
}

void DeckRepository::archiveFolder(const QUuid &, const QDateTime &) {}
void DeckRepository::archiveDeck(const QUuid &, const QDateTime &) {}
void DeckRepository::restoreFolder(const QUuid &) {}
void DeckRepository::restoreDeck(const QUuid &) {}

PurgedContent DeckRepository::purgeFolder(const QUuid &)
{
    return PurgedContent::none();
}

PurgedContent DeckRepository::purgeDeck(const QUuid &)
{
    return PurgedContent::none();
}

// Names are compared by restoreNameKey, while the result keeps the spelling of `name`. With
// "Biology" and "Biology 2" taken it gives "Biology 3". When every number through 99 is taken, the
// name comes back unchanged, so a caller cannot count on it being free.
QString uniqueRestoredName(const QString &name, const QList<QString> &siblingNames)
{
    QSet<QString> taken;
    for (const QString &sibling : siblingNames)
        taken.insert(restoreNameKey(sibling));
    if (!taken.contains(restoreNameKey(name)))
        return name;
    for (int n = 2; n <= 99; ++n) {
        const QString candidate = name + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(restoreNameKey(candidate)))
            return candidate;
    }
    return name;
}

} // namespace tavrel
