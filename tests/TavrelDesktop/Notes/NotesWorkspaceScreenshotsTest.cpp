// The notes workspace drawn in a real window, light and dark: empty, three tabs over the list grouped
// by folder, the immersive stage and the delete alert. Saved as PNG test artefacts
// (test-artefacts/notes/, or under $TAVREL_TEST_ARTEFACTS) and checked through their items' geometry.

#include "NotesWorkspaceFixture.h"
#include "QmlTestWindow.h"
#include "QuickItemLookup.h"
#include "ScreenshotArtefacts.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// Runs one scenario per appearance: the test fills the store, calls the controller directly and
// reads the outcome back from the QML items. SetUp keeps the appearance name, which show() writes
// into the QML source and save() into the file name. show() has to succeed before item() or
// save(), since both dereference the window. The window's QML binds to the controller through a
// context property, so calls on the controller change the scene. Those changes take time, and each
// picture is therefore taken after a wait.
class NotesWorkspaceScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        // Needed before show() compiles its source: this path is where the engine looks for the
        // Tavrel.Desktop module in the resources.
        engine.addImportPath(QStringLiteral("qrc:/"));
    }

    // The workspace beside a sidebar-wide strip that leaves while the workspace hides the sidebar,
    // in a 1180 × 760 window.
    bool show()
    {
        // The order matters: the controller first, then the property that exposes it, then the QML
        // that reads `notesState`. The engine gets a plain pointer, and ownership stays with
        // `workspace`.
        workspace.reset(store.makeWorkspace());
        engine.rootContext()->setContextProperty(QStringLiteral("notesState"), workspace.get());
        // `takePendingNote()` empties the pending note as it returns it, so a second call yields
        // an empty string. The workspace's x and width both hang on isSidebarHidden: with the
        // strip shown it starts at 244 and is 1180 − 244 = 936 wide, with the strip hidden it
        // starts at 0 and takes all 1180.
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  background: AppBackground {}\n"
            "  QtObject { id: shell; objectName: \"shell\"; property string pendingNote: \"\"\n"
            "    property bool isSidebarHidden: false; property var cardEditors: null\n"
            "    function takePendingNote() { const t = pendingNote; pendingNote = \"\"; return t } }\n"
            "  Rectangle { objectName: \"sidebarStrip\"; visible: !shell.isSidebarHidden; width: 244;"
            " height: parent.height; color: Theme.neutral.sidebar }\n"
            "  NotesWorkspace { objectName: \"workspaceView\"; x: shell.isSidebarHidden ? 0 : 244;"
            " width: parent.width - x; height: parent.height; shell: shell; workspace: notesState }\n}",
            QUrl(QStringLiteral("qrc:/notes-screenshot.qml")));
        if (!window)
            return false;
        // Runs the event loop, so that the window is laid out and drawn before the first grab.
        QTest::qWait(350);
        return true;
    }

    // The search from the parent runs only when the first finds nothing, so an item below the
    // content item wins over one of the same name elsewhere.
    QQuickItem *item(const QString &name) const
    {
        QQuickItem *found = tavrel::testing_support::findQuickItemNamed(window->contentItem(), name);
        return found ? found : tavrel::testing_support::findQuickItemNamed(window->contentItem()->parentItem(), name);
    }

    // ASSERT_FALSE needs a void function and leaves only this one: after an empty grab the failure
    // is recorded and the test goes on. The appearance in the name, as in notes-empty-dark.png,
    // keeps the two runs from overwriting each other.
    void save(const char *screen)
    {
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QDir folder(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("notes")));
        const QString path = folder.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    // Members are destroyed from the last one up: the window goes first, then the controller its
    // QML binds to, then the engine, and the store the controller was made from outlives them.
    QString appearance;
    tavrel::testing::NotesWorkspaceStore store;
    QQmlEngine engine;
    std::unique_ptr<tavrel::NoteWorkspaceController> workspace;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(NotesWorkspaceScreenshots, EmptyGroupedTabsImmersiveAndDeleteAlert)
{
    ASSERT_TRUE(show());
    save("notes-empty");
    EXPECT_EQ(item(QStringLiteral("pageEmptyText"))->property("text").toString(), QStringLiteral("Create a note to begin."));
    EXPECT_EQ(item(QStringLiteral("navigatorEmptyText"))->property("text").toString(), QStringLiteral("No notes yet"));

    const QUuid cells = store.storeNote(QStringLiteral("Cell membranes and the transport across them"), 5,
                                        QStringLiteral("Biology"),
                                        QStringLiteral("Diffusion moves molecules down their gradient; pumps spend ATP to move ions against it."),
                                        {QStringLiteral("exam"), QStringLiteral("cells"), QStringLiteral("week-3")});
    store.storeNote(QStringLiteral("Enzymes"), 60, QStringLiteral("Biology"), QStringLiteral("Lower the activation energy."));
    // Ages are in minutes: 2 * 60 * 24 = 2880 is two days.
    const QUuid acids = store.storeNote(QStringLiteral("Acids and bases"), 2 * 60 * 24, QStringLiteral("Chemistry"),
                                        QStringLiteral("pH is the negative log of the hydrogen ion concentration."));
    store.storeNote(QStringLiteral("Buffers"), 3 * 60 * 24, QStringLiteral("Chemistry"));
    // Given no folder name, this note is the one behind the "Unfiled" header checked below.
    const QUuid loose = store.storeNote(QStringLiteral("Reading list"), 9 * 60 * 24, QString(),
                                        QStringLiteral("Alberts, chapter 11; Atkins, chapter 6."));
    // The notes went straight into the store after the workspace was made, so the list is read
    // again before it is grouped and tabs are opened.
    workspace->reload();
    workspace->setGroupsByFolder(true);
    for (const QUuid &id : {cells, acids, loose})
        workspace->openNote(id);
    workspace->selectTab(acids);
    QTest::qWait(350);
    save("notes-tabs-grouped");
    EXPECT_EQ(workspace->tabs().size(), 3);
    QQuickItem *tabBar = item(QStringLiteral("noteTabBar"));
    ASSERT_NE(tabBar, nullptr);
    EXPECT_EQ(tabBar->height(), 44);
    QQuickItem *firstTab = item(QStringLiteral("noteTab_") + cells.toString(QUuid::WithoutBraces));
    ASSERT_NE(firstTab, nullptr);
    const qreal standardTabX = firstTab->mapToScene(QPointF(0, 0)).x();
    // 244 is the strip's width from show(). The sum is 588, against 92 for the same tab in the
    // immersive stage, 496 further left.
    EXPECT_NEAR(standardTabX, 244 + 330 + 14, 1);
    QQuickItem *unfiled = item(QStringLiteral("groupHeader_unfiled"));
    ASSERT_NE(unfiled, nullptr);
    EXPECT_EQ(unfiled->property("group").toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Unfiled"));

    // Two steps lead from the standard layout to the immersive one; the third call, further down,
    // leaves it before the alert is asked for.
    workspace->cycleFocus();
    workspace->cycleFocus();
    QTest::qWait(450);
    save("notes-immersive");
    EXPECT_FALSE(item(QStringLiteral("sidebarStrip"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("noteNavigator"))->parentItem()->isVisible());
    EXPECT_NEAR(firstTab->mapToScene(QPointF(0, 0)).x(), 78 + 14, 1);

    workspace->cycleFocus();
    workspace->requestDeletion(acids);
    QTest::qWait(450);
    save("notes-delete-alert");
    QQuickItem *message = item(QStringLiteral("alertMessage"));
    ASSERT_NE(message, nullptr);
    // U+2068 and U+2069 isolate the title's text direction, so a right-to-left title can't reorder
    // the sentence around it. They are invisible but part of the comparison.
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("\"\u2068Acids and bases\u2069\" and everything in it will be removed."));
    workspace->cancelDeletion();
    QTest::qWait(200);
}

// Each value serves both as Theme.appearance and as the file name's suffix, so a new one has to
// suit both.
INSTANTIATE_TEST_SUITE_P(Appearances, NotesWorkspaceScreenshots, ::testing::Values("light", "dark"));
