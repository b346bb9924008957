#pragma once

// The composition root of one opened library: every store, engine bridge and controller for the whole
// run, and the view models it hands to the screens. Three forms share one graph of interfaces:
// - live: the store container on the library's store file, built first, with every store on its main
//   context, the library lock kept and the media store over the library's "Media" folder;
// - in memory: the same stored graph over a store container the caller made in memory (tests share
//   one between several containers, as successive starts over one store);
// - preview: the in-memory twins, without any object store.
// Only the live form reads off the main thread: an in-memory store cannot be opened on a second
// connection of another thread's pool, and the preview has no store at all.
//
// Main thread only. View models made here hold the container's stores: they must not outlive it.

#include "Editor/CardReaderHostFactory.h"
#include "Interchange/InterchangeService.h"
#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"
#include "Library/LibraryEnumerations.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "Media/MediaOpenStep.h"
#include "Study/StudyPreset.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>

class QByteArray;
class QSettings;

namespace tavrel {

class AccountCredentialRelay;
class ArchiveViewModel;
class AuthSessionController;
class BridgedLearningEngine;
class CalendarRepository;
class CalendarViewModel;
class CardEditorViewModel;
class CardsGridViewModel;
class DateProvider;
class DeckDetailViewModel;
class DeckRepository;
class DeckStudyPlanStore;
class DeckStudySettingsStore;
class EditorDraftJournal;
class FoldersViewModel;
class HomeViewModel;
class ImageStorage;
class InterchangeImportController;
class InterchangeImporting;
class LearningHistoryStore;
class LibraryLock;
class LocalMediaStore;
class LocalPreferencesStore;
class LocalProfileCoordinator;
class MediaSyncClient;
class MasteryCardListViewModel;
class PersistenceController;
class PersistenceS3Migrator;
class PersonalSyncClient;
class PomodoroChime;
class PomodoroController;
class PomodoroStore;
class ProfileViewModel;
class ProgressViewModel;
class ProgressRefreshNotifier;
class ProgressRepository;
class ResumableSessionStore;
class SessionEndAdvertising;
class StorePackDetailViewModel;
class StorePackImportStore;
class StorePackRepository;
class StoreViewModel;
class StudyNoteCardOriginStore;
class StudyPlanViewModel;
class StudyRendererPool;
class SyncConflictListViewModel;
class SyncConflictRepository;
class StudySessionViewModel;
class StudySettingsStore;
class SyncController;
class SyncCredentialBinding;
class SyncLifecycleCoordinator;
class SyncTriggerRelay;
struct AppContainerParts;
// The study-note side of the container.
class DeckRelatedNotesViewModel;
class NoteCardsViewModel;
class NotesListViewModel;
class StudyNoteEditorViewModel;
class StudyNoteLinkDirectory;
class StudyNoteRepository;
class UniversalSearchViewModel;
struct AppContainerNotes;
struct CardEditorSeed;
struct CredentialSession;
struct PersonalSyncScopeEpoch;
struct ImportSession;

// Reads a picked file into an import session in a pinned scope (the import controller's).
using PinnedImportParser = std::function<ImportSession(PinnedScope &, const QString &path)>;
struct ImportApplyObserver;
struct ImportSummary;
using PinnedImportApply =
    std::function<ImportSummary(PinnedScope &, const ImportSession &session, const ImportApplyObserver &observer)>;

class AppContainer {
public:
    // The platform seams; tests replace them. Empty members take the system's.
    struct Environment {
        // The user defaults (the application's file by default); the preview keeps its values in memory.
        std::function<std::shared_ptr<QSettings>()> openUserDefaults;
        std::shared_ptr<DateProvider> dateProvider;
        // Made when the Pomodoro controller is first asked for (the bundled chime by default).
        std::function<std::shared_ptr<PomodoroChime>()> makeChime;
        // Makes the study renderers' card reader hosts over web pages. None (the default, which the
        // in-memory and preview forms keep): hosts over a page that never loads, which show their
        // plain preview.
        CardReaderHostFactory makeStudyReaderHost;
        // Builds the account session controller over the container's credential relay. None: the live
        // form's controller on the configured backend; elsewhere an offline one that never reaches a
        // backend (the preview's has no relay).
        std::function<std::unique_ptr<AuthSessionController>(std::shared_ptr<AccountCredentialRelay>)>
            makeAuthSessionController;
        // Where the live form keeps this installation's identity. None: the machine's file in the
        // application's data folder (tests running several devices in one process give each its own).
        std::optional<QString> installationIdentityFile;
    };

