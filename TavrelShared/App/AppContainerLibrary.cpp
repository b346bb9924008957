// The container's factories for the card editor, the mastery lists, the interchange service with
// its export and file import, and the study-pack pages.

#include "App/AppContainer.h"

#include "App/AppContainerForms.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/LocalImageStorage.h"
#include "Media/LocalMediaStore.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Progress/ProgressRepository.h"
#include "Repositories/LocalDeckRepository.h"
#include "StorePacks/StorePackUseCases.h"
#include "Stores/StoredLearningHistoryStore.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"
#include "ViewModels/CardEditor/MasteryCardListViewModel.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"
#include "ViewModels/Library/StoreViewModels.h"

namespace tavrel {

namespace {

// The task starts at once, as QCoro tasks do, so the whole export runs on the calling thread
// before the caller gets the task back. The service comes by value because a coroutine's frame
// keeps copies of its value parameters, not of what a reference names.
QCoro::Task<ExportDocument> containerExportAtOnce(std::shared_ptr<InterchangeService> service,
                                                  InterchangeService::ExportScope scope, InterchangeFormat format,
                                                  bool cancelled)
{
    // The flag was read when the call was made, so a cancel that arrives during the export below
    // goes unnoticed. The throw is inside the coroutine, so it reaches the caller at its co_await
    // and not at the call.
    if (cancelled)
        throw OperationCancelled();
    co_return service->exportScope(scope, format);
}

// Turns a run that ended without a value into OperationCancelled, so callers of exportDocument see
// a cancel the same way on both of its paths. The task is taken by value, so this frame owns it
// until it finishes.
QCoro::Task<ExportDocument> containerExportOrCancelled(QCoro::Task<std::optional<ExportDocument>> started)
{
    // An exception thrown by the run comes out of this co_await and passes on unchanged; only an
    // empty result is turned into a cancel.
    std::optional<ExportDocument> exported = co_await std::move(started);
    if (!exported)
        throw OperationCancelled();
    co_return std::move(*exported);
}

} // namespace

std::unique_ptr<CardEditorViewModel> AppContainer::makeCardEditorViewModel(const QUuid &deckID,
                                                                           const std::optional<QUuid> &cardID,
                                                                           const QList<CardEditorSeed> &seeds) const
{
    const AppContainerParts &p = *m_parts;
    const std::shared_ptr<DeckRepository> &repository = p.deckRepository;
    // The values are matched to fields by position, so their order matters. The media store is
    // passed as a shared_ptr with an empty owner: it points at the container's store but counts no
    // reference and never deletes it.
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
        // The card is looked up by its id alone, so its deck is compared here. A card that now
        // belongs to deck B, opened with the id of deck A, gives nothing, just like a card that no
        // longer exists.
        if (found.isEmpty() || found.front().deckId != deck)
            return std::nullopt;
        return found.front();
    };
    return std::make_unique<CardEditorViewModel>(deckID, cardID, std::move(with), seeds, std::move(loadCard));
}

std::unique_ptr<MasteryCardListViewModel> AppContainer::makeMasteryCardListViewModel(MasteryLevel level,
                                                                                     qint64 totalCount) const
{
    // The page loader below holds this copy, so the repository stays alive for as long as the list
    // can ask for more pages.
    const std::shared_ptr<ProgressRepository> progress = m_parts->progressRepository;
    return std::make_unique<MasteryCardListViewModel>(
        level, totalCount, MasteryCardListViewModel::defaultPageSize,
        [progress](MasteryLevel mastery, qsizetype limit, const std::optional<MasteryListCursor> &after) {
            return progress->masteryList(mastery, limit, after);
        });
}

std::unique_ptr<InterchangeImportController>
AppContainer::makeInterchangeImportController(std::shared_ptr<const InterchangeImporting> service,
                                              PinnedImportParser parsePinned, PinnedImportApply applyPinned) const
{
    // The two are filled independently: given a pinned scope and parsePinned but no applyPinned,
    // the preview is prepared in the pinned scope while the applier stays default-constructed.
    ImportPreviewPreparer preparer;
    ImportApplier applier;
    // Only the live form has a background store to work in; the others read and store on the main thread.
    if (m_parts->pinnedScope && parsePinned)
        preparer = pinnedImportPreviewPreparer(*m_parts->pinnedScope, std::move(parsePinned));
    if (m_parts->pinnedScope && applyPinned)
        applier = pinnedImportApplier(*m_parts->pinnedScope, std::move(applyPinned));
    return std::make_unique<InterchangeImportController>(std::move(service), std::move(preparer), std::move(applier));
}

