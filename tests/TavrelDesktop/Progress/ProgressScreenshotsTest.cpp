// The progress panel (before any figures and full), the sync conflicts sheet (empty, with rejected
// items only, on a local deletion with its alert) and the mastery card list sheet with a card's
// preview through real card readers, drawn in a real window light and dark: saved as PNG test artefacts (test-artefacts/progress/,
// or under $TAVREL_TEST_ARTEFACTS) and checked through their objects.

#include "Deck/DeckPageServices.h"
#include "Editor/EditorWebFactories.h"
#include "Editor/RichCardReaderHost.h"
#include "Progress/ProgressSheets.h"
#include "Progress/SyncConflictsSheetModel.h"
#include "ProgressScreensFixtures.h"
#include "ScreenshotArtefacts.h"
#include "ViewModels/CardEditor/MasteryCardListViewModel.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include "QuickItemLookup.h"
#include "WebEnginePageFixture.h"
#include "QmlTestWindow.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// Draws the panel and the sheets over in-memory stores, in a new window for each test and
// appearance. SetUp makes the factories and context properties, then show() compiles the QML that
// names them. present() opens a sheet through a function of that QML, and dismiss() closes it
// again. The factories read the fixture's stores when a sheet is made or a page is loaded, so a
// test can fill or replace a store between two sheets. Steps that change the scene end in a wait,
// because the pictures are taken from the live window.
class ProgressScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        // The second factory reads the `conflicts` member at each call, so replacing that pointer
        // takes effect with the next sheet.
        sheets = std::make_unique<tavrel::ProgressSheets>(
            [this](tavrel::MasteryLevel level, qint64 total) {
                return std::make_unique<tavrel::MasteryCardListViewModel>(
                    level, total, tavrel::MasteryCardListViewModel::defaultPageSize,
                    [this](tavrel::MasteryLevel mastery, qsizetype limit,
                           const std::optional<tavrel::MasteryListCursor> &after) {
                        // Pages come from the panel's own progress store, so cards seeded into
                        // panel.stores show up in the sheet.
                        return panel.stores.progress->masteryList(mastery, limit, after);
                    },
                    nullptr, [] { return tavrel::testing::kReferenceNow; });
            },
            [this] { return std::make_unique<tavrel::SyncConflictListViewModel>(conflicts, [] {}); });
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The context properties are plain pointers and the fixture keeps the objects. They have
        // to be set before show(), whose bindings look them up by name.
        engine.rootContext()->setContextProperty(QStringLiteral("progressModel"), panel.progress.get());
        engine.rootContext()->setContextProperty(QStringLiteral("progressSheets"), sheets.get());
        // Real readers for the mastery preview, as the root hands the sheet the deck page's services.
        readers = std::make_unique<tavrel::DeckPageServices>(
            tavrel::DeckPageServices::RelatedNotesMaker(), [](const QUuid &) { return std::optional<QByteArray>(); },
            tavrel::webEngineReaderHostFactory(engine));
        engine.rootContext()->setContextProperty(QStringLiteral("masteryReaders"), readers.get());
    }

    // A 1180 × 760 window: the panel beside a sidebar-wide strip, and the sheets when asked for.
    bool show()
    {
        // The sheets are declared as components, so none exists until one of the two functions
        // creates it. The functions return the new sheet, which is how present() gets hold of it.
        // The strip takes 244 of the 1180 points, leaving 936 for the panel.
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  background: AppBackground {}\n"
            "  Rectangle { width: 244; height: parent.height; color: Theme.neutral.sidebar }\n"
            "  ProgressPanelView { objectName: \"panel\"; x: 244; width: parent.width - 244; height: parent.height;"
            " progress: progressModel }\n"
            "  Component { id: masteryComponent; MasteryCardListSheet {} }\n"
            "  Component { id: conflictsComponent; SyncConflictsSheet {} }\n"
            "  function presentMastery(count) { return masteryComponent.createObject(contentItem, {"
            " model: progressSheets.makeMasteryList(\"mastered\", count), level: \"mastered\", readers: masteryReaders,"
            " isPresented: true }) }\n"
            "  function presentConflicts() { return conflictsComponent.createObject(contentItem, {"
            " model: progressSheets.makeConflictsSheet(), isPresented: true }) }\n}",
            QUrl(QStringLiteral("qrc:/progress-screenshot.qml")));
        if (!window)
            return false;
        QTest::qWait(300);
        return true;
    }

    // Starts at the content item's parent when there is one, so that a single search also covers
    // items beside the content item.
    QQuickItem *item(const char *name) const
    {
        QQuickItem *root = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        return tavrel::testing_support::findQuickItemNamed(root, QString::fromLatin1(name));
    }

    // A failed ASSERT_FALSE leaves only this function, so the test goes on with the failure
    // recorded. File names join screen and appearance, such as panel-full-light.png.
    void save(const char *screen)
    {
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QDir folder(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("progress")));
        const QString path = folder.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    // A negative count, the default, calls the function without an argument; 0 is a real count and
    // is passed on. Functions declared in QML without types take and return QVariant, so both
    // sides are wrapped, or the method wouldn't be found. If the call fails, `sheet` stays invalid
    // and the result is null, which callers can assert on.
    QObject *present(const char *function, int count = -1)
    {
        QVariant sheet;
        if (count >= 0)
            QMetaObject::invokeMethod(window.get(), function, Q_RETURN_ARG(QVariant, sheet), Q_ARG(QVariant, count));
        else
            QMetaObject::invokeMethod(window.get(), function, Q_RETURN_ARG(QVariant, sheet));
        // Gives the sheet time to open before a picture is taken or its items are read.
        QTest::qWait(350);
        return sheet.value<QObject *>();
    }

    // As Escape does: the sheet closes and destroys itself with its state.
    void dismiss(QObject *sheet)
    {
        QMetaObject::invokeMethod(sheet, "cancel");
        // The sheet goes away while these events run, so the caller's pointer must not be used
        // after dismiss().
        QTest::qWait(300);
    }

    // The order of the members sets the order of destruction, last one first. The window goes
    // before the readers, and the readers before the engine their factory was given. The sheets'
    // factory reads `conflicts` and `panel`, so those two go last.
    QString appearance;
    tavrel::testing::ProgressPanelScreen panel;
    std::shared_ptr<tavrel::InMemorySyncConflictRepository> conflicts =
        std::make_shared<tavrel::InMemorySyncConflictRepository>();
    std::unique_ptr<tavrel::ProgressSheets> sheets;
    QQmlEngine engine;
    std::unique_ptr<tavrel::DeckPageServices> readers;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(ProgressScreenshots, PanelEmptyAndFull)
{
    // The empty figures are loaded before the window exists, so even its first frame shows them.
    panel.show(tavrel::ProgressAnalytics::empty(), 0);
    ASSERT_TRUE(show());
    save("panel-empty");
    EXPECT_EQ(item("todayHeadline")->property("text").toString(), QStringLiteral("Nothing due today"));
    EXPECT_FALSE(item("examCardLoader")->isVisible());
    EXPECT_TRUE(item("masteryEmpty")->isVisible());
    EXPECT_EQ(item("progressHeader")->height(), 74);

    // This time the window is already open, so the panel has to follow the change through its
    // bindings.
    panel.show(tavrel::testing::progressScreensFullAnalytics());
    QTest::qWait(250);
    save("panel-full");
    EXPECT_TRUE(item("examCard")->isVisible());
    EXPECT_EQ(item("todayLine")->property("text").toString(), QString::fromUtf8("5 of 20 done · about 6–10 min left"));
    EXPECT_TRUE(item("retentionMeter")->property("tinted").toBool());
    // The two cards of a pair share their row; the tiles share theirs.
    EXPECT_NEAR(item("masteryCard")->width(), item("retentionCard")->width(), 1);
    EXPECT_NEAR(item("streakTile")->width(), item("weakTile")->width(), 1);
    // The panel's page scrolls rather than squeezing its cards.
    QQuickItem *scroller = item("progressScroller");
    EXPECT_GT(scroller->property("contentHeight").toDouble(), scroller->height());
    // The furthest scroll position is the content's height less the viewport's: content of 1000 in
    // a viewport of 700 would end at 300. The check above makes sure that this is more than zero.
    QMetaObject::invokeMethod(scroller, [scroller] {
        scroller->setProperty("contentY", scroller->property("contentHeight").toDouble() - scroller->height());
    });
    QTest::qWait(150);
    save("panel-full-bottom");
    // isVisible() tells that the chart is shown, not that it lies within the viewport; the picture
    // is there for that.
    EXPECT_TRUE(item("forecastBars")->isVisible());
}

