// The note page over the real editor page, drawn in a window light and dark: the empty page with
// its hints, a full page with its place chips, and each of its alerts, saved as PNG test artefacts
// (test-artefacts/notes/) and checked through their objects, never by comparing images.

#include "Notes/NotePageModel.h"

#include "NotePageFixture.h"
#include "QmlTestWindow.h"
#include "ScreenshotArtefacts.h"
#include "WebEnginePageFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

// Outside the anonymous namespace: the parameterised tests derive from it.
class NotePageScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    // Runs before each test, once per appearance. The context property has to be in place before
    // show() loads its QML, because that text binds the view's services to noteServices by name.
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        library.services = library.makeServices(true);
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("noteServices"), library.services.get());
    }
    void TearDown() override
    {
        // The window goes first, while the engine and the library still live, and then events run
        // for up to ten seconds until no host is left closing.
        window.reset();
        tavrel::testing_support::runEventsUntil([this] { return library.services->closingHostCount() == 0; }, 10000);
    }

    // The page of the note, once its editor is ready.
    QObject *show(const QUuid &noteID)
    {
        // The QML is put together as text, so the appearance and the note's upper-case id land
        // inside string literals: for the light run the handler reads Theme.appearance = "light".
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  NoteDocumentView { objectName: \"pageUnderTest\"; anchors.fill: parent; services: noteServices;"
            " noteId: \"" + tavrel::uuidUpperText(noteID).toUtf8() + "\" }\n}",
            QUrl(QStringLiteral("qrc:/note-page-screenshot.qml")));
        if (!window)
            return nullptr;
        QObject *page = window->findChild<QObject *>(QStringLiteral("pageUnderTest"));
        // A missing page or one that is not ready within 30 seconds gives null, which the tests'
        // ASSERT_TRUE(page) turns into a stop before the model is touched.
        if (!page || !tavrel::testing_support::runEventsUntil([page] { return page->property("isReady").toBool(); }, 30000))
            return nullptr;
        // A grab takes whatever is drawn at that moment, so the ready page gets half a second more
        // to draw.
        QTest::qWait(500);
        return page;
    }
    tavrel::NotePageModel *model(QObject *page) const
    {
        return qobject_cast<tavrel::NotePageModel *>(page->property("pageModel").value<QObject *>());
    }
    bool alertUp(const char *name) const
    {
        // Looked up afresh on each call and false while the alert is missing or closed, so the
        // tests can poll it.
        QObject *alert = window->findChild<QObject *>(QString::fromLatin1(name));
        return alert && alert->property("opened").toBool();
    }

    void save(const char *what)
    {
        // The assertions here leave only this helper: a failed grab or write marks the test as
        // failed, but the test goes on after the call.
        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QDir folder(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("notes")));
        // The appearance is part of the name, as in note-page-empty-light.png, so the two runs do
        // not overwrite each other's pictures.
        const QString path = folder.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(what), appearance));
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
    }

    // Members are destroyed from the last to the first, so the window goes before the engine and
    // the engine before the library whose services it was given.
    tavrel::notepagetest::NotePageLibrary library;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QString appearance;
};

TEST_P(NotePageScreenshots, AnEmptyNoteShowsItsHintsAndNoCardWithoutDecks)
{
    const QUuid note = QUuid::createUuid();
    library.putNote(note, {QString()});
    QObject *page = show(note);
    ASSERT_TRUE(page);
    EXPECT_TRUE(model(page)->showsHints());
    save("note-page-empty");

    // The library has no deck to hold a card.
    model(page)->createCard(QStringLiteral("basic"));
    ASSERT_TRUE(tavrel::testing_support::runEventsUntil([&] { return alertUp("noCardMadeAlert"); }, 10000));
    QTest::qWait(300);
    save("note-no-card-alert");
}

TEST_P(NotePageScreenshots, AFullNoteWithItsPlacesAndEachAlert)
{
    const QUuid biology = library.addDeck(QStringLiteral("Biology"));
    const QUuid cells = library.addDeck(QStringLiteral("Cell structure"));
    const QUuid folder = QUuid::createUuid();
    library.directory->folders.append({folder, QStringLiteral("Semester 1")});
    const QUuid note = QUuid::createUuid();
    library.putNote(note, {QStringLiteral("Osmosis"),
                           QStringLiteral("Osmosis: movement of water across a semi-permeable membrane."),
                           QStringLiteral("Water moves from low to high solute concentration until both sides balance."),
                           QStringLiteral("Plant cells swell in pure water; their walls keep them from bursting.")});
    // These three notes link to the note by its title, and they are the ones the rename report
    // counts further down.
    for (int i = 0; i < 3; ++i)
        library.putNote(QUuid::createUuid(), {QStringLiteral("Linking %1").arg(i), QStringLiteral("See [[Osmosis]].")});
    tavrel::StudyNote stored = library.notes->note(note).value();
    // The folder and the decks are set on the stored note before the page opens: one folder and
    // two decks make the three place chips expected below.
    stored.folderID = folder;
    stored.linkedDeckIDs = {biology, cells};
    library.notes->saveNote(stored, std::nullopt);

    QObject *page = show(note);
    ASSERT_TRUE(page);
    tavrel::NotePageModel *pageModel = model(page);
    EXPECT_FALSE(pageModel->showsHints());
    EXPECT_EQ(pageModel->placeChips().size(), 3);
    save("note-page-full");

    // The page is known here only as a QObject, so its functions are called by name.
    QMetaObject::invokeMethod(page, "startRename");
    ASSERT_TRUE(tavrel::testing_support::runEventsUntil([&] { return alertUp("renameNoteAlert"); }, 5000));
    QTest::qWait(300);
    save("note-rename-alert");

    // The draft is set before the commit, and the commit takes the new title from it.
    page->setProperty("renameDraft", QStringLiteral("Osmosis and diffusion"));
    QMetaObject::invokeMethod(page, "commitRename");
    ASSERT_TRUE(tavrel::testing_support::runEventsUntil([&] { return alertUp("renamedAlert"); }, 10000));
    EXPECT_EQ(pageModel->renameReport(), QStringLiteral("3 other notes were updated."));
    QTest::qWait(300);
    save("note-renamed-alert");
}

// Each test runs once per value, and the value serves both as the theme's appearance and as the
// ending of the file names.
INSTANTIATE_TEST_SUITE_P(Appearances, NotePageScreenshots, ::testing::Values("light", "dark"));
