/*
 * Tests the shell's navigation and its quit path, from plain objects up to the real window.
 * Navigation runs a root controller over effects that write to a log, so a test sees which reloads
 * and refreshes a selection causes and in what order. The quit path runs a coordinator over a
 * gated or real note flusher and a hand-driven clock, so saving, failing, hanging and the deadline
 * happen when the test says. The last tests join both in a window driven by key presses, with the
 * engine's quits counted instead of ending the test process.
 */
#include "DesktopApplication.h"
#include "Shell/DesktopSection.h"
#include "Shell/QuitCoordinator.h"
#include "Shell/RootController.h"

#include "CardContent/ImageStorage.h"
#include "Editor/EditorMediaCoordinator.h"
#include "Media/LocalMediaStore.h"
#include "MediaStoreFixtures.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "RecordingEditorBridge.h"
#include "StudyNoteFixtures.h"
#include "ViewModels/Notes/StudyNoteEditorSessionController.h"
#include "ViewModels/Notes/StudyNoteEditorViewModel.h"

#include "InMemoryAppContainer.h"
// The in-memory container owns its migrator, whose type this completes.
#include "LibraryLocation/LegacyLibraryImport.h"
#include "TestGate.h"
#include "ViewModels/Study/PomodoroController.h"
#include "ScreenshotArtefacts.h"
#include "WebEnginePageFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

namespace tavrel {
namespace {

using testing_support::TestGate;

TEST(DesktopSectionTable, RawValuesTitlesAndSymbols)
{
    // One expected row per section, in the order the sections are listed. Calendar has the same
    // symbol selected or not; the other rows have two different ones.
    struct Row {
        DesktopSection section;
        const char *raw, *title, *symbol, *selectedSymbol;
    };
    const Row rows[] = {
        {DesktopSection::home, "home", "Home", "house", "house.fill"},
        {DesktopSection::folders, "folders", "Folders", "folder", "folder.fill"},
        {DesktopSection::notes, "notes", "Notes", "note", "note.text"},
        {DesktopSection::archive, "archive", "Archive", "archivebox", "archivebox.fill"},
        {DesktopSection::calendar, "calendar", "Calendar", "calendar", "calendar"},
        {DesktopSection::progress, "progress", "Progress", "chart.bar", "chart.bar.fill"},
        {DesktopSection::settings, "settings", "Settings", "gearshape", "gearshape.fill"},
    };
    // A fatal check, because the loop indexes the section list by the row number and would read
    // past its end if it were shorter.
    ASSERT_EQ(allDesktopSections().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.raw);
        EXPECT_EQ(allDesktopSections()[i], row.section);
        EXPECT_EQ(rawValue(row.section), QString::fromLatin1(row.raw));
        EXPECT_EQ(desktopSectionFromRawValue(QString::fromLatin1(row.raw)), row.section);
        EXPECT_EQ(title(row.section), QString::fromLatin1(row.title));
        EXPECT_EQ(systemImage(row.section, false), QString::fromLatin1(row.symbol));
        EXPECT_EQ(systemImage(row.section, true), QString::fromLatin1(row.selectedSymbol));
    }
    // Lookup is exact: case counts, spaces are not trimmed, and a name outside the table gives no
    // section rather than a default.
    for (const char *unknown : {"Home", "HOME", " home", "", "pomodoro"})
        EXPECT_EQ(desktopSectionFromRawValue(QString::fromLatin1(unknown)), std::nullopt) << unknown;
}

TEST(DesktopSectionTable, SidebarGroupsAndTheirIdentifiers)
{
    const auto &groups = allSidebarGroups();
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].title, std::nullopt);
    EXPECT_EQ(groups[0].sections, std::vector{DesktopSection::home});
    // A group without a title takes its id from its sections, here the single raw value "home";
    // the titled groups below use their title.
    EXPECT_EQ(groups[0].id(), QStringLiteral("home"));
    EXPECT_EQ(groups[1].id(), QStringLiteral("Library"));
    EXPECT_EQ(groups[1].sections, (std::vector{DesktopSection::folders, DesktopSection::notes, DesktopSection::archive}));
    EXPECT_EQ(groups[2].id(), QStringLiteral("Insights"));
    EXPECT_EQ(groups[2].sections, (std::vector{DesktopSection::calendar, DesktopSection::progress}));
    // An untitled group of several sections joins their raw values.
    EXPECT_EQ((SidebarGroup{std::nullopt, {DesktopSection::notes, DesktopSection::archive}}.id()), QStringLiteral("notesarchive"));
    // Settings is a real section, as the table above shows, but it belongs to no sidebar group.
    for (const auto &group : groups)
        EXPECT_EQ(std::count(group.sections.begin(), group.sections.end(), DesktopSection::settings), 0);
}

