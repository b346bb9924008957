// The card editor sheet over the real editor page and the image viewer, drawn in a real window light
// and dark: each is saved as a PNG test artefact (test-artefacts/deck/) and checked through its
// objects, never by comparing images.

#include "Deck/RichCardEditorHost.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"

#include "CardEditorFixture.h"
#include "ScreenshotArtefacts.h"
#include "WebEnginePageFixture.h"
#include "QmlTestWindow.h"
#include "QuickItemLookup.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Draws a gradient and encodes it as PNG in memory, so the image viewer gets real image bytes
// without a file on disk.
QByteArray cardEditorShotPicture()
{
    QImage image(900, 600, QImage::Format_ARGB32);
    // Red grows from left to right and blue from top to bottom, while green stays at 120. At the
    // last column red is 40 + 899 * 180 / 900 = 219, and at the last row blue is 60 + 599 * 160 /
    // 600 = 219, so both stay within the 0 to 255 that qRgb takes.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 + x * 180 / image.width(), 120, 60 + y * 160 / image.height()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file suffix to tell it from.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Outside the anonymous namespace: the parameterised tests derive from it.
class CardEditorScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    // The maker is put into the context before show() compiles its QML, whose body refers to
    // cardEditorMaker by name.
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("cardEditorMaker"), &maker);
    }

    // Wraps the given QML body in an application window with the theme under test. The fixture
    // owns the window and the returned pointer is only borrowed; it is null when the window
    // couldn't be made, so callers check it before they use named().
    QQuickWindow *show(const QByteArray &body)
    {
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  background: AppBackground {}\n" + body + "\n}",
            QUrl(QStringLiteral("qrc:/card-editor-screenshot.qml")));
        if (!window)
            return nullptr;
        return window.get();
    }

    // Needs a window from show(), and gives null when nothing has that name. findChild follows
    // QObject parents, not visual ones, so the answer rows are looked up through the content item
    // instead.
    QObject *named(const char *name) const { return window->findChild<QObject *>(QString::fromLatin1(name)); }

    // The appearance ends the file name: save("image-viewer") in the dark run writes
    // image-viewer-dark.png. A failed assertion leaves only this method, and the calling test runs
    // on, marked as failed.
    void save(const char *what)
    {
        const QImage shot = window->grabWindow();
        ASSERT_FALSE(shot.isNull());
        const QDir folder(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("deck")));
        const QString path = folder.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(what), appearance));
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        std::printf("screenshot: %s\n", qPrintable(QFileInfo(path).absoluteFilePath()));
    }

    // The sheet shown over the real editor page, opened on a new card of the harness's deck.
    void openNewCardSheet(QQuickWindow *&shown, QObject *&sheet, tavrel::RichCardEditorHost *&host)
    {
        // The results go out through reference parameters because ASSERT macros need a function
        // returning void. They end only this function, so each caller must check HasFatalFailure()
        // before it uses the pointers.
        shown = show("CardEditorSheet { objectName: \"sheetUnderTest\"; cardEditors: cardEditorMaker }");
        ASSERT_TRUE(shown);
        sheet = named("sheetUnderTest");
        ASSERT_TRUE(sheet);
        QVariant opened;
        // QML functions with untyped parameters take and return QVariant, hence the wrapping. The
        // empty string in place of a card id asks for a new card. If the call can't be made,
        // opened stays invalid and the next assertion fails.
        QMetaObject::invokeMethod(sheet, "openEditor", Q_RETURN_ARG(QVariant, opened),
                                  Q_ARG(QVariant, tavrel::uuidUpperText(harness.deckID)), Q_ARG(QVariant, QString()));
        ASSERT_TRUE(opened.toBool());
        // Loading a web engine page is asynchronous and can be slow on a cold start, so this waits
        // up to 30 seconds but goes on as soon as the sheet is ready.
        ASSERT_TRUE(
            tavrel::testing_support::runEventsUntil([&] { return sheet->property("isReady").toBool(); }, 30000));
        host = sheet->property("host").value<tavrel::RichCardEditorHost *>();
        ASSERT_TRUE(host);
    }

    // The order of these members matters, as they are destroyed in reverse: the window goes first,
    // then the engine, then the maker that QML refers to, and last the harness that the maker's
    // view models draw on.
    tavrel::cardeditortest::CardEditorHarness harness;
    tavrel::RichCardEditorHostMaker maker{[this](const QUuid &deckID, const std::optional<QUuid> &cardID,
                                                 const QList<tavrel::CardEditorSeed> &seeds) {
        return std::make_unique<tavrel::CardEditorViewModel>(deckID, cardID, harness.dependencies(), seeds);
    }};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QString appearance;
};

