#pragma once

// The container's graph as its forms build it: the stored graph over a store container (live or in
// memory) and the preview's twins. Only AppContainer and its forms include this header.

#include "App/AppContainer.h"
#include "LibraryLocation/ScopeValues.h"

#include <QSettings>
#include <QThreadPool>

#include <memory>

namespace tavrel {

class InstallationIdentity;
class LearningFoldInputProviding;
class MediaSyncClient;
class PersonalSyncClient;
class PersonalSyncEngine;
class ProfileRepository;
class ReviewEventCommitting;
class ReviewScheduler;
class StoredContentOutbox;
class StoredDeckStudySettingsStore;
class StoredLearningHistoryStore;
class StoredLearningOutbox;
class StoredPersonalSync;
class StoredStudySettingsStore;
class StudyRendererPool;
class SyncConflictRepository;
class SyncController;
class SyncLifecycleCoordinator;
class SyncTriggerRelay;

// The sync session binding's sources: the relay's credential session while the epoch asked about is
// the scope provider's current one (see AppContainer::syncSessionBinding). Any thread.
struct SyncSessionSource {
    std::shared_ptr<PersistenceController> persistence;
    std::shared_ptr<AccountCredentialRelay> credentialRelay;

    [[nodiscard]] std::optional<CredentialSession> session(const PersonalSyncScopeEpoch &epoch) const;
};

// Members are destroyed in reverse order: everything that refers to the store container, the scope
// provider or an outbox is declared after it.
struct AppContainerParts {
    AppContainerParts();
    ~AppContainerParts();

    std::shared_ptr<PersistenceController> persistence; // none in the preview
    bool readsOffMain = false;
    // The image storage is the library's "Media" folder, so the earlier media index and images can come over.
    bool hasLibraryMediaFolder = false;
    std::shared_ptr<QSettings> userDefaults; // none in the preview
    std::shared_ptr<DateProvider> dateProvider;
    std::function<std::shared_ptr<PomodoroChime>()> makeChime;
    CardReaderHostFactory makeStudyReaderHost;
    std::shared_ptr<BridgedLearningEngine> engine;
    std::shared_ptr<ReviewScheduler> scheduler;

    // Every store that commits synced content tells the sync triggers through it; held until sync
    // attaches. None in the preview.
    std::shared_ptr<SyncTriggerRelay> syncTriggerRelay;
    // The object-store side: outboxes on the main context, and the concrete stores the start-up move uses.
    std::unique_ptr<InstallationIdentity> installationIdentity;
    std::unique_ptr<StoredContentOutbox> contentOutbox;
    std::unique_ptr<StoredLearningOutbox> learningOutbox;
    std::shared_ptr<StoredStudySettingsStore> storedStudySettings;
    std::shared_ptr<StoredDeckStudySettingsStore> storedDeckStudySettings;
    std::unique_ptr<SyncCredentialBinding> credentialBinding;
    // After the binding its callbacks call, and before the controller that holds it.
    std::shared_ptr<AccountCredentialRelay> credentialRelay;
    std::unique_ptr<AuthSessionController> authSession;
    // What the sync clients' session binding reads; the clients hold it weakly, so a binding called
    // after the container went answers none. None in the preview.
    std::shared_ptr<SyncSessionSource> syncSessionSource;
    std::shared_ptr<PersonalSyncClient> personalSyncClient;
    std::shared_ptr<MediaSyncClient> mediaSyncClient;

    // What the container hands out. The history is declared before the deck repository, which stages
    // its scheduler-policy events through it.
    std::shared_ptr<LearningHistoryStore> learningHistory;
    std::shared_ptr<ReviewEventCommitting> reviewCommitter;               // writes every rating
    std::shared_ptr<const LearningFoldInputProviding> learningFoldInputs; // the history a rating folds
    std::shared_ptr<DeckRepository> deckRepository;
    std::shared_ptr<ProgressRepository> progressRepository;
    std::shared_ptr<StudySettingsStore> studySettings;
    std::shared_ptr<DeckStudySettingsStore> deckStudySettings;
    std::shared_ptr<DeckStudyPlanStore> studyPlans;
    std::shared_ptr<CalendarRepository> calendar;
    std::shared_ptr<LocalPreferencesStore> localPreferences;
    std::shared_ptr<ResumableSessionStore> resumableSession;
    std::shared_ptr<EditorDraftJournal> draftJournal;
    std::shared_ptr<StorePackImportStore> storePackImports;
    std::shared_ptr<PomodoroStore> pomodoroStore;
    std::shared_ptr<ProfileRepository> profileRepository;
    std::shared_ptr<ImageStorage> imageStorage;
    std::unique_ptr<LocalMediaStore> mediaStore;
    std::shared_ptr<StudyNoteCardOriginStore> studyNoteCardOrigins;
    std::shared_ptr<StudyNoteRepository> studyNotes;
    std::shared_ptr<StorePackRepository> storePackRepository;