// Records what navigation asks of the shared view models, in order.
struct RecordedRootEffect {
    std::string kind;
    // Left value-initialised for folder and home reloads, which carry no refresh, so two such
    // entries compare equal by kind.
    ProgressRefresh refresh;
    friend bool operator==(const RecordedRootEffect &, const RecordedRootEffect &) = default;
};

// Stands in for the shared view models: nothing is reloaded, each call just appends one entry, so
// the log's order is the order of the calls.
class RecordingRootEffects final : public RootEffects {
public:
    explicit RecordingRootEffects(std::vector<RecordedRootEffect> &log) : log(log) {}
    void reloadFolders() override { log.push_back({"folders", {}}); }
    void reloadHome() override { log.push_back({"home", {}}); }
    void refreshProgress(const ProgressRefresh &refresh) override { log.push_back({"refresh", refresh}); }
    // A reference to the test's own log. The controller owns this object, so the log has to
    // outlive the controller.
    std::vector<RecordedRootEffect> &log;
};

// Builds the entry expected for one refresh: which view model, whether it counts as on screen, and
// whether the refresh is forced.
RecordedRootEffect refreshEffect(ProgressRefreshTarget target, bool isOnScreen, bool force)
{
    return {"refresh", {target, isOnScreen, force}};
}

// The member order matters: the log is declared before the controller whose effects write to it,
// so it is destroyed after it. The start-up object is shared, which lets a test read its counters
// while the controller uses it.
class RootControllerNavigation : public ::testing::Test {
protected:
    std::vector<RecordedRootEffect> log;
    std::shared_ptr<SignedOutShellStartup> startup = std::make_shared<SignedOutShellStartup>();
    RootController controller{{}, std::make_unique<RecordingRootEffects>(log), nullptr, startup};
};

TEST_F(RootControllerNavigation, FirstDisplayTellsHomeAndProgressWithoutForcingThenRunsTheStartUpOnce)
{
    controller.rootShown();
    using T = ProgressRefreshTarget;
    // At first display Home is selected, yet Progress counts as on screen too; neither is forced,
    // unlike after a section change.
    EXPECT_EQ(log, (std::vector{refreshEffect(T::home, true, false), refreshEffect(T::progress, true, false),
                                refreshEffect(T::calendar, false, false), refreshEffect(T::profile, false, false)}));
    EXPECT_EQ(startup->sessionRestores, 1);
    EXPECT_EQ(startup->syncLifecycleStarts, 1);
    EXPECT_EQ(startup->appActivatedTriggers, 1);
    // A second display must not restore the session again, so the count stays at 1.
    controller.rootShown();
    EXPECT_EQ(startup->sessionRestores, 1);
}

