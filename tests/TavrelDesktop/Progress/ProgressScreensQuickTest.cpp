// The progress panel, the mastery card list sheet and the sync conflicts sheet, driven from Qt Quick
// tests over the real view models: the panel's progress view model loads figures a test chooses, the
// mastery list pages through the progress store's twin, the conflicts sheet reads the conflict
// store's twin.

#include "QuickTestFolder.h"

#include "Deck/DeckPageServices.h"
#include "Editor/RichCardReaderHost.h"
#include "FakeCardReaderPage.h"
#include "Foundation/Error.h"
#include "Library/InMemoryDeckRepository.h"
#include "Progress/InMemoryProgressRepository.h"
#include "Progress/ProgressSheets.h"
#include "Progress/SyncConflictsSheetModel.h"
#include "ProgressScreenFixture.h"
#include "ProgressScreensFixtures.h"
#include "Sync/Conflicts/InMemorySyncConflictRepository.h"
#include "TestValues.h"
#include "ViewModels/CardEditor/MasteryCardListViewModel.h"
#include "ViewModels/Progress/ProgressViewModel.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimeZone>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrel::testing {

// The analytics the panel's view model loads next, chosen by the test.
class ProgressPanelQuickFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *progress READ progress CONSTANT)

public:
    // CONSTANT gives QML no signal to read this again, so the same object has to stay in place
    // while show() loads new figures into it.
    [[nodiscard]] QObject *progress() const { return m_screen.progress.get(); }

    Q_INVOKABLE void showEmpty() { m_screen.show(ProgressAnalytics::empty(), 0); }
    Q_INVOKABLE void showToday(int due, int fresh, int goal, int reviewed, double secondsPerCard)
    {
        // Starting from the empty analytics keeps the rest of the panel blank, so a test sees the
        // effect of today's figures alone.
        ProgressAnalytics analytics = ProgressAnalytics::empty();
        // The fields are filled by position, and `reviewed` comes before `goal` here, the reverse
        // of the parameters. QML passes a plain number for the time per card, so zero or less
        // stands for no known time.
        analytics.today = TodayFocus{due, fresh, 0, reviewed, goal,
                                     secondsPerCard > 0 ? std::optional(secondsPerCard) : std::nullopt};
        m_screen.show(analytics);
    }
    Q_INVOKABLE void showRetention(double recent, double target)
    {
        ProgressAnalytics analytics = ProgressAnalytics::empty();
        analytics.retention.recent = recent;
        analytics.retention.target = target;
        analytics.retention.recentSampleSize = 48;
        m_screen.show(analytics);
    }
    // Every card of the panel filled: an exam, weak decks, a week of forecast.
    Q_INVOKABLE void showFull() { m_screen.show(progressScreensFullAnalytics()); }

private:
    ProgressPanelScreen m_screen;
};

// The setup object of the Quick test run. It owns the fixture, so the fixture lives as long as the
// run that uses it.
class ProgressPanelQuickSetup : public QObject {
    Q_OBJECT
public slots:
    // Qt Quick Test finds this slot by its name and calls it for each QML test file with that
    // file's engine. The one fixture serves them all, so figures set in one file stay until
    // another show call replaces them.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("panelFixture"), &fixture);
    }

public:
    ProgressPanelQuickFixture fixture;
};

// Mastered cards in the progress store's twin, and the sheets' factory over it.
class MasterySheetQuickFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *sheets READ sheets CONSTANT)
    // Reader hosts over fake pages, as the root hands the sheet the deck page's services.
    Q_PROPERTY(QObject *readers READ readers CONSTANT)

public:
    MasterySheetQuickFixture()
    {
        // The factory runs whenever a mastery list is asked for, so each sheet gets a view model
        // of its own over the same store. The second factory is null because this fixture serves
        // no conflicts sheet.
        m_sheets = std::make_unique<ProgressSheets>(
            [this](MasteryLevel level, qint64 total) {
                // The page loader below holds this pointer too, which keeps the store alive for as
                // long as a view model may still page through it.
                const std::shared_ptr<InMemoryProgressRepository> progress = m_stores.progress;
                // The last argument fixes the present at kReferenceNow, so results don't depend on
                // the day of the run.
                return std::make_unique<MasteryCardListViewModel>(
                    level, total, MasteryCardListViewModel::defaultPageSize,
                    [this, progress](MasteryLevel mastery, qsizetype limit,
                                     const std::optional<MasteryListCursor> &after) {
                        // The flag is read at each page load and not when the view model is made,
                        // so a test can let the first page through and have the next one fail.
                        if (m_failsReads)
                            throw Error("unreadable page");
                        return progress->masteryList(mastery, limit, after);
                    },
                    nullptr, [] { return kReferenceNow; });
            },
            nullptr);
    }

    // Read as a property, the object stays owned by C++; an object without a parent returned from
    // an invokable method would pass to the JavaScript engine.
    [[nodiscard]] QObject *sheets() const { return m_sheets.get(); }
    [[nodiscard]] QObject *readers() const { return m_readers.get(); }

    Q_INVOKABLE void seedMastered(int count) { seedProgressScreensMasteredCards(m_stores, count); }
    Q_INVOKABLE void failReads(bool fails) { m_failsReads = fails; }

