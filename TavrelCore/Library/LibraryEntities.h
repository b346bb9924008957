#pragma once

// The records of the library tree: folders hold decks, decks hold cards.
// A full deck carries its cards; a summary deck carries only the counts the
// store computed for it, and every figure prefers those counts.

#include "CardContent/CardContentDocument.h"
#include "CardContent/CardDirection.h"
#include "CardContent/CardTag.h"
#include "CardContent/CardDirection.h"
#include "Foundation/CodingField.h"
#include "Foundation/NameRule.h"
#include "Library/SchedulerDescriptor.h"
#include "Library/SchedulerState.h"
#include "Library/LibraryEnumerations.h"
#include "Library/ReviewState.h"
#include "Library/SchedulerDescriptor.h"
#include "Library/SchedulerState.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace tavrel {

struct AnswerOption {
    QUuid id;
    QString text;
    bool isCorrect = false;

    friend bool operator==(const AnswerOption &, const AnswerOption &) = default;
    using S = AnswerOption;
    static constexpr std::tuple codingFields{CodingField{"id", &S::id}, CodingField{"text", &S::text},
                                             CodingField{"isCorrect", &S::isCorrect}};
};

// {"id", "text", "isCorrect"}: all three always written and required; other keys ignored.
void to_json(nlohmann::json &json, const AnswerOption &option);
void from_json(const nlohmann::json &json, AnswerOption &option);

struct DeckStats {
    std::int64_t cardCount = 0;
    std::int64_t dueCount = 0;
    std::int64_t masteredCount = 0;
    std::int64_t learningCount = 0;

    [[nodiscard]] static constexpr DeckStats empty() { return {}; }
    // Neither mastered nor learning, never below zero; the due count plays no part.
    [[nodiscard]] std::int64_t newCount() const;

    friend DeckStats operator+(const DeckStats &a, const DeckStats &b)
    {
        return {a.cardCount + b.cardCount, a.dueCount + b.dueCount, a.masteredCount + b.masteredCount,
                a.learningCount + b.learningCount};
    }
    friend bool operator==(const DeckStats &, const DeckStats &) = default;
};

struct Flashcard {
    QUuid id;
    QUuid noteID;
    std::int64_t templateOrdinal = 0;
    CardDirection direction = CardDirection::forward;
    QList<CardTag> tags;
    QUuid memoryUnitID;
    QUuid deckId;
    CardType type = CardType::basic;
    CardContentDocument document;
    QList<AnswerOption> options;
    ReviewState reviewState;
    std::optional<SchedulerState> schedulerState;

    // An absent note or memory unit identity becomes the card's own id.
    [[nodiscard]] static Flashcard make(const QUuid &id, const QUuid &deckId, std::optional<QUuid> noteID,
                                        std::int64_t templateOrdinal, CardDirection direction, QList<CardTag> tags,
                                        std::optional<QUuid> memoryUnitID, CardType type,
                                        CardContentDocument document, QList<AnswerOption> options = {},
                                        ReviewState reviewState = {},
                                        std::optional<SchedulerState> schedulerState = std::nullopt);

    // Appends a valid tag whose normalised name the card does not hold yet.
    void addTag(const CardTag &tag);
    // Removes every tag with that identity.
    void removeTag(const QUuid &tagID);
    // The content in its note's order (a reverse card's sides exchanged back).
    [[nodiscard]] CardContentDocument noteDocument() const { return document.oriented(direction); }

    // Throws DomainValidationError for the first failing rule of the card's type.
    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const Flashcard &, const Flashcard &) = default;
};

struct Deck {
    static constexpr int maximumTitleLength = maximumLibraryNameLength;

    QUuid id;
    std::optional<QUuid> folderId;
    QString title;
    QString subtitle;
    QString symbolName;
    DeckAccent accent = DeckAccent::blue;
    SchedulerDescriptor scheduler;
    std::optional<QDateTime> archivedAt;
    QList<Flashcard> cards;
    std::optional<DeckStats> precomputedStats;

    // A full deck: its cards, no precomputed counts.
    [[nodiscard]] static Deck full(const QUuid &id, std::optional<QUuid> folderId, QString title, QString subtitle,
                                   QString symbolName, DeckAccent accent, SchedulerDescriptor scheduler,
                                   std::optional<QDateTime> archivedAt, QList<Flashcard> cards);
    // A summary deck: no cards, the given counts.
    [[nodiscard]] static Deck summary(const QUuid &id, std::optional<QUuid> folderId, QString title,
                                      QString subtitle, QString symbolName, DeckAccent accent,
                                      SchedulerDescriptor scheduler, std::optional<QDateTime> archivedAt,
                                      DeckStats stats);

    [[nodiscard]] bool isArchived() const { return archivedAt.has_value(); }
    [[nodiscard]] bool hasLoadedCards() const { return !precomputedStats.has_value(); }

    [[nodiscard]] DeckStats stats() const;
    [[nodiscard]] DeckStats stats(const QDateTime &asOf) const;
    [[nodiscard]] std::int64_t cardCount() const;
    [[nodiscard]] std::int64_t dueCount(const QDateTime &asOf) const;
    [[nodiscard]] std::int64_t dueCount() const;
    [[nodiscard]] std::int64_t masteredCount() const;
    [[nodiscard]] double progress() const;

    // The name rule on the title.
    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const Deck &, const Deck &) = default;
};

struct Folder {
    static constexpr int maximumNameLength = maximumLibraryNameLength;

    QUuid id;
    std::optional<QUuid> parentFolderId;
    QString name;
    QString symbolName;
    DeckAccent accent = DeckAccent::blue;
    std::optional<QDateTime> archivedAt;
    QList<Deck> decks; // the decks directly in this folder; sub-folders point here by parentFolderId

    [[nodiscard]] bool isArchived() const { return archivedAt.has_value(); }
    [[nodiscard]] bool isRoot() const { return !parentFolderId.has_value(); }

    // Over the folder's own decks; sub-folders are not visited.
    [[nodiscard]] std::int64_t deckCount() const { return decks.size(); }
    [[nodiscard]] std::int64_t cardCount() const;
    [[nodiscard]] std::int64_t dueCount() const;
    // Mastered cards over all cards, so decks weigh by their size.
    [[nodiscard]] double progress() const;

    // The name rule on the name.
    void validate() const;
    [[nodiscard]] bool isValid() const;

    friend bool operator==(const Folder &, const Folder &) = default;
};

// Card classification against a reference instant.
[[nodiscard]] bool isDueCard(const ReviewState &state, const QDateTime &asOf);
[[nodiscard]] bool isMasteredCard(const ReviewState &state);
[[nodiscard]] bool isLearningCard(const ReviewState &state);

[[nodiscard]] std::size_t qHash(const AnswerOption &option, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const DeckStats &stats, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const Flashcard &card, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const Deck &deck, std::size_t seed = 0) noexcept;
[[nodiscard]] std::size_t qHash(const Folder &folder, std::size_t seed = 0) noexcept;

} // namespace tavrel
