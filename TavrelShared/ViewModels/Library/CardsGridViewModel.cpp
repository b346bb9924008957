/*
 * Shows one deck's cards through a text search and a tag filter, and applies bulk edits to the
 * selected ones. The deck arrives either from a synchronous read or from an awaited reader, and
 * both publish it through deckChanged, from which the card and tag lists follow. Overlapping loads
 * are settled by the token in m_appearanceLoadID: the newest read replaces it and reload clears
 * it. Bulk edits save card by card, then reload the deck and end the selection.
 */
#include "ViewModels/Library/CardsGridViewModel.h"

#include "Foundation/LibraryText.h"
#include "Foundation/PublishedValue.h"
#include "Foundation/UnicodeText.h"
#include "Library/CardTagOperations.h"
#include "Library/LibraryEnumerations.h"
#include "ViewModels/LatestRead.h"
#include "ViewModels/Library/LibraryEditTexts.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tavrel {

CardsGridViewModel::CardsGridViewModel(QUuid deckId, std::optional<Deck> initialDeck,
                                       LoadDeckDetailUseCase loadDeckDetail, DeckReader loadDeckOffMain,
                                       std::optional<UpdateFlashcardUseCase> updateFlashcard,
                                       std::optional<DeleteFlashcardUseCase> deleteFlashcard, QObject *parent)
    : QObject(parent)
    , m_deckId(deckId)
    , m_loadDeckDetail(std::move(loadDeckDetail))
    , m_loadDeckOffMain(std::move(loadDeckOffMain))
    , m_updateFlashcard(std::move(updateFlashcard))
    , m_deleteFlashcard(std::move(deleteFlashcard))
{
    // With a reader the loaded flag stays false even if an initial deck is shown, which is what
    // lets prepare() start a load.
    if (m_loadDeckOffMain) {
        m_deck = std::move(initialDeck);
    } else {
        m_deck = m_loadDeckDetail.execute(m_deckId);
        m_hasLoadedDeck = true;
    }
    // The derived lists QML reads follow the values they derive from.
    connect(this, &CardsGridViewModel::deckChanged, this, &CardsGridViewModel::filteredCardsChanged);
    connect(this, &CardsGridViewModel::searchTextChanged, this, &CardsGridViewModel::filteredCardsChanged);
    connect(this, &CardsGridViewModel::selectedTagIDsChanged, this, &CardsGridViewModel::filteredCardsChanged);
    connect(this, &CardsGridViewModel::deckChanged, this, &CardsGridViewModel::tagItemsChanged);
    connect(this, &CardsGridViewModel::selectedTagIDsChanged, this, &CardsGridViewModel::tagItemsChanged);
}

QVariantList CardsGridViewModel::cardItems() const
{
    const QList<Flashcard> cards = filteredCards();
    QVariantList values;
    values.reserve(cards.size());
    for (const Flashcard &card : cards)
        values.append(QVariant::fromValue(LibraryCardRecord{card}));
    return values;
}

QVariantList CardsGridViewModel::tagItems() const
{
    const QList<CardTag> tags = availableTags();
    QVariantList values;
    values.reserve(tags.size());
    for (const CardTag &tag : tags)
        values.append(QVariant::fromValue(LibraryTagRecord{tag, m_selectedTagIDs.contains(tag.id)}));
    return values;
}

void CardsGridViewModel::toggleTagFilterWithID(const QString &tagID)
{
    if (const std::optional<QUuid> id = libraryRecordUUID(tagID))
        toggleTagFilter(*id);
}

void CardsGridViewModel::toggleCardSelectionWithID(const QString &cardID)
{
    if (const std::optional<QUuid> id = libraryRecordUUID(cardID))
        toggleCardSelection(*id);
}

void CardsGridViewModel::removeTagWithID(const QString &tagID)
{
    if (const std::optional<QUuid> id = libraryRecordUUID(tagID))
        removeTag(*id);
}

void CardsGridViewModel::setSearchText(const QString &text)
{
    publishValue(this, m_searchText, text, &CardsGridViewModel::searchTextChanged);
}

void CardsGridViewModel::setLayout(Layout layout)
{
    publishValue(this, m_layout, layout, &CardsGridViewModel::layoutChanged);
}

void CardsGridViewModel::setOperationMessage(std::optional<QString> message)
{
    publishValue(this, m_operationMessage, std::move(message), &CardsGridViewModel::operationMessageChanged);
}

void CardsGridViewModel::setOperationMessageText(const QString &text)
{
    setOperationMessage(messageFromText(text));
}

// MARK: Derived values