private:
    // Declared before the sheets, so the stores are destroyed after them.
    ProgressScreenFixture m_stores;
    std::unique_ptr<ProgressSheets> m_sheets;
    std::unique_ptr<DeckPageServices> m_readers = std::make_unique<DeckPageServices>(
        DeckPageServices::RelatedNotesMaker(), DeckPageServices::ImageData(), [](DeckPageServices::ImageData images) {
            // Each host gets a page with a fresh state, so what one reader is given doesn't show
            // up in another.
            return std::make_unique<RichCardReaderHost>(
                std::make_unique<testing_support::FakeCardReaderPage>(
                    std::make_shared<testing_support::FakeCardReaderPageState>()),
                std::move(images));
        });
    bool m_failsReads = false;
};

class MasterySheetQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        // The QML tests reach the fixture by this name. A mismatch would show only at run time, as
        // an undefined reference.
        engine->rootContext()->setContextProperty(QStringLiteral("masteryFixture"), &fixture);
    }

public:
    MasterySheetQuickFixture fixture;
};

// The conflict store's twin behind the sheets' factory, filled per scenario.
class ConflictsSheetQuickFixture : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *sheets READ sheets CONSTANT)
    Q_PROPERTY(int refreshes READ refreshes CONSTANT)

public:
    ConflictsSheetQuickFixture()
    {
        // `m_twin` is read when a sheet is made, so prepare() has to come before the sheet is
        // asked for. The second callback counts the refreshes that the view model requests. The
        // first factory is null, as no mastery list is made here.
        m_sheets = std::make_unique<ProgressSheets>(nullptr, [this] {
            return std::make_unique<SyncConflictListViewModel>(m_twin, [this] { ++m_refreshes; });
        });
    }

    [[nodiscard]] QObject *sheets() const { return m_sheets.get(); }
    [[nodiscard]] int refreshes() const { return m_refreshes; }

    Q_INVOKABLE void prepare(const QString &scenario)
    {
        // A new store rather than an emptied one also drops a failure set by failResolutions(), so
        // that call belongs after prepare().
        m_twin = std::make_shared<InMemorySyncConflictRepository>();
        m_refreshes = 0;
        fillProgressScreensConflicts(*m_twin, scenario);
    }
    // The exception is handed over as a pointer, not thrown here; it is meant for a later
    // resolution.
    Q_INVOKABLE void failResolutions() { m_twin->failResolutions(std::make_exception_ptr(std::runtime_error("disk full"))); }
    // Asks the store and not the sheet, so a test can tell whether a resolution got that far.
    Q_INVOKABLE int remainingConflicts() const { return int(m_twin->conflictSummaries().size()); }

private:
    // Starts with an empty store, so a sheet made before the first prepare() has one to read.
    std::shared_ptr<InMemorySyncConflictRepository> m_twin = std::make_shared<InMemorySyncConflictRepository>();
    std::unique_ptr<ProgressSheets> m_sheets;
    int m_refreshes = 0;
};

class ConflictsSheetQuickSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("conflictsFixture"), &fixture);
    }

public:
    ConflictsSheetQuickFixture fixture;
};

} // namespace tavrel::testing

TEST(ProgressScreensQuick, ProgressPanel)
{
    tavrel::testing::ProgressPanelQuickSetup setup;
    // The whole folder of QML tests counts as one test here: its exit code is zero when nothing
    // failed. The folder is found from this source file's path, so the sources have to be there at
    // run time.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("ProgressPanel",
                                                  tavrel::testing::quickFolderBeside(__FILE__, "progressPanel"), &setup),
              0);
}

TEST(ProgressScreensQuick, MasteryCardListSheet)
{
    // Each of the three runs has a setup of its own, since each folder expects a different fixture
    // name in its context.
    tavrel::testing::MasterySheetQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("MasterySheet",
                                                  tavrel::testing::quickFolderBeside(__FILE__, "masterySheet"), &setup),
              0);
}

TEST(ProgressScreensQuick, SyncConflictsSheet)
{
    tavrel::testing::ConflictsSheetQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("ConflictsSheet",
                                                  tavrel::testing::quickFolderBeside(__FILE__, "conflictsSheet"), &setup),
              0);
}

#include "ProgressScreensQuickTest.moc"
