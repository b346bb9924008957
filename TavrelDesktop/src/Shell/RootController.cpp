/*
 * Builds the root object that QML talks to and routes navigation through it. make fills the shared
 * view models and services from the container, then attaches the effects and the review presenter,
 * which both need the finished controller. A change of section ends in select, which updates the
 * selection, reloads folders where needed and tells the view models what is on screen. Opening a
 * deck, folder or note first stores a pending identifier, which a take method later hands over and
 * clears. The first rootShown also runs the start-up sequence, if there is one.
 */
#include "Shell/RootController.h"

#include "App/AppContainer.h"
#include "Deck/DeckPageServices.h"
#include "Deck/RichCardEditorHost.h"
#include "Library/ArchiveBoard.h"
#include "Notes/NotePageServices.h"
#include "Notes/NoteWorkspaceController.h"
#include "Progress/ProgressSheets.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSettingsForm.h"
#include "Review/StudyPlanSheetModel.h"
#include "Settings/AccountServices.h"
#include "Settings/ControllerAccountSession.h"
#include "Settings/ControllerSyncStatus.h"
#include "Settings/SettingsAbout.h"
#include "Shell/QuitCoordinator.h"
#include "Stores/UserDefaults.h"
#include "ViewModels/Calendar/CalendarViewModel.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"
#include "ViewModels/Library/ArchiveViewModel.h"
#include "ViewModels/Library/FoldersViewModel.h"
#include "ViewModels/Library/InterchangeImportController.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/UniversalSearchViewModel.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/ProfileViewModel.h"
#include "ViewModels/Progress/ProgressRefreshing.h"
#include "ViewModels/Progress/ProgressViewModel.h"
#include "ViewModels/Study/PomodoroController.h"

#include <QVariantMap>

namespace tavrel {

namespace {

// Navigation's effects on the shared view models the controller owns.
class SharedViewModelRootEffects final : public RootEffects {
public:
    // Keeps a reference, so the SharedObjects passed in must stay at its address for as long as
    // this object is used.
    explicit SharedViewModelRootEffects(const RootController::SharedObjects &shared) : shared(shared) {}

    void reloadFolders() override
    {
        if (shared.folders)
            shared.folders->reload();
    }
    void reloadHome() override
    {
        if (shared.home)
            shared.home->reload();
    }
    void refreshProgress(const ProgressRefresh &refresh) override
    {
        if (ProgressRefreshing *target = refreshTarget(refresh.target))
            target->refreshProgress(refresh.isOnScreen, refresh.force);
    }

private:
    // Turns the target into the interface its view model implements. A view model that was not
    // supplied gives null, and refreshProgress then skips the target.
    ProgressRefreshing *refreshTarget(ProgressRefreshTarget target) const
    {
        switch (target) {
        case ProgressRefreshTarget::home: return shared.home.get();
        case ProgressRefreshTarget::progress: return shared.progress.get();
        case ProgressRefreshTarget::profile: return shared.profile.get();
        case ProgressRefreshTarget::calendar: return shared.calendar.get();
        }
        return nullptr;
    }