TEST_P(ProgressScreenshots, ConflictsSheetEmptyRejectedOnlyAndOnADeletion)
{
    ASSERT_TRUE(show());
    QObject *empty = present("presentConflicts");
    ASSERT_NE(empty, nullptr);
    save("conflicts-empty");
    EXPECT_TRUE(item("sync_conflict_empty_state")->isVisible());
    dismiss(empty);

    // Filled only after the empty sheet has gone. The next sheet gets a new view model, which
    // reads the store afresh. This scenario has no conflicts to choose between, so the split view
    // stays hidden.
    tavrel::testing::fillProgressScreensConflicts(*conflicts, QStringLiteral("issues"));
    QObject *rejected = present("presentConflicts");
    save("conflicts-rejected-only");
    EXPECT_TRUE(item("rejectedItemsSection")->isVisible());
    EXPECT_FALSE(item("conflictSplit")->isVisible());
    dismiss(rejected);

    // A fresh store leaves out the rejected items of the previous scenario, so only those of
    // "many" are counted in the height check below.
    conflicts = std::make_shared<tavrel::InMemorySyncConflictRepository>();
    tavrel::testing::fillProgressScreensConflicts(*conflicts, QStringLiteral("many"));
    QObject *deletion = present("presentConflicts");
    save("conflicts-deletion");
    EXPECT_TRUE(item("deletedLabel")->isVisible());
    QQuickItem *keep = item("sync_conflict_keep_local_button");
    ASSERT_NE(keep, nullptr);
    // The label names the deletion because that is what keeping the local side means for the
    // conflict shown.
    EXPECT_EQ(keep->property("text").toString(), QStringLiteral("Keep Deletion"));
    // The rejected items keep at most 190 points; the split view takes the rest.
    EXPECT_LE(item("rejectedItemsSection")->height(), 190);
    // Emits the button's signal directly, so the test needs no mouse position. The handler asks
    // for confirmation first, which opens the alert.
    QMetaObject::invokeMethod(keep, "clicked");
    QTest::qWait(350);
    save("conflicts-deletion-alert");
    QQuickItem *alertTitle = item("alertTitle");
    ASSERT_NE(alertTitle, nullptr);
    EXPECT_EQ(alertTitle->property("text").toString(), QStringLiteral("Are you sure?"));
    // Clearing the pending confirmation takes the alert down without pressing one of its buttons,
    // so the sheet is plain again when it is dismissed.
    deletion->property("model").value<QObject *>()->setProperty("pendingConfirmation", QString());
    QTest::qWait(200);
    dismiss(deletion);
}

