// The note page over the real editor page, typed into with real key events at 5 ms a key while the
// page's process is held still, then left at once: by the capture the application takes before it
// quits, and by closing the page (as switching notes and closing a tab do). The stored note holds
// every key.

#include "Notes/NoteEditorHost.h"
#include "Notes/NotePageModel.h"

#include "NotePageFixture.h"
#include "KeyTyping.h"
#include "PausedWebPage.h"
#include "QmlTestWindow.h"
#include "WebEnginePageFixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using tavrel::testing_support::evaluateInWebView;
using tavrel::testing_support::runEventsUntil;

class NotePageFastTyping : public ::testing::Test {
protected:
    void SetUp() override
    {
        library.services = library.makeServices(true);
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("noteServices"), library.services.get());
    }
    void TearDown() override
    {
        window.reset();
        runEventsUntil([this] { return library.services->closingHostCount() == 0; }, 10000);
    }

    // The note's page with the keyboard at the end of its title.
    QQuickItem *show(const QUuid &noteID)
    {
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true\n"
            "  NoteDocumentView { objectName: \"pageUnderTest\"; anchors.fill: parent; services: noteServices;"
            " takesKeyboardWhenReady: true; noteId: \"" + tavrel::uuidUpperText(noteID).toUtf8() + "\" }\n}",
            QUrl(QStringLiteral("qrc:/note-page-fast-typing.qml")));
        if (!window)
            return nullptr;
        auto *page = window->findChild<QQuickItem *>(QStringLiteral("pageUnderTest"));
        if (!page || !runEventsUntil([page] { return page->property("isReady").toBool(); }, 30000))
            return nullptr;
        auto *model = qobject_cast<tavrel::NotePageModel *>(page->property("pageModel").value<QObject *>());
        webView = model ? model->host()->webView() : nullptr;
        const bool focused = webView && runEventsUntil([this] {
            const auto active = evaluateInWebView(webView, QStringLiteral(
                "document.activeElement && document.activeElement.classList.contains('ProseMirror')"));
            return webView->hasActiveFocus() && active && active->toBool();
        }, 10000);
        return focused ? page : nullptr;
    }

    void type(const QString &text) { tavrel::testing_support::typeKeys(window.get(), text); }

    QString storedText(const QUuid &noteID) const
    {
        const std::optional<tavrel::StudyNoteDocument> stored = library.notes->document(noteID);
        tavrel::CardSideDocument side;
        if (stored) {
            for (const tavrel::StudyNoteBlock &block : stored->blocks())
                side.blocks.append(block.block);
        }
        return side.plainText();
    }

    tavrel::notepagetest::NotePageLibrary library;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *webView = nullptr;
};

TEST_F(NotePageFastTyping, TheCaptureBeforeQuittingHoldsEveryKey)
{
    const QUuid note = QUuid::createUuid();
    library.putNote(note, {QStringLiteral("Cardiology")});
    ASSERT_TRUE(show(note));
    tavrel::testing_support::PausedWebPage paused(webView);
    ASSERT_TRUE(paused.hasProcess());
    type(QStringLiteral(" heart fai"));
    paused.pauseFor(300);
    type(QStringLiteral("lure notes"));
    bool flushed = false;
    bool done = false;
    QCoro::connect(library.registry->flushAll(), window.get(), [&](bool result) {
        flushed = result;
        done = true;
    });
    ASSERT_TRUE(runEventsUntil([&] { return done; }, 15000));
    EXPECT_TRUE(flushed);
    EXPECT_EQ(storedText(note), QStringLiteral("Cardiology heart failure notes"));
}

TEST_F(NotePageFastTyping, ClosingThePageRightAfterTheLastKeyStoresEveryKey)
{
    const QUuid note = QUuid::createUuid();
    library.putNote(note, {QStringLiteral("Digoxin")});
    QQuickItem *page = show(note);
    ASSERT_TRUE(page);
    tavrel::testing_support::PausedWebPage paused(webView);
    ASSERT_TRUE(paused.hasProcess());
    type(QStringLiteral(" toxi"));
    paused.pauseFor(300);
    type(QStringLiteral("city signs"));
    // The page goes, as when another note is opened in its place or its tab is closed.
    delete page;
    ASSERT_TRUE(runEventsUntil([this] { return library.services->closingHostCount() == 0; }, 15000));
    EXPECT_EQ(storedText(note), QStringLiteral("Digoxin toxicity signs"));
}

} // namespace