std::shared_ptr<InterchangeService>
AppContainer::makeInterchangeService(std::shared_ptr<DeckRepository> deckRepository) const
{
    const AppContainerParts &p = *m_parts;
    // Used as it is unless the cast below succeeds; any other kind of image storage stays shared
    // with the container.
    std::shared_ptr<ImageStorage> images = p.imageStorage;
    // A storage object of its own over the same folder, so no state is shared across threads.
    if (const auto folder = std::dynamic_pointer_cast<LocalImageStorage>(p.imageStorage))
        images = std::make_shared<LocalImageStorage>(folder->directoryPath(), folder->legacyDirectoryPath());
    // The container's media store, not a second one: two copies of one index would each write their own.
    return std::make_shared<InterchangeService>(std::move(deckRepository), std::move(images),
                                                std::shared_ptr<MediaStore>(std::shared_ptr<void>(), p.mediaStore.get()),
                                                std::make_shared<Sha256Hasher>());
}

// A plain repository on the run's own context, without the outboxes and the cancel hook that
// applyImport adds to its own.
std::shared_ptr<InterchangeService> AppContainer::makeInterchangeService(PinnedScope &scope) const
{
    return makeInterchangeService(std::make_shared<LocalDeckRepository>(scope.context, scope.provider));
}

std::shared_ptr<InterchangeService> AppContainer::makeInterchangeService() const
{
    return makeInterchangeService(m_parts->deckRepository);
}

QCoro::Task<ExportDocument> AppContainer::exportDocument(InterchangeService::ExportScope scope, InterchangeFormat format,
                                                         CancellationToken cancellation) const
{
    PinnedScopeRunner *runner = m_parts->pinnedScope.get();
    if (!runner)
        return containerExportAtOnce(makeInterchangeService(), scope, format, cancellation.isCancelled());
    // The service is built inside the run because its repository needs the pinned context. The
    // scope and format are copied, but the container is held by bare pointer and must outlive the
    // run.
    std::function<ExportDocument(PinnedScope &)> operation = [this, scope, format](PinnedScope &pinned) {
        return makeInterchangeService(pinned)->exportScope(scope, format);
    };
    // One run only: an export made in a scope that is no longer selected is not handed over.
    return containerExportOrCancelled(
        runner->performOnceInPinnedScope<ExportDocument>(std::move(cancellation), std::move(operation)));
}

PinnedImportParser AppContainer::prepareImport() const
{
    // Holds the container by bare pointer, so the returned parser must not be called after the
    // container is gone.
    return [this](PinnedScope &scope, const QString &path) { return makeInterchangeService(scope)->importFile(path); };
}

PinnedImportApply AppContainer::applyImport() const
{
    return [this](PinnedScope &scope, const ImportSession &session, const ImportApplyObserver &observer) {
        const AppContainerParts &p = *m_parts;
        const std::shared_ptr<DateProvider> clockSource = p.dateProvider;
        const auto clock = [clockSource] { return clockSource->now(); };
        StoredContentOutbox contentOutbox(scope.context, scope.provider, clock);
        // Declared before the history store, which is built over it, and so destroyed after it.
        StoredLearningOutbox learningOutbox(scope.context, scope.provider, *p.installationIdentity, clock,
                                            QTimeZone::systemTimeZone());
        StoredLearningHistoryStore history(scope.context, scope.provider, learningOutbox);
        LocalDeckRepository::Collaborators with;
        // Bare pointers to this call's locals. The repository is declared after them, so its local
        // reference is released first.
        with.outbox = &contentOutbox;
        with.policyStager = &history.policyStager();
        with.now = clock;
        // The import's publishing save (its last, small one) claims it, every row written: a cancel
        // that won the claim removes them all, and a cancel after it is told the import completes.
        with.commitFaultInjector = [&observer](S3DomainCommitFaultPoint point) {
            // Other commit points pass straight through. At beforeSave, an observer without
            // claimSave lets the save proceed, as does a claim that returns true; only false
            // throws, before anything is saved at that point.
            if (point == S3DomainCommitFaultPoint::beforeSave && observer.claimSave && !observer.claimSave())
                throw OperationCancelled();
        };
        const auto decks = std::make_shared<LocalDeckRepository>(scope.context, scope.provider, std::move(with));
        // The same observer serves the import and the claim above, which holds it by reference and
        // so is valid only during this call.
        return makeInterchangeService(decks)->applyImport(session, observer);
    };
}

std::unique_ptr<StoreViewModel> AppContainer::makeStoreViewModel() const
{
    return std::make_unique<StoreViewModel>(LoadStorePacksUseCase(m_parts->storePackRepository));
}

std::unique_ptr<StorePackDetailViewModel> AppContainer::makeStorePackDetailViewModel(const QUuid &packID) const
{
    const AppContainerParts &p = *m_parts;
    // Unlike a file import, this one is given the container's own deck repository, not one on a
    // pinned context.
    return std::make_unique<StorePackDetailViewModel>(
        packID, LoadStorePackDetailUseCase(p.storePackRepository),
        ImportStorePackUseCase(p.storePackRepository, p.deckRepository, p.storePackImports));
}

} // namespace tavrel
