/*
 * Builds the object graph behind the application container in two shapes, one over a store
 * container and one held in memory, and returns it as a single AppContainerParts. Both begin with
 * the same common parts, fill in stores, media and a session controller, and finish with the same
 * four helpers for sync clients, local profile, sync controller and conflict store. In the stored
 * graph the stores share one main context, one scope provider and one change callback, so an edit
 * in whichever store reports to the same relay. The order of construction matters throughout,
 * because later objects take references or raw pointers to earlier ones.
 */
#include "App/AppContainerForms.h"

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthSessionController.h"
#include "Accounts/BackendConfiguration.h"
#include "App/MockDataFactory.h"
#include "App/SessionEndAdvertising.h"
#include "App/SyncCredentialBinding.h"
#include "CardContent/ImageStorage.h"
#include "Editor/StudyRendererPool.h"
#include "Engine/BridgedLearningEngine.h"
#include "Engine/BridgedReviewScheduler.h"
#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/TwoStepReviewCommitter.h"
#include "Library/CalendarRepository.h"
#include "Library/EditorDraft.h"
#include "Library/InMemoryDeckRepository.h"
#include "Library/ProfileRepository.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/LocalImageStorage.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaIndex.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "Notes/StudyNoteRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Repositories/LocalDeckRepository.h"
#include "StorePacks/MockProgressRepository.h"
#include "StorePacks/StorePackRepository.h"
#include "Stores/EarlierStudySettingsMove.h"
#include "Stores/LocalCalendarRepository.h"
#include "Stores/LocalProgressRepository.h"
#include "Stores/LocalStudyNoteCardOriginStore.h"
#include "Stores/LocalStudyNoteRepository.h"
#include "Stores/PreferenceStores.h"
#include "Stores/StoredDeckStudyPlanStore.h"
#include "Stores/StoredLearningHistoryStore.h"
#include "Stores/StoredStudySettingsStores.h"
#include "Sync/SyncTriggerRelay.h"
#include "Stores/SystemPomodoroChime.h"
#include "Stores/UserDefaults.h"
#include "Stores/UserDefaultsPomodoroStore.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/LocalPreferencesStore.h"
#include "Study/PomodoroStore.h"
#include "Study/ResumableSessionStore.h"
#include "Sync/Engine/PersonalSyncEngine.h"
#include "Sync/Http/FileInstallationIdentityProvider.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredContentOutbox.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "Sync/SyncController.h"
#include "Sync/SyncLifecycleCoordinator.h"
#include "ViewModels/Library/CardsGridViewModel.h"
#include "ViewModels/Progress/LocalProfileCoordinator.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"
#include "ViewModels/Study/PomodoroController.h"

#include <QPointer>
#include <QTimeZone>