    const RootController::SharedObjects &shared;
};

QString rootIdentifierText(const std::optional<QUuid> &id)
{
    return id ? id->toString(QUuid::WithoutBraces) : QString();
}

// QUuid::fromString gives the null identifier for malformed text, which becomes nullopt here; text
// that spells the null identifier is refused the same way.
std::optional<QUuid> rootIdentifierFromText(const QString &text)
{
    const QUuid id = QUuid::fromString(text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

} // namespace

// Completes without suspending, so the start-up sequence goes straight on to its next step; the
// counter is the lone effect.
QCoro::Task<void> SignedOutShellStartup::restoreSession()
{
    ++sessionRestores;
    co_return;
}

RootController::SharedObjects::SharedObjects() = default;
RootController::SharedObjects::SharedObjects(SharedObjects &&) noexcept = default;
RootController::SharedObjects &RootController::SharedObjects::operator=(SharedObjects &&) noexcept = default;
RootController::SharedObjects::~SharedObjects() = default;

// The container must outlive the controller: factories stored here capture it by reference and
// call it later, whenever a page asks for a new object.
std::unique_ptr<RootController> RootController::make(AppContainer &container,
                                                     std::shared_ptr<StudyNoteEditorQuitFlusher> noteEditors,
                                                     std::shared_ptr<ShellStartup> startup, QObject *parent)
{
    SharedObjects shared;
    shared.home = container.makeHomeViewModel();
    shared.progress = container.makeProgressViewModel();
    shared.calendar = container.makeCalendarViewModel();
    // The tree without cards, read on the main thread, as every section that shows it expects.
    shared.folders = container.makeFoldersViewModel(false, false);
    shared.profile = container.makeProfileViewModel();
    shared.universalSearch = container.makeUniversalSearchViewModel();
    shared.pomodoro = &container.pomodoro();
    shared.cardEditors = std::make_unique<RichCardEditorHostMaker>(
        [&container](const QUuid &deckID, const std::optional<QUuid> &cardID, const QList<CardEditorSeed> &seeds) {
            return container.makeCardEditorViewModel(deckID, cardID, seeds);
        });
    shared.deckServices = DeckPageServices::make(container, container.studyReaderHostMaker());
    shared.studyPlanSheets = std::make_unique<StudyPlanSheetFactory>(container);
    shared.reviewSettingsForms = std::make_unique<ReviewSettingsFormFactory>(container.studySettingsStore());
    // The container's session and sync controllers.
    shared.accountSession = std::make_unique<ControllerAccountSession>(container.authSessionController());
    shared.syncStatus = std::make_unique<ControllerSyncStatus>(container.syncController());
    shared.about = std::make_unique<SettingsAbout>();
    shared.progressSheets = ProgressSheets::make(container);
    // Picked files are read and confirmed imports stored off the main thread, each in a fresh context
    // pinned to the selected scope; the window's service serves the forms without a background store.
    shared.importController = container.makeInterchangeImportController(container.makeInterchangeService(),
                                                                        container.prepareImport(),
                                                                        container.applyImport());
    shared.makeArchiveViewModel = [&container](std::function<void()> onLibraryChanged) {
        return container.makeArchiveViewModel(std::move(onLibraryChanged));
    };
    shared.makeNotesWorkspace = [&container] { return NoteWorkspaceController::make(container); };
    // Quitting waits for the sessions the note pages register; without a quit path they register apart.
    shared.notePages = NotePageServices::make(
        container, noteEditors ? noteEditors->registry() : std::make_shared<StudyNoteEditorSessionRegistry>());
    // noteEditors is moved from here, so the note pages must have taken its registry before this
    // step.
    auto quit = std::make_unique<QuitCoordinator>(std::move(noteEditors));
    // The effects hold the shared objects by reference: the controller keeps both for its whole life.
    auto controller = std::make_unique<RootController>(std::move(shared), nullptr, std::move(quit), std::move(startup), parent);
    // The effects are attached after construction because they must refer to m_shared, where the
    // objects finally live; the local shared has been moved from and ends with this function.
    controller->m_effects = std::make_unique<SharedViewModelRootEffects>(controller->m_shared);
    controller->m_effects->reloadFolders();
    // The presenting screen reloads what it shows once its sheet closes; a card's note opens in the
    // notes section.
    RootController *root = controller.get();
    // Made last because its note callback needs the controller's address. The callback holds a
    // plain pointer, and the presenter it is given to belongs to that same controller.
    controller->m_shared.reviews = ReviewPresenter::make(
        container, UserDefaults::openForApplication(), nullptr,
        [root](const CardSourceNote &note) { root->openNote(note.noteID); });
    return controller;
}

// Effects and start-up may be null and are tested before use. A null quit gets a coordinator
// without a flusher, whose requestQuit returns true at once, so m_quit is set in either case.
RootController::RootController(SharedObjects shared, std::unique_ptr<RootEffects> effects,
                               std::unique_ptr<QuitCoordinator> quit, std::shared_ptr<ShellStartup> startup,
                               QObject *parent)
    : QObject(parent)
    , m_shared(std::move(shared))
    , m_effects(std::move(effects))
    , m_quit(quit ? std::move(quit) : std::make_unique<QuitCoordinator>(nullptr))
    , m_startup(std::move(startup))
{
}

RootController::~RootController() = default;

QString RootController::pendingDeckText() const { return rootIdentifierText(m_pendingDeck); }
QString RootController::pendingFolderText() const { return rootIdentifierText(m_pendingFolder); }
QString RootController::pendingNoteText() const { return rootIdentifierText(m_pendingNote); }

// Converts the groups to plain maps for QML. A missing title turns into an empty string: the first
// group becomes id "home", title "" and sections ["home"].
QVariantList RootController::sidebarGroups() const
{
    QVariantList groups;
    for (const SidebarGroup &group : allSidebarGroups()) {
        QStringList sections;
        for (DesktopSection section : group.sections)
            sections << rawValue(section);
        groups << QVariantMap{{QStringLiteral("id"), group.id()},
                              {QStringLiteral("title"), group.title.value_or(QString())},
                              {QStringLiteral("sections"), sections}};
    }
    return groups;
}

QObject *RootController::homeObject() const { return m_shared.home.get(); }
QObject *RootController::progressObject() const { return m_shared.progress.get(); }
QObject *RootController::calendarObject() const { return m_shared.calendar.get(); }
QObject *RootController::foldersObject() const { return m_shared.folders.get(); }
QObject *RootController::profileObject() const { return m_shared.profile.get(); }
QObject *RootController::universalSearchObject() const { return m_shared.universalSearch.get(); }
QObject *RootController::pomodoroObject() const { return m_shared.pomodoro; }
QObject *RootController::reviewsObject() const { return m_shared.reviews.get(); }
QObject *RootController::cardEditorsObject() const { return m_shared.cardEditors.get(); }
QObject *RootController::deckServicesObject() const { return m_shared.deckServices.get(); }
QObject *RootController::notePagesObject() const { return m_shared.notePages.get(); }
QObject *RootController::studyPlanSheetsObject() const { return m_shared.studyPlanSheets.get(); }
QObject *RootController::reviewSettingsFormsObject() const { return m_shared.reviewSettingsForms.get(); }
QObject *RootController::progressSheetsObject() const { return m_shared.progressSheets.get(); }
QObject *RootController::accountSessionObject() const { return m_shared.accountSession.get(); }
QObject *RootController::syncStatusObject() const { return m_shared.syncStatus.get(); }
QObject *RootController::aboutObject() const { return m_shared.about.get(); }
QObject *RootController::importControllerObject() const { return m_shared.importController.get(); }

// Order counts here: m_selection changes before the signal, so its handlers read the new section.
// Selecting the current section again returns early, with no signal and no reload. Going from home
// to notes skips the folder reload, while going to archive does it before the refreshes, which
// pass force as true.
void RootController::select(DesktopSection section)
{
    if (section == m_selection)
        return;
    m_selection = section;
    emit selectionChanged();
    // Any change of section brings the sidebar back.
    setSidebarHidden(false);
    if (reloadsFoldersWhenChosen(section) && m_effects)
        m_effects->reloadFolders();
    updateVisibleSection(section, true);
}

void RootController::select(const QString &rawValue)
{
    if (const auto section = desktopSectionFromRawValue(rawValue))
        select(*section);
}

// Differs from select when Folders is chosen while already shown: select would return early, so
// rootRequested goes out instead. Unknown text gives nullopt, which compares unequal to folders
// and is then dropped by the second test.
void RootController::choose(const QString &rawValue)
{
    const auto section = desktopSectionFromRawValue(rawValue);
    // Only Folders walks pages of its own; Notes keeps its open tabs, and with them what is typed.
    if (section == DesktopSection::folders && m_selection == DesktopSection::folders)
        emit rootRequested();
    else if (section)
        select(*section);
}

void RootController::setSearching(bool searching)
{
    if (searching == m_isSearching)
        return;
    m_isSearching = searching;
    emit isSearchingChanged();
}

void RootController::setSidebarHidden(bool hidden)
{
    if (hidden == m_isSidebarHidden)
        return;
    m_isSidebarHidden = hidden;
    emit isSidebarHiddenChanged();
}

// May run repeatedly: each call refreshes the current section unforced, but the start-up runs
// once. m_startupRan is set before the coroutine starts, since its first part runs within this
// call and could lead back here.
void RootController::rootShown()
{
    updateVisibleSection(m_selection, false);
    if (m_startupRan || !m_startup)
        return;
    m_startupRan = true;
    QCoro::connect(runStartup(), this, [] {});
}

// After the wait it uses its own copy of the start-up and no member, so it does not depend on the
// controller still being there when it resumes.
QCoro::Task<void> RootController::runStartup()
{
    // The first trigger goes out only after the session is restored and the lifecycle runs.
    const std::shared_ptr<ShellStartup> startup = m_startup;
    QCoro::Task<void> restore = startup->restoreSession();
    co_await restore;
    startup->startSyncLifecycle();
    startup->triggerAppActivated();
}

// The identifier is stored and announced before the section changes, so it is already in place
// when the folders section appears. With Folders selected already, select does nothing and
// pendingDeckChanged is the sole notice. A second deck replaces one not yet taken.
void RootController::openDeck(const QUuid &deckID)
{
    m_pendingDeck = deckID;
    emit pendingDeckChanged();
    select(DesktopSection::folders);
}

// Kept apart from the pending deck: a folder opened while a deck still waits does not clear it.
void RootController::openFolder(const QUuid &folderID)
{
    m_pendingFolder = folderID;
    emit pendingFolderChanged();
    select(DesktopSection::folders);
}

void RootController::openNote(const QUuid &noteID)
{
    m_pendingNote = noteID;
    emit pendingNoteChanged();
    select(DesktopSection::notes);
}

// Text that is no valid identifier changes neither the pending deck nor the selection.
void RootController::openDeck(const QString &deckId)
{
    if (const auto id = rootIdentifierFromText(deckId))
        openDeck(*id);
}

void RootController::openFolder(const QString &folderId)
{
    if (const auto id = rootIdentifierFromText(folderId))
        openFolder(*id);
}

void RootController::openNote(const QString &noteId)
{
    if (const auto id = rootIdentifierFromText(noteId))
        openNote(*id);
}

void RootController::openCalendar()
{
    select(DesktopSection::calendar);
}

// Reads the text before clearing, which would leave nothing to return. std::exchange yields the
// old value, so the signal goes out just when a deck was waiting; a second call right after
// returns an empty string and stays silent.
QString RootController::takePendingDeck()
{
    const QString taken = pendingDeckText();
    if (std::exchange(m_pendingDeck, std::nullopt))
        emit pendingDeckChanged();
    return taken;
}

QString RootController::takePendingFolder()
{
    const QString taken = pendingFolderText();
    if (std::exchange(m_pendingFolder, std::nullopt))
        emit pendingFolderChanged();
    return taken;
}

QString RootController::takePendingNote()
{
    const QString taken = pendingNoteText();
    if (std::exchange(m_pendingNote, std::nullopt))
        emit pendingNoteChanged();
    return taken;
}

void RootController::reloadLibrary()
{
    if (!m_effects)
        return;
    m_effects->reloadFolders();
    m_effects->reloadHome();
}

void RootController::reloadFolders()
{
    if (m_effects)
        m_effects->reloadFolders();
}

// The callback captures this, so the view model must not call it once the controller is gone. A
// library change reported by the archive reloads the shared folder tree but not the home view
// model.
ArchiveBoard *RootController::makeArchiveBoard()
{
    if (!m_shared.makeArchiveViewModel)
        return nullptr;
    auto viewModel = m_shared.makeArchiveViewModel([this] { reloadFolders(); });
    if (!viewModel)
        return nullptr;
    // Without a parent, QML owns the board and drops it with the archive screen.
    return new ArchiveBoard(std::move(viewModel));
}

NoteWorkspaceController *RootController::makeNotesWorkspace()
{
    if (!m_shared.makeNotesWorkspace)
        return nullptr;
    // Without a parent, QML owns the workspace and drops it with the notes screen.
    return m_shared.makeNotesWorkspace().release();
}

// An unknown raw value gives an empty string rather than a fallback section's title.
QString RootController::sectionTitle(const QString &rawValue) const
{
    const auto section = desktopSectionFromRawValue(rawValue);
    return section ? title(*section) : QString();
}

QString RootController::sectionSymbol(const QString &rawValue, bool isSelected) const
{
    const auto section = desktopSectionFromRawValue(rawValue);
    return section ? systemImage(*section, isSelected) : QString();
}

// Passes on all four entries, so a view model whose section just left the screen hears of it as
// well. Moving from calendar to notes, for example, sends calendar with isOnScreen false and force
// true.
void RootController::updateVisibleSection(DesktopSection section, bool force)
{
    if (!m_effects)
        return;
    for (const ProgressRefresh &refresh : progressRefreshes(section, force))
        m_effects->refreshProgress(refresh);
}

} // namespace tavrel