    // What a preview library holds: the folders with their decks and cards, and decks outside any folder.
    struct PreviewLibrary {
        QList<Folder> folders;
        QList<Deck> unfiledDecks;
    };

    // The live form. Builds the store container on the store file (never in memory) and then everything
    // on its main context, and moves the earlier study settings of the user defaults in. Throws what
    // building the store container throws.
    AppContainer(const QString &storeFile, const QString &mediaFolder, const std::optional<QString> &legacyImagesFolder,
                 const std::optional<QString> &legacySyncStateFile, std::unique_ptr<PersistenceS3Migrator> migrator = nullptr,
                 Environment environment = {});
    // The stored graph over an in-memory store container, with the earlier settings' move; images in memory.
    [[nodiscard]] static std::unique_ptr<AppContainer> inMemory(std::shared_ptr<PersistenceController> persistence,
                                                                Environment environment = {});
    // The twins over the given library, or over the sample library with its goal target and activity
    // when given neither folders nor decks; nothing is stored anywhere.
    [[nodiscard]] static std::unique_ptr<AppContainer> preview(PreviewLibrary library = {}, Environment environment = {});

    ~AppContainer();
    AppContainer(const AppContainer &) = delete;
    AppContainer &operator=(const AppContainer &) = delete;

    // Kept, never used: the library lock stays held while the container lives.
    std::shared_ptr<LibraryLock> libraryLock;

    // The store container; none in the preview.
    [[nodiscard]] PersistenceController *persistence() const;
    // Whether scope-pinned reads run off the main thread (the live form only).
    [[nodiscard]] bool readsOffMain() const;

