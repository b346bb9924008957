/*
 * Keeps the whole library in memory: a list of folders and a list of decks that own their cards,
 * with positions held apart in two hash tables. Reads work out which folders are hidden by an
 * archive, walk the entries in position order and copy out the visible ones in the requested
 * shape. Writes announce themselves through beforeWrite before they change anything. Single cards
 * are found through an index of deck and card list positions that is built on demand, so code that
 * removes or moves decks or cards has to drop that index.
 */
#include "Library/InMemoryDeckRepository.h"

#include "Foundation/DomainValidationError.h"
#include "Library/FolderTree.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace tavrel {

// The clock is asked each time a deck is shaped as a summary, because a deck's stats depend on the
// moment they are taken.
InMemoryDeckRepository::InMemoryDeckRepository(std::function<QDateTime()> clock)
    : m_clock(std::move(clock))
{
}

// Runs the hook, if one is set, with the name of the operation. Since writes call this before
// touching the data, a hook that throws stops the operation at that point.
void InMemoryDeckRepository::beforeWrite(QStringView operation) const
{
    if (m_writeHook)
        m_writeHook(operation);
}

namespace {

// As far up as the stored library looks for an archived ancestor.
constexpr int inMemoryAncestorWalkBound = 64;

} // namespace

// Collects the archived folders and the folders below them. With A archived, B under A and C under
// B, the result holds A, B and C, though only A carries a date. Reads compute this set once and
// test against it, rather than walking up again for each deck.
QSet<QUuid> InMemoryDeckRepository::hiddenFolderIDs() const
{
    QSet<QUuid> archived;
    for (const Folder &folder : m_folders) {
        if (folder.isArchived())
            archived.insert(folder.id);
    }
    // With nothing archived nothing can be hidden, so the empty set is already the answer and the
    // walks are spared.
    if (archived.isEmpty())
        return archived;
    // Parents are put in a table so that each step of a walk is one lookup rather than a search
    // through the folder list.
    QHash<QUuid, std::optional<QUuid>> parents;
    parents.reserve(m_folders.size());
    for (const Folder &folder : m_folders)
        parents.insert(folder.id, folder.parentFolderId);
    QSet<QUuid> hidden = archived;
    for (const Folder &folder : m_folders) {
        if (archived.contains(folder.id))
            continue;
        // The walk visits at most 64 ids, so a parent cycle ends it too; an id naming no folder is
        // the last one visited.
        std::optional<QUuid> current = folder.parentFolderId;
        // The direct parent is visit 0, so an archived folder up to 64 levels above still hides
        // this one and one 65 levels above does not.
        for (int visited = 0; current && visited < inMemoryAncestorWalkBound; ++visited) {
            if (archived.contains(*current)) {
                hidden.insert(folder.id);
                break;
            }
            const auto parent = parents.constFind(*current);
            if (parent == parents.cend())
                break;
            current = *parent;
        }
    }
    return hidden;
}

bool InMemoryDeckRepository::isDeckActive(const Deck &deck, const QSet<QUuid> &hidden)
{
    // A folder id that names no stored folder hides nothing, as a missing parent
    // ends a folder's walk: content is never made unreachable by a dangling id.
    return !deck.isArchived() && !(deck.folderId && hidden.contains(*deck.folderId));
}

// Gives a copy that callers may keep or change without touching the store. A summary's counts are
// taken from the stored cards at the clock's current time, while a header skips that work and
// carries empty counts.
Deck InMemoryDeckRepository::shaped(const Deck &deck, Shape shape) const
{
    switch (shape) {
    case Shape::full:
        return deck;
    case Shape::summary:
        return Deck::summary(deck.id, deck.folderId, deck.title, deck.subtitle, deck.symbolName, deck.accent,
                             deck.scheduler, deck.archivedAt, deck.stats(m_clock()));
    case Shape::header:
        return Deck::summary(deck.id, deck.folderId, deck.title, deck.subtitle, deck.symbolName, deck.accent,
                             deck.scheduler, deck.archivedAt, DeckStats::empty());
    }
    // The switch returns for all three shapes; this return only gives the function a value on
    // every path.
    return deck;
}

// One past the highest position in use rather than the number of folders, because deletions leave
// gaps: positions 0 and 2 give 3, where a count would give 2 and collide. Archived folders count
// as well, and an empty library gives 0.
std::int64_t InMemoryDeckRepository::nextFolderOrder() const
{
    std::int64_t next = 0;
    for (const Folder &folder : m_folders)
        next = std::max(next, m_folderOrders.value(folder.id) + 1);
    return next;
}

// Decks are numbered separately for each folder id. Two empty optionals compare equal, so an empty
// folderID numbers the unfiled decks. Archived decks count too, which keeps their places from
// being given away.
std::int64_t InMemoryDeckRepository::nextDeckOrder(const std::optional<QUuid> &folderID) const
{
    std::int64_t next = 0;
    for (const Deck &deck : m_decks) {
        if (deck.folderId == folderID)
            next = std::max(next, m_deckOrders.value(deck.id) + 1);
    }
    return next;
}