// The expected lists show the rules. Folders reload first when Folders or Archive is entered or
// Archive is left. Progress counts as on screen in Home, Progress and Calendar, but going to Home
// does not force it. Home to Calendar, for example, gives home off, progress on and forced,
// calendar on and forced, profile off, and no folder reload.
TEST_F(RootControllerNavigation, SectionChangesReloadFoldersAndRefreshByTheTable)
{
    using T = ProgressRefreshTarget;
    struct Case {
        DesktopSection from, to;
        std::vector<RecordedRootEffect> expected;
    };
    const Case cases[] = {
        {DesktopSection::home, DesktopSection::progress,
         {refreshEffect(T::home, false, true), refreshEffect(T::progress, true, true),
          refreshEffect(T::calendar, false, true), refreshEffect(T::profile, false, true)}},
        {DesktopSection::progress, DesktopSection::archive,
         {{"folders", {}}, refreshEffect(T::home, false, true), refreshEffect(T::progress, false, true),
          refreshEffect(T::calendar, false, true), refreshEffect(T::profile, false, true)}},
        {DesktopSection::archive, DesktopSection::home,
         {{"folders", {}}, refreshEffect(T::home, true, true), refreshEffect(T::progress, true, false),
          refreshEffect(T::calendar, false, true), refreshEffect(T::profile, false, true)}},
        {DesktopSection::home, DesktopSection::calendar,
         {refreshEffect(T::home, false, true), refreshEffect(T::progress, true, true),
          refreshEffect(T::calendar, true, true), refreshEffect(T::profile, false, true)}},
        {DesktopSection::calendar, DesktopSection::settings,
         {refreshEffect(T::home, false, true), refreshEffect(T::progress, false, true),
          refreshEffect(T::calendar, false, true), refreshEffect(T::profile, true, true)}},
        {DesktopSection::settings, DesktopSection::folders,
         {{"folders", {}}, refreshEffect(T::home, false, true), refreshEffect(T::progress, false, true),
          refreshEffect(T::calendar, false, true), refreshEffect(T::profile, false, true)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.from).toStdString() + " -> " + rawValue(c.to).toStdString());
        // Puts the controller at the start of the case, whatever ran before. The log is cleared
        // and the spy made only afterwards, so they hold the effects of the one move under test.
        controller.select(c.from);
        log.clear();
        QSignalSpy changed(&controller, &RootController::selectionChanged);
        controller.select(c.to);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(controller.selection(), c.to);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(RootControllerNavigation, ChoosingTheSelectedSectionOrAnUnknownOneChangesNothing)
{
    controller.select(DesktopSection::folders);
    log.clear();
    // Hidden after Folders was selected, so the last check can tell that choosing the current
    // section again does not bring the sidebar back.
    controller.setSidebarHidden(true);
    QSignalSpy changed(&controller, &RootController::selectionChanged);
    controller.select(QStringLiteral("folders"));
    controller.select(QStringLiteral("Folders"));
    controller.select(QStringLiteral("pomodoro"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(controller.isSidebarHidden());
}

// The sidebar's choice of Folders while it is on screen asks for the library's root and nothing else;
// the same choice elsewhere selects as before, and no other section is asked for anew (Notes keeps
// its tabs). A hand-over into Folders never asks for the root.
TEST_F(RootControllerNavigation, ChoosingFoldersAgainAsksForTheLibrarysRootOnly)
{
    QSignalSpy root(&controller, &RootController::rootRequested);
    QSignalSpy changed(&controller, &RootController::selectionChanged);
    // Coming from another section this is a plain selection: one change and no request for the
    // root.
    controller.choose(QStringLiteral("folders"));
    EXPECT_EQ(controller.selection(), DesktopSection::folders);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(root.count(), 0);

    log.clear();
    // With Folders already on screen, each of the two choices asks for the root, giving 2, while
    // the selection stays put and nothing reloads.
    controller.choose(QStringLiteral("folders"));
    controller.choose(QStringLiteral("folders"));
    EXPECT_EQ(root.count(), 2);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(log.empty());

    // Both hand-overs arrive while Folders is on screen, the very state in which a sidebar choice
    // would ask for the root; the count must stay at 2.
    controller.openFolder(QUuid::createUuid());
    controller.openDeck(QUuid::createUuid());
    EXPECT_EQ(root.count(), 2);

    // Each name is chosen twice, so the second "notes" and "settings" are repeats. The two unknown
    // names come last, which is why the selection must still be Settings at the end.
    for (const char *other : {"notes", "settings", "Folders", "pomodoro"}) {
        SCOPED_TRACE(other);
        controller.choose(QString::fromLatin1(other));
        controller.choose(QString::fromLatin1(other));
    }
    EXPECT_EQ(root.count(), 2);
    EXPECT_EQ(controller.selection(), DesktopSection::settings);
}

TEST_F(RootControllerNavigation, DeckFromThePaletteWhileTheSidebarIsHiddenIsHandedToFolders)
{
    controller.select(DesktopSection::notes);
    controller.setSidebarHidden(true);
    controller.openSearch();
    log.clear();
    const QUuid deck = QUuid::createUuid();

    // The text form is given in upper case without braces. It is parsed to an identifier, so it is
    // handed out below in the usual lower case.
    controller.openDeck(deck.toString(QUuid::WithoutBraces).toUpper());
    controller.closeSearch();

    EXPECT_EQ(controller.selection(), DesktopSection::folders);
    EXPECT_FALSE(controller.isSidebarHidden());
    EXPECT_FALSE(controller.isSearching());
    ASSERT_FALSE(log.empty());
    // The folder reload comes before the refreshes, so the folders screen has fresh data when it
    // takes the pending deck.
    EXPECT_EQ(log.front().kind, "folders");
    EXPECT_EQ(controller.pendingDeck(), deck);
    // The folders screen takes the identifier, which clears it.
    EXPECT_EQ(controller.takePendingDeck(), deck.toString(QUuid::WithoutBraces));
    EXPECT_EQ(controller.pendingDeck(), std::nullopt);
    // A second take gives an empty string: one hand-over is acted on once.
    EXPECT_EQ(controller.takePendingDeck(), QString());
}

// The pending folder and note are kept apart. Opening the note moves the selection away from
// Folders without dropping the folder, and neither is lost by going on to Progress.
TEST_F(RootControllerNavigation, PendingIdentifiersWaitAcrossSectionChangesUntilTaken)
{
    const QUuid folder = QUuid::createUuid();
    const QUuid note = QUuid::createUuid();
    controller.openFolder(folder);
    EXPECT_EQ(controller.selection(), DesktopSection::folders);
    controller.openNote(note);
    EXPECT_EQ(controller.selection(), DesktopSection::notes);
    controller.select(DesktopSection::progress);
    EXPECT_EQ(controller.pendingFolder(), folder);
    EXPECT_EQ(controller.pendingNote(), note);
    // Taking the note leaves the folder pending, as the next line shows by still getting it.
    EXPECT_EQ(controller.takePendingNote(), note.toString(QUuid::WithoutBraces));
    EXPECT_EQ(controller.takePendingFolder(), folder.toString(QUuid::WithoutBraces));
    EXPECT_EQ(controller.pendingFolder(), std::nullopt);

    // Text that is no identifier opens nothing.
    controller.openDeck(QStringLiteral("not-a-deck"));
    EXPECT_EQ(controller.selection(), DesktopSection::progress);
    EXPECT_EQ(controller.pendingDeck(), std::nullopt);

    controller.openCalendar();
    EXPECT_EQ(controller.selection(), DesktopSection::calendar);
}

TEST_F(RootControllerNavigation, LibraryChangesReloadFoldersThenHomeFromAnySection)
{
    // Settings shows neither folders nor home, so the reloads below cannot come from what is on
    // screen. No refresh is logged either.
    controller.select(DesktopSection::settings);
    log.clear();
    controller.reloadLibrary();
    EXPECT_EQ(log, (std::vector<RecordedRootEffect>{{"folders", {}}, {"home", {}}}));
    log.clear();
    controller.reloadFolders();
    EXPECT_EQ(log, (std::vector<RecordedRootEffect>{{"folders", {}}}));
}

TEST(RootControllerOverContainer, SharedObjectsAreMadeOnceAndSurviveSectionChanges)
{
    // Declared before the controller, so the container the controller was made over is still there
    // when the controller is destroyed.
    testing::InMemoryAppContainerFixture fixture;
    AppContainer &container = fixture.start();
    const auto controller = RootController::make(container, nullptr, std::make_shared<SignedOutShellStartup>());
    QObject *const folders = controller->foldersObject();
    ASSERT_NE(folders, nullptr);
    EXPECT_NE(controller->homeObject(), nullptr);
    EXPECT_NE(controller->progressObject(), nullptr);
    EXPECT_NE(controller->profileObject(), nullptr);
    EXPECT_NE(controller->universalSearchObject(), nullptr);
    // The timer is the container's own object, passed on by the controller and not a second one.
    EXPECT_EQ(controller->pomodoroObject(), static_cast<QObject *>(&container.pomodoro()));
    EXPECT_NE(controller->importControllerObject(), nullptr) << "the library's and settings' import entries show";
    controller->rootShown();
    for (DesktopSection section : allDesktopSections())
        controller->select(section);
    controller->reloadLibrary();
    // The same pointer after visiting all the sections and a reload: anything holding on to the
    // object, such as a QML binding, stays valid.
    EXPECT_EQ(controller->foldersObject(), folders);
}

// A flusher whose save the test ends: it waits at the gate, then saves, fails or throws.
class GatedNoteEditorFlusher final : public NoteEditorFlushing {
public:
    enum class Ending { saved, failed, throws };

    [[nodiscard]] bool hasLiveSessions() const override { return liveSessions > 0; }
    // The count goes up before the first suspension, so a test can read it straight after
    // requestQuit() without running events. The ending is looked at only after the gate opens, and
    // a throw then travels through the task to whoever awaits it.
    QCoro::Task<bool> flushAll() override
    {
        ++flushes;
        co_await gate.next();
        if (ending == Ending::throws)
            throw std::runtime_error("editor page gone");
        co_return ending == Ending::saved;
    }

    // Any number above zero counts as live; a test sets 0 to have no editor open.
    int liveSessions = 2;
    int flushes = 0;
    Ending ending = Ending::saved;
    TestGate gate;
};

// The quit deadline as a clock the test advances by hand.
struct ManualQuitClock {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    // Returns a scheduler that stores each delay and action instead of starting a timer. It
    // captures this clock, so the clock is declared before the coordinator that uses it. The
    // context object is ignored and cancels nothing, so the tests advance the clock only while the
    // coordinator that scheduled the action is alive.
    QuitCoordinator::ScheduleAfter schedule()
    {
        return [this](std::chrono::milliseconds delay, QObject *, std::function<void()> action) {
            scheduled.emplace_back(delay, std::move(action));
        };
    }
    void advancePastDeadline()
    {
        // The list is emptied before the actions run. An action may then schedule a new one
        // without disturbing the loop, and a later advance does not run the old ones again.
        for (auto &entry : std::exchange(scheduled, {}))
            entry.second();
    }
};

// Lets resumed coroutines and queued calls run. Handling one event can post another, hence several
// rounds; processEvents() in this form does not wait for events, so a save held at the gate just
// stays held.
void drainQuitEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

TEST(QuitPath, WithoutLiveEditorsQuitsAtOnce)
{
    auto flusher = std::make_shared<GatedNoteEditorFlusher>();
    flusher->liveSessions = 0;
    ManualQuitClock clock;
    QuitCoordinator quit(flusher, nullptr, clock.schedule());
    QSignalSpy ready(&quit, &QuitCoordinator::quitReady);
    // True means the close may go ahead now. The signal is still sent, so listeners hear of the
    // quit in the same way, but no save starts and no deadline is set.
    EXPECT_TRUE(quit.requestQuit());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(flusher->flushes, 0);
    EXPECT_TRUE(clock.scheduled.empty());

    // No flusher at all is treated like a flusher without live sessions.
    QuitCoordinator withoutEditors(nullptr, nullptr, clock.schedule());
    EXPECT_TRUE(withoutEditors.requestQuit());
}

TEST(QuitPath, WaitsForTheEditorsSaveAndQuitsOnceSavedOrWhenTheLearnerQuitsAnyway)
{
    using Ending = GatedNoteEditorFlusher::Ending;
    // A throwing save ends as a failed one: the exception must not escape the coordinator, and the
    // learner is asked in both cases.
    const std::pair<Ending, QuitCoordinator::Outcome> cases[] = {
        {Ending::saved, QuitCoordinator::Outcome::saved},
        {Ending::failed, QuitCoordinator::Outcome::failed},
        {Ending::throws, QuitCoordinator::Outcome::failed},
    };
    for (const auto &[ending, outcome] : cases) {
        SCOPED_TRACE(static_cast<int>(ending));
        auto flusher = std::make_shared<GatedNoteEditorFlusher>();
        flusher->ending = ending;
        ManualQuitClock clock;
        QuitCoordinator quit(flusher, nullptr, clock.schedule());
        QSignalSpy ready(&quit, &QuitCoordinator::quitReady);

        // False tells the caller to refuse the close for now; the decision comes later through
        // quitReady.
        EXPECT_FALSE(quit.requestQuit());
        EXPECT_TRUE(quit.isWaitingForEditors());
        ASSERT_EQ(clock.scheduled.size(), 1u);
        EXPECT_EQ(clock.scheduled.front().first, std::chrono::milliseconds(5000));
        // A second close while waiting starts no second save.
        EXPECT_FALSE(quit.requestQuit());
        EXPECT_EQ(flusher->flushes, 1);
        drainQuitEvents();
        // Events have run but the gate is closed, so the coordinator must still be waiting and may
        // not have announced anything.
        EXPECT_EQ(ready.count(), 0);

        flusher->gate.open();
        drainQuitEvents();
        EXPECT_FALSE(quit.isWaitingForEditors());
        if (ending != Ending::saved) {
            // A failed save asks; nothing quits until the learner answers.
            EXPECT_TRUE(quit.isAskingAfterFailedSave());
            EXPECT_EQ(ready.count(), 0);
            EXPECT_FALSE(quit.requestQuit()) << "a close while asking neither quits nor saves again";
            EXPECT_EQ(flusher->flushes, 1);
            quit.quitAnyway();
            EXPECT_FALSE(quit.isAskingAfterFailedSave());
        }
        ASSERT_EQ(ready.count(), 1);
        // The first front() is the first emission, the second its first argument, the outcome.
        // Quitting anyway reports failed and not saved, so a listener can tell that the changes
        // may not have been kept.
        EXPECT_EQ(ready.front().front().value<QuitCoordinator::Outcome>(), outcome);
        // The deadline passing afterwards changes nothing.
        clock.advancePastDeadline();
        EXPECT_EQ(ready.count(), 1);
        // The window's close as the application quits is let through, without another save.
        EXPECT_TRUE(quit.requestQuit());
        EXPECT_EQ(flusher->flushes, 1);
        EXPECT_EQ(ready.count(), 1);
    }
}

TEST(QuitPath, KeepEditingAfterAFailedSaveStaysAndTheNextQuitSavesAgain)
{
    auto flusher = std::make_shared<GatedNoteEditorFlusher>();
    flusher->ending = GatedNoteEditorFlusher::Ending::failed;
    ManualQuitClock clock;
    QuitCoordinator quit(flusher, nullptr, clock.schedule());
    QSignalSpy ready(&quit, &QuitCoordinator::quitReady);
    EXPECT_FALSE(quit.requestQuit());
    flusher->gate.open();
    drainQuitEvents();
    ASSERT_TRUE(quit.isAskingAfterFailedSave());
    quit.keepEditing();
    EXPECT_FALSE(quit.isAskingAfterFailedSave());
    // The first attempt's deadline passing later does not quit behind the learner's back.
    clock.advancePastDeadline();
    drainQuitEvents();
    EXPECT_EQ(ready.count(), 0);

    flusher->ending = GatedNoteEditorFlusher::Ending::saved;
    EXPECT_FALSE(quit.requestQuit());
    EXPECT_EQ(flusher->flushes, 2);
    flusher->gate.open();
    drainQuitEvents();
    // One signal over both attempts: the failed one announced nothing, as the learner chose to
    // stay.
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.front().front().value<QuitCoordinator::Outcome>(), QuitCoordinator::Outcome::saved);
}

TEST(QuitPath, AHangingSaveIsAbandonedAtTheDeadline)
{
    auto flusher = std::make_shared<GatedNoteEditorFlusher>();
    ManualQuitClock clock;
    // Held by pointer so that the test can destroy it while the save is still suspended.
    auto quit = std::make_unique<QuitCoordinator>(flusher, nullptr, clock.schedule());
    QSignalSpy ready(quit.get(), &QuitCoordinator::quitReady);
    EXPECT_FALSE(quit->requestQuit());
    drainQuitEvents();
    // The gate has not been opened, so the deadline alone decides here. No question is asked and
    // the outcome is timedOut.
    clock.advancePastDeadline();
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.front().front().value<QuitCoordinator::Outcome>(), QuitCoordinator::Outcome::timedOut);

    // The save finishing late, even after the coordinator is gone, reports nothing more.
    quit.reset();
    flusher->gate.open();
    drainQuitEvents();
    EXPECT_EQ(ready.count(), 1);
}

// Collects the quit path's warnings for one test; the handler before it comes back afterwards.
class QuitLogCapture {
public:
    QuitLogCapture()
    {
        // Set before the handler is installed and cleared after the old one is back, so the
        // handler does not run without a target. Qt takes a plain function with no user data,
        // hence the static pointer, and so one capture at a time.
        current = this;
        previous = qInstallMessageHandler(&QuitLogCapture::handle);
    }
    ~QuitLogCapture()
    {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    QStringList warnings;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // The category may be null and is compared by content, not by address. Messages that do
        // not match are dropped, not passed to the earlier handler, so other output is silent
        // while a capture lives.
        if (current && type == QtWarningMsg && context.category && QByteArray(context.category) == "desktop.quit")
            current->warnings.append(message);
    }
    static inline QuitLogCapture *current = nullptr;
    QtMessageHandler previous = nullptr;
};

TEST(QuitPath, AFailedOrLateSaveIsLogged)
{
    using Ending = GatedNoteEditorFlusher::Ending;
    for (Ending ending : {Ending::failed, Ending::throws}) {
        auto flusher = std::make_shared<GatedNoteEditorFlusher>();
        flusher->ending = ending;
        ManualQuitClock clock;
        QuitCoordinator quit(flusher, nullptr, clock.schedule());
        // Created inside the loop, so each ending starts with an empty list and its capture is
        // gone before the next one is installed.
        QuitLogCapture log;
        EXPECT_FALSE(quit.requestQuit());
        flusher->gate.open();
        drainQuitEvents();
        EXPECT_FALSE(log.warnings.isEmpty()) << static_cast<int>(ending);
    }

    auto hanging = std::make_shared<GatedNoteEditorFlusher>();
    ManualQuitClock clock;
    QuitCoordinator quit(hanging, nullptr, clock.schedule());
    QuitLogCapture log;
    EXPECT_FALSE(quit.requestQuit());
    drainQuitEvents();
    EXPECT_TRUE(log.warnings.isEmpty()) << "nothing is logged while the save still may finish";
    clock.advancePastDeadline();
    ASSERT_EQ(log.warnings.size(), 1);
    // The warning names the deadline in milliseconds, the same 5000 that the coordinator hands to
    // the clock.
    EXPECT_TRUE(log.warnings.front().contains(QStringLiteral("5000"))) << log.warnings.front().toStdString();
    // Lets the abandoned save run to its end instead of leaving its coroutine suspended when the
    // test finishes.
    hanging->gate.open();
    drainQuitEvents();
}

// A link directory without targets: building the view model takes one, and the quit tests follow
// no links.
class QuitNoteDirectory final : public StudyNoteLinkDirectory {
public:
    QList<StudyNoteLinkTarget> folderTargets() const override { return {}; }
    QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }
};

// The application's note editors, as quitting reaches them: one real note session over the in-memory
// note store, registered in the registry the quit flusher shares.
struct QuitNoteEditor {
    std::shared_ptr<InMemoryStudyNoteRepository> repository = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<LocalMediaStore> media = std::make_shared<LocalMediaStore>(
        std::make_shared<InMemoryImageStorage>(), std::make_unique<mediatest::ControlledIndex>(),
        [] { return testing::kReferenceNow; });
    std::shared_ptr<StudyNoteEditorSessionRegistry> registry = std::make_shared<StudyNoteEditorSessionRegistry>();
    QUuid noteID = testing::idOf(820);
    std::unique_ptr<StudyNoteEditorViewModel> viewModel;
    testing_support::RecordingEditorBridge bridge;
    std::unique_ptr<EditorMediaCoordinator> mediaCoordinator;
    std::unique_ptr<StudyNoteEditorSessionController> session;

    void open()
    {
        // Stored before the view model is created, so that the note is there to be loaded.
        repository->putDocument(testing::studyNoteDocument(
            noteID, {testing::headingBlock(testing::idOf(821), 1, "Quit note"),
                     testing::paragraphBlock(testing::idOf(822), "Body")}));
        viewModel = StudyNoteEditorViewModel::create(noteID, repository, media, std::make_shared<QuitNoteDirectory>(),
                                                     [] { return testing::kReferenceNow; });
        // The media picker is an empty weak pointer, as nothing here picks a file.
        mediaCoordinator = std::make_unique<EditorMediaCoordinator>(bridge, *viewModel, std::weak_ptr<EditorMediaPicking>());
        session = std::make_unique<StudyNoteEditorSessionController>(*viewModel, bridge, *mediaCoordinator, *registry);
        // Comes last: the session has to exist to hear that the editor page is ready.
        bridge.reportReady();
    }
    void close()
    {
        // Closing is a coroutine; waitFor() runs a local event loop until it is done, so the
        // caller may check the registry right afterwards.
        QCoro::waitFor(session->close());
        drainQuitEvents();
    }
};

TEST(QuitPath, TheRegistryFlusherWaitsForTheNoteEditorsAndReportsTheirOutcome)
{
    QuitNoteEditor editor;
    auto flusher = std::make_shared<StudyNoteEditorQuitFlusher>(editor.registry);
    EXPECT_EQ(flusher->registry(), editor.registry);
    ManualQuitClock clock;
    {
        // With no session registered the flusher has nothing live, so this coordinator quits at
        // once; its scope ends before an editor opens.
        QuitCoordinator quit(flusher, nullptr, clock.schedule());
        EXPECT_TRUE(quit.requestQuit()) << "no note editor open: quitting at once";
    }

    editor.open();
    EXPECT_TRUE(flusher->hasLiveSessions());
    // Each case is a run of its own: once quitting is decided, a coordinator saves no more.
    const std::pair<bool, QuitCoordinator::Outcome> cases[] = {
        {false, QuitCoordinator::Outcome::saved},
        {true, QuitCoordinator::Outcome::failed},
    };
    for (const auto &[captureFails, outcome] : cases) {
        SCOPED_TRACE(captureFails);
        QuitCoordinator quit(flusher, nullptr, clock.schedule());
        QSignalSpy ready(&quit, &QuitCoordinator::quitReady);
        if (captureFails)
            editor.bridge.flushFailure = EditorBridgeError::Kind::flushTimedOut;
        // The bridge is shared by both cases and its count runs on, so the check below compares
        // the difference and not the total.
        const int capturesBefore = editor.bridge.countOf("flushDocument");
        QuitLogCapture log;
        EXPECT_FALSE(quit.requestQuit());
        drainQuitEvents();
        // A capture that failed asks the learner first.
        EXPECT_EQ(quit.isAskingAfterFailedSave(), captureFails);
        if (captureFails)
            quit.quitAnyway();
        ASSERT_EQ(ready.count(), 1);
        EXPECT_EQ(ready.front().front().value<QuitCoordinator::Outcome>(), outcome);
        EXPECT_EQ(editor.bridge.countOf("flushDocument"), capturesBefore + 1);
        // Logging follows the outcome: a warning when the capture failed, none when it saved.
        EXPECT_EQ(log.warnings.isEmpty(), !captureFails);
    }
    // Cleared so that closing the editor does not meet the failure meant for the quit.
    editor.bridge.flushFailure.reset();
    editor.close();
    EXPECT_FALSE(flusher->hasLiveSessions());
}

// The main window over a root controller whose quit path waits for one note editor, open over the
// in-memory library; the engine's quits are counted and kept from the test process's application,
// which the rest of the run needs.
struct QuitWindow {
    testing::InMemoryAppContainerFixture fixture;
    QuitNoteEditor editor;
    std::unique_ptr<RootController> controller;
    QQmlApplicationEngine engine;
    QQuickWindow *window = nullptr;
    int quits = 0;

    void show()
    {
        configureDesktopApplication();
        AppContainer &container = fixture.start();
        editor.open();
        controller = RootController::make(container, std::make_shared<StudyNoteEditorQuitFlusher>(editor.registry),
                                          std::make_shared<SignedOutShellStartup>());
        // QQmlApplicationEngine connects its quit signal to the application by itself. That link
        // is cut before the window is loaded, and the counter takes its place.
        QObject::disconnect(&engine, &QQmlEngine::quit, QCoreApplication::instance(), nullptr);
        QObject::connect(&engine, &QQmlEngine::quit, &engine, [this] { ++quits; });
        window = loadMainWindow(engine);
        // A fatal assertion returns from this function only, not from the test that called it, so
        // the tests check HasFatalFailure() after show().
        ASSERT_NE(window, nullptr);
        window->setProperty("rootController", QVariant::fromValue(controller.get()));
        window->show();
        window->requestActivate();
        // Key events and window grabs need a window that is really on screen, so this waits for it
        // to be exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
};

// The main window's quit shortcut over a note editor whose save fails: the window asks, Return keeps
// editing (nothing quits), and "Quit Anyway" quits; a save that works quits at once, and the window's
// close that quitting brings is let through instead of starting another save.
TEST(QuitPath, CtrlQInTheWindowAsksAfterAFailedSaveAndQuitsOnceSavedOrWhenTheLearnerSaysSo)
{
    using testing_support::runEventsUntil;
    QuitWindow shown;
    shown.show();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    QuitNoteEditor &editor = shown.editor;
    QQuickWindow *window = shown.window;
    const int &quits = shown.quits;
    auto *alert = window->findChild<QObject *>(QStringLiteral("quitAfterFailedSaveAlert"));
    ASSERT_NE(alert, nullptr);
    const auto alertShows = [alert] { return alert->property("opened").toBool(); };
    const auto quitKey = [window] { QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier); };

    editor.bridge.flushFailure = EditorBridgeError::Kind::flushTimedOut;
    quitKey();
    // The save and the alert take several turns of the event loop, so the test waits for the
    // alert's own state instead of a fixed number of rounds.
    ASSERT_TRUE(runEventsUntil(alertShows));
    EXPECT_EQ(quits, 0);
    // The alert as it is seen, light and dark (test-artefacts/shell/).
    for (const char *appearance : {"dark", "light"}) {
        // Assigns the theme from inside the window's QML context, as QML code would. Light comes
        // last and stays for the rest of the test.
        QQmlExpression(qmlContext(window), window,
                       QStringLiteral("Theme.appearance = \"%1\"").arg(QLatin1String(appearance))).evaluate();
        // Gives the new colours time to be painted before the window is grabbed.
        QTest::qWait(250);
        const QDir artefacts(testing_support::screenshotArtefactDirectory(QStringLiteral("shell")));
        EXPECT_TRUE(window->grabWindow().save(
            artefacts.filePath(QStringLiteral("quit-after-failed-save-%1.png").arg(QLatin1String(appearance)))));
    }
    quitKey();
    drainQuitEvents();
    EXPECT_EQ(editor.bridge.countOf("flushDocument"), 1) << "a quit key while asking saves nothing again";
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(runEventsUntil([&] { return !alertShows(); }));
    drainQuitEvents();
    EXPECT_EQ(quits, 0) << "Return keeps editing";
    EXPECT_TRUE(window->isVisible());

    // The second try fails too; the keyboard goes to "Quit Anyway".
    quitKey();
    ASSERT_TRUE(runEventsUntil(alertShows));
    EXPECT_EQ(editor.bridge.countOf("flushDocument"), 2);
    // Tabs until the button has focus, at most four times, so a broken focus chain ends in the
    // assertions below and not in an endless loop. It also stops when nothing has focus.
    for (int i = 0; i < 4 && window->activeFocusItem()
                            && window->activeFocusItem()->objectName() != QStringLiteral("alertButton1"); ++i)
        QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_NE(window->activeFocusItem(), nullptr);
    ASSERT_EQ(window->activeFocusItem()->objectName(), QStringLiteral("alertButton1"));
    QTest::keyClick(window, Qt::Key_Return);
    // The count was 0 after the first question, so reaching exactly 1 means that this answer alone
    // caused the quit.
    ASSERT_TRUE(runEventsUntil([&] { return quits == 1; }));
    // The close that quitting brings goes through without another save.
    window->close();
    drainQuitEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(editor.bridge.countOf("flushDocument"), 2);
    editor.bridge.flushFailure.reset();
    editor.close();
}

// The counterpart of the test above with a bridge that does not fail: the key press leads to a
// quit without a question, after a single capture of the note.
TEST(QuitPath, CtrlQInTheWindowWithASavingEditorClosesTheWindowAfterOneSave)
{
    using testing_support::runEventsUntil;
    QuitWindow shown;
    shown.show();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    QuitNoteEditor &editor = shown.editor;
    QQuickWindow *window = shown.window;
    const int &quits = shown.quits;

    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    // The save runs asynchronously after the key press, so the quit arrives some turns of the
    // event loop later.
    ASSERT_TRUE(runEventsUntil([&] { return quits >= 1; }));
    // Quitting closes the window; its close must not be refused for a second save.
    window->close();
    drainQuitEvents();
    EXPECT_FALSE(window->isVisible());
    // Still 1 after the key press and the close together, so the close was let through on the
    // decision already made.
    EXPECT_EQ(editor.bridge.countOf("flushDocument"), 1);
    editor.close();
}

} // namespace
} // namespace tavrel
