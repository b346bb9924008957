/*
 * Turns stored folder, deck, card and review-state rows into domain values and writes domain
 * values back into row columns. Reading runs from single columns up through cards to decks and
 * folders, and a JSON column that is absent or does not decode becomes a fallback value on the
 * way. Writing is strict where reading is lenient: an encoding failure travels to the caller, so
 * the card writers encode the JSON columns before they create or change a row. Row makers and
 * updaters share the same column writers and encoders, which keeps a new row and an updated one in
 * the same form. No state is kept between calls.
 */
#include "Persistence/Models/LibraryRowMapping.h"

#include "Foundation/PersistenceJSON.h"
#include "Foundation/TextEnum.h"
#include "Persistence/Models/PersistenceCoding.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ScopedKeys.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tavrel::persistence {

namespace {

std::string_view libraryColumnText(const QByteArray &data)
{
    // The view points into the byte array without copying, so it must not outlive the array. The
    // length is passed explicitly, so a zero byte inside the data does not cut the text short.
    return {data.constData(), std::size_t(data.size())};
}

// A column's value, or nothing when its bytes do not decode (empty bytes included).
template <typename T>
std::optional<T> decodeLibraryColumn(const std::optional<QByteArray> &data)
{
    if (!data)
        return std::nullopt;
    try {
        // A type that declares JSON instants is decoded by the decoder's typed form; for other
        // types the text is first parsed to a tree and then converted. Both paths end in the same
        // two handlers below.
        if constexpr (DeclaresJSONInstants<T>)
            return PersistenceJSON::decoder().decode<T>(libraryColumnText(*data));
        else
            return PersistenceJSON::decoder().decode(libraryColumnText(*data)).template get<T>();
    } catch (const Error &) {
        return std::nullopt;
    } catch (const nlohmann::json::exception &) {
        // The text may be sound JSON and still not fit the type, for example a missing key or a
        // string where a number belongs. The JSON library reports that with its own exception, so
        // both handlers are needed for reading not to fail.
        return std::nullopt;
    }
}

// Decodes a list column as a whole or not at all: if the second of three elements does not
// convert, the result is the empty list, not the two good ones.
template <typename T>
QList<T> decodeLibraryList(const std::optional<QByteArray> &data)
{
    if (!data)
        return {};
    try {
        const nlohmann::json tree = PersistenceJSON::decoder().decode(libraryColumnText(*data));
        // Iterating a JSON object would visit its values and iterating a scalar would visit the
        // scalar itself, so without this check such a column could pass for a list.
        if (!tree.is_array())
            return {};
        QList<T> list;
        for (const nlohmann::json &element : tree)
            list.push_back(element.get<T>());
        return list;
    } catch (const Error &) {
        return {};
    } catch (const nlohmann::json::exception &) {
        return {};
    }
}

// The linked state row is read through the relationship; a card without one counts as never
// reviewed.
ReviewState reviewStateOf(const PersistedFlashcard &row)
{
    const auto state = row.reviewState();
    return state ? toDomain(state) : ReviewState::newState();
}

CardContentDocument cardDocumentOf(const PersistedFlashcard &row, CardDirection direction)
{
    // Without a linked note the first argument is absent, and cardDocument then starts with the
    // row's own document.
    const auto note = row.note();
    return cardDocument(note ? std::optional<QByteArray>(note.documentData()) : std::nullopt, row.documentData(),
                        row.frontData(), row.backData(), direction);
}

// Unlike the decoders above, this catches nothing: a tree that cannot be encoded raises its error
// through to the writer's caller.
QByteArray encodedLibraryColumn(const nlohmann::json &tree)
{
    return QByteArray::fromStdString(PersistenceJSON::encoder().encode(tree));
}

QByteArray encodedLegacySide(const CardSideDocument &side)
{
    const nlohmann::json tree = side.legacyCardSideIfLossless().value_or(CardSide::withText(QString()));
    return encodedLibraryColumn(tree);
}

template <typename T>
QByteArray encodedLibraryList(const QList<T> &values)
{
    nlohmann::json tree = nlohmann::json::array();
    for (const T &value : values)
        tree.push_back(nlohmann::json(value));
    return encodedLibraryColumn(tree);
}

// Picks the bytes of the scheduler column. A state on the card is encoded as it is. Without one,
// the SM-2 state derived from the review state is used, unless the caller asked for keptAbsent and
// the review state equals a new one. So keptAbsent on a card with, say, three repetitions still
// yields an SM-2 state, and progress is not dropped.
QByteArray encodedSchedulerColumn(const Flashcard &card, AbsentSchedulerState absent)
{
    if (card.schedulerState || absent == AbsentSchedulerState::derivedFromReviewState
        || card.reviewState != ReviewState::newState())
        return QByteArray::fromStdString(PersistenceJSON::encoder().encode(
            card.schedulerState.value_or(SchedulerState::legacySM2(card.reviewState))));
    return QByteArray(""); // present and empty: no state, never repaired
}

} // namespace