    std::unique_ptr<ProgressRefreshNotifier> progressRefreshNotifier;
    std::unique_ptr<LocalProfileCoordinator> localProfile;
    std::unique_ptr<PomodoroController> pomodoro;
    std::unique_ptr<SessionEndAdvertising> sessionEndAdvertising;
    // Sync for the whole run: one engine, the controller over it (attached to the relay as the last
    // step of every form) and the lifecycle coordinator, made on first use. Declared after the stores
    // and the progress signal they reach, so they go first.
    // The sync bookkeeping over the main context in the stored forms: the live engine's, and the
    // conflict store's everywhere. Without live sync it has no media client, so a cloud side with
    // images cannot be taken and says so. None in the preview.
    std::shared_ptr<StoredPersonalSync> syncPersistence;
    // The stored conflict store over the main context (the twin in the preview), for the whole run.
    std::shared_ptr<SyncConflictRepository> conflictRepository;
    std::shared_ptr<PersonalSyncEngine> syncEngine;
    std::unique_ptr<SyncController> syncController;
    std::unique_ptr<SyncLifecycleCoordinator> syncLifecycle;
    // The renderers' prefetches run on a pool of their own, declared first so that it waits for
    // them after the renderers are gone.
    std::unique_ptr<QThreadPool> studyRendererThreads;
    std::unique_ptr<StudyRendererPool> studyRenderers;

    // Last, so the pool waits for its runs before anything else goes.
    std::unique_ptr<QThreadPool> threadPool;
    std::unique_ptr<PinnedScopeRunner> pinnedScope;

    // One card grid built ahead for a deck, valid while the data-scope selection it was built under
    // holds. Goes first, before the runner its load may still be awaiting.
    struct PreparedCardsGrid {
        QUuid deckID;
        SyncScopeSnapshot scope;
        std::unique_ptr<CardsGridViewModel> grid;
    };
    std::optional<PreparedCardsGrid> preparedCardsGrid;
};

// Where the stored graph keeps its images.
struct AppContainerImages {
    // None: images in memory with an in-memory media index.
    std::optional<QString> mediaFolder;
    std::optional<QString> legacyImagesFolder;
};

// How a form builds its session controller when the environment gives no maker.
enum class AppContainerSessionForm { live, offline };

// The stored graph on the store container's main context, then the earlier study settings' move.
[[nodiscard]] std::unique_ptr<AppContainerParts> makeStoredAppContainerParts(std::shared_ptr<PersistenceController> persistence,
                                                                            const AppContainerImages &images,
                                                                            AppContainer::Environment environment,
                                                                            AppContainerSessionForm sessionForm);
// The sync engine and controller of a form, the controller attached to the relay where there is one:
// the last step of every form, so that local changes signalled while the stores were built are
// handed over once. The live form syncs its store with the backend; the others run the local-only
// engine, which is always signed out.
void addSyncController(AppContainerParts &parts, AppContainerSessionForm sessionForm);
// The conflict store of a form: the stored store over the main context, the scope provider and the
// sync bookkeeping, firing the relay's local-change trigger after a resolution that leaves work for
// sync; the twin, holding nothing, where there is no store (the preview). After addSyncController.
void addConflictRepository(AppContainerParts &parts);
// The sync session source and the sync and media clients over the parts' session controller: over
// HTTP to the live backend configuration in the live form, the local-only twin elsewhere.
void addSyncClients(AppContainerParts &parts, AppContainerSessionForm sessionForm);

[[nodiscard]] std::unique_ptr<AppContainerParts> makePreviewAppContainerParts(const AppContainer::PreviewLibrary &library,
                                                                             AppContainer::Environment environment);

} // namespace tavrel