namespace {

// The values in position order, equal positions in list order. Each position is looked up once, so
// sorting costs no hash lookups.
template <typename Value>
std::vector<const Value *> inMemoryByPosition(const QList<Value> &values, const QHash<QUuid, std::int64_t> &orders)
{
    // The result points into the given list, so it is good only until that list changes.
    std::vector<std::pair<std::int64_t, const Value *>> keyed;
    keyed.reserve(static_cast<std::size_t>(values.size()));
    for (const Value &value : values)
        keyed.emplace_back(orders.value(value.id), &value);
    // The sort has to be stable, because equal positions must keep list order: positions 1, 0, 1
    // give the second entry, then the first, then the third.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const Value *> sorted;
    sorted.reserve(keyed.size());
    for (const auto &entry : keyed)
        sorted.push_back(entry.second);
    return sorted;
}

} // namespace

std::vector<const Folder *> InMemoryDeckRepository::foldersByPosition() const
{
    return inMemoryByPosition(m_folders, m_folderOrders);
}

std::vector<const Deck *> InMemoryDeckRepository::decksByPosition() const
{
    return inMemoryByPosition(m_decks, m_deckOrders);
}

// Sorts by position alone, and positions start anew in each folder, so decks of different folders
// interleave: positions 0 and 1 in one folder and 0 in another give both decks at 0 before the
// deck at 1.
QList<Deck> InMemoryDeckRepository::activeDecks(const QSet<QUuid> &hidden, Shape shape) const
{
    QList<Deck> result;
    for (const Deck *deckEntry : decksByPosition()) {
        const Deck &deck = *deckEntry;
        if (isDeckActive(deck, hidden))
            result.append(shaped(deck, shape));
    }
    return result;
}

// The folder id is compared as stored. An empty folderID therefore matches just the decks that
// carry no id at all, not those whose id names no stored folder.
QList<Deck> InMemoryDeckRepository::activeDecksInFolder(const QSet<QUuid> &hidden, const std::optional<QUuid> &folderID,
                                                        Shape shape) const
{
    QList<Deck> result;
    for (const Deck *deckEntry : decksByPosition()) {
        const Deck &deck = *deckEntry;
        if (deck.folderId == folderID && isDeckActive(deck, hidden))
            result.append(shaped(deck, shape));
    }
    return result;
}

// The hidden folders are worked out only once the deck has been found, so an unknown id costs no
// walk through the tree. An archived deck, or one in a hidden folder, gives no value just as an
// unknown one does.
std::optional<Deck> InMemoryDeckRepository::activeDeck(const QUuid &deckID, Shape shape) const
{
    for (const Deck &deck : m_decks) {
        if (deck.id == deckID)
            return isDeckActive(deck, hiddenFolderIDs()) ? std::optional(shaped(deck, shape)) : std::nullopt;
    }
    return std::nullopt;
}

// The outer optional of parent says whether to filter at all, the inner one which parent to match:
// left out, every active folder is returned; set but holding no id, only those at the top level.
QList<Folder> InMemoryDeckRepository::activeFolders(Shape deckShape, bool withDeckLists,
                                                    const std::optional<std::optional<QUuid>> &parent) const
{
    const QSet<QUuid> hidden = hiddenFolderIDs();
    // The decks are sorted and grouped once, not once per folder.
    QHash<QUuid, QList<Deck>> decksByFolder;
    if (withDeckLists) {
        for (const Deck *deckEntry : decksByPosition()) {
        const Deck &deck = *deckEntry;
            if (deck.folderId && isDeckActive(deck, hidden))
                decksByFolder[*deck.folderId].append(shaped(deck, deckShape));
        }
    }
    QList<Folder> result;
    for (const Folder *folderEntry : foldersByPosition()) {
        const Folder &folder = *folderEntry;
        if (hidden.contains(folder.id) || (parent && folder.parentFolderId != *parent))
            continue;
        result.append(folder);
        // The decks go onto the copy in the result, never onto the stored folder, whose own list
        // createFolder leaves empty. A folder without active decks gets an empty list.
        if (withDeckLists)
            result.back().decks = decksByFolder.value(folder.id);
    }
    return result;
}

// The pointer leads into m_folders and must not be kept across an insertion or removal there. Null
// means the id is unknown.
Folder *InMemoryDeckRepository::storedFolder(const QUuid &folderID)
{
    for (Folder &folder : m_folders) {
        if (folder.id == folderID)
            return &folder;
    }
    return nullptr;
}

Deck *InMemoryDeckRepository::storedDeck(const QUuid &deckID)
{
    for (Deck &deck : m_decks) {
        if (deck.id == deckID)
            return &deck;
    }
    return nullptr;
}

// Finds the card through the index and gives null when it lies in another deck than the caller
// named. Callers may change the states of the card behind the pointer; changing its id or note
// would leave the index wrong.
Flashcard *InMemoryDeckRepository::storedCard(const QUuid &cardID, const QUuid &deckID)
{
    ensureCardIndex();
    const auto slot = m_cardSlots.constFind(cardID);
    if (slot == m_cardSlots.cend() || m_decks[slot->deck].id != deckID)
        return nullptr;
    return &m_decks[slot->deck].cards[slot->card];
}