// Uses the same encoder as initFlashcard and updateFlashcard, so a column written with these bytes
// compares equal in a later update of the same options.
QByteArray encodeCardOptions(const QList<AnswerOption> &options)
{
    return encodedLibraryList(options);
}

QByteArray encodeCardTags(const QList<CardTag> &tags)
{
    return encodedLibraryList(tags);
}

QByteArray encodeSchedulerState(const SchedulerState &state)
{
    return QByteArray::fromStdString(PersistenceJSON::encoder().encode(state));
}

DeckAccent readDeckAccent(const QString &accentRaw)
{
    return fromRawValue<DeckAccent>(accentRaw).value_or(DeckAccent::blue);
}

CardType readCardType(const QString &typeRaw)
{
    return fromRawValue<CardType>(typeRaw).value_or(CardType::basic);
}

CardDirection readCardDirection(const std::optional<QString> &directionRaw)
{
    // An absent direction compares unequal to the text, so it takes the forward branch without a
    // separate check.
    return directionRaw == u"reverse" ? CardDirection::reverse : CardDirection::forward;
}

ReviewState toDomain(const PersistedReviewState &row)
{
    return ReviewState::make(row.repetitions(), row.intervalDays(), row.easeFactor(), row.lapses(),
                             row.lastReviewedAt(), row.dueDate());
}

PersistedReviewState initReviewState(const std::shared_ptr<const store::Schema> &schema, const ReviewState &state,
                                     const QString &scope)
{
    PersistedReviewState row = PersistedReviewState::create(schema);
    row.setScopeId(scope);
    // The state values go through the same writer as an update, so a value added there also
    // reaches new rows.
    updateReviewState(row, state);
    return row;
}

void updateReviewState(PersistedReviewState &row, const ReviewState &state)
{
    row.setRepetitions(state.repetitions);
    row.setIntervalDays(state.intervalDays);
    row.setEaseFactor(state.easeFactor);
    row.setLapses(state.lapses);
    row.setLastReviewedAt(state.lastReviewedAt);
    row.setDueDate(state.dueDate);
}

Flashcard toDomain(const PersistedFlashcard &row)
{
    // The direction is needed twice: as the card's own field and to orient the note's document.
    const CardDirection direction = readCardDirection(row.directionRaw());
    return Flashcard::make(row.id(), row.deckId(), row.noteId(), row.templateOrdinal().value_or(0), direction,
                           decodeLibraryList<CardTag>(row.tagsData()), row.memoryUnitId(), readCardType(row.typeRaw()),
                           cardDocumentOf(row, direction), decodeLibraryList<AnswerOption>(row.optionsData()),
                           reviewStateOf(row), decodeLibraryColumn<SchedulerState>(row.schedulerStateData()));
}