    [[nodiscard]] const std::shared_ptr<DateProvider> &dateProvider() const;
    [[nodiscard]] QDateTime now() const;
    [[nodiscard]] const std::shared_ptr<DeckRepository> &deckRepository() const;
    [[nodiscard]] const std::shared_ptr<ImageStorage> &imageStorage() const;
    [[nodiscard]] LocalMediaStore &mediaStore() const;
    [[nodiscard]] const std::shared_ptr<StudySettingsStore> &studySettingsStore() const;
    [[nodiscard]] const std::shared_ptr<DeckStudySettingsStore> &deckStudySettingsStore() const;
    [[nodiscard]] const std::shared_ptr<DeckStudyPlanStore> &studyPlanStore() const;
    // The timetable: stored in the selected data scope and staged for sync; empty in the preview.
    [[nodiscard]] const std::shared_ptr<CalendarRepository> &calendarRepository() const;
    [[nodiscard]] const std::shared_ptr<ProgressRepository> &progressRepository() const;
    [[nodiscard]] const std::shared_ptr<LearningHistoryStore> &learningHistoryStore() const;
    [[nodiscard]] const std::shared_ptr<LocalPreferencesStore> &localPreferencesStore() const;
    [[nodiscard]] const std::shared_ptr<ResumableSessionStore> &resumableSessionStore() const;
    [[nodiscard]] const std::shared_ptr<EditorDraftJournal> &editorDraftJournal() const;
    [[nodiscard]] const std::shared_ptr<StorePackImportStore> &storePackImportStore() const;
    [[nodiscard]] const std::shared_ptr<PomodoroStore> &pomodoroStore() const;
    // Where cards made from study notes came from; card deletions forget their card's origin here.
    [[nodiscard]] const std::shared_ptr<StudyNoteCardOriginStore> &studyNoteCardOriginStore() const;
    // The study-pack catalogue (empty until the built-in packs are supplied).
    [[nodiscard]] const std::shared_ptr<StorePackRepository> &storePackRepository() const;
    [[nodiscard]] const std::shared_ptr<BridgedLearningEngine> &learningEngine() const;
    [[nodiscard]] ProgressRefreshNotifier &progressRefreshNotifier() const;
    // Every synced store's commits arrive here as local-mutation triggers; none in the preview.
    [[nodiscard]] const std::shared_ptr<SyncTriggerRelay> &syncTriggerRelay() const;
    // The one sync controller of the run, over the run's one engine (local-only, so "Off", until the
    // stored sync persistence exists); applied incoming changes signal the progress refresh.
    [[nodiscard]] SyncController &syncController() const;
    // The lifecycle coordinator over that controller, made on first use with the standard
    // configuration (a foreground refresh every 900 s) and kept; not started here.
    [[nodiscard]] SyncLifecycleCoordinator &syncLifecycle();
    // Sync ends for the rest of the run, as the application quits: the running cycle is cancelled
    // (its request aborted) and no other starts. Runs the event loop until that cycle has ended, at
    // most `bound`; true when it ended (at once when none ran).
    bool stopSync(std::chrono::milliseconds bound);
    // The device's local profile, read when the container was built.
    [[nodiscard]] LocalProfileCoordinator &localProfile() const;
    // Made on first use and kept for the run.
    [[nodiscard]] PomodoroController &pomodoro();
    [[nodiscard]] SessionEndAdvertising &sessionEndAdvertising();
    // The review screens' front and back card readers over the container's image storage, with
    // their media prefetcher.
    [[nodiscard]] StudyRendererPool &studyRenderers();
    // The environment's maker of card reader hosts over real pages; empty in the forms without any.
    [[nodiscard]] const CardReaderHostFactory &studyReaderHostMaker() const;
    // Scope-pinned work on the container's own thread pool, each run with a fresh store context; none
    // unless reads run off the main thread.
    [[nodiscard]] PinnedScopeRunner *pinnedScopeRunner() const;
    // Only where reads run off the main thread (a programming error elsewhere, thrown as logic_error).
    template <typename T>
    [[nodiscard]] QCoro::Task<T> performInPinnedScope(CancellationToken cancellation,
                                                      std::function<T(PinnedScope &)> operation) const
    {
        PinnedScopeRunner *runner = pinnedScopeRunner();
        if (!runner)
            throw std::logic_error("this container runs no work off the main thread");
        return runner->performInPinnedScope<T>(std::move(cancellation), std::move(operation));
    }
    // The active deck with its cards, read off the main thread in the live form; elsewhere read at once
    // on the main context. Nothing when the deck is absent or the caller cancelled.
    [[nodiscard]] QCoro::Task<std::optional<Deck>> loadDeckOffMain(const QUuid &deckID,
                                                                   CancellationToken cancellation = {}) const;
    // The folder tree, read once off the main thread in the live form; elsewhere read at once.
    [[nodiscard]] QCoro::Task<std::optional<FolderLibrarySnapshot>>
    readFolderSnapshotOffMain(bool includesCards, CancellationToken cancellation = {}) const;

