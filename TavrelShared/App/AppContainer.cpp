/*
 * Wires the app's stores, engine and controllers together and builds the view models over them.
 * All state sits in one AppContainerParts, which the constructors and the two factories fill in
 * different ways. The constructor that takes file paths adds a thread pool and a pinned scope
 * runner; whether that runner is there decides if heavy reads go off the main thread or happen on
 * the spot. Most view models are built anew for each call over the same shared stores, while the
 * pomodoro, the session-end advertising and a prepared cards grid are kept in the parts.
 */
#include "App/AppContainer.h"

#include "Accounts/AccountCredentialRelay.h"
#include "Accounts/AuthSessionController.h"
#include "App/AppContainerForms.h"
#include "App/AppContainerProgress.h"
#include "App/OffMainReads.h"
#include "App/SessionEndAdvertising.h"
#include "App/SyncCredentialBinding.h"
#include "CardContent/ImageStorage.h"
#include "Engine/BridgedLearningEngine.h"
#include "Foundation/DateProvider.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/UseCases/SubmitReviewRatingUseCase.h"
#include "Library/DeckRepository.h"
#include "Library/ProfileRepository.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/LibraryLock.h"
#include "LibraryLocation/PersistenceController.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "Media/LocalMediaStore.h"
#include "Notes/StudyNoteCardOriginStore.h"
#include "ObjectStore/ModelContainer.h"
#include "Progress/HomeSnapshot.h"
#include "Progress/LoadProgressAnalyticsUseCase.h"
#include "Progress/ProfileStats.h"
#include "Progress/ProgressRepository.h"
#include "Progress/ProgressSnapshot.h"
#include "Progress/StudyActivity.h"
#include "Repositories/LocalDeckRepository.h"
#include "StorePacks/StorePackRepository.h"
#include "Stores/StoredDeckStudyPlanStore.h"
#include "Study/DeckStudyPlanStore.h"
#include "Study/DeckStudySettingsStore.h"
#include "Study/LocalPreferencesStore.h"
#include "Study/PomodoroStore.h"
#include "Study/ResumableSessionStore.h"
#include "Study/StudySettingsStore.h"
#include "Study/UseCases/BuildStudyPlanQueueUseCase.h"
#include "Study/UseCases/LearningEngineUseCases.h"
#include "Study/UseCases/StudyPlanEvaluation.h"
#include "Study/UseCases/StudyPlanResolution.h"
#include "ViewModels/Library/ArchiveViewModel.h"
#include "ViewModels/Library/CardsGridViewModel.h"
#include "ViewModels/Library/DeckDetailViewModel.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/LocalProfileCoordinator.h"
#include "ViewModels/Progress/ProfileViewModel.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"
#include "ViewModels/Progress/ProgressViewModel.h"
#include "ViewModels/Study/PomodoroController.h"
#include "ViewModels/Study/StudyPlanViewModel.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QPointer>
#include <QTimeZone>