CardContentDocument cardDocument(const std::optional<QByteArray> &noteDocumentData,
                                 const std::optional<QByteArray> &documentData, const QByteArray &frontData,
                                 const QByteArray &backData, CardDirection direction)
{
    // Sources are tried in order, and a document that does not decode falls through to the next.
    // Only the note's document is turned: with A on its front and B on its back, a reverse card
    // shows B then A, whereas the row's own document and the legacy sides are taken as they stand.
    if (noteDocumentData) {
        if (auto document = decodeNoteDocument(*noteDocumentData))
            return document->oriented(direction);
    }
    if (documentData) {
        if (auto document = decodeNoteDocument(*documentData))
            return *document;
    }
    // Each side falls back by itself, so an unreadable back leaves a readable front intact.
    const auto side = [](const QByteArray &data) {
        return decodeLibraryColumn<CardSide>(data).value_or(CardSide::withText(QString()));
    };
    return CardContentDocument::fromLegacySides(side(frontData), side(backData));
}

QList<CardTag> readCardTags(const std::optional<QByteArray> &tagsData)
{
    return decodeLibraryList<CardTag>(tagsData);
}

QList<AnswerOption> readCardOptions(const std::optional<QByteArray> &optionsData)
{
    return decodeLibraryList<AnswerOption>(optionsData);
}

CardContentDocument cardDocument(const PersistedFlashcard &row)
{
    return cardDocumentOf(row, readCardDirection(row.directionRaw()));
}

CardSchedulingState toSchedulingState(const PersistedFlashcard &row)
{
    // Hands over to the column form, so a loaded row and columns read by a statement give the same
    // view. The values are matched by position and must follow the field order of
    // CardSchedulingColumns.
    return toSchedulingState(CardSchedulingColumns{row.id(), row.memoryUnitId(), row.typeRaw(), row.tagsData(),
                                                   row.schedulerStateData()},
                             reviewStateOf(row));
}

CardSchedulingState toSchedulingState(const CardSchedulingColumns &card, const ReviewState &reviewState)
{
    // Filled by position, so this list must follow the member order of CardSchedulingState.
    return {card.id,
            card.memoryUnitId.value_or(card.id),
            readCardType(card.typeRaw),
            decodeLibraryList<CardTag>(card.tagsData),
            reviewState,
            decodeLibraryColumn<SchedulerState>(card.schedulerStateData)};
}

FlashcardEncodedColumns encodeFlashcardColumns(const Flashcard &card, AbsentSchedulerState absent)
{
    // The result is local until the end, so an encoding error at any column returns nothing
    // partial.
    FlashcardEncodedColumns columns;
    columns.frontData = encodedLegacySide(card.document.front);
    columns.backData = encodedLegacySide(card.document.back);
    columns.optionsData = encodedLibraryList(card.options);
    columns.tagsData = encodedLibraryList(card.tags);
    columns.schedulerStateData = encodedSchedulerColumn(card, absent);
    return columns;
}

PersistedFlashcard initFlashcard(const std::shared_ptr<const store::Schema> &schema, const Flashcard &card,
                                 std::int64_t order, const QString &scope)
{
    // Everything is encoded before the row exists, so a refused value leaves nothing behind.
    return initFlashcard(schema, card, encodeFlashcardColumns(card), order, scope);
}

PersistedFlashcard initFlashcard(const std::shared_ptr<const store::Schema> &schema, const Flashcard &card,
                                 const FlashcardEncodedColumns &columns, std::int64_t order, const QString &scope)
{
    // The names bind by position, not by name. All five fields have the same type, so reordering
    // FlashcardEncodedColumns without this line would still compile and store, for example, tags
    // as options.
    const auto &[frontData, backData, optionsData, tagsData, schedulerStateData] = columns;
    PersistedFlashcard row = PersistedFlashcard::create(schema);
    row.setScopeId(scope);
    // The key is built from the same scope and id that are stored beside it; the three must stay
    // in step.
    row.setScopedKey(ScopedKeys::scopedKey(scope, card.id));
    row.setId(card.id);
    row.setDeckId(card.deckId);
    row.setOrder(order);
    row.setTypeRaw(rawValue(card.type));
    row.setFrontData(frontData);
    row.setBackData(backData);
    // With no document here, cardDocument goes from the note straight to the legacy sides, which
    // are what the card shows until a note is linked.
    row.setDocumentData(std::nullopt);
    row.setOptionsData(optionsData);
    // Together with a scheduler column that is not null, this keeps the row out of the repair at
    // open.
    row.setDomainContractVersion(1);
    row.setNoteId(card.noteID);
    row.setTemplateOrdinal(card.templateOrdinal);
    row.setDirectionRaw(rawValue(card.direction));
    row.setTagsData(tagsData);
    row.setMemoryUnitId(card.memoryUnitID);
    row.setSchedulerStateData(schedulerStateData);
    return row;
}

