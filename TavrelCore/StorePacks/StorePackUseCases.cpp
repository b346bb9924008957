/*
 * Reads store packs through a repository and turns one into a deck in the library. The two loading
 * use cases pass straight through to the pack repository. The import looks up the pack, asks the
 * import store for an earlier deck, builds a new deck with its cards, hands both to
 * CreateDeckUseCase and then records the deck's id. That record is what lets a later import of the
 * same pack find its deck again.
 */
#include "StorePacks/StorePackUseCases.h"

#include "Foundation/DomainValidationError.h"
#include "Library/DeckRepository.h"
#include "Library/UseCases/DeckUseCases.h"
#include "StorePacks/StorePackRepository.h"

#include <QLoggingCategory>

namespace tavrel {

Q_LOGGING_CATEGORY(storePackLog, "storepacks.import")

QString importedStorePackSubtitle(StorePackCategory category)
{
    return QStringLiteral("Imported local sample · ") + title(category);
}

QList<StorePack> LoadStorePacksUseCase::execute() const
{
    return repository->allPacks();
}

std::optional<StorePack> LoadStorePackDetailUseCase::execute(const QUuid &packID) const
{
    return repository->pack(packID);
}

namespace {

Deck deckFor(const StorePack &pack)
{
    Deck deck;
    deck.id = QUuid::createUuid();
    deck.title = pack.title;
    deck.subtitle = importedStorePackSubtitle(pack.category);
    deck.symbolName = pack.symbolName;
    deck.accent = pack.accent;
    deck.scheduler = SchedulerDescriptor::fsrs6();
    return deck;
}

QList<Flashcard> cardsFor(const StorePack &pack, const QUuid &deckID)
{
    QList<Flashcard> cards;
    cards.reserve(pack.cards.size());
    for (const StorePackCard &packCard : pack.cards) {
        Flashcard card;
        card.id = QUuid::createUuid();
        // The card's own id doubles as its note id and memory unit id, so no two imported cards
        // share a note.
        card.noteID = card.id;
        card.memoryUnitID = card.id;
        card.templateOrdinal = 0;
        card.direction = CardDirection::forward;
        card.deckId = deckID;
        card.type = packCard.type;
        card.document = CardContentDocument::fromLegacySides(packCard.front, packCard.back);
        card.options = packCard.options;
        card.reviewState = ReviewState::newState();
        cards.append(std::move(card));
    }
    return cards;
}

} // namespace

StorePackImportResult ImportStorePackUseCase::execute(const QUuid &packID) const
{
    const std::optional<StorePack> pack = storePackRepository->pack(packID);
    if (!pack)
        return StorePackImportResult::unavailable();

    if (const std::optional<QUuid> recorded = importStore->importedDeckID(pack->id)) {
        if (std::optional<Deck> existing = deckRepository->fetchDeck(*recorded))
            return StorePackImportResult::alreadyImported(std::move(*existing));
        // The deck was deleted or archived: import afresh.
        importStore->forgetImport(pack->id);
    }

    // The deck's id is fixed here, before the cards are built, so that the cards and the import
    // record below name the same deck.
    Deck deck = deckFor(*pack);
    const QList<Flashcard> cards = cardsFor(*pack, deck.id);
    try {
        CreateDeckUseCase{deckRepository}.execute(deck, cards);
    } catch (const DomainValidationError &error) {
        // A title clash is an outcome the caller can tell apart, so it returns without a log line;
        // other validation errors are logged and become unavailable.
        if (error.errorCase() == DomainValidationError::Case::duplicateDeckTitle)
            return StorePackImportResult::localDeckTitleConflict();
        qCWarning(storePackLog) << "store pack refused:" << error.what();
        return StorePackImportResult::unavailable();
    } catch (const std::exception &error) {
        qCWarning(storePackLog) << "store pack import failed:" << error.what();
        return StorePackImportResult::unavailable();
    }

    importStore->recordImport(pack->id, deck.id);
    // If the new deck cannot be fetched back, the locally built one is returned and the outcome is
    // still imported.
    if (std::optional<Deck> stored = deckRepository->fetchDeck(deck.id))
        return StorePackImportResult::imported(std::move(*stored));
    return StorePackImportResult::imported(std::move(deck));
}

} // namespace tavrel