namespace tavrel {

namespace {

// A value read on the spot, handed over as the off-main readers hand theirs.
template <typename T>
QCoro::Task<T> readyOffMainResult(T value)
{
    // Awaits nothing: the caller has already done the read, and the task only carries its result.
    // This lets a caller await the same type with or without a runner.
    co_return value;
}

} // namespace

AppContainer::AppContainer(const QString &storeFile, const QString &mediaFolder,
                           const std::optional<QString> &legacyImagesFolder,
                           const std::optional<QString> &legacySyncStateFile, std::unique_ptr<PersistenceS3Migrator> migrator,
                           Environment environment)
    : m_parts(makeStoredAppContainerParts(
          std::make_shared<PersistenceController>(false, storeFile, legacySyncStateFile, std::move(migrator)),
          AppContainerImages{mediaFolder, legacyImagesFolder}, std::move(environment),
          AppContainerSessionForm::live))
{
    // The runner is given a reference to the pool, so the pool has to exist first. It also takes
    // the container and scope provider from the persistence controller that the initializer has
    // just put into the parts.
    m_parts->readsOffMain = true;
    m_parts->threadPool = std::make_unique<QThreadPool>();
    m_parts->pinnedScope = std::make_unique<PinnedScopeRunner>(m_parts->persistence->container(),
                                                               m_parts->persistence->scopeProvider(), *m_parts->threadPool);
}

// Takes over parts that are already complete and adds nothing to them, so no pool or runner is
// created on this path.
AppContainer::AppContainer(std::unique_ptr<AppContainerParts> parts) : m_parts(std::move(parts)) {}

// The image folders are left empty and the session form is offline. The caller supplies the
// persistence controller and may keep sharing it.
std::unique_ptr<AppContainer> AppContainer::inMemory(std::shared_ptr<PersistenceController> persistence,
                                                     Environment environment)
{
    return std::unique_ptr<AppContainer>(
        new AppContainer(makeStoredAppContainerParts(std::move(persistence), {}, std::move(environment),
                                                     AppContainerSessionForm::offline)));
}

std::unique_ptr<AppContainer> AppContainer::preview(PreviewLibrary library, Environment environment)
{
    return std::unique_ptr<AppContainer>(new AppContainer(makePreviewAppContainerParts(library, std::move(environment))));
}

// Destroying m_parts needs the complete type of AppContainerParts, which is known here.
AppContainer::~AppContainer() = default;

// Still owned by the parts, and null when they hold no persistence controller;
// selectedScopeOfContainer allows for that case.
PersistenceController *AppContainer::persistence() const { return m_parts->persistence.get(); }
bool AppContainer::readsOffMain() const { return m_parts->readsOffMain; }
const std::shared_ptr<DateProvider> &AppContainer::dateProvider() const { return m_parts->dateProvider; }
QDateTime AppContainer::now() const { return m_parts->dateProvider->now(); }
// The reference points into the parts and lasts as long as the container. Whoever needs the store
// for longer copies the shared pointer, as the view model factories below do.
const std::shared_ptr<DeckRepository> &AppContainer::deckRepository() const { return m_parts->deckRepository; }
const std::shared_ptr<ImageStorage> &AppContainer::imageStorage() const { return m_parts->imageStorage; }
// Dereferenced without a test, so the parts must hold a media store before this is called. The
// same goes for the other accessors that return a plain reference from a pointer.
LocalMediaStore &AppContainer::mediaStore() const { return *m_parts->mediaStore; }
const std::shared_ptr<StudySettingsStore> &AppContainer::studySettingsStore() const { return m_parts->studySettings; }
const std::shared_ptr<DeckStudySettingsStore> &AppContainer::deckStudySettingsStore() const
{
    return m_parts->deckStudySettings;
}
const std::shared_ptr<DeckStudyPlanStore> &AppContainer::studyPlanStore() const { return m_parts->studyPlans; }
const std::shared_ptr<CalendarRepository> &AppContainer::calendarRepository() const { return m_parts->calendar; }
const std::shared_ptr<ProgressRepository> &AppContainer::progressRepository() const
{
    return m_parts->progressRepository;
}
const std::shared_ptr<LearningHistoryStore> &AppContainer::learningHistoryStore() const
{
    return m_parts->learningHistory;
}
const std::shared_ptr<LocalPreferencesStore> &AppContainer::localPreferencesStore() const
{
    return m_parts->localPreferences;
}
const std::shared_ptr<ResumableSessionStore> &AppContainer::resumableSessionStore() const
{
    return m_parts->resumableSession;
}
const std::shared_ptr<EditorDraftJournal> &AppContainer::editorDraftJournal() const { return m_parts->draftJournal; }
const std::shared_ptr<StorePackImportStore> &AppContainer::storePackImportStore() const
{
    return m_parts->storePackImports;
}
const std::shared_ptr<PomodoroStore> &AppContainer::pomodoroStore() const { return m_parts->pomodoroStore; }
const std::shared_ptr<StudyNoteCardOriginStore> &AppContainer::studyNoteCardOriginStore() const
{
    return m_parts->studyNoteCardOrigins;
}
const std::shared_ptr<StorePackRepository> &AppContainer::storePackRepository() const
{
    return m_parts->storePackRepository;
}
const std::shared_ptr<BridgedLearningEngine> &AppContainer::learningEngine() const { return m_parts->engine; }
ProgressRefreshNotifier &AppContainer::progressRefreshNotifier() const { return *m_parts->progressRefreshNotifier; }

const std::shared_ptr<SyncTriggerRelay> &AppContainer::syncTriggerRelay() const { return m_parts->syncTriggerRelay; }
LocalProfileCoordinator &AppContainer::localProfile() const { return *m_parts->localProfile; }
// Null when reads happen on the spot, so callers test it before use.
PinnedScopeRunner *AppContainer::pinnedScopeRunner() const { return m_parts->pinnedScope.get(); }

// With a runner the read is handed to it. Without one the deck is fetched during this call, on the
// calling thread, before the task is even awaited. A cancelled call and a deck that is not found
// both give nothing.
QCoro::Task<std::optional<Deck>> AppContainer::loadDeckOffMain(const QUuid &deckID, CancellationToken cancellation) const
{
    if (m_parts->pinnedScope)
        return tavrel::loadDeckOffMain(*m_parts->pinnedScope, deckID, std::move(cancellation));
    return readyOffMainResult(cancellation.isCancelled() ? std::nullopt : m_parts->deckRepository->fetchDeck(deckID));
}

// Chooses between the runner and a read on the spot in the same way as loadDeckOffMain. On the
// spot, cancellation is looked at once, before the read; a token cancelled later changes nothing.
QCoro::Task<std::optional<FolderLibrarySnapshot>> AppContainer::readFolderSnapshotOffMain(bool includesCards,
                                                                                      CancellationToken cancellation) const
{
    // The namespace has to be named, because inside the class the member of the same name hides
    // the free function.
    if (m_parts->pinnedScope)
        return tavrel::readFolderSnapshotOffMain(*m_parts->pinnedScope, includesCards, std::move(cancellation));
    if (cancellation.isCancelled())
        return readyOffMainResult(std::optional<FolderLibrarySnapshot>());
    return readyOffMainResult(std::optional<FolderLibrarySnapshot>(
        m_parts->deckRepository->folderLibrarySnapshot(includesCards)));
}

SyncCredentialBinding *AppContainer::credentialBinding() const { return m_parts->credentialBinding.get(); }

const std::shared_ptr<AccountCredentialRelay> &AppContainer::accountCredentialRelay() const
{
    return m_parts->credentialRelay;
}

AuthSessionController &AppContainer::authSessionController() const { return *m_parts->authSession; }

// Built at the first call and kept, so later calls return the same controller with its running
// state. The chime is made at that moment too, not when the container is built.
PomodoroController &AppContainer::pomodoro()
{
    if (!m_parts->pomodoro) {
        PomodoroController::Dependencies with;
        with.engine = m_parts->engine;
        with.store = m_parts->pomodoroStore;
        with.chime = m_parts->makeChime();
        // The closure shares ownership of the date provider and does not refer to the container or
        // its parts.
        const std::shared_ptr<DateProvider> clock = m_parts->dateProvider;
        with.now = [clock] { return clock->now(); };
        m_parts->pomodoro = std::make_unique<PomodoroController>(std::move(with));
    }
    return *m_parts->pomodoro;
}

// Also built on first use and then shared by later callers.
SessionEndAdvertising &AppContainer::sessionEndAdvertising()
{
    if (!m_parts->sessionEndAdvertising)
        m_parts->sessionEndAdvertising = std::make_unique<SessionEndAdvertising>();
    return *m_parts->sessionEndAdvertising;
}

std::optional<EarlierMediaIndexImport> AppContainer::importLegacyMediaIndex(const std::optional<QString> &indexFile)
{
    // Parts without a library media folder have nothing to import into, and the index file is not
    // looked at.
    if (!m_parts->hasLibraryMediaFolder)
        return std::nullopt;
    store::ModelContext context = m_parts->persistence->container()->mainContext();
    return runMediaOpenStep(*m_parts->mediaStore, indexFile, context);
}

namespace {

// What the use cases that change progress data call after a successful change.
std::function<void()> progressChangeSignal(const AppContainerParts &parts)
{
    // A use case can outlive the notifier. The QPointer turns null when the notifier is destroyed,
    // and the signal then does nothing.
    const QPointer<ProgressRefreshNotifier> notifier = parts.progressRefreshNotifier.get();
    return [notifier] {
        if (notifier)
            notifier->notifyChange();
    };
}

CardStatusClassifier cardStatusClassifier(const AppContainerParts &parts)
{
    return cardStatusClassifierOver(parts.engine);
}

// The container's own stores, on the main context.
ProgressFigureStores mainProgressFigureStores(const AppContainerParts &parts)
{
    // Positional: decks, progress, learning history, study plans. The shared pointers keep the
    // stores alive for whatever closure is built over them.
    return {parts.deckRepository, parts.progressRepository, parts.learningHistory, parts.studyPlans};
}

std::function<std::optional<StudyPlanDay>(const QUuid &)> todayPlanQueue(const AppContainerParts &parts)
{
    return todayPlanQueueOver(mainProgressFigureStores(parts), parts.engine, parts.dateProvider);
}

StudyPlanViewModel::Dependencies studyPlanDependencies(const AppContainerParts &parts)
{
    // The model and its three use cases get the same store pointers, so a plan changed through one
    // of them is read by the others from the same place.
    StudyPlanViewModel::Dependencies with;
    with.store = parts.studyPlans;
    with.dateProvider = parts.dateProvider;
    with.evaluate.emplace(parts.studyPlans, parts.deckRepository, parts.progressRepository, parts.engine,
                          parts.dateProvider);
    with.buildQueue.emplace(parts.studyPlans, parts.deckRepository, parts.engine, parts.dateProvider);
    with.resolve.emplace(parts.studyPlans, parts.deckRepository);
    return with;
}

std::unique_ptr<StudyPlanViewModel> loadedStudyPlanViewModel(StudyPlanTarget target, SchedulerDescriptor scheduler,
                                                             const AppContainerParts &parts)
{
    auto model = std::make_unique<StudyPlanViewModel>(std::move(target), std::move(scheduler),
                                                      studyPlanDependencies(parts));
    // Loaded before it is handed out, so the caller never holds a plan model that has not read its
    // target.
    model->reload();
    return model;
}

} // namespace

std::unique_ptr<HomeViewModel> AppContainer::makeHomeViewModel() const
{
    const AppContainerParts &p = *m_parts;
    // The goal use case carries the progress signal, so a successful change of the daily goal
    // reaches the notifier, which this model is given as well. The notifier is passed as a bare
    // pointer and stays owned by the parts.
    return std::make_unique<HomeViewModel>(LoadHomeUseCase(p.deckRepository, p.progressRepository, p.resumableSession),
                                           UpdateDailyGoalUseCase(p.progressRepository, progressChangeSignal(p)),
                                           p.dateProvider, p.progressRefreshNotifier.get());
}

std::unique_ptr<ProgressViewModel> AppContainer::makeProgressViewModel() const
{
    const AppContainerParts &p = *m_parts;
    // The analytics read every card's state and the review history: where a pinned scope runs, they
    // load there, and the main thread only publishes them.
    ProgressViewModel::Loader loader;
    // Without a runner the loader stays empty, and the model has only the use cases over the main
    // context passed below.
    if (p.pinnedScope)
        loader = pinnedProgressLoader(*p.pinnedScope, p.engine, p.dateProvider);
    // The time zone is read once, when the model is built. The analytics use case is passed even
    // when there is a loader.
    return std::make_unique<ProgressViewModel>(
        LoadProgressUseCase(p.progressRepository),
        progressAnalyticsOver(mainProgressFigureStores(p), p.engine, p.dateProvider, QTimeZone::systemTimeZone()),
        UpdateDailyGoalUseCase(p.progressRepository, progressChangeSignal(p)), p.progressRefreshNotifier.get(),
        std::move(loader));
}

std::unique_ptr<ProfileViewModel> AppContainer::makeProfileViewModel() const
{
    const AppContainerParts &p = *m_parts;
    // The local profile coordinator and the notifier are lent as bare pointers; both belong to the
    // parts.
    return std::make_unique<ProfileViewModel>(
        LoadProfileStatsUseCase(p.profileRepository, p.progressRepository, p.dateProvider),
        UpdateDailyGoalUseCase(p.progressRepository, progressChangeSignal(p)), p.localProfile.get(),
        p.progressRefreshNotifier.get());
}

std::unique_ptr<StudyPlanViewModel> AppContainer::makeStudyPlanViewModelForDeck(const QUuid &deckID) const
{
    // Reads only the deck's metadata. For an unknown deck there is no header, and the model is
    // still built, with no folder and the FSRS-6 scheduler.
    const std::optional<Deck> header = m_parts->deckRepository->deckMetadata(deckID);
    return loadedStudyPlanViewModel(StudyPlanTarget::deck(deckID, header ? header->folderId : std::nullopt),
                                    header ? header->scheduler : SchedulerDescriptor::fsrs6(), *m_parts);
}

std::unique_ptr<StudyPlanViewModel> AppContainer::makeStudyPlanViewModelForFolder(const QUuid &folderID) const
{
    // The first deck that sits directly in the folder decides the scheduler, in the order the
    // repository lists them. If the folder's decks differ, the later ones have no say; a folder
    // without decks keeps FSRS-6. Decks in a subfolder carry another folder id and do not count.
    SchedulerDescriptor scheduler = SchedulerDescriptor::fsrs6();
    for (const Deck &deck : m_parts->deckRepository->allDeckMetadata()) {
        if (deck.folderId == folderID) {
            scheduler = deck.scheduler;
            break;
        }
    }
    return loadedStudyPlanViewModel(StudyPlanTarget::folder(folderID), std::move(scheduler), *m_parts);
}

namespace {

// A session view model over the container's stores: it builds its own opening, or starts the one
// given (decided over the same library).
std::unique_ptr<StudySessionViewModel> containerStudySession(const AppContainerParts &p,
                                                             StudySessionViewModel::Launch launch,
                                                             std::optional<StudySessionViewModel::Opening> opening)
{
    // The stores and the engine are the container's own, so what this session writes is seen by
    // the other view models built over them.
    StudySessionViewModel::Dependencies with;
    with.deckRepository = p.deckRepository;
    with.dateProvider = p.dateProvider;
    with.settingsStore = p.studySettings;
    with.resumableSessionStore = p.resumableSession;
    with.progressRepository = p.progressRepository;
    with.imageStorage = p.imageStorage;
    with.engine = p.engine;

    with.classifyStatuses = cardStatusClassifier(p);
    with.todayPlanQueue = todayPlanQueue(p);
    // The rating bar's hints come from the very use case that records the rating.
    with.submitRating.emplace(p.deckRepository, p.scheduler, p.dateProvider, p.reviewCommitter, p.learningFoldInputs);
    // A practice answer goes to the engine and the learning history; unlike the rating above, it
    // is given neither the deck repository nor the review committer.
    with.recordPracticeAnswer.emplace(p.engine, p.learningHistory);
    // A finished session's activity entry changes the progress figures behind the review sheet.
    with.recordStudyActivity.emplace(p.progressRepository, p.dateProvider, progressChangeSignal(p));

    // A given opening is moved into the model, which then starts from it. Without one the model
    // reads its own through the dependencies.
    if (opening)
        return std::make_unique<StudySessionViewModel>(std::move(launch), *std::move(opening), std::move(with));
    return std::make_unique<StudySessionViewModel>(std::move(launch), std::move(with));
}

StudySessionViewModel::Launch studySessionLaunch(const QUuid &deckID, const std::optional<std::set<ReviewFilter>> &filters,
                                                 bool resume, bool resolvesImageData,
                                                 const std::optional<QList<QUuid>> &cardIDs,
                                                 const std::optional<StudyPreset> &presetOverride)
{
    // The optional filters, cards and preset are passed on as they came, so an absent value stays
    // distinct from an empty set or list.
    StudySessionViewModel::Launch launch;
    launch.deckId = deckID;
    launch.filters = filters;
    launch.resume = resume;
    launch.resolvesImageData = resolvesImageData;
    launch.cardIDs = cardIDs;
    launch.presetOverride = presetOverride;
    return launch;
}

// The launch's opening on read-only stores over the run's pinned context, at the instant the launch
// was made: the deck's reads and today's plan as the container's own stores would answer them.
std::optional<StudySessionViewModel::Opening>
openStudySessionPinned(const StudySessionViewModel::Launch &launch, const StudySessionSettings &settings,
                       const std::optional<ResumableSession> &paused, const std::shared_ptr<LearningEngine> &engine,
                       const QDateTime &now, PinnedScope &scope)
{
    // The clock stands still at the launch. If a session is launched at 23:59:59 and the read runs
    // two seconds later, due cards and today's plan are still those of the day of the launch.
    const auto clock = std::make_shared<FixedDateProvider>(now);
    LocalDeckRepository::Collaborators readOnly;
    readOnly.now = [clock] { return clock->now(); };
    // Only the decks and the study plans are filled in. Whatever todayPlanQueueOver reads on this
    // path has to come from those two, as the progress and history members are not set.
    ProgressFigureStores stores;
    // Made on the context this run was handed, not on the main one, because the function runs away
    // from the main thread. The container's own repositories must not be used here.
    stores.decks = std::make_shared<LocalDeckRepository>(scope.context, scope.provider, std::move(readOnly));
    stores.studyPlans = std::make_shared<StoredDeckStudyPlanStore>(scope.context, scope.provider);
    StudySessionViewModel::OpeningSources sources;
    sources.deckRepository = stores.decks;
    sources.dateProvider = clock;
    // The settings and the paused session arrive as values read before the run started, so this
    // function does not touch their stores.
    sources.settings = settings;
    sources.pausedSession = paused;
    sources.classifyStatuses = cardStatusClassifierOver(engine);
    sources.todayPlanQueue = todayPlanQueueOver(stores, engine, clock);
    return StudySessionViewModel::open(launch, sources);
}

// Starts the off-main read of the launch's opening. The settings and the paused session live in the
// user defaults, read here on the calling thread.
QCoro::Task<std::optional<StudySessionViewModel::Opening>>
readStudySessionOpeningOffMain(const AppContainerParts &p, const StudySessionViewModel::Launch &launch)
{
    // Needs a pinned scope runner, which is dereferenced at the end without a test;
    // prepareStudySessionViewModel checks for it first.
    const StudySessionSettings settings = p.studySettings->loadStudySettings();
    std::optional<ResumableSession> paused;
    // A paused session is looked up only for a launch that asks to resume. Otherwise the opening
    // is told there is none.
    if (launch.resume && p.resumableSession)
        paused = p.resumableSession->load();
    // The closure runs later on another thread, so it owns copies of all it uses and takes no
    // reference to the parts or the launch. The instant is also taken here, at the launch, and not
    // when the run gets its turn.
    std::function<std::optional<StudySessionViewModel::Opening>(PinnedScope &)> read =
        [launch, settings, paused, engine = std::shared_ptr<LearningEngine>(p.engine),
         now = p.dateProvider->now()](PinnedScope &scope) {
            return openStudySessionPinned(launch, settings, paused, engine, now, scope);
        };
    // The token is a fresh one, so the caller has no means to cancel this read. A read that fails
    // comes back as nothing, with the text below naming it.
    return offMainReadOrNothing(p.pinnedScope->performInPinnedScope(CancellationToken(), std::move(read)),
                                "off-main review session read");
}

} // namespace

std::unique_ptr<StudySessionViewModel>
AppContainer::makeStudySessionViewModel(const QUuid &deckID, const std::optional<std::set<ReviewFilter>> &filters,
                                        bool resume, bool resolvesImageData, const std::optional<QList<QUuid>> &cardIDs,
                                        const std::optional<StudyPreset> &presetOverride) const
{
    // No opening is passed, so the model reads the deck itself on the calling thread.
    return containerStudySession(
        *m_parts, studySessionLaunch(deckID, filters, resume, resolvesImageData, cardIDs, presetOverride), std::nullopt);
}

// The arguments are taken by value because the coroutine frame must keep them across the await;
// references could point at values that are gone by then. The container itself must also live
// until the task ends, since its parts are used again after the read.
QCoro::Task<std::unique_ptr<StudySessionViewModel>>
AppContainer::prepareStudySessionViewModel(QUuid deckID, std::optional<std::set<ReviewFilter>> filters, bool resume,
                                           bool resolvesImageData, std::optional<QList<QUuid>> cardIDs) const
{
    StudySessionViewModel::Launch launch =
        studySessionLaunch(deckID, filters, resume, resolvesImageData, cardIDs, std::nullopt);
    // Without a runner there is nothing to wait for, and the result is the same as from
    // makeStudySessionViewModel without a preset.
    if (!m_parts->pinnedScope)
        co_return containerStudySession(*m_parts, std::move(launch), std::nullopt);
    // The reader copies the launch into its closure, so the launch is still whole after the await
    // and can be moved into the model.
    QCoro::Task<std::optional<StudySessionViewModel::Opening>> read = readStudySessionOpeningOffMain(*m_parts, launch);
    std::optional<StudySessionViewModel::Opening> opening = co_await std::move(read);
    // Nothing read (logged): the session is built here instead.
    co_return containerStudySession(*m_parts, std::move(launch), std::move(opening));
}


namespace {

NowProvider containerClock(const AppContainerParts &parts)
{
    // Captures the date provider by shared pointer, so the clock keeps working independently of
    // the parts reference.
    return [provider = parts.dateProvider] { return provider->now(); };
}

// The selection a prepared grid is valid under; none without a store container.
std::optional<SyncScopeSnapshot> selectedScopeOfContainer(const AppContainerParts &parts)
{
    if (!parts.persistence)
        return std::nullopt;
    // A snapshot taken now. Comparing it with an earlier one shows whether the selected scope has
    // changed in between.
    return parts.persistence->scopeProvider().syncSnapshot();
}

} // namespace

std::unique_ptr<FoldersViewModel> AppContainer::makeFoldersViewModel(bool includesCards, bool loadsOffMain) const
{
    const AppContainerParts &p = *m_parts;
    FoldersViewModel::SnapshotReader reader;
    // The off-main read is a wish: without a runner the reader stays empty and the model is left
    // with its use cases.
    if (loadsOffMain && p.pinnedScope) {
        // Captures the container itself, so the model must not start a read after the container is
        // gone.
        reader = [this, includesCards]() -> QCoro::Task<std::optional<FolderLibrarySnapshot>> {
            return readFolderSnapshotOffMain(includesCards);
        };
    }
    return std::make_unique<FoldersViewModel>(
        FoldersViewModel::UseCases::over(p.deckRepository, containerClock(p), p.studyNoteCardOrigins), includesCards,
        std::move(reader));
}

std::unique_ptr<ArchiveViewModel> AppContainer::makeArchiveViewModel(std::function<void()> onLibraryChanged) const
{
    const std::shared_ptr<DeckRepository> &repository = m_parts->deckRepository;
    // The four use cases share one repository, so an item restored or purged through one is gone
    // from the archive the next load reads. The callback is moved into the model.
    return std::make_unique<ArchiveViewModel>(LoadArchiveUseCase(repository), RestoreArchivedItemUseCase(repository),
                                              PurgeArchivedItemUseCase(repository), EmptyArchiveUseCase(repository),
                                              std::move(onLibraryChanged));
}

std::unique_ptr<DeckDetailViewModel> AppContainer::makeDeckDetailViewModel(const QUuid &deckID) const
{
    const AppContainerParts &p = *m_parts;
    // A copy of the shared pointer, not a reference: the two closures below keep it, and with it
    // the repository, for as long as the model holds them.
    const std::shared_ptr<DeckRepository> repository = p.deckRepository;
    // The study settings store is passed by reference and stays owned by the parts, unlike the
    // repository captured by the closures.
    return std::make_unique<DeckDetailViewModel>(
        deckID, [repository](const QUuid &id) { return repository->deckSummary(id); },
        [repository](const QUuid &id) { return repository->cardSchedulingStates(id); }, *p.deckStudySettings,
        containerClock(p), cardStatusClassifier(p));
}

// Builds a grid in one of two forms. With a runner it gets the given header to show at first and a
// reader that fetches the full deck off the main thread. Without one it gets neither, and the deck
// comes from the detail use case.
std::unique_ptr<CardsGridViewModel> AppContainer::buildCardsGrid(const QUuid &deckID, std::optional<Deck> initialDeck) const
{
    const std::shared_ptr<DeckRepository> &repository = m_parts->deckRepository;
    CardsGridViewModel::DeckReader reader;
    // The deck id is captured by value, since the caller's reference may end before the read. The
    // container is captured as a pointer and has to outlive the reads the grid starts.
    if (m_parts->pinnedScope)
        reader = [this, deckID]() -> QCoro::Task<std::optional<Deck>> { return loadDeckOffMain(deckID); };
    else
        initialDeck.reset(); // read at once: the grid shows the deck it reads, not a header
    return std::make_unique<CardsGridViewModel>(deckID, std::move(initialDeck), LoadDeckDetailUseCase(repository),
                                                std::move(reader), UpdateFlashcardUseCase(repository),
                                                DeleteFlashcardUseCase(repository, m_parts->studyNoteCardOrigins));
}

// Hands over the prepared grid if it fits, or builds a new one. The caller owns the result either
// way.
std::unique_ptr<CardsGridViewModel> AppContainer::makeCardsGridViewModel(const QUuid &deckID)
{
    // The prepared grid is taken out whether or not it fits, so it is used at most once. If deck A
    // was prepared and deck B is opened, A's grid is dropped when this function returns.
    std::optional<AppContainerParts::PreparedCardsGrid> held = std::exchange(m_parts->preparedCardsGrid, std::nullopt);
    // The deck alone is not enough: a grid prepared under another selected scope would show that
    // scope's data.
    if (held && held->deckID == deckID && held->scope == selectedScopeOfContainer(*m_parts))
        return std::move(held->grid);
    // The header is read only when there is a runner, because buildCardsGrid would throw it away
    // otherwise.
    return buildCardsGrid(deckID, m_parts->pinnedScope ? m_parts->deckRepository->deckMetadata(deckID) : std::nullopt);
}

// The returned pointer is borrowed. It belongs to the container until makeCardsGridViewModel takes
// the grid out or a call for another deck or scope replaces it, so callers should not store it.
CardsGridViewModel *AppContainer::prepareCardsGrid(const Deck &deck)
{
    const std::optional<SyncScopeSnapshot> scope = selectedScopeOfContainer(*m_parts);
    // Without a scope there is nothing to check the grid against later, so none is prepared.
    if (!scope)
        return nullptr;
    std::optional<AppContainerParts::PreparedCardsGrid> &held = m_parts->preparedCardsGrid;
    // Repeated calls for the same deck and scope return the grid already held and do not prepare
    // it again.
    if (held && held->deckID == deck.id && held->scope == *scope)
        return held->grid.get();
    // The old grid goes before the new one is built, so two prepared grids are not alive together.
    held.reset();
    std::unique_ptr<CardsGridViewModel> grid = buildCardsGrid(deck.id, deck);
    // Prepared before it is stored: if this throws, the container holds no half-prepared grid.
    grid->prepare();
    held = AppContainerParts::PreparedCardsGrid{deck.id, *scope, std::move(grid)};
    return held->grid.get();
}

} // namespace tavrel