namespace tavrel {

// Defaulted here and not in the header, which only forward-declares many of the classes held by
// unique_ptr. Destroying such a member needs the complete type, and the constructor needs it too,
// since it must be able to destroy the members already built if a later one throws. A new
// unique_ptr member therefore needs its class's header included in this file.
AppContainerParts::AppContainerParts() = default;
AppContainerParts::~AppContainerParts() = default;

namespace {

// What every form shares: the clock, the engine bridge, the chime factory and the progress signal.
std::unique_ptr<AppContainerParts> appContainerCommonParts(AppContainer::Environment &environment)
{
    // The environment is taken by reference and partly emptied here: the clock, the chime factory
    // and the reader host factory are moved out. Callers may still use its other members
    // afterwards, as both forms do with makeAuthSessionController, but must read these three from
    // the parts.
    auto parts = std::make_unique<AppContainerParts>();
    parts->dateProvider = environment.dateProvider ? std::move(environment.dateProvider)
                                                   : std::make_shared<SystemDateProvider>();
    // The fallback is a factory, so no system chime exists until somebody calls it, and each call
    // makes a new one. The explicit conversion gives the lambda the base pointer as its return
    // type.
    parts->makeChime = environment.makeChime ? std::move(environment.makeChime)
                                             : [] { return std::shared_ptr<PomodoroChime>(std::make_shared<SystemPomodoroChime>()); };
    parts->makeStudyReaderHost = std::move(environment.makeStudyReaderHost);
    parts->engine = std::make_shared<BridgedLearningEngine>();
    parts->scheduler = std::make_shared<BridgedReviewScheduler>();
    parts->progressRefreshNotifier = std::make_unique<ProgressRefreshNotifier>();
    // No account profile is kept on this platform: the figures name the local profile.
    parts->profileRepository = std::make_shared<InMemoryProfileRepository>();
    // The packs that ship with the application, in every form.
    parts->storePackRepository = std::make_shared<LocalStorePackRepository>(LocalStorePackRepository::builtInPacks());
    return parts;
}

// Once the preferences store is chosen.
void addLocalProfile(AppContainerParts &parts)
{
    parts.localProfile = std::make_unique<LocalProfileCoordinator>(parts.localPreferences);
}

// Puts five small stores on one QSettings object, so they share a single key space. The object is
// also kept in the parts, because the stored form later hands it to the live session controller
// and to the move of earlier study settings.
void addUserDefaultsStores(AppContainerParts &parts, const std::shared_ptr<QSettings> &defaults)
{
    parts.userDefaults = defaults;
    parts.localPreferences = std::make_shared<UserDefaultsLocalPreferencesStore>(defaults);
    parts.resumableSession = std::make_shared<UserDefaultsResumableSessionStore>(defaults);
    parts.draftJournal = std::make_shared<UserDefaultsEditorDraftJournal>(defaults);
    parts.storePackImports = std::make_shared<UserDefaultsStorePackImportStore>(defaults);
    parts.pomodoroStore = std::make_shared<UserDefaultsPomodoroStore>(defaults);
}

} // namespace

// Order to keep: persistence, then the outboxes and the relay, then the history, the decks and the
// stores over them, then the session, and sync at the end. Each step dereferences or takes the
// address of something an earlier step put into the parts, so moving one up can mean using a null
// pointer.
std::unique_ptr<AppContainerParts> makeStoredAppContainerParts(std::shared_ptr<PersistenceController> persistence,
                                                               const AppContainerImages &images,
                                                               AppContainer::Environment environment,
                                                               AppContainerSessionForm sessionForm)
{
    auto parts = appContainerCommonParts(environment);
    AppContainerParts &p = *parts;
    p.persistence = std::move(persistence);
    // Read through the parts because the parameter was emptied by the move above. The reference
    // stays good as long as the parts keep their persistence controller, which is declared first
    // there and so destroyed last.
    const std::shared_ptr<store::ModelContainer> &container = p.persistence->container();
    store::ModelContext context = container->mainContext();
    LocalDataScopeProvider &scope = p.persistence->scopeProvider();
    const std::shared_ptr<DateProvider> clockSource = p.dateProvider;
    // Captures the provider by shared pointer, so a copy of the clock remains valid after this
    // function returns. It asks the provider at every call and never freezes a time.
    const auto clock = [clockSource] { return clockSource->now(); };
    // Read once and given to both the learning outbox and the progress calendar, so the two start
    // from the same zone. A later change of the system zone does not alter this value.
    const QTimeZone zone = QTimeZone::systemTimeZone();

    addUserDefaultsStores(p, environment.openUserDefaults ? environment.openUserDefaults()
                                                          : UserDefaults::openForApplication());

    // Both outboxes work on the main context, so their rows are saved or rolled back with each store's.
    // The application's installation identity is this machine's file (or the one the environment
    // names); the in-memory form keeps nothing on disk.
    if (sessionForm == AppContainerSessionForm::live)
        p.installationIdentity = std::make_unique<FileInstallationIdentityProvider>(
            environment.installationIdentityFile ? environment.installationIdentityFile
                                                 : FileInstallationIdentityProvider::defaultFilePath());
    else
        p.installationIdentity = std::make_unique<InMemoryInstallationIdentity>();
    p.contentOutbox = std::make_unique<StoredContentOutbox>(context, scope, clock);
    // Takes the installation identity by reference, so the identity has to be chosen before this
    // line. The parts also declare it ahead of the outboxes, which makes it outlive them.
    p.learningOutbox = std::make_unique<StoredLearningOutbox>(context, scope, *p.installationIdentity, clock, zone);

    // Created before the stores that hold its callback; the sync controller attaches it last.
    p.syncTriggerRelay = std::make_shared<SyncTriggerRelay>();
    // One hooks value is copied into the stores below; the deck and progress repositories take
    // just the callback from it. A store built without it could still stage work in its outbox,
    // but would not tell the relay about it.
    StoreCommitHooks syncWorthy;
    syncWorthy.onSyncWorthyCommit = SyncTriggerRelay::localChangeCallback(p.syncTriggerRelay);

    // One object serves three roles: the history that is read, the committer of ratings and the
    // source of fold inputs. The concrete pointer is kept in a local because the deck repository
    // needs policyStager().
    auto history = std::make_shared<StoredLearningHistoryStore>(context, scope, *p.learningOutbox, syncWorthy);
    p.learningHistory = history;
    p.reviewCommitter = history;
    p.learningFoldInputs = history;

    LocalDeckRepository::Collaborators deckWith;
    deckWith.outbox = p.contentOutbox.get();
    // A raw pointer into the history object, which p.learningHistory keeps alive. Replacing that
    // member later without rebuilding the deck repository could leave this pointer dangling.
    deckWith.policyStager = &history->policyStager();
    deckWith.now = clock;
    deckWith.onSyncWorthyCommit = syncWorthy.onSyncWorthyCommit;
    p.deckRepository = std::make_shared<LocalDeckRepository>(context, scope, std::move(deckWith));
    LocalStudyNoteCardOriginStore::Collaborators originWith;
    originWith.outbox = p.contentOutbox.get();
    originWith.hooks = syncWorthy;
    p.studyNoteCardOrigins = std::make_shared<LocalStudyNoteCardOriginStore>(context, scope, std::move(originWith));
    LocalStudyNoteRepository::Collaborators notesWith;
    notesWith.outbox = p.contentOutbox.get();
    notesWith.hooks = syncWorthy;
    p.studyNotes = std::make_shared<LocalStudyNoteRepository>(context, scope, std::move(notesWith));

    LocalProgressRepository::Collaborators progressWith;
    progressWith.outbox = p.contentOutbox.get();
    progressWith.onSyncWorthyCommit = syncWorthy.onSyncWorthyCommit;
    // Needs p.deckRepository to be set already, as the pointer is passed on in its present state.
    p.progressRepository = std::make_shared<LocalProgressRepository>(p.deckRepository, context, p.dateProvider,
                                                                     LocalProgressCalendar(zone), scope,
                                                                     std::move(progressWith));

    // The settings stores are held twice, by concrete type for the start-up move further down and
    // by interface for the rest of the container. Both pointers must go on naming the same object,
    // or moved settings would land in a store nobody reads.
    p.storedStudySettings = std::make_shared<StoredStudySettingsStore>(context, scope, *p.contentOutbox, syncWorthy);
    p.storedDeckStudySettings = std::make_shared<StoredDeckStudySettingsStore>(context, scope, *p.contentOutbox,
                                                                               syncWorthy);
    p.studySettings = p.storedStudySettings;
    p.deckStudySettings = p.storedDeckStudySettings;
    StoredDeckStudyPlanStore::Collaborators planWith;
    planWith.outbox = p.contentOutbox.get();
    planWith.hooks = syncWorthy;
    p.studyPlans = std::make_shared<StoredDeckStudyPlanStore>(context, scope, std::move(planWith));
    LocalCalendarRepository::Collaborators calendarWith;
    calendarWith.outbox = p.contentOutbox.get();
    calendarWith.hooks = syncWorthy;
    p.calendar = std::make_shared<LocalCalendarRepository>(context, clock, scope, std::move(calendarWith));

    if (images.mediaFolder) {
        // Set only in this branch, so the flag and the folder-backed image storage go together.
        // With no media folder it keeps its default of false.
        p.hasLibraryMediaFolder = true;
        p.imageStorage = std::make_shared<LocalImageStorage>(*images.mediaFolder, images.legacyImagesFolder);
        // The index gets a context of its own: the media store is called from several threads and
        // touches it only under its lock, never the main context.
        p.mediaStore = std::make_unique<LocalMediaStore>(p.imageStorage, std::make_unique<StoredIndex>(container->newContext()),
                                                         clock);
    } else {
        p.imageStorage = std::make_shared<InMemoryImageStorage>();
        p.mediaStore = LocalMediaStore::withIndexFile(p.imageStorage, std::nullopt, clock);
    }

    // A sign-in that selects another scope puts other data behind every screen: the screens that
    // follow the progress signal read again, and work pinned to the old selection is dropped because
    // the selection it snapshotted changed.
    const QPointer<ProgressRefreshNotifier> notifier = p.progressRefreshNotifier.get();
    // The callback holds the notifier through a QPointer because the parts declare the binding
    // before the notifier, so at teardown the notifier is destroyed first. A call arriving in
    // between finds the pointer null and does nothing, where a plain pointer would dangle.
    p.credentialBinding = std::make_unique<SyncCredentialBinding>(scope, context, clock, [notifier] {
        if (notifier)
            notifier->notifyChange();
    });

    // The relay first, its callbacks on the binding, then the controller over it, which tells the
    // relay its first state.
    p.credentialRelay = std::make_shared<AccountCredentialRelay>();
    // Fetched once and then emptied field by field into the relay. All four are set before a
    // session controller receives the relay, so whatever the controller reports first already has
    // a receiver.
    SyncCredentialCallbacks callbacks = p.credentialBinding->callbacks();
    p.credentialRelay->setOnAccountSelected(std::move(callbacks.onAccountSelected));
    p.credentialRelay->setOnCredentialsChanged(std::move(callbacks.onCredentialsChanged));
    p.credentialRelay->setOnAccountDeleted(std::move(callbacks.onAccountDeleted));
    p.credentialRelay->setOnAccountDeletionRequested(std::move(callbacks.onAccountDeletionRequested));
    // A maker from the environment wins over the session form. For example, the live form with a
    // maker uses that maker's controller, yet still has the file-based installation identity and
    // live sync clients, because those follow sessionForm alone.
    if (environment.makeAuthSessionController) {
        p.authSession = environment.makeAuthSessionController(p.credentialRelay);
    } else if (sessionForm == AppContainerSessionForm::live) {
        AuthSessionController::LiveEnvironment live;
        live.userDefaults = p.userDefaults;
        p.authSession = AuthSessionController::makeLive(BackendConfiguration::live(p.userDefaults.get()),
                                                        p.credentialRelay, std::move(live));
    } else {
        p.authSession = AuthSessionController::makePreview(p.credentialRelay);
    }

    addSyncClients(p, sessionForm);

    addLocalProfile(p);
    // Runs once both settings stores and the deck repository exist, and before the sync controller
    // attaches, so changes it signals wait in the relay with the others from start-up.
    moveEarlierStudySettings(p.userDefaults, *p.storedStudySettings, *p.storedDeckStudySettings, *p.deckRepository);
    addSyncController(p, sessionForm);
    addConflictRepository(p);
    return parts;
}

// Leaves persistence, userDefaults, the outboxes, the credential binding and both relays null.
// Code working on the parts of either form has to check these before using them.
std::unique_ptr<AppContainerParts> makePreviewAppContainerParts(const AppContainer::PreviewLibrary &library,
                                                                AppContainer::Environment environment)
{
    auto parts = appContainerCommonParts(environment);
    AppContainerParts &p = *parts;
    const std::shared_ptr<DateProvider> clockSource = p.dateProvider;
    const auto clock = [clockSource] { return clockSource->now(); };

    // An empty preview shows the sample library, so every screen has something to show.
    const bool isSample = library.folders.isEmpty() && library.unfiledDecks.isEmpty();
    // The const reference is valid in both cases: it names the caller's list, or keeps a temporary
    // alive until the function ends. Only a library with neither folders nor unfiled decks counts
    // as empty, so one folder without decks is shown as given.
    const QList<Folder> &folders = isSample ? MockDataFactory::folders() : library.folders;
    auto decks = std::make_shared<InMemoryDeckRepository>(clock);
    // Flattens the library with unfiled decks first, then each folder's decks in folder order. Two
    // unfiled decks and a folder of three give five decks, and the cards follow in that same deck
    // order. Nothing removes duplicates, so a deck listed both as unfiled and in a folder would be
    // passed twice.
    QList<Deck> allDecks = library.unfiledDecks;
    QList<Flashcard> allCards;
    for (const Folder &folder : folders)
        allDecks.append(folder.decks);
    for (const Deck &deck : allDecks)
        allCards.append(deck.cards);
    decks->createContent(folders, allDecks, allCards);
    p.deckRepository = decks;
    // The sample figures go with the sample library only: a given library shows itself, with no
    // invented reviews or feed.
    p.progressRepository = std::make_shared<MockProgressRepository>(
        p.deckRepository, p.dateProvider,
        isSample ? MockDataFactory::dailyGoal() : DailyGoal{ProgressRepository::defaultDailyGoalTarget, 0},
        isSample ? MockDataFactory::activity() : QList<ActivityEvent>{});
    // Previews only: the live and stored forms keep the neutral local profile.
    p.profileRepository = std::make_shared<MockProfileRepository>(&MockDataFactory::profile);
    const auto memoryHistory = std::make_shared<InMemoryLearningHistoryStore>();
    p.learningHistory = memoryHistory;
    // The committer gets the deck repository and the history as two separate objects, unlike the
    // stored form, where the history itself commits. It must be given the same memoryHistory that
    // the fold inputs use, or ratings would be folded from a history they were not written to.
    p.reviewCommitter = std::make_shared<TwoStepReviewCommitter>(p.deckRepository, memoryHistory);
    p.learningFoldInputs = memoryHistory;
    p.studySettings = std::make_shared<InMemoryStudySettingsStore>();
    p.deckStudySettings = std::make_shared<InMemoryDeckStudySettingsStore>();
    p.studyPlans = std::make_shared<InMemoryDeckStudyPlanStore>();
    p.calendar = std::make_shared<InMemoryCalendarRepository>(); // the preview's timetable starts empty
    p.localPreferences = std::make_shared<InMemoryLocalPreferencesStore>();
    p.resumableSession = std::make_shared<InMemoryResumableSessionStore>();
    p.draftJournal = std::make_shared<InMemoryEditorDraftJournal>();
    p.storePackImports = std::make_shared<InMemoryStorePackImportStore>();
    p.pomodoroStore = std::make_shared<InMemoryPomodoroStore>();
    p.imageStorage = std::make_shared<InMemoryImageStorage>();
    p.mediaStore = LocalMediaStore::withIndexFile(p.imageStorage, std::nullopt, clock);
    p.studyNoteCardOrigins = std::make_shared<InMemoryStudyNoteCardOriginStore>();
    p.studyNotes = std::make_shared<InMemoryStudyNoteRepository>();
    // Nothing is stored, so no account's data could be selected: the controller has no relay.
    p.authSession = environment.makeAuthSessionController ? environment.makeAuthSessionController(nullptr)
                                                          : AuthSessionController::makePreview();
    // Must follow the choice of session controller, which the clients are built over. The offline
    // form is fixed here, even when the environment supplied its own controller.
    addSyncClients(p, AppContainerSessionForm::offline);
    addLocalProfile(p);
    addSyncController(p, AppContainerSessionForm::offline);
    addConflictRepository(p);
    return parts;
}

} // namespace tavrel
