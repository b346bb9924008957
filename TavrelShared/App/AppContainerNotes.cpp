// The container's study-note side: the note repository, the view models of one open note, of the notes
// list, of the command palette's search and of a deck's related notes, and their off-main loaders.

#include "App/AppContainer.h"
#include "App/AppContainerForms.h"
#include "App/OffMainReads.h"
#include "App/PinnedUniversalSearch.h"

#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "Library/UseCases/FlashcardUseCases.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/LocalMediaStore.h"
#include "Notes/NoteCardUseCases.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "Notes/StudyNoteTag.h"
#include "Repositories/LocalDeckRepository.h"
#include "Search/UniversalSearch.h"
#include "Stores/LocalStudyNoteRepository.h"
#include "Study/UseCases/ClassifyCardStatusUseCase.h"
#include "ViewModels/Notes/DeckRelatedNotesViewModel.h"
#include "ViewModels/Notes/NoteCardsViewModel.h"
#include "ViewModels/Notes/NotesListViewModel.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"
#include "ViewModels/Notes/UniversalSearchViewModel.h"

#include <QThread>
#include <QTimer>

#include <chrono>
#include <utility>

namespace tavrel {

// The notes the container hands out, and the last notes list read off the main thread with the data
// scope it was read in, for the next list to start from.
struct AppContainerNotes {
    struct NotesSnapshot {
        SyncScopeSnapshot scope;
        NotesListViewModel::LoadedNotes notes;
    };