// Builds the index in one pass over all decks, and does nothing while it is still valid. Methods
// that need slots call this first, so dropping the index is all a removal has to do.
void InMemoryDeckRepository::ensureCardIndex()
{
    if (m_cardIndexBuilt)
        return;
    m_cardSlots.clear();
    m_noteSlots.clear();
    m_soleNoteSlots.clear();
    // The remembered slot is forgotten along with the old index, since after a removal it may
    // point at a different card.
    m_lastWritten = CardSlot{};
    for (qsizetype d = 0; d < m_decks.size(); ++d) {
        // Reading through as_const keeps a shared list from being copied just to look at it.
        const QList<Flashcard> &cards = std::as_const(m_decks)[d].cards;
        for (qsizetype c = 0; c < cards.size(); ++c)
            indexCard(cards[c], CardSlot{d, c});
    }
    m_cardIndexBuilt = true;
}

// Enters one card under its id and under its note. If two cards share an id, the first one entered
// keeps the entry.
void InMemoryDeckRepository::indexCard(const Flashcard &card, CardSlot slot)
{
    if (!m_cardSlots.contains(card.id))
        m_cardSlots.insert(card.id, slot);
    // Notes of one card, the most, stay out of the note index, so an edit of such a card finds
    // no siblings without a lookup in a large table.
    if (const auto shared = m_noteSlots.find(card.noteID); shared != m_noteSlots.end()) {
        shared->append(slot);
    } else if (const auto sole = m_soleNoteSlots.constFind(card.noteID); sole != m_soleNoteSlots.cend()) {
        // The second card of a note moves the note from the sole table to the shared one: the
        // first at {0, 0} and the second at {0, 1} give a list of both slots. The erase comes last
        // because the new list still reads the old entry.
        m_noteSlots.insert(card.noteID, QList<CardSlot>{*sole, slot});
        m_soleNoteSlots.erase(sole);
    } else {
        m_soleNoteSlots.insert(card.noteID, slot);
    }
}

// Must be called right after the card was appended, because it takes the deck's last card as the
// new one. Appending moves no other card, so the slots already held stay right and no rebuild is
// needed.
void InMemoryDeckRepository::indexAppendedCard(qsizetype deckIndex)
{
    if (!m_cardIndexBuilt)
        return; // built whole when next needed
    const QList<Flashcard> &cards = std::as_const(m_decks)[deckIndex].cards;
    indexCard(cards.back(), CardSlot{deckIndex, cards.size() - 1});
}

// Gives the card's place in the library, or no value for an unknown id. The index is brought up to
// date first, since a rebuild also resets the hint used below.
std::optional<InMemoryDeckRepository::CardSlot> InMemoryDeckRepository::slotOfCard(const QUuid &cardID)
{
    ensureCardIndex();
    // Bulk edits go through a deck in order: the card after the last one written is tried first.
    const CardSlot hint = m_lastWritten;
    // After a write at card 4 of deck 2, card 5 of that deck is compared directly, and a match
    // saves the hash lookup. The bounds are checked because the last card of a deck has no
    // successor.
    if (hint.deck >= 0 && hint.deck < m_decks.size()) {
        const QList<Flashcard> &cards = std::as_const(m_decks)[hint.deck].cards;
        if (hint.card + 1 < cards.size() && cards[hint.card + 1].id == cardID)
            return CardSlot{hint.deck, hint.card + 1};
    }
    const auto found = m_cardSlots.constFind(cardID);
    if (found == m_cardSlots.cend())
        return std::nullopt;
    return *found;
}

// Cards made from one note hold the same content seen from different directions. After one of them
// is written, this rewrites the documents of the others in the same deck and leaves their ids,
// states and other fields alone.
void InMemoryDeckRepository::shareWithNoteSiblings(const Flashcard &card, qsizetype deckIndex)
{
    // An update that has just dropped the index gets it rebuilt here, so the slots below describe
    // the lists as they are after the write.
    ensureCardIndex();
    if (m_noteSlots.isEmpty())
        return;
    const auto note = m_noteSlots.constFind(card.noteID);
    if (note == m_noteSlots.cend())
        return;
    // Siblings in an archived deck or under a hidden folder are left as they are. The test comes
    // after the note lookups because it may walk the whole folder list.
    if (!isDeckActive(m_decks[deckIndex], hiddenFolderIDs()))
        return;
    // The note's sides in forward order, then each sibling's own.
    const CardContentDocument forward = card.document.oriented(card.direction);
    const QList<CardSlot> siblings = *note;
    for (const CardSlot &slot : siblings) {
        // A note can have cards in several decks; those outside the written card's deck keep their
        // content.
        if (slot.deck != deckIndex)
            continue;
        Flashcard &sibling = m_decks[deckIndex].cards[slot.card];
        // The card itself is skipped, as it already holds the new document. Each sibling gets the
        // forward sides turned to its own direction, so a reversed one receives the edit on its
        // opposite side.
        if (sibling.id != card.id)
            sibling.document = forward.oriented(sibling.direction);
    }
}