QString CardsGridViewModel::searchableText(const Flashcard &card)
{
    QStringList parts;
    // Front, back and type label make 3, and each tag adds two: a card with 4 options and 2 tags
    // reserves 3 + 4 + 4 = 11.
    parts.reserve(3 + card.options.size() + 2 * card.tags.size());
    parts.append(card.document.front.previewText());
    parts.append(card.document.back.previewText());
    for (const AnswerOption &option : card.options)
        parts.append(option.text);
    for (const CardTag &tag : card.tags) {
        parts.append(tag.name);
        parts.append(tag.normalizedName);
    }
    parts.append(tavrel::title(card.type));
    // Lower-cased by the same function as the query, so the two compare alike. As the parts are
    // joined, a query can match across them: "cat dog" finds a card whose front ends in "cat" and
    // whose back starts with "dog".
    return lowercasedText(parts.join(QLatin1Char(' ')));
}

const QStringList &CardsGridViewModel::searchableTexts() const
{
    // Reads the deck without a check, so callers must have made sure there is one, as
    // filteredCards does.
    const QList<Flashcard> &cards = m_deck->cards;
    // Comparing buffer address and size stands in for comparing the cards, so typing another
    // letter does not build the texts again.
    if (m_searchedCards.constData() != cards.constData() || m_searchedCards.size() != cards.size()
        || m_searchTexts.size() != cards.size()) {
        m_searchTexts.clear();
        m_searchTexts.reserve(cards.size());
        for (const Flashcard &card : cards)
            m_searchTexts.append(searchableText(card));
        m_searchedCards = cards;
    }
    return m_searchTexts;
}

QList<Flashcard> CardsGridViewModel::filteredCards() const
{
    if (!m_deck)
        return {};
    // Trimmed first, so a search of nothing but spaces counts as no search, and the tag filter
    // alone decides without building search texts.
    const QString query = lowercasedText(trimmedLibraryText(m_searchText));
    if (query.isEmpty())
        return CardTagOperations::cards(m_deck->cards, m_selectedTagIDs);
    const QList<Flashcard> &cards = m_deck->cards;
    const QStringList &texts = searchableTexts();
    // The same cards, in the same order, as the tag filter followed by the text search.
    const auto carriesSelectedTag = [this](const Flashcard &card) {
        // No selected tag lets every card through; otherwise carrying one of the selected tags is
        // enough.
        if (m_selectedTagIDs.isEmpty())
            return true;
        return std::any_of(card.tags.cbegin(), card.tags.cend(),
                           [this](const CardTag &tag) { return m_selectedTagIDs.contains(tag.id); });
    };
    // Positions first, so that the result is allocated once, and a search every card passes (the
    // first letters typed) shares the deck's own list instead of copying it.
    QList<qsizetype> matches;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // The texts are in card order, so one index serves both lists.
        if (carriesSelectedTag(cards[i]) && texts[i].contains(query))
            matches.append(i);
    }
    if (matches.size() == cards.size())
        return cards;
    QList<Flashcard> found;
    found.reserve(matches.size());
    for (const qsizetype i : std::as_const(matches))
        found.append(cards[i]);
    return found;
}

QList<CardTag> CardsGridViewModel::availableTags() const
{
    QList<CardTag> tags;
    if (!m_deck)
        return tags;
    QSet<QString> seen;
    for (const Flashcard &card : m_deck->cards) {
        for (const CardTag &tag : card.tags) {
            if (seen.contains(tag.normalizedName))
                continue;
            seen.insert(tag.normalizedName);
            tags.append(tag);
        }
    }
    // Names are unique by now, so the order is fully determined although std::sort is not stable.
    std::sort(tags.begin(), tags.end(),
              [](const CardTag &a, const CardTag &b) { return a.normalizedName < b.normalizedName; });
    return tags;
}

QString CardsGridViewModel::title() const
{
    return m_deck ? m_deck->title : QStringLiteral("Cards");
}

void CardsGridViewModel::toggleTagFilter(const QUuid &tagID)
{
    // remove reports whether the id was there, so one call both tests for it and takes it out.
    if (!m_selectedTagIDs.remove(tagID))
        m_selectedTagIDs.insert(tagID);
    emit selectedTagIDsChanged();
}

// MARK: Loading

void CardsGridViewModel::markLoaded()
{
    publishValue(this, m_hasLoadedDeck, true, &CardsGridViewModel::hasLoadedDeckChanged);
}

void CardsGridViewModel::reload()
{
    // Makes a read still in flight stale, so that its older deck cannot replace the one read here.
    m_appearanceLoadID.reset();
    m_deck = m_loadDeckDetail.execute(m_deckId);
    emit deckChanged(); // a reload always publishes, so the grid shows what was just saved
    markLoaded();
}

QCoro::Task<void> CardsGridViewModel::loadForAppearance()
{
    if (!m_loadDeckOffMain) {
        reload();
        co_return;
    }
    std::optional<std::optional<Deck>> result =
        co_await readWhileLatest(this, &CardsGridViewModel::m_appearanceLoadID, m_loadDeckOffMain);
    // The outer optional is empty when the read went stale or this object is gone, so no member
    // may be touched. An empty inner one is a real result, a missing deck, and is published as
    // such.
    if (!result)
        co_return;
    publishValue(this, m_deck, std::move(*result), &CardsGridViewModel::deckChanged);
    markLoaded();
}