TEST_P(ProgressScreenshots, MasterySheetWithThePreview)
{
    // The cards have to be stored before the sheet asks for its first page. The 12 passed to
    // present() is the total the view model is told, so the two numbers should agree.
    tavrel::testing::seedProgressScreensMasteredCards(panel.stores, 12);
    ASSERT_TRUE(show());
    QObject *sheet = present("presentMastery", 12);
    ASSERT_NE(sheet, nullptr);
    save("mastery-sheet");
    QQuickItem *first = item("masteryRow0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tavrel::testing_support::findQuickItemNamed(first, QStringLiteral("rowQuestion"))->property("text").toString(),
              QStringLiteral("Untitled card"));
    QMetaObject::invokeMethod(sheet, "openRow", Q_ARG(QVariant, 1));
    // The web pages render off the test's control, slower under the sanitizer.
    EXPECT_TRUE(tavrel::testing_support::runEventsUntil([&] {
        // Runs again at each poll and gives up at the first slot that isn't ready, so the wait
        // ends only when question and answer are ready together.
        for (const char *slot : {"previewQuestion", "previewAnswer"}) {
            // Looked up anew each time, as the host may not exist yet at the first polls. Being
            // rendered isn't enough: a height of 1 or less counts as not laid out.
            tavrel::RichCardReaderHost *host = readers->reader(QString::fromLatin1(slot));
            if (!host || !host->isRendered() || host->height() <= 1)
                return false;
        }
        return true;
    }, 30000));
    // Leaves time for the rendered pages to reach the window's own frames before the grab.
    QTest::qWait(400);
    save("mastery-preview");
    EXPECT_NE(item("cardPreviewOverlay"), nullptr);
    dismiss(sheet);
}

// Three tests with two appearances make six runs, each with a new fixture and window.
INSTANTIATE_TEST_SUITE_P(Appearances, ProgressScreenshots, ::testing::Values("light", "dark"));