// Reads

QList<Folder> InMemoryDeckRepository::fetchFolders() const
{
    return activeFolders(Shape::full, true);
}

QList<Folder> InMemoryDeckRepository::folderSummaries() const
{
    // The shape has no effect here: without deck lists no deck is shaped, and the folders go out
    // with their decks empty.
    return activeFolders(Shape::full, false);
}

QList<Folder> InMemoryDeckRepository::fetchFoldersInParent(const std::optional<QUuid> &parentID) const
{
    // An empty parentID still arrives as a set outer optional with nothing inside, so it asks for
    // the top level and not for every folder.
    return activeFolders(Shape::full, true, parentID);
}

QList<Deck> InMemoryDeckRepository::fetchDecks() const
{
    return activeDecks(hiddenFolderIDs(), Shape::full);
}

QList<Deck> InMemoryDeckRepository::fetchDecksInFolder(const std::optional<QUuid> &folderID) const
{
    return activeDecksInFolder(hiddenFolderIDs(), folderID, Shape::full);
}

std::optional<Deck> InMemoryDeckRepository::fetchDeck(const QUuid &deckID) const
{
    return activeDeck(deckID, Shape::full);
}

QList<Deck> InMemoryDeckRepository::fetchRecentDecks(qsizetype limit) const
{
    // The leading decks go by position order, not by a date. A limit of 3 keeps the first three of
    // five decks, 0 gives none, and a negative limit leaves the list whole.
    QList<Deck> decks = fetchDecks();
    if (limit >= 0 && decks.size() > limit)
        decks.resize(limit);
    return decks;
}

QList<Deck> InMemoryDeckRepository::deckSummaries() const
{
    return activeDecks(hiddenFolderIDs(), Shape::summary);
}

std::optional<Deck> InMemoryDeckRepository::deckSummary(const QUuid &deckID) const
{
    return activeDeck(deckID, Shape::summary);
}

std::optional<Deck> InMemoryDeckRepository::deckMetadata(const QUuid &deckID) const
{
    return activeDeck(deckID, Shape::header);
}

QList<Deck> InMemoryDeckRepository::allDeckMetadata() const
{
    return activeDecks(hiddenFolderIDs(), Shape::header);
}

FolderLibrarySnapshot InMemoryDeckRepository::folderLibrarySnapshot(bool includingCards) const
{
    const Shape shape = includingCards ? Shape::full : Shape::summary;
    // A deck naming a folder that is not here is listed with the unfiled decks, where the tree
    // shows it, rather than nowhere.
    const QSet<QUuid> hidden = hiddenFolderIDs();
    QList<Deck> unfiled;
    for (const Deck *deck : decksByPosition()) {
        if ((!deck->folderId || indexOfFolder(*deck->folderId) < 0) && isDeckActive(*deck, hidden))
            unfiled.append(shaped(*deck, shape));
    }
    // activeFolders hands decks only to folders that exist, so a deck with an unknown folder id
    // shows up once, among the unfiled ones.
    return FolderLibrarySnapshot{activeFolders(shape, true), unfiled};
}

QList<CardSchedulingState> InMemoryDeckRepository::cardSchedulingStates(const QUuid &deckID) const
{
    QList<CardSchedulingState> states;
    const qsizetype index = indexOfDeck(deckID);
    if (index < 0)
        return states;
    for (const Flashcard &card : m_decks[index].cards)
        states.append(CardSchedulingState::fromCard(card));
    return states;
}

QList<Flashcard> InMemoryDeckRepository::cards(const QList<QUuid> &cardIDs) const
{
    if (cardIDs.isEmpty())
        return {};
    // The card index cannot be built from a const method, so one pass over all cards picks out the
    // wanted ones, with a set to make each test cheap.
    const QSet<QUuid> wanted(cardIDs.cbegin(), cardIDs.cend());
    QHash<QUuid, const Flashcard *> found;
    for (const Deck &deck : m_decks) {
        for (const Flashcard &card : deck.cards) {
            if (wanted.contains(card.id))
                found.insert(card.id, &card);
        }
    }
    QList<Flashcard> result;
    // Going by the requested ids, not by the cards found, gives the promised order and repeats:
    // asking for b, a, b returns b, a, b, and an unknown id simply adds nothing.
    for (const QUuid &id : cardIDs) {
        if (const Flashcard *card = found.value(id, nullptr))
            result.append(*card);
    }
    return result;
}

// Review state writes

void InMemoryDeckRepository::saveReviewState(const ReviewState &state, const QUuid &cardID, const QUuid &deckID)
{
    // The hook runs before the card is looked up, so the operation is announced even when the card
    // turns out to be unknown.
    beforeWrite(u"saveReviewState");
    if (Flashcard *card = storedCard(cardID, deckID))
        card->reviewState = state;
}