    // The account callbacks on the scope provider; none in the preview. A selection that changes the
    // selected scope is followed, on the main queue, by a progress change.
    [[nodiscard]] SyncCredentialBinding *credentialBinding() const;
    // The relay between the session controller and the data scopes, its callbacks on the credential
    // binding (none in the preview, whose controller has no relay); and the one session controller.
    [[nodiscard]] const std::shared_ptr<AccountCredentialRelay> &accountCredentialRelay() const;
    [[nodiscard]] AuthSessionController &authSessionController() const;
    // The sync client's session binding: the relay's credential session while `epoch` is the scope
    // provider's current epoch and the selected scope is not awaiting an ownership decision, and, for
    // an account scope, only when it is the relay's account's. Nothing otherwise, and in the preview.
    // Any thread; never fails.
    [[nodiscard]] std::optional<CredentialSession> syncSessionBinding(const PersonalSyncScopeEpoch &epoch) const;
    // The backend's sync and media clients, both bound through `syncSessionBinding`: they send only
    // once pinned to a scope epoch that has a session. The live form's go over HTTP to the configured
    // backend (a sync transport of their own that refuses redirects to another origin); elsewhere the
    // sync client is the local-only one that never sends, and there is no media client.
    [[nodiscard]] const std::shared_ptr<PersonalSyncClient> &personalSyncClient() const;
    [[nodiscard]] const std::shared_ptr<MediaSyncClient> &mediaSyncClient() const;

    // The media step of every open: the earlier image folder's files come over, the earlier index is
    // merged when a path is given (answered only then), and every image that cards and study notes
    // show is recorded under its owner. Nothing without the library's media folder. Never fails.
    [[nodiscard]] std::optional<EarlierMediaIndexImport> importLegacyMediaIndex(const std::optional<QString> &indexFile);

    // The progress screens, over the container's stores and progress-refresh signal; each loads when
    // first asked to. Home and profile read a few small figures on the main thread; the progress
    // figures read every card's state and the review history, so the live form loads them in a pinned
    // scope off the main thread (the other forms on the spot). A daily goal they save signals a
    // progress change, which reloads the other screens; the saving one reloads once, after its save.
    [[nodiscard]] std::unique_ptr<HomeViewModel> makeHomeViewModel() const;
    [[nodiscard]] std::unique_ptr<ProgressViewModel> makeProgressViewModel() const;
    [[nodiscard]] std::unique_ptr<ProfileViewModel> makeProfileViewModel() const;

    // The calendar screens' model over the container's timetable, decks, study plans and progress, with
    // today from the clock and the zone current at this call, reloading on the progress-refresh signal
    // while it is on screen. Loads nothing until first shown or navigated.
    [[nodiscard]] std::unique_ptr<CalendarViewModel> makeCalendarViewModel() const;

    // The plan sheet of a deck (its folder and scheduler from the deck's header; the default scheduler
    // when the deck is gone) or of a folder (the scheduler of the first deck directly inside it), loaded.
    [[nodiscard]] std::unique_ptr<StudyPlanViewModel> makeStudyPlanViewModelForDeck(const QUuid &deckID) const;
    [[nodiscard]] std::unique_ptr<StudyPlanViewModel> makeStudyPlanViewModelForFolder(const QUuid &folderID) const;
    // One review launch, its session built at once; a deck that no longer exists leaves no session.
    [[nodiscard]] std::unique_ptr<StudySessionViewModel>
    makeStudySessionViewModel(const QUuid &deckID, const std::optional<std::set<ReviewFilter>> &filters = std::nullopt,
                              bool resume = false, bool resolvesImageData = false,
                              const std::optional<QList<QUuid>> &cardIDs = std::nullopt,
                              const std::optional<StudyPreset> &presetOverride = std::nullopt) const;
    // The same session with its library reads (the deck's cards, today's plan, the paused session's
    // cards) made off the main thread in the selected scope, then started on the calling thread; the
    // other forms build it at once. Never fails: a read that fails builds the session on the spot.
    [[nodiscard]] QCoro::Task<std::unique_ptr<StudySessionViewModel>>
    prepareStudySessionViewModel(QUuid deckID, std::optional<std::set<ReviewFilter>> filters, bool resume,
                                 bool resolvesImageData, std::optional<QList<QUuid>> cardIDs) const;

