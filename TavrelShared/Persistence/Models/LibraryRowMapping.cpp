#include "Persistence/Models/LibraryRowMapping.h"

#include "Foundation/TextEnum.h"

namespace tavrel::persistence {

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

SchedulerDescriptor schedulerConfiguration(const PersistedDeck &row)
{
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

Folder toDomain(const PersistedFolder &row, QList<Deck> decks)
{
    Folder folder;
    folder.id = row.id();
    folder.parentFolderId = row.parentId();
    folder.name = row.name();
    folder.symbolName = row.symbolName();
    folder.accent = readDeckAccent(row.accentRaw());
    folder.archivedAt = row.archivedAt();
    folder.decks = std::move(decks);
    return folder;
}

} // namespace tavrel::persistence