void InMemoryDeckRepository::updateSchedulerState(const SchedulerState &state, const ReviewState &legacyReviewState,
                                                  const QUuid &cardID, const QUuid &deckID)
{
    beforeWrite(u"updateSchedulerState");
    if (Flashcard *card = storedCard(cardID, deckID)) {
        card->schedulerState = state;
        card->reviewState = legacyReviewState;
    }
}

// Folders

void InMemoryDeckRepository::createFolder(const Folder &folder)
{
    // Handing over before the hook runs means this case is announced once, as updateFolder.
    if (storedFolder(folder.id)) {
        updateFolder(folder);
        return;
    }
    beforeWrite(u"createFolder");
    Folder stored = folder;
    stored.decks.clear(); // decks are stored by createDeck
    // The position is taken before the folder joins the list. Afterwards the folder would count
    // itself with the table's default of 0, and the first folder of an empty library would get 1
    // instead of 0.
    m_folderOrders.insert(folder.id, nextFolderOrder());
    m_folders.append(std::move(stored));
}

void InMemoryDeckRepository::updateFolder(const Folder &folder)
{
    beforeWrite(u"updateFolder");
    if (Folder *stored = storedFolder(folder.id)) {
        stored->name = folder.name;
        stored->symbolName = folder.symbolName;
        stored->accent = folder.accent;
        stored->parentFolderId = folder.parentFolderId;
    }
}

void InMemoryDeckRepository::deleteFolder(const QUuid &folderID)
{
    beforeWrite(u"deleteFolder");
    // This comes before the checks for content, because decks can still name a folder that does
    // not exist, and deleting such an id has to do nothing rather than report a folder that is not
    // empty.
    if (!storedFolder(folderID))
        return;
    // Archived decks and sub-folders count too: they are invisible to the reads
    // callers check first, so a silent no-op would look like a deletion.
    const bool holdsDeck = std::any_of(m_decks.cbegin(), m_decks.cend(),
                                       [&](const Deck &deck) { return deck.folderId == folderID; });
    // A folder that names itself as parent does not count as its own content, so it can still be
    // deleted.
    const bool holdsFolder = std::any_of(m_folders.cbegin(), m_folders.cend(), [&](const Folder &folder) {
        return folder.id != folderID && folder.parentFolderId == folderID;
    });
    if (holdsDeck || holdsFolder)
        throw DomainValidationError(DomainValidationError::Case::folderNotEmpty);
    m_folders.removeIf([&](const Folder &folder) { return folder.id == folderID; });
}

// Decks

void InMemoryDeckRepository::createDeck(const Deck &deck)
{
    if (storedDeck(deck.id)) {
        updateDeck(deck);
        return;
    }
    beforeWrite(u"createDeck");
    // A folder id naming no folder places the deck after the unfiled decks; it keeps the id.
    const bool folderExists = deck.folderId && storedFolder(*deck.folderId);
    insertDeck(deck, nextDeckOrder(folderExists ? deck.folderId : std::nullopt));
}

// Stores a new deck at a position chosen by the caller. It runs no hook, so the caller has to
// announce the write, and the caller must also have checked that the id is new.
void InMemoryDeckRepository::insertDeck(const Deck &deck, std::int64_t order)
{
    Deck stored = deck;
    stored.cards.clear(); // cards are stored by the card operations
    // Counts worked out earlier would go out of date as soon as cards are added to the stored
    // deck.
    stored.precomputedStats.reset();
    m_deckOrders.insert(deck.id, order);
    // The deck goes to the end and holds no cards, so no existing slot shifts and the card index
    // stays valid.
    m_decks.append(std::move(stored));
    m_policies.append({deck.id, deck.scheduler});
}

void InMemoryDeckRepository::createDeckWithCards(const Deck &deck, const QList<Flashcard> &cards)
{
    if (storedDeck(deck.id)) {
        updateDeck(deck);
        createCards(cards);
        return;
    }
    // The deck has to exist before its cards are written, since a card whose deck is missing is
    // skipped.
    createDeck(deck);
    QList<Flashcard> own;
    for (const Flashcard &card : cards) {
        // Without this filter, a card naming some other stored deck would be added there.
        if (card.deckId == deck.id)
            own.append(card);
    }
    createCards(own);
}

void InMemoryDeckRepository::createContent(const QList<Folder> &folders, const QList<Deck> &decks,
                                           const QList<Flashcard> &cards)
{
    beforeWrite(u"createContent");
    // Only what is missing is added: known folders and decks stay as they are.
    for (const Folder &folder : folders) {
        // The check runs against the store as it grows, so an id that appears twice in the list is
        // added once, from its first entry.
        if (!storedFolder(folder.id))
            createFolder(folder);
    }
    for (const Deck &deck : decks) {
        // Calls insertDeck and not createDeck, so the deck is numbered after those carrying the
        // same folder id, even when that id names no folder, and no further hook call is made.
        if (!storedDeck(deck.id))
            insertDeck(deck, nextDeckOrder(deck.folderId));
    }
    createCards(cards);
}