    // The library tree. With loadsOffMain in the live form it starts empty and reads the tree off the
    // main thread on its first load; otherwise the tree is read at once.
    [[nodiscard]] std::unique_ptr<FoldersViewModel> makeFoldersViewModel(bool includesCards, bool loadsOffMain) const;
    // The archive, read once; its restores and purges are reported through onLibraryChanged.
    [[nodiscard]] std::unique_ptr<ArchiveViewModel> makeArchiveViewModel(std::function<void()> onLibraryChanged) const;
    // The study filters and counts of one deck, read at once.
    [[nodiscard]] std::unique_ptr<DeckDetailViewModel> makeDeckDetailViewModel(const QUuid &deckID) const;
    // The card grid of one deck: the grid prepared for that deck under the selected data scope when one
    // is held (the container then lets go of it), else a new one. The live form shows the deck's header
    // and reads its cards off the main thread; the other forms read the deck at once.
    [[nodiscard]] std::unique_ptr<CardsGridViewModel> makeCardsGridViewModel(const QUuid &deckID);
    // Builds the grid of the given deck in advance and starts its load, unless one is already held for
    // that deck under the selected data scope; a grid held for another deck or scope is dropped. Only
    // with a store container (none in the preview, which answers nothing). Answers the held grid.
    CardsGridViewModel *prepareCardsGrid(const Deck &deck);

    // The card editor of one deck: an existing card (loaded at once; none when it is not in that
    // deck) or a new one starting from the first seed, over the container's stores and media.
    [[nodiscard]] std::unique_ptr<CardEditorViewModel>
    makeCardEditorViewModel(const QUuid &deckID, const std::optional<QUuid> &cardID, const QList<CardEditorSeed> &seeds) const;
    // The cards of one mastery level, 60 a page, from the container's progress store.
    [[nodiscard]] std::unique_ptr<MasteryCardListViewModel> makeMasteryCardListViewModel(MasteryLevel level,
                                                                                         qint64 totalCount) const;
    // The conflicts and rejected items of the selected scope and their resolution: the stored conflict
    // store (an empty twin in the preview), one for the run.
    [[nodiscard]] const std::shared_ptr<SyncConflictRepository> &conflictRepository() const;
    // The conflicts sheet's lists over that store, whose resolutions end with `onResolved` (the sync
    // status refresh).
    [[nodiscard]] std::unique_ptr<SyncConflictListViewModel>
    makeSyncConflictListViewModel(std::function<void()> onResolved) const;
    // The same, whose resolutions refresh the status the sync controller publishes.
    [[nodiscard]] std::unique_ptr<SyncConflictListViewModel> makeSyncConflictListViewModel() const;
    // The file import controller over the given interchange service. In the live form, given a parser
    // for pinned work, it reads and parses picked files off the main thread in a fresh store context
    // pinned to the selected data scope; otherwise it reads them on the main thread. Likewise, given
    // an apply for pinned work (a service over the context it is handed), it stores confirmed imports
    // off the main thread, the library's main context seeing them once that context commits.
    [[nodiscard]] std::unique_ptr<InterchangeImportController>
    makeInterchangeImportController(std::shared_ptr<const InterchangeImporting> service, PinnedImportParser parsePinned,
                                    PinnedImportApply applyPinned = {}) const;
    // The interchange service over the given deck repository, the container's media store (which may
    // be called from any thread) and its image storage (a fresh one of the same "Media" folder where
    // the library has one). Callable from any thread; the service must not outlive the container.
    [[nodiscard]] std::shared_ptr<InterchangeService> makeInterchangeService(std::shared_ptr<DeckRepository> deckRepository) const;
    // The same over a fresh deck repository on the pinned run's context, scope pinned; for that run only.
    [[nodiscard]] std::shared_ptr<InterchangeService> makeInterchangeService(PinnedScope &scope) const;
    // The window's service, over the container's own deck repository (main thread).
    [[nodiscard]] std::shared_ptr<InterchangeService> makeInterchangeService() const;
    // One export of a deck or folder tree in a format: in the live form off the main thread with a
    // service on a fresh context, dropped as OperationCancelled when the selected data scope changed
    // meanwhile or the token was set; elsewhere at once with the container's stores. Fails as the
    // service's export does.
    [[nodiscard]] QCoro::Task<ExportDocument> exportDocument(InterchangeService::ExportScope scope, InterchangeFormat format,
                                                             CancellationToken cancellation = {}) const;
    // What the import controller's preparer runs in its pinned scope: the picked file's bytes read by
    // a service on that scope's fresh context.
    [[nodiscard]] PinnedImportParser prepareImport() const;
    // What the import controller's applier runs in its pinned scope: a confirmed session stored by a
    // service whose deck repository stages its sync rows in outboxes on that scope's context, so the
    // rows and their outbox entries are saved in the one commit.
    [[nodiscard]] PinnedImportApply applyImport() const;
    // The study-pack catalogue, read at once, and one pack's page that imports it as a deck.
    [[nodiscard]] std::unique_ptr<StoreViewModel> makeStoreViewModel() const;
    [[nodiscard]] std::unique_ptr<StorePackDetailViewModel> makeStorePackDetailViewModel(const QUuid &packID) const;

