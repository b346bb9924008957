// The container's factories for the card editor, the mastery lists, the file import and the
// study-pack pages.

#include "App/AppContainer.h"

#include "App/AppContainerForms.h"
#include "Library/DeckRepository.h"
#include "Media/LocalMediaStore.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Progress/ProgressRepository.h"
#include "StorePacks/StorePackUseCases.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"
#include "ViewModels/CardEditor/MasteryCardListViewModel.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"
#include "ViewModels/Library/StoreViewModels.h"

namespace tavrel {

std::unique_ptr<CardEditorViewModel> AppContainer::makeCardEditorViewModel(const QUuid &deckID,
                                                                           const std::optional<QUuid> &cardID,
                                                                           const QList<CardEditorSeed> &seeds) const
{
    const AppContainerParts &p = *m_parts;
    const std::shared_ptr<DeckRepository> &repository = p.deckRepository;
    CardEditorViewModel::Dependencies with{
        CreateFlashcardUseCase(repository),
        UpdateFlashcardUseCase(repository),
        DeleteFlashcardUseCase(repository, p.studyNoteCardOrigins),
        LoadDeckDetailUseCase(repository),
        p.imageStorage,
        // The container keeps its media store for as long as its view models live.
        std::shared_ptr<MediaStore>(std::shared_ptr<void>(), p.mediaStore.get()),
        p.draftJournal,
        p.dateProvider,
    };
    // The deck's header, then only the card, instead of the whole deck with every card.
    CardEditorViewModel::CardLoader loadCard = [repository](const QUuid &deck, const QUuid &card) -> std::optional<Flashcard> {
        if (!repository->deckMetadata(deck))
            return std::nullopt;
        const QList<Flashcard> found = repository->cards({card});
        if (found.isEmpty() || found.front().deckId != deck)
            return std::nullopt;
        return found.front();
    };
    return std::make_unique<CardEditorViewModel>(deckID, cardID, std::move(with), seeds, std::move(loadCard));
}

std::unique_ptr<MasteryCardListViewModel> AppContainer::makeMasteryCardListViewModel(MasteryLevel level,
                                                                                     qint64 totalCount) const
{
    const std::shared_ptr<ProgressRepository> progress = m_parts->progressRepository;
    return std::make_unique<MasteryCardListViewModel>(
        level, totalCount, MasteryCardListViewModel::defaultPageSize,
        [progress](MasteryLevel mastery, qsizetype limit, qsizetype offset) {
            return progress->masteryList(mastery, limit, offset);
        });
}

std::unique_ptr<InterchangeImportController>
AppContainer::makeInterchangeImportController(std::shared_ptr<const InterchangeImporting> service,
                                              PinnedImportParser parsePinned, PinnedImportApply applyPinned) const
{
    ImportPreviewPreparer preparer;
    ImportApplier applier;
    // Only the live form has a background store to work in; the others read and store on the main thread.
    if (m_parts->pinnedScope && parsePinned)
        preparer = pinnedImportPreviewPreparer(*m_parts->pinnedScope, std::move(parsePinned));
    if (m_parts->pinnedScope && applyPinned)
        applier = pinnedImportApplier(*m_parts->pinnedScope, std::move(applyPinned));
    return std::make_unique<InterchangeImportController>(std::move(service), std::move(preparer), std::move(applier));
}

std::unique_ptr<StoreViewModel> AppContainer::makeStoreViewModel() const
{
    return std::make_unique<StoreViewModel>(LoadStorePacksUseCase(m_parts->storePackRepository));
}

std::unique_ptr<StorePackDetailViewModel> AppContainer::makeStorePackDetailViewModel(const QUuid &packID) const
{
    const AppContainerParts &p = *m_parts;
    return std::make_unique<StorePackDetailViewModel>(
        packID, LoadStorePackDetailUseCase(p.storePackRepository),
        ImportStorePackUseCase(p.storePackRepository, p.deckRepository, p.storePackImports));
}

} // namespace tavrel