void InMemoryDeckRepository::updateDeck(const Deck &deck)
{
    beforeWrite(u"updateDeck");
    Deck *stored = storedDeck(deck.id);
    if (!stored)
        return;
    // A folder id naming no folder files the deck unfiled, as a restore does: kept, it would leave
    // the deck in no folder's list and not among the unfiled decks either.
    std::optional<QUuid> folderID = deck.folderId;
    if (folderID && !storedFolder(*folderID))
        folderID.reset();
    // A change of algorithm or of version is a new policy; nothing else is.
    const bool schedulerChanged = stored->scheduler != deck.scheduler;
    // Both comparisons have to be made before the fields below are overwritten; afterwards the
    // stored deck would always match.
    const bool moved = stored->folderId != folderID;
    stored->folderId = folderID;
    stored->title = deck.title;
    stored->subtitle = deck.subtitle;
    stored->symbolName = deck.symbolName;
    stored->accent = deck.accent;
    stored->scheduler = deck.scheduler;
    // Unlike updateFolder, this also writes the archive date, so a caller that means to leave it
    // alone must pass the deck's current value.
    stored->archivedAt = deck.archivedAt;
    // The stored deck already carries its new folder id here and so takes part in the maximum:
    // coming from position 5 into a folder with positions 0 and 1, it gets 6, not 2.
    if (moved) // after the decks already there, its own earlier position counted
        m_deckOrders.insert(deck.id, nextDeckOrder(folderID));
    if (schedulerChanged)
        m_policies.append({deck.id, deck.scheduler});
}

void InMemoryDeckRepository::deleteDeck(const QUuid &deckID)
{
    beforeWrite(u"deleteDeck");
    m_decks.removeIf([&](const Deck &deck) { return deck.id == deckID; });
    // Removing a deck shifts the list positions of the decks after it, which leaves their cards'
    // slots pointing at the wrong deck.
    dropCardIndex();
}

// Cards

void InMemoryDeckRepository::createFlashcard(const Flashcard &card)
{
    beforeWrite(u"createFlashcard");
    ensureCardIndex();
    // The index covers all decks, so an id in use anywhere in the library, even in an archived
    // deck, keeps the new card out.
    if (m_cardSlots.contains(card.id))
        return;
    const qsizetype deck = indexOfDeck(card.deckId);
    if (deck < 0)
        return;
    m_decks[deck].cards.append(card);
    indexAppendedCard(deck);
}

void InMemoryDeckRepository::updateFlashcard(const Flashcard &card)
{
    // Three cases follow: an unknown card is appended to its deck, one already there is
    // overwritten in place, and one found in another deck is moved to the end of the new one. In
    // each case the cards of the same note in the target deck then take over its content.
    beforeWrite(u"updateFlashcard");
    const qsizetype target = indexOfDeck(card.deckId);
    // A card cannot live outside a deck: an edit whose deck is gone is refused
    // rather than dropped while the caller believes it saved.
    if (target < 0)
        throw DomainValidationError(DomainValidationError::Case::deckNotFound);
    const std::optional<CardSlot> found = slotOfCard(card.id);
    if (!found) {
        m_decks[target].cards.append(card);
        indexAppendedCard(target);
    } else if (const CardSlot slot = *found; slot.deck == target) {
        Flashcard &stored = m_decks[target].cards[slot.card];
        // Compared before the overwrite, since the old note id is gone after it.
        const bool noteChanged = stored.noteID != card.noteID;
        stored = card;
        // Remembered as the hint for slotOfCard, which tries the card after this one first.
        m_lastWritten = slot;
        // The card's id and place are unchanged, but the note tables still list it under the old
        // note, so the index cannot be kept.
        if (noteChanged)
            dropCardIndex();
    } else {
        // Taking the card out moves every later card of that deck one place forward, so the index
        // is dropped below.
        m_decks[slot.deck].cards.removeAt(slot.card);
        m_decks[target].cards.append(card);
        dropCardIndex();
    }
    // This also runs for a card just inserted, so a new card of an existing note brings its
    // siblings in line with its own content.
    shareWithNoteSiblings(card, target);
}

void InMemoryDeckRepository::deleteFlashcard(const QUuid &cardID)
{
    beforeWrite(u"deleteFlashcard");
    // Every deck is searched and every card with the id goes. Deleting card 2 of five moves cards
    // 3 and 4 to places 2 and 3, so the slots no longer fit.
    for (Deck &deck : m_decks)
        deck.cards.removeIf([&](const Flashcard &card) { return card.id == cardID; });
    dropCardIndex();
}

// Archive