    // Study notes: the stored note repository on the main context (with the content outbox, without a
    // fault hook) in the live and in-memory forms, an empty twin in the preview. Over a store the
    // off-main loaders read through a read-only repository on the pinned context; tests may give
    // another here.
    [[nodiscard]] const std::shared_ptr<StudyNoteRepository> &studyNoteRepository() const;
    using StudyNoteRepositoryOnContext = std::function<std::shared_ptr<StudyNoteRepository>(PinnedScope &)>;
    void setStudyNoteRepositoryOnContext(StudyNoteRepositoryOnContext makeRepository);
    // The folders and decks notes link to, read from the container's deck repository at each call; made
    // once and shared by the note editor and the note's cards.
    [[nodiscard]] const std::shared_ptr<StudyNoteLinkDirectory> &studyNoteLinkDirectory() const;
    // Whether the notes loaders run off the main thread: the live form with a note repository on a context.
    [[nodiscard]] bool readsNotesOffMain() const;
    // One open note; none when the note has no stored document.
    [[nodiscard]] std::unique_ptr<StudyNoteEditorViewModel> makeStudyNoteEditorViewModel(const QUuid &noteID) const;
    [[nodiscard]] std::unique_ptr<NoteCardsViewModel> makeNoteCardsViewModel(const QUuid &noteID) const;
    // The notes of a folder (none: every note). Loading off the main thread, the list starts from the
    // notes last read off the main thread when they were read in the data scope still selected.
    [[nodiscard]] std::unique_ptr<NotesListViewModel> makeNotesListViewModel(const std::optional<QUuid> &folderID,
                                                                             bool loadsOffMain) const;
    [[nodiscard]] std::unique_ptr<UniversalSearchViewModel> makeUniversalSearchViewModel() const;
    [[nodiscard]] std::unique_ptr<DeckRelatedNotesViewModel> makeDeckRelatedNotesViewModel(const QUuid &deckID,
                                                                                           bool loadsOffMain) const;

private:
    explicit AppContainer(std::unique_ptr<AppContainerParts> parts);
    [[nodiscard]] std::unique_ptr<CardsGridViewModel> buildCardsGrid(const QUuid &deckID,
                                                                     std::optional<Deck> initialDeck) const;

    std::unique_ptr<AppContainerParts> m_parts;
    // Made on first use; shared with the notes loaders it starts.
    [[nodiscard]] AppContainerNotes &notesState() const;
    mutable std::shared_ptr<AppContainerNotes> m_notes;
};

} // namespace tavrel
