/*
 * Sets up the parts a card editor works on and keeps hold of them, so a test can run an editor and
 * then read the repository or the media index without going through it. The constructor stores two
 * empty decks; editors open on the first, and the second is there as another place for cards.
 * Editors from one harness share the repository, images, media store, draft journal and clock, so
 * what one leaves behind is there for the next. The members are built in declaration order, and
 * several initialisers depend on that.
 */
#pragma once

// The card editor over real in-memory parts: the in-memory deck repository with one deck, a media
// store over an in-memory index and image storage (the same storage the editor reads image bytes
// from), the in-memory draft journal and a clock the test moves.

#include "CardContent/ImageStorage.h"
#include "Foundation/DateProvider.h"
#include "Foundation/Uuid.h"
#include "Library/EditorDraft.h"
#include "Library/InMemoryDeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"

#include "MediaDecodableImages.h"
#include "MediaStoreFixtures.h"
#include "TestValues.h"

#include <QSet>
#include <QStringList>

#include <memory>

namespace tavrel::cardeditortest {

struct CardEditorHarness {
    std::shared_ptr<FixedDateProvider> clock = std::make_shared<FixedDateProvider>(testing::kReferenceNow);
    std::shared_ptr<InMemoryDeckRepository> repository =
        std::make_shared<InMemoryDeckRepository>([clock = clock] { return clock->now(); });
    std::shared_ptr<InMemoryImageStorage> images = std::make_shared<InMemoryImageStorage>();
    // A non-owning view of the index inside the media store, set by makeMedia(). It must be
    // declared before `media`: were it below, its own nullptr initialiser would run afterwards and
    // wipe the pointer.
    mediatest::ControlledIndex *index = nullptr;
    // makeMedia() reads `images` and `clock`, so both have to be initialised above this line.
    std::shared_ptr<LocalMediaStore> media = makeMedia();
    std::shared_ptr<InMemoryEditorDraftJournal> journal = std::make_shared<InMemoryEditorDraftJournal>();
    QUuid deckID = testing::idOf(900);
    QUuid otherDeckID = testing::idOf(901);

    CardEditorHarness()
    {
        // deckID becomes "Deck 1" and otherDeckID "Deck 2".
        for (const QUuid &id : {deckID, otherDeckID})
            repository->createDeck(Deck::full(id, std::nullopt, QStringLiteral("Deck %1").arg(id == deckID ? 1 : 2),
                                              QString(), QStringLiteral("book"), DeckAccent::blue,
                                              SchedulerDescriptor::fsrs6(), std::nullopt, {}));
    }

    // A further call gives a store with a fresh index over the same images and points `index` at
    // that one; `media` keeps the earlier store until the test assigns the new one.
    std::shared_ptr<LocalMediaStore> makeMedia()
    {
        auto backend = std::make_unique<mediatest::ControlledIndex>();
        // Taken before the move below, after which `backend` is null and the store owns the index.
        // The pointer is good only while that store lives.
        index = backend.get();
        return std::make_shared<LocalMediaStore>(images, std::move(backend), [clock = clock] { return clock->now(); });
    }

    // The use cases are new on each call but work on the one repository, and the journal is the
    // harness's own, so a draft from one editor can be met by a later one.
    [[nodiscard]] CardEditorViewModel::Dependencies dependencies() const
    {
        return CardEditorViewModel::Dependencies{CreateFlashcardUseCase(repository), UpdateFlashcardUseCase(repository),
                                                 DeleteFlashcardUseCase(repository), LoadDeckDetailUseCase(repository),
                                                 images, media, journal, clock};
    }

    // No card id is passed, which is what sets this apart from editorFor().
    [[nodiscard]] std::unique_ptr<CardEditorViewModel> newCardEditor(QList<CardEditorSeed> seeds = {}) const
    {
        return std::make_unique<CardEditorViewModel>(deckID, std::nullopt, dependencies(), std::move(seeds));
    }

    [[nodiscard]] std::unique_ptr<CardEditorViewModel> editorFor(const QUuid &cardID) const
    {
        return std::make_unique<CardEditorViewModel>(deckID, cardID, dependencies());
    }

    [[nodiscard]] QList<Flashcard> storedCards() const
    {
        // A missing deck also gives an empty list, so this cannot tell it from a deck without
        // cards.
        const auto deck = repository->fetchDeck(deckID);
        return deck ? deck->cards : QList<Flashcard>();
    }

    [[nodiscard]] std::optional<Flashcard> storedCard(const QUuid &id) const
    {
        // Looks the card up by id in whatever deck it sits, while storedCards() sees deckID alone;
        // an unknown id gives an empty list and so no value.
        const QList<Flashcard> found = repository->cards({id});
        return found.isEmpty() ? std::nullopt : std::optional<Flashcard>(found.first());
    }

    // The owner keys of an attachment's record; none when the record is gone.
    [[nodiscard]] std::optional<QSet<QString>> ownersOf(const QUuid &attachmentID) const
    {
        // A local copy, so the iterator found below stays valid until the owners are copied out.
        const auto records = media->index().records;
        const auto found = records.constFind(uuidUpperText(attachmentID));
        if (found == records.constEnd())
            return std::nullopt;
        // An empty set means the record is there without owners, which differs from no value.
        return found->owners;
    }

    // Stores a card with these sides (paragraphs, or image blocks for attachment ids) directly.
    Flashcard storeCard(const CardContentDocument &document, CardType type = CardType::basic,
                        std::optional<QUuid> noteID = std::nullopt, std::int64_t ordinal = 0,
                        CardDirection direction = CardDirection::forward) const
    {
        // The card goes into deckID. Two calls with the same noteID and different ordinals and
        // directions give cards of one note.
        const Flashcard card = Flashcard::make(QUuid::createUuid(), deckID, noteID, ordinal, direction, {},
                                               std::nullopt, type, document);
        repository->createFlashcard(card);
        return card;
    }
};

// The default id is made afresh on each call; pass one when the test must find the block again.
inline CardBlock paragraphBlock(const QString &text, const QUuid &id = QUuid::createUuid())
{
    return CardBlock{id, BlockKind::paragraph(ParagraphContent::plain(text))};
}

inline CardBlock imageCardBlock(const QUuid &attachmentID, const QUuid &id = QUuid::createUuid())
{
    return CardBlock{id, BlockKind::image(ImageBlock{attachmentID, std::nullopt, std::nullopt, BlockAlignment::center,
                                                     std::nullopt})};
}

// Only the blocks are filled in; everything else in the document keeps its default.
inline CardContentDocument sides(QList<CardBlock> front, QList<CardBlock> back)
{
    CardContentDocument document;
    document.front.blocks = std::move(front);
    document.back.blocks = std::move(back);
    return document;
}

} // namespace tavrel::cardeditortest