namespace {

// The folder and every folder below it, however deep; a parent cycle is walked once.
QSet<QUuid> inMemorySubtree(const QUuid &rootID, const QHash<QUuid, QList<QUuid>> &children)
{
    QSet<QUuid> subtree{rootID};
    QList<QUuid> pending{rootID};
    while (!pending.isEmpty()) {
        const QUuid next = pending.takeLast();
        for (const QUuid &child : children.value(next)) {
            // An id is marked when it is queued, not when it is taken out, so none is queued twice
            // and a parent cycle comes to an end.
            if (!subtree.contains(child)) {
                subtree.insert(child);
                pending.append(child);
            }
        }
    }
    return subtree;
}

// Turns the parent links round, so that a subtree can be walked downwards without searching the
// folder list at each step. Top-level folders appear under no key.
QHash<QUuid, QList<QUuid>> inMemoryChildren(const QList<Folder> &folders)
{
    QHash<QUuid, QList<QUuid>> children;
    for (const Folder &folder : folders) {
        if (folder.parentFolderId)
            children[*folder.parentFolderId].append(folder.id);
    }
    return children;
}

} // namespace

QList<ArchivedItem> InMemoryDeckRepository::archivedItems() const
{
    // The tree points into m_folders, which is fine here because this const method changes nothing
    // while it is in use.
    const FolderTree tree(m_folders);
    const QSet<QUuid> hidden = hiddenFolderIDs();
    const QHash<QUuid, QList<QUuid>> children = inMemoryChildren(m_folders);
    const std::vector<const Deck *> decks = decksByPosition();
    // Decks and cards per folder, counted once for every row.
    QHash<QUuid, std::pair<std::int64_t, std::int64_t>> counts;
    // Archived decks count as well, since the row describes everything the folder holds.
    for (const Deck &deck : m_decks) {
        if (deck.folderId) {
            auto &count = counts[*deck.folderId];
            ++count.first;
            count.second += deck.cards.size();
        }
    }
    QList<ArchivedItem> items;
    for (const Folder *folderEntry : foldersByPosition()) {
        const Folder &folder = *folderEntry;
        if (!tree.isArchiveRoot(folder.id))
            continue;
        std::int64_t deckCount = 0;
        std::int64_t cardCount = 0;
        // A root holding decks of 10 and 5 cards, with a sub-folder holding one deck of 20, gives
        // 3 decks and 35 cards.
        for (const QUuid &id : inMemorySubtree(folder.id, children)) {
            const auto count = counts.value(id);
            deckCount += count.first;
            cardCount += count.second;
        }
        // The archive date can be read without a check, because isArchiveRoot accepts only folders
        // that have one.
        items.append(ArchivedItem{folder.id, ArchivedItem::Kind::folder, folder.name, folder.symbolName,
                                  folder.accent, *folder.archivedAt, deckCount, cardCount});
    }
    for (const Deck *deckEntry : decks) {
        const Deck &deck = *deckEntry;
        // A deck inside a hidden folder is covered by that folder's row.
        if (!deck.isArchived() || (deck.folderId && hidden.contains(*deck.folderId)))
            continue;
        items.append(ArchivedItem{deck.id, ArchivedItem::Kind::deck, deck.title, deck.symbolName, deck.accent,
                                  *deck.archivedAt, 1, deck.cards.size()});
    }
    // Newest first; equal dates keep folders before decks, each in position order.
    std::stable_sort(items.begin(), items.end(),
                     [](const ArchivedItem &a, const ArchivedItem &b) { return a.archivedAt > b.archivedAt; });
    return items;
}

void InMemoryDeckRepository::archiveFolder(const QUuid &folderID, const QDateTime &at)
{
    // Only the folder itself gets a date. What lies below is hidden by hiddenFolderIDs and keeps
    // its own state, so a deck archived on its own before is still archived once the folder is
    // restored.
    beforeWrite(u"archiveFolder");
    if (Folder *folder = storedFolder(folderID))
        folder->archivedAt = at;
}

void InMemoryDeckRepository::archiveDeck(const QUuid &deckID, const QDateTime &at)
{
    beforeWrite(u"archiveDeck");
    if (Deck *deck = storedDeck(deckID))
        deck->archivedAt = at;
}

void InMemoryDeckRepository::restoreFolder(const QUuid &folderID)
{
    beforeWrite(u"restoreFolder");
    const qsizetype index = indexOfFolder(folderID);
    if (index < 0)
        return;
    // The changes are made on a copy that is put back at the end, so the stored folder still shows
    // its old state while siblings and positions are gathered.
    Folder restored = m_folders[index];
    // A folder whose parent is gone or archived itself comes back at the top
    // level; otherwise it would stay out of sight after a restore.
    if (restored.parentFolderId) {
        const qsizetype parent = indexOfFolder(*restored.parentFolderId);
        if (parent < 0 || m_folders[parent].isArchived())
            restored.parentFolderId.reset();
    }
    // The names are gathered after the parent is settled, because the name has to be free where
    // the folder ends up. If an active "Biology" is there already, the restored one becomes
    // "Biology 2".
    QList<QString> siblings;
    for (const Folder &other : std::as_const(m_folders)) {
        if (other.id != folderID && other.parentFolderId == restored.parentFolderId && !other.isArchived())
            siblings.append(other.name);
    }
    restored.archivedAt.reset();
    restored.name = uniqueRestoredName(restored.name, siblings);
    // The folder is still in the list with its old position, which counts too: restoring the one
    // at 1 among 0, 1 and 2 gives it 3.
    m_folderOrders.insert(folderID, nextFolderOrder()); // last in the library's folder order
    m_folders[index] = std::move(restored);
}