    std::shared_ptr<StudyNoteRepository> repository;
    AppContainer::StudyNoteRepositoryOnContext repositoryOnContext;
    std::shared_ptr<StudyNoteLinkDirectory> linkDirectory;
    std::optional<NotesSnapshot> notesSnapshot;
};

// Named, not anonymous: the loaders' coroutine frames hold these types.
namespace container_notes {

// The desired retention the note's card list classifies its cards at.
constexpr double kNoteCardsRetention = 0.9;

std::function<QDateTime()> notesClock(const AppContainerParts &parts)
{
    return [provider = parts.dateProvider] { return provider->now(); };
}

// The container's media store, which outlives every view model made here.
std::shared_ptr<MediaStore> borrowedMediaStore(const AppContainerParts &parts)
{
    return std::shared_ptr<MediaStore>(std::shared_ptr<void>(), parts.mediaStore.get());
}

NotesListViewModel::LoadedNotes readNotesPinned(const AppContainer::StudyNoteRepositoryOnContext &makeRepository,
                                                PinnedScope &scope)
{
    const std::shared_ptr<StudyNoteRepository> repository = makeRepository(scope);
    NotesListViewModel::LoadedNotes loaded;
    loaded.summaries = repository->noteSummaries();
    loaded.tags = StudyNoteTag::allTags(loaded.summaries);
    return loaded;
}

// The decks the index misses are read first, shared with more threads of the pool.
UniversalSearchResults searchPinned(const AppContainer::StudyNoteRepositoryOnContext &makeRepository,
                                    const std::shared_ptr<UniversalSearchCardIndex> &cardIndex, const QString &text,
                                    PinnedScope &scope)
{
    return searchFillingIndexPinned(scope, pinnedUniversalSearch(scope, makeRepository(scope), cardIndex), text,
                                    UniversalSearchViewModel::searchLimit, searchIndexFillHelpers());
}

// How long after the palette is made its index is filled in the background, out of the way of the
// first screen's reads.
constexpr std::chrono::milliseconds kSearchWarmUpDelay{3000};

// The index filled on one pool thread at low priority, so the first search finds it full; ended by `stop`.
bool warmUpSearchIndexPinned(const AppContainer::StudyNoteRepositoryOnContext &makeRepository,
                             const std::shared_ptr<UniversalSearchCardIndex> &cardIndex,
                             const std::shared_ptr<std::stop_source> &stop, PinnedScope &scope)
{
    // The pool thread goes back to its own priority even when the fill fails: later reads run on it.
    struct LowPriority {
        QThread *thread = QThread::currentThread();
        QThread::Priority before = thread->priority();
        LowPriority() { thread->setPriority(QThread::LowestPriority); }
        ~LowPriority() { thread->setPriority(before == QThread::InheritPriority ? QThread::NormalPriority : before); }
    } lowPriority;
    fillSearchIndexPinned(scope, pinnedUniversalSearch(scope, makeRepository(scope), cardIndex), 0, stop->get_token());
    return true;
}

QList<StudyNoteSummary> readRelatedNotesPinned(const AppContainer::StudyNoteRepositoryOnContext &makeRepository,
                                               const QUuid &deckID, PinnedScope &scope)
{
    return makeRepository(scope)->summaries(deckID);
}

// Reads every note in the scope selected now; a result read under that scope becomes the container's
// snapshot, and the list gets its own scope's part of it.
QCoro::Task<std::optional<NotesListViewModel::LoadedNotes>>
loadNotesListOffMain(PinnedScopeRunner &runner, const LocalDataScopeProvider &selection,
                     std::shared_ptr<AppContainerNotes> notes, NotesListViewModel::Scope scope)
{
    const SyncScopeSnapshot noted = selection.syncSnapshot();
    std::function<NotesListViewModel::LoadedNotes(PinnedScope &)> read =
        [makeRepository = notes->repositoryOnContext](PinnedScope &pinned) {
            return readNotesPinned(makeRepository, pinned);
        };
    QCoro::Task<std::optional<NotesListViewModel::LoadedNotes>> started = offMainReadOrNothing(
        runner.performOnceInPinnedScope(CancellationToken(), std::move(read)), "off-main notes read");
    std::optional<NotesListViewModel::LoadedNotes> loaded = co_await std::move(started);
    if (!loaded)
        co_return std::nullopt;
    const SyncScopeSnapshot current = selection.syncSnapshot();
    if (current != noted)
        co_return std::nullopt;
    notes->notesSnapshot = AppContainerNotes::NotesSnapshot{noted, *loaded};
    co_return loaded->restricted(scope);
}

} // namespace container_notes

AppContainerNotes &AppContainer::notesState() const
{
    if (!m_notes) {
        m_notes = std::make_shared<AppContainerNotes>();
        m_notes->repository = m_parts->studyNotes;
        // Over a store, background reads get a read-only note store of their own on the pinned
        // context: no outbox, no hooks, never a write.
        if (m_parts->persistence)
            m_notes->repositoryOnContext = [](PinnedScope &scope) -> std::shared_ptr<StudyNoteRepository> {
                return std::make_shared<LocalStudyNoteRepository>(scope.context, scope.provider);
            };
    }
    return *m_notes;
}

const std::shared_ptr<StudyNoteRepository> &AppContainer::studyNoteRepository() const
{
    return notesState().repository;
}

const std::shared_ptr<StudyNoteLinkDirectory> &AppContainer::studyNoteLinkDirectory() const
{
    AppContainerNotes &notes = notesState();
    if (!notes.linkDirectory)
        notes.linkDirectory = std::make_shared<DeckBackedStudyNoteLinkDirectory>(m_parts->deckRepository);
    return notes.linkDirectory;
}

void AppContainer::setStudyNoteRepositoryOnContext(StudyNoteRepositoryOnContext makeRepository)
{
    notesState().repositoryOnContext = std::move(makeRepository);
}

bool AppContainer::readsNotesOffMain() const
{
    return m_parts->pinnedScope && m_parts->persistence && notesState().repositoryOnContext;
}

std::unique_ptr<StudyNoteEditorViewModel> AppContainer::makeStudyNoteEditorViewModel(const QUuid &noteID) const
{
    const AppContainerParts &p = *m_parts;
    return StudyNoteEditorViewModel::create(noteID, studyNoteRepository(), container_notes::borrowedMediaStore(p),
                                            studyNoteLinkDirectory(), container_notes::notesClock(p));
}

std::unique_ptr<NoteCardsViewModel> AppContainer::makeNoteCardsViewModel(const QUuid &noteID) const
{
    const AppContainerParts &p = *m_parts;
    const std::shared_ptr<StudyNoteCardOriginStore> &origins = studyNoteCardOriginStore();
    return std::make_unique<NoteCardsViewModel>(
        noteID,
        LoadNoteCardsUseCase{p.deckRepository, origins,
                             ClassifyCardStatusUseCase{p.engine, container_notes::kNoteCardsRetention}, p.dateProvider},
        CreateCardsFromNoteUseCase{CreateFlashcardUseCase(p.deckRepository), origins, container_notes::notesClock(p)},
        BuildNoteStudySessionUseCase{p.deckRepository, origins, p.dateProvider}, studyNoteLinkDirectory(),
        studyNoteRepository());
}

std::unique_ptr<NotesListViewModel> AppContainer::makeNotesListViewModel(const std::optional<QUuid> &folderID,
                                                                         bool loadsOffMain) const
{
    const AppContainerParts &p = *m_parts;
    const NotesListViewModel::Scope scope =
        folderID ? NotesListViewModel::Scope::folder(*folderID) : NotesListViewModel::Scope::allNotes();
    if (!loadsOffMain || !readsNotesOffMain())
        return std::make_unique<NotesListViewModel>(studyNoteRepository(), scope, container_notes::notesClock(p));

    PinnedScopeRunner *runner = p.pinnedScope.get();
    const LocalDataScopeProvider *selection = &p.persistence->scopeProvider();
    const std::shared_ptr<AppContainerNotes> notes = m_notes;
    NotesListViewModel::Loader loader = [runner, selection, notes, scope]() {
        return container_notes::loadNotesListOffMain(*runner, *selection, notes, scope);
    };
    auto list = std::make_unique<NotesListViewModel>(studyNoteRepository(), scope, container_notes::notesClock(p),
                                                     std::move(loader));
    const std::optional<AppContainerNotes::NotesSnapshot> &held = notes->notesSnapshot;
    if (held && held->scope == selection->syncSnapshot())
        list->applyLoadedNotes(held->notes.restricted(scope));
    return list;
}

std::unique_ptr<UniversalSearchViewModel> AppContainer::makeUniversalSearchViewModel() const
{
    const AppContainerParts &p = *m_parts;
    // One index of card texts for the searches on every thread, so a search reads again only the
    // decks whose cards changed since the last.
    const auto cardIndex = std::make_shared<UniversalSearchCardIndex>();
    UniversalSearchViewModel::OffMainSearch searchOffMain;
    if (readsNotesOffMain()) {
        PinnedScopeRunner *runner = p.pinnedScope.get();
        searchOffMain = [runner, cardIndex, makeRepository = notesState().repositoryOnContext](QString text) {
            std::function<UniversalSearchResults(PinnedScope &)> search =
                [makeRepository, cardIndex, text = std::move(text)](PinnedScope &pinned) {
                    return container_notes::searchPinned(makeRepository, cardIndex, text, pinned);
                };
            return offMainReadOrNothing(runner->performOnceInPinnedScope(CancellationToken(), std::move(search)),
                                        "off-main search");
        };
    }
    UniversalSearchUseCase::DeckRevision deckRevision;
    if (const auto stored = std::dynamic_pointer_cast<LocalDeckRepository>(p.deckRepository))
        deckRevision = [stored](const QUuid &deckID) { return stored->deckContentRevision(deckID); };
    auto search = std::make_unique<UniversalSearchViewModel>(
        UniversalSearchUseCase(p.deckRepository, studyNoteRepository(), cardIndex, std::move(deckRevision)),
        std::move(searchOffMain));
    if (readsNotesOffMain()) {
        // Ended with the palette, so that quitting never waits for it.
        PinnedScopeRunner *runner = p.pinnedScope.get();
        const auto stop = std::make_shared<std::stop_source>();
        const CancellationToken cancellation;
        QObject::connect(search.get(), &QObject::destroyed, [stop, cancellation] {
            stop->request_stop();
            cancellation.cancel();
        });
        UniversalSearchViewModel *palette = search.get();
        QTimer::singleShot(container_notes::kSearchWarmUpDelay, palette,
                           [palette, runner, cardIndex, stop, cancellation,
                            makeRepository = notesState().repositoryOnContext] {
                               std::function<bool(PinnedScope &)> warmUp = [makeRepository, cardIndex,
                                                                            stop](PinnedScope &pinned) {
                                   return container_notes::warmUpSearchIndexPinned(makeRepository, cardIndex, stop, pinned);
                               };
                               QCoro::connect(offMainReadOrNothing(runner->performOnceInPinnedScope(cancellation,
                                                                                                    std::move(warmUp)),
                                                                   "search index warm-up"),
                                              palette, [] {});
                           });
    }
    return search;
}

std::unique_ptr<DeckRelatedNotesViewModel> AppContainer::makeDeckRelatedNotesViewModel(const QUuid &deckID,
                                                                                       bool loadsOffMain) const
{
    const AppContainerParts &p = *m_parts;
    DeckRelatedNotesViewModel::Loader loadOffMain;
    if (loadsOffMain && readsNotesOffMain()) {
        PinnedScopeRunner *runner = p.pinnedScope.get();
        loadOffMain = [runner, deckID, makeRepository = notesState().repositoryOnContext]() {
            std::function<QList<StudyNoteSummary>(PinnedScope &)> read = [makeRepository, deckID](PinnedScope &pinned) {
                return container_notes::readRelatedNotesPinned(makeRepository, deckID, pinned);
            };
            return offMainReadOrNothing(runner->performOnceInPinnedScope(CancellationToken(), std::move(read)),
                                        "off-main related notes read");
        };
    }
    return std::make_unique<DeckRelatedNotesViewModel>(deckID, studyNoteRepository(), std::move(loadOffMain));
}

} // namespace tavrel
