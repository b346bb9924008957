#pragma once

// Reading the library rows as domain values, and the row writers of folders, decks, cards and their
// review states, which the local stores, the incoming appliers and the conflict copies share. Reading
// never fails: an absent column or a raw text outside its enumeration reads as the stated fallback
// (matching is exact and case-sensitive). Nothing here fetches, inserts or saves.

#include "Library/CardSchedulingState.h"
#include "Library/LibraryEntities.h"
#include "Persistence/Models/PersistedRecords.h"

#include <QList>

#include <memory>

namespace tavrel::persistence {

// Raw texts of the library's enumerations, with their fallbacks: blue, basic, forward.
[[nodiscard]] DeckAccent readDeckAccent(const QString &accentRaw);
[[nodiscard]] CardType readCardType(const QString &typeRaw);
[[nodiscard]] CardDirection readCardDirection(const std::optional<QString> &directionRaw);

// The six state values through the domain initialiser, which raises an ease factor below 1.3 to 1.3;
// the row keeps what it stores.
[[nodiscard]] ReviewState toDomain(const PersistedReviewState &row);
// A new row in the scope, not inserted; the ease factor is stored as given. No card linked.
[[nodiscard]] PersistedReviewState initReviewState(const std::shared_ptr<const store::Schema> &schema,
                                                   const ReviewState &state, const QString &scope);
// Overwrites the six state values; the scope and the card stay.
void updateReviewState(PersistedReviewState &row, const ReviewState &state);

// The card with its content: the linked note's document (a reverse card's sides exchanged), else the
// row's own document as stored, else the legacy sides (a side that does not decode is one empty text
// block). Absent or unreadable tags, options and scheduler state read as none; an absent note or memory
// unit identity as the card's id, an absent ordinal as 0; no review-state row as a new state.
[[nodiscard]] Flashcard toDomain(const PersistedFlashcard &row);
// The card's content alone, read as toDomain reads it; nothing else of the card is decoded.
[[nodiscard]] CardContentDocument cardDocument(const PersistedFlashcard &row);
// The same from the content columns alone (the linked note's document, if any), for a pass that reads
// only those columns of many cards.
[[nodiscard]] CardContentDocument cardDocument(const std::optional<QByteArray> &noteDocumentData,
                                               const std::optional<QByteArray> &documentData,
                                               const QByteArray &frontData, const QByteArray &backData,
                                               CardDirection direction);
// The card's tags as toDomain reads them: none when absent or unreadable.
[[nodiscard]] QList<CardTag> readCardTags(const std::optional<QByteArray> &tagsData);
// The card's answer options as toDomain reads them: none when absent or unreadable.
[[nodiscard]] QList<AnswerOption> readCardOptions(const std::optional<QByteArray> &optionsData);
// The scheduling view: no content, options, note or direction is decoded.
[[nodiscard]] CardSchedulingState toSchedulingState(const PersistedFlashcard &row);
// The card columns the scheduling view reads, for a caller that reads them with the cards' states in
// one statement instead of loading each card row and navigating to its state.
struct CardSchedulingColumns {
    QUuid id;
    std::optional<QUuid> memoryUnitId;
    QString typeRaw;
    std::optional<QByteArray> tagsData;
    std::optional<QByteArray> schedulerStateData;
};
[[nodiscard]] CardSchedulingState toSchedulingState(const CardSchedulingColumns &card, const ReviewState &reviewState);

// A new card row in the scope, not inserted; deck, note and review state are left for the caller to
// link. The row carries the legacy form of each side (a side without one is one empty text block), no
// document of its own, domain contract version 1 and the card's scheduler state (or the SM-2 state its
// review state gives). A value that cannot be encoded is an EncodingError before any row is made:
// empty bytes are never stored in its place.
[[nodiscard]] PersistedFlashcard initFlashcard(const std::shared_ptr<const store::Schema> &schema,
                                               const Flashcard &card, std::int64_t order, const QString &scope);
// The encoded columns of that row, which depend on the card alone (so that many cards' may be encoded
// at once, on any thread), and the row made from them. Throws as initFlashcard.
struct FlashcardEncodedColumns {
    QByteArray frontData;
    QByteArray backData;
    QByteArray optionsData;
    QByteArray tagsData;
    QByteArray schedulerStateData;
};
// What the row of a card without a scheduler state holds: the SM-2 state its review state gives, or,
// for a new card (ReviewState::newState) such as a store pack's, none (zero bytes, read as none and
// left be by the repair), so that its first rating starts from its deck's scheduler.
enum class AbsentSchedulerState { derivedFromReviewState, keptAbsent };
[[nodiscard]] FlashcardEncodedColumns
encodeFlashcardColumns(const Flashcard &card,
                       AbsentSchedulerState absent = AbsentSchedulerState::derivedFromReviewState);
[[nodiscard]] PersistedFlashcard initFlashcard(const std::shared_ptr<const store::Schema> &schema,
                                               const Flashcard &card, const FlashcardEncodedColumns &columns,
                                               std::int64_t order, const QString &scope);

// The one update of a stored card's row, for a local edit and an incoming change alike: type, options,
// contract version 1, note, template ordinal, direction, tags, memory unit and scheduler state, each
// written only where it differs (a written column is one statement). The scheduler state is the one
// initFlashcard writes, except that a row kept without one (zero bytes) keeps none while the card gives
// none. Deck, order, the review state and the row's own document and legacy sides (the note holds the
// content) are the caller's. Everything is encoded first: a value that cannot be encoded is an
// EncodingError with the row untouched, never empty bytes in its place.
void updateFlashcard(PersistedFlashcard &row, const Flashcard &card);
// The card with the learning state the stored row holds: its review state and scheduler state as
// toDomain reads them. An incoming card, whose payload carries neither, is written with this, so that
// an update never resets what was learnt (the refold rebuilds both from the history).
[[nodiscard]] Flashcard withStoredLearningState(Flashcard card, const PersistedFlashcard &row);

// The JSON columns of a card's answer options, tags and scheduler state, as the card initialiser
// writes them. A value without a JSON form is an EncodingError: no empty bytes are stored for it.
[[nodiscard]] QByteArray encodeCardOptions(const QList<AnswerOption> &options);
[[nodiscard]] QByteArray encodeCardTags(const QList<CardTag> &tags);
[[nodiscard]] QByteArray encodeSchedulerState(const SchedulerState &state);

// The writer of a deck row's scheduler columns. It also sets contract version 1: the repair at open
// resets the scheduler of every deck without one, so a scheduler written without it would be lost.
void writeDeckScheduler(PersistedDeck &row, const SchedulerDescriptor &scheduler);

// A folder row's own columns from the domain value; its keys are the caller's.
void writeFolderColumns(PersistedFolder &row, const Folder &folder, std::int64_t order);
// A new folder row of the scope under the folder's id, its columns written; not inserted yet.
[[nodiscard]] PersistedFolder makeFolderRow(const std::shared_ptr<const store::Schema> &schema, const QString &scope,
                                            const Folder &folder, std::int64_t order);

// A deck row's own columns from the domain value, scheduler and contract version included; its
// folder relationship, cards and keys are the caller's.
void writeDeckColumns(PersistedDeck &row, const Deck &deck, std::int64_t order);
// A new deck row of the scope under the deck's id, its columns written; not inserted yet.
[[nodiscard]] PersistedDeck makeDeckRow(const std::shared_ptr<const store::Schema> &schema, const QString &scope, const Deck &deck,
                                        std::int64_t order);

// Only the exact "fsrs" selects FSRS; an absent version reads as 1.
[[nodiscard]] SchedulerDescriptor schedulerConfiguration(const PersistedDeck &row);
// The deck with exactly the given cards and no precomputed counts.
[[nodiscard]] Deck toDomainWithCards(const PersistedDeck &row, QList<Flashcard> cards);
// The deck with no cards and the given counts.
[[nodiscard]] Deck toDomainWithStats(const PersistedDeck &row, const DeckStats &stats);
// The deck with all its card rows, by ascending order (a stable sort, so equal orders keep the order
// the relationship gives).
[[nodiscard]] Deck toDomain(const PersistedDeck &row);
[[nodiscard]] Folder toDomain(const PersistedFolder &row, QList<Deck> decks);

} // namespace tavrel::persistence