void InMemoryDeckRepository::restoreDeck(const QUuid &deckID)
{
    beforeWrite(u"restoreDeck");
    const qsizetype index = indexOfDeck(deckID);
    if (index < 0)
        return;
    Deck restored = m_decks[index];
    // A deck whose folder is gone or archived itself comes back unfiled.
    if (restored.folderId) {
        const qsizetype folder = indexOfFolder(*restored.folderId);
        if (folder < 0 || m_folders[folder].isArchived())
            restored.folderId.reset();
    }
    // As with folders, this has to wait until the destination is known; archived decks do not hold
    // on to their titles.
    QList<QString> siblings;
    for (const Deck &other : std::as_const(m_decks)) {
        if (other.id != deckID && other.folderId == restored.folderId && !other.isArchived())
            siblings.append(other.title);
    }
    restored.archivedAt.reset();
    restored.title = uniqueRestoredName(restored.title, siblings);
    m_decks[index] = std::move(restored);
    // Runs after the deck is stored, so its old position counts among those of its destination.
    // The folder id is read from the stored deck because the local copy has been moved from.
    m_deckOrders.insert(deckID, nextDeckOrder(m_decks[index].folderId)); // last among its folder's decks
}

PurgedContent InMemoryDeckRepository::purgeFolder(const QUuid &folderID)
{
    beforeWrite(u"purgeFolder");
    if (indexOfFolder(folderID) < 0)
        return PurgedContent::none();
    // The subtree, the depths and the lists of ids must all be worked out before the removals
    // below, which take away the links they are read from.
    const QSet<QUuid> folderIDs = inMemorySubtree(folderID, inMemoryChildren(m_folders));
    QHash<QUuid, std::optional<QUuid>> parents;
    for (const Folder &folder : m_folders)
        parents.insert(folder.id, folder.parentFolderId);
    // Parent links followed up to a missing parent, at most 64 (a cycle ends there too).
    const auto depthOf = [&](const QUuid &id) {
        int depth = 0;
        // A top-level folder has depth 0, its child 1 and its grandchild 2. A parent that is not
        // stored adds nothing, and folders on a cycle all reach 64, so position order decides
        // among them.
        for (std::optional<QUuid> current = parents.value(id); current && depth < inMemoryAncestorWalkBound;
             current = parents.value(*current)) {
            if (!parents.contains(*current))
                break;
            ++depth;
        }
        return depth;
    };
    QList<std::pair<int, QUuid>> subtree;
    for (const Folder *candidateEntry : foldersByPosition()) {
        const Folder &candidate = *candidateEntry;
        if (folderIDs.contains(candidate.id))
            subtree.append({depthOf(candidate.id), candidate.id});
    }
    // Deepest first; folders of equal depth keep their order.
    std::stable_sort(subtree.begin(), subtree.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    PurgedContent purged;
    for (const auto &entry : subtree)
        purged.folderIDs.append(entry.second);
    // The deck ids are collected while the decks are still stored. Archived decks are included,
    // since they are removed as well.
    for (const Deck *deckEntry : decksByPosition()) {
        const Deck &deck = *deckEntry;
        if (deck.folderId && folderIDs.contains(*deck.folderId))
            purged.deckIDs.append(deck.id);
    }
    // The cards live inside their decks and go with them.
    m_decks.removeIf([&](const Deck &deck) { return deck.folderId && folderIDs.contains(*deck.folderId); });
    m_folders.removeIf([&](const Folder &candidate) { return folderIDs.contains(candidate.id); });
    dropCardIndex();
    return purged;
}

PurgedContent InMemoryDeckRepository::purgeDeck(const QUuid &deckID)
{
    beforeWrite(u"purgeDeck");
    if (indexOfDeck(deckID) < 0)
        return PurgedContent::none();
    m_decks.removeIf([&](const Deck &candidate) { return candidate.id == deckID; });
    dropCardIndex();
    // The first list holds folder ids and stays empty, as no folder is removed with a deck.
    return PurgedContent{{}, {deckID}};
}

// Gives the place in the list, or -1 for an unknown id. The place is good only until a folder is
// removed, so callers look it up anew in each operation.
qsizetype InMemoryDeckRepository::indexOfFolder(const QUuid &folderID) const
{
    for (qsizetype i = 0; i < m_folders.size(); ++i) {
        if (m_folders[i].id == folderID)
            return i;
    }
    return -1;
}

// Like indexOfFolder, for decks. Archived decks are found too, which restoreDeck and purgeDeck
// depend on.
qsizetype InMemoryDeckRepository::indexOfDeck(const QUuid &deckID) const
{
    for (qsizetype i = 0; i < m_decks.size(); ++i) {
        if (m_decks[i].id == deckID)
            return i;
    }
    return -1;
}

} // namespace tavrel