void updateFlashcard(PersistedFlashcard &row, const Flashcard &card)
{
    // A card stored without a scheduler state (zero bytes) keeps none through an update that gives it none.
    const std::optional<QByteArray> storedState = row.schedulerStateData();
    // Only a present, zero-byte column counts as kept absent. A null column, or bytes that do not
    // decode, gets the derived SM-2 state when the card brings none. Zero bytes with a new review
    // state stay zero bytes and cause no write; zero bytes with a reviewed state are replaced by
    // the derived one.
    const bool keptAbsent = !card.schedulerState && storedState && storedState->isEmpty();
    // Everything is encoded before the first column is written, so a refused value leaves the row whole.
    const QByteArray optionsData = encodedLibraryList(card.options);
    const QByteArray tagsData = encodedLibraryList(card.tags);
    const QByteArray schedulerStateData = encodedSchedulerColumn(
        card, keptAbsent ? AbsentSchedulerState::keptAbsent : AbsentSchedulerState::derivedFromReviewState);
    const QString typeRaw = rawValue(card.type);
    const QString directionRaw = rawValue(card.direction);

    // Raw texts are compared, not the values read from them: a type text outside the enumeration
    // reads as basic, and updating with that card replaces it with the raw text of basic.
    if (row.typeRaw() != typeRaw)
        row.setTypeRaw(typeRaw);
    // The comparison is on bytes, so equal options stored with different JSON spacing are still
    // rewritten once.
    if (row.optionsData() != optionsData)
        row.setOptionsData(optionsData);
    if (row.domainContractVersion() != 1)
        row.setDomainContractVersion(1);
    if (row.noteId() != card.noteID)
        row.setNoteId(card.noteID);
    // An absent ordinal differs from 0 here even though it reads as 0, so the update fills the
    // column. The other optional columns behave alike.
    if (row.templateOrdinal() != card.templateOrdinal)
        row.setTemplateOrdinal(card.templateOrdinal);
    if (row.directionRaw() != directionRaw)
        row.setDirectionRaw(directionRaw);
    if (row.tagsData() != tagsData)
        row.setTagsData(tagsData);
    if (row.memoryUnitId() != card.memoryUnitID)
        row.setMemoryUnitId(card.memoryUnitID);
    if (storedState != schedulerStateData)
        row.setSchedulerStateData(schedulerStateData);
}

Flashcard withStoredLearningState(Flashcard card, const PersistedFlashcard &row)
{
    card.reviewState = reviewStateOf(row);
    // Zero bytes read as no state, and updateFlashcard then sees a card without one over a
    // zero-byte column. A new card therefore stays without a scheduler state through the round
    // trip.
    card.schedulerState = decodeLibraryColumn<SchedulerState>(row.schedulerStateData());
    return card;
}

void writeDeckScheduler(PersistedDeck &row, const SchedulerDescriptor &scheduler)
{
    // The repair itself calls this writer, so the version set here is also what stops it from
    // finding the same deck at the next open.
    row.setDomainContractVersion(1);
    row.setSchedulerAlgorithmRaw(rawValue(scheduler.algorithmID));
    row.setSchedulerAlgorithmVersion(scheduler.algorithmVersion);
}