QCoro::Task<void> CardsGridViewModel::runPreparation()
{
    // The object can be destroyed during the await, so the pointer is checked before any member is
    // used again.
    QPointer<CardsGridViewModel> self(this);
    co_await loadForAppearance();
    if (!self)
        co_return;
    // Lowered before the signal, so whoever it wakes sees the preparation as over. This happens
    // for a dropped result too, or appear() would wait forever.
    m_isPreparing = false;
    emit preparationFinished();
}

void CardsGridViewModel::prepare()
{
    if (m_hasLoadedDeck || m_isPreparing)
        return;
    // Set before the coroutine starts, because it runs at once up to its first suspension. Were
    // the load to finish without suspending, setting the flag afterwards would leave it raised.
    m_isPreparing = true;
    QCoro::connect(runPreparation(), this, [] {});
}

QCoro::Task<void> CardsGridViewModel::appear()
{
    // Recorded before the branches below, so an appearance that merely waits for a preparation
    // still counts as the first.
    const bool appearedBefore = std::exchange(m_hasAppeared, true);
    if (m_isPreparing) {
        // Waits for the running load, since starting another would replace its token and discard
        // its result.
        co_await qCoro(this, &CardsGridViewModel::preparationFinished);
        co_return;
    }
    // Without a reader, the first appearance uses the deck from construction and later ones read
    // again. With a reader, every appearance that finds no preparation running reads, the first
    // included.
    if (!appearedBefore && !m_loadDeckOffMain)
        co_return; // read at construction
    co_await loadForAppearance();
}

// MARK: Selection and bulk actions

void CardsGridViewModel::beginSelection()
{
    publishValue(this, m_isSelecting, true, &CardsGridViewModel::isSelectingChanged);
}

void CardsGridViewModel::endSelection()
{
    publishValue(this, m_isSelecting, false, &CardsGridViewModel::isSelectingChanged);
    // Empties the selection, so anything that needs the ids or their count must use them before
    // this call.
    publishValue(this, m_selectedCardIDs, QSet<QUuid>(), &CardsGridViewModel::selectedCardIDsChanged);
}

void CardsGridViewModel::toggleCardSelection(const QUuid &cardID)
{
    if (!m_selectedCardIDs.remove(cardID))
        m_selectedCardIDs.insert(cardID);
    emit selectedCardIDsChanged();
}

void CardsGridViewModel::assignTag(const QString &name)
{
    const QString trimmed = trimmedLibraryText(name);
    const CardTag tag = CardTag::make(QUuid::createUuid(), trimmed, lowercasedText(trimmed));
    if (!tag.isValid() || m_selectedCardIDs.isEmpty())
        return;
    // The edit is made on a copy, so a failed save leaves the shown deck unchanged; the new tags
    // appear through the reload after saving.
    QList<Flashcard> cards = m_deck ? m_deck->cards : QList<Flashcard>();
    CardTagOperations::assign(tag, m_selectedCardIDs, cards);
    // The text is complete before updateSelection clears the selection: for three cards, "Tag
    // assigned to 3 cards."
    updateSelection(cards, QStringLiteral("Tag assigned to %1.").arg(countedNoun(m_selectedCardIDs.size(), QStringLiteral("card"))));
}

void CardsGridViewModel::removeTag(const QUuid &tagID)
{
    if (m_selectedCardIDs.isEmpty())
        return;
    QList<Flashcard> cards = m_deck ? m_deck->cards : QList<Flashcard>();
    CardTagOperations::remove(tagID, m_selectedCardIDs, cards);
    updateSelection(cards, QStringLiteral("Tag removed from %1.").arg(countedNoun(m_selectedCardIDs.size(), QStringLiteral("card"))));
}

void CardsGridViewModel::updateSelection(const QList<Flashcard> &cards, const QString &successMessage)
{
    if (!m_updateFlashcard)
        return;
    for (const Flashcard &card : cards) {
        if (!m_selectedCardIDs.contains(card.id))
            continue;
        try {
            (*m_updateFlashcard).execute(card);
        } catch (...) {
            setOperationMessage(QStringLiteral("The selected cards could not be updated."));
            // Returning here keeps the selection and its mode, so the same action can be tried
            // again.
            return;
        }
    }
    reload();
    setOperationMessage(successMessage);
    endSelection();
}

void CardsGridViewModel::deleteSelection()
{
    if (!m_deleteFlashcard)
        return;
    const qsizetype count = m_selectedCardIDs.size();
    // as_const keeps the loop from detaching the set, which shares its data with any copies handed
    // out.
    for (const QUuid &id : std::as_const(m_selectedCardIDs)) {
        try {
            (*m_deleteFlashcard).execute(id);
        } catch (...) {
            setOperationMessage(QStringLiteral("The selected cards could not be deleted. Please try again."));
            return;
        }
    }
    // The deck is read again before the selection ends, so the deleted cards leave the grid first.
    reload();
    setOperationMessage(countedNoun(count, QStringLiteral("card")) + QStringLiteral(" deleted."));
    endSelection();
}

} // namespace tavrel
