#pragma once

// Cards and study notes through their origins: drafts become cards together with the record of the
// note and block each came from, a note lists its cards with their learning status, a card leads
// back to its note, and a note's cards make a review session.

#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "Library/UseCases/FlashcardUseCases.h"
#include "Study/StudySession.h"
#include "Study/StudySessionSettings.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class DateProvider;
class DeckRepository;
class StudyNoteCardOriginStore;
class StudyNoteRepository;
struct StudyNoteCardDraft;

// One card made from a note, as the note's card list shows it.
struct StudyNoteCardSummary {
    QUuid id;
    QUuid deckID;
    std::optional<QUuid> sourceBlockID;
    CardType type = CardType::basic;
    QString questionText; // the front's plain text, cloze markup as written
    CardStatus status = CardStatus::new_;
    bool isDue = false;

    friend bool operator==(const StudyNoteCardSummary &, const StudyNoteCardSummary &) = default;
};

// A card counts in each of the last three that applies to it.
struct StudyNoteStudyState {
    std::int64_t cardCount = 0;
    std::int64_t masteredCount = 0;
    std::int64_t dueCount = 0;
    std::int64_t weakCount = 0; // failed cards

    [[nodiscard]] static StudyNoteStudyState empty() { return {}; }
    [[nodiscard]] static StudyNoteStudyState fromCards(const QList<StudyNoteCardSummary> &cards);

    [[nodiscard]] bool isEmpty() const { return cardCount == 0; }
    // Between 0 and 1; 0 without cards.
    [[nodiscard]] double masteredFraction() const;

    friend bool operator==(const StudyNoteStudyState &, const StudyNoteStudyState &) = default;
};

// The note a card was made from.
struct CardSourceNote {
    QUuid noteID;
    QString title;
    std::optional<QUuid> blockID;

    friend bool operator==(const CardSourceNote &, const CardSourceNote &) = default;
};

[[nodiscard]] std::size_t qHash(const StudyNoteCardSummary &summary, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const StudyNoteStudyState &state, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const CardSourceNote &source, std::size_t seed = 0) noexcept;

struct CreateCardsFromNoteUseCase {
    CreateFlashcardUseCase createFlashcard;
    std::shared_ptr<StudyNoteCardOriginStore> originStore;
    std::function<QDateTime()> now;

    // One new card per draft, in draft order, in the deck, each with the origin of its draft (one
    // instant for all of them). Every card is validated before anything is stored: a validation or
    // store failure keeps nothing of the call. When only the origins could not be stored, the call
    // fails with StudyNoteCardOriginsNotRecorded and the cards stay. No drafts: no clock read, no
    // store call.
    QList<Flashcard> execute(const QList<StudyNoteCardDraft> &drafts, const QUuid &deckID) const;
    // Records the note and block as the cards' origin, replacing an origin a card had; fails with
    // the origin store's error, storing none.
    void linkCards(const QList<QUuid> &cardIDs, const QUuid &noteID, const std::optional<QUuid> &blockID) const;
};

struct LoadNoteCardsUseCase {
    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<StudyNoteCardOriginStore> originStore;
    ClassifyCardStatusUseCase classifyStatus;
    std::shared_ptr<DateProvider> dateProvider;

    // The note's cards that still exist, newest origin first. Never fails: failed reads count as empty.
    [[nodiscard]] QList<StudyNoteCardSummary> execute(const QUuid &noteID) const;
};

struct LoadCardSourceNoteUseCase {
    std::shared_ptr<StudyNoteCardOriginStore> originStore;
    std::shared_ptr<StudyNoteRepository> noteRepository;

    // None for a card without origin or whose note no longer exists. Never fails.
    [[nodiscard]] std::optional<CardSourceNote> execute(const QUuid &cardID) const;
};

struct BuildNoteStudySessionUseCase {
    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<StudyNoteCardOriginStore> originStore;
    std::shared_ptr<DateProvider> dateProvider;

    // The note's cards (or those made from the given blocks) as a classic review session: the due
    // ones first, then the others, each group in origin order, cut to the normalised card limit of
    // the settings; nothing else of the settings applies. The deck is the first card's, the title the
    // one given. None when no card is left. Never fails.
    [[nodiscard]] std::optional<StudySession> execute(const QUuid &noteID, const QString &title,
                                                      const std::optional<QSet<QUuid>> &blockIDs,
                                                      const StudySessionSettings &settings) const;
};

} // namespace tavrel