void writeFolderColumns(PersistedFolder &row, const Folder &folder, std::int64_t order)
{
    row.setParentId(folder.parentFolderId);
    row.setOrder(order);
    row.setName(folder.name);
    row.setSymbolName(folder.symbolName);
    // An accent text that was read as the fallback blue is stored as blue once the folder is
    // written back.
    row.setAccentRaw(rawValue(folder.accent));
    row.setArchivedAt(folder.archivedAt);
}

PersistedFolder makeFolderRow(const std::shared_ptr<const store::Schema> &schema, const QString &scope,
                              const Folder &folder, std::int64_t order)
{
    auto row = PersistedFolder::create(schema);
    row.setScopeId(scope);
    row.setScopedKey(ScopedKeys::scopedKey(scope, folder.id));
    row.setId(folder.id);
    writeFolderColumns(row, folder, order);
    return row;
}

void writeDeckColumns(PersistedDeck &row, const Deck &deck, std::int64_t order)
{
    row.setFolderId(deck.folderId);
    row.setOrder(order);
    row.setTitle(deck.title);
    row.setSubtitle(deck.subtitle);
    row.setSymbolName(deck.symbolName);
    row.setAccentRaw(rawValue(deck.accent));
    row.setArchivedAt(deck.archivedAt);
    // Goes through the scheduler writer so that the contract version is set along with the
    // scheduler.
    writeDeckScheduler(row, deck.scheduler);
}

PersistedDeck makeDeckRow(const std::shared_ptr<const store::Schema> &schema, const QString &scope, const Deck &deck, std::int64_t order)
{
    auto row = PersistedDeck::create(schema);
    row.setScopeId(scope);
    row.setScopedKey(ScopedKeys::scopedKey(scope, deck.id));
    row.setId(deck.id);
    writeDeckColumns(row, deck, order);
    return row;
}

SchedulerDescriptor schedulerConfiguration(const PersistedDeck &row)
{
    // The algorithm and its version are read independently: falling back to SM-2 leaves a stored
    // version number as it is.
    const SchedulerAlgorithmID algorithm =
        row.schedulerAlgorithmRaw() == u"fsrs" ? SchedulerAlgorithmID::fsrs : SchedulerAlgorithmID::sm2;
    return {algorithm, row.schedulerAlgorithmVersion().value_or(1)};
}

Deck toDomainWithCards(const PersistedDeck &row, QList<Flashcard> cards)
{
    return Deck::full(row.id(), row.folderId(), row.title(), row.subtitle(), row.symbolName(),
                      readDeckAccent(row.accentRaw()), schedulerConfiguration(row), row.archivedAt(), std::move(cards));
}

Deck toDomainWithStats(const PersistedDeck &row, const DeckStats &stats)
{
    return Deck::summary(row.id(), row.folderId(), row.title(), row.subtitle(), row.symbolName(),
                         readDeckAccent(row.accentRaw()), schedulerConfiguration(row), row.archivedAt(), stats);
}

Deck toDomain(const PersistedDeck &row)
{
    std::vector<PersistedFlashcard> rows = row.cards();
    // Sorts a local list, leaving the relationship alone. Rows with orders 2, 1, 1 come out as the
    // two 1s in their given sequence, then the 2.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PersistedFlashcard &a, const PersistedFlashcard &b) { return a.order() < b.order(); });
    QList<Flashcard> cards;
    cards.reserve(qsizetype(rows.size()));
    for (const auto &card : rows)
        cards.push_back(toDomain(card));
    return toDomainWithCards(row, std::move(cards));
}

Folder toDomain(const PersistedFolder &row, QList<Deck> decks)
{
    Folder folder;
    folder.id = row.id();
    folder.parentFolderId = row.parentId();
    folder.name = row.name();
    folder.symbolName = row.symbolName();
    folder.accent = readDeckAccent(row.accentRaw());
    folder.archivedAt = row.archivedAt();
    // The decks are taken in the sequence given. The row's order is not copied into the folder, so
    // a caller that writes it back must supply the order itself.
    folder.decks = std::move(decks);
    return folder;
}

} // namespace tavrel::persistence