TEST_P(CardEditorScreenshots, TheSheetOverTheRealEditorPage)
{
    QQuickWindow *shown = nullptr;
    QObject *sheet = nullptr;
    tavrel::RichCardEditorHost *host = nullptr;
    openNewCardSheet(shown, sheet, host);
    if (::testing::Test::HasFatalFailure())
        return;
    host->setTagText(QStringLiteral("bio, exam"));
    host->setCardType(QStringLiteral("multipleChoice"));
    // Four answers are filled in below and at() needs an id for each of them, so two options are
    // added to those the type starts with.
    host->addOption();
    host->addOption();
    const QStringList answers{QStringLiteral("Ribosome"), QStringLiteral("Nucleus"), QStringLiteral("Golgi body"),
                              QStringLiteral("Vacuole")};
    for (int index = 0; index < answers.size(); ++index)
        host->setOptionText(host->optionIDs().at(index), answers.at(index));
    // The grab takes whatever is on screen at that moment, so the page and the sheet get time to
    // finish drawing.
    QTest::qWait(600);
    // Clamped to the window, which is lower than the multiple-choice sheet; nothing but the answers scrolls.
    EXPECT_EQ(sheet->property("width").toInt(), 760);
    EXPECT_EQ(sheet->property("height").toInt(), 760 - 32);
    EXPECT_FALSE(named("sheetScroller")->property("interactive").toBool());
    save("card-editor-sheet");

    // The formula button without a selection: an empty formula at the caret, the caret in its field,
    // and what is typed becomes its LaTeX.
    QObject *formulaButton = named("formulaButton");
    ASSERT_TRUE(formulaButton);
    // Emits the button's signal directly, so its handler runs without a pointer event or a
    // position to aim at.
    QMetaObject::invokeMethod(formulaButton, "clicked");
    auto *webView = host->webView();
    // Both kinds of focus are needed before typing: Qt must send keys to the web view, and inside
    // the page the formula's field must be the active element. Keys sent earlier could land
    // elsewhere.
    ASSERT_TRUE(tavrel::testing_support::runEventsUntil([&] {
        const auto focused = tavrel::testing_support::evaluateInWebView(webView, QStringLiteral("document.activeElement.className"));
        return webView->hasActiveFocus() && focused && focused->toString() == QLatin1String("formula-source");
    }, 10000));
    for (const char key : {'x', '^', '2'})
        QTest::keyClick(shown, key);
    // Key events reach the page asynchronously, so its field is polled until it holds x^2 and not
    // read just once.
    ASSERT_TRUE(tavrel::testing_support::runEventsUntil([&] {
        const auto typed = tavrel::testing_support::evaluateInWebView(webView, QStringLiteral("document.activeElement.value"));
        return typed && typed->toString() == QLatin1String("x^2");
    }, 10000));
    QTest::qWait(300);
    save("card-editor-formula");

    // A click into the page takes the keyboard from an answer option that had it.
    QQuickItem *answerRow = tavrel::testing_support::findQuickItemNamed(shown->contentItem(), QStringLiteral("answerRow1"));
    ASSERT_TRUE(answerRow);
    QQuickItem *optionField = tavrel::testing_support::findQuickItemNamed(answerRow, QStringLiteral("optionField"));
    ASSERT_TRUE(optionField);
    optionField->forceActiveFocus();
    ASSERT_TRUE(optionField->hasActiveFocus());
    // A point halfway across the page and 40 pixels above its lower edge, turned from the web
    // view's coordinates into those of the window, which mouseClick expects.
    const QPointF inPage = webView->mapToScene(QPointF(webView->width() / 2, webView->height() - 40));
    QTest::mouseClick(shown, Qt::LeftButton, {}, inPage.toPoint());
    EXPECT_TRUE(tavrel::testing_support::runEventsUntil([&] { return webView->hasActiveFocus(); }, 5000));
    EXPECT_FALSE(optionField->hasActiveFocus());
}

TEST_P(CardEditorScreenshots, AClozeCardWithoutABackIsToldSoAtTheBack)
{
    QQuickWindow *shown = nullptr;
    QObject *sheet = nullptr;
    tavrel::RichCardEditorHost *host = nullptr;
    openNewCardSheet(shown, sheet, host);
    if (::testing::Test::HasFatalFailure())
        return;
    host->setCardType(QStringLiteral("cloze"));
    // The hint is checked right after the type changes, with no events run in between, so its
    // visibility has to follow from the binding alone.
    QQuickItem *hint = tavrel::testing_support::findQuickItemNamed(shown->contentItem(), QStringLiteral("backHint"));
    ASSERT_TRUE(hint);
    EXPECT_TRUE(hint->isVisible());
    QTest::qWait(500);
    save("card-editor-cloze-without-back");
}

TEST_P(CardEditorScreenshots, TheImageViewer)
{
    QQuickWindow *shown = show("ImageViewerOverlay { objectName: \"viewerUnderTest\" }");
    ASSERT_TRUE(shown);
    QObject *viewer = named("viewerUnderTest");
    ASSERT_TRUE(viewer);
    QVariant presented;
    // The viewer takes the encoded bytes and a caption, and its answer tells whether it could show
    // them.
    QMetaObject::invokeMethod(viewer, "present", Q_RETURN_ARG(QVariant, presented),
                              Q_ARG(QVariant, cardEditorShotPicture()), Q_ARG(QVariant, QStringLiteral("Onion root tip, mitosis")));
    ASSERT_TRUE(presented.toBool());
    QTest::qWait(400);
    save("image-viewer");
}

// Each test above runs once per value. The value sets the theme and ends the file name, so the
// four pictures of the light run and the four of the dark run don't overwrite each other.
INSTANTIATE_TEST_SUITE_P(Appearances, CardEditorScreenshots, ::testing::Values("light", "dark"));
