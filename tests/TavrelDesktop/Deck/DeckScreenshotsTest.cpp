// The deck page and the card preview in a real window with real card readers, light and dark: each
// is saved as a PNG test artefact (test-artefacts/deck/, or under $TAVREL_TEST_ARTEFACTS) and checked
// through its objects' geometry, texts and colours, never by comparing images.

#include "Deck/DeckPageServices.h"
#include "Editor/EditorWebFactories.h"
#include "Editor/RichCardReaderHost.h"
#include "Theme/Theme.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include "DeckPageFixture.h"
#include "QuickItemLookup.h"
#include "ScreenshotArtefacts.h"
#include "WebEnginePageFixture.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>


// Outside the anonymous namespace: the parameterised tests derive from it.
class DeckScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        appearance = QString::fromLatin1(GetParam());
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The page's services with real readers over the fixture's note repository.
        services = std::make_unique<tavrel::DeckPageServices>(
            [notes = fixture.notes](const QUuid &deckID) {
                return std::make_unique<tavrel::DeckRelatedNotesViewModel>(deckID, notes);
            },
            [](const QUuid &) { return std::optional<QByteArray>(); }, tavrel::webEngineReaderHostFactory(engine));
        QQmlContext *context = engine.rootContext();
        context->setContextProperty(QStringLiteral("deckFolders"), fixture.folders.get());
        context->setContextProperty(QStringLiteral("deckServices"), services.get());
    }

    // A window of the given size holding the deck page of `deckId`, in the test's appearance.
    QQuickWindow *show(const QUuid &deckId, int width, int height)
    {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                                          "ApplicationWindow { width: %1; height: %2; visible: true; property var theme: Theme\n"
                                          "  Component.onCompleted: Theme.appearance = \"%3\"\n"
                                          "  background: AppBackground {}\n"
                                          "  DeckPage { objectName: \"page\"; anchors.fill: parent; folders: deckFolders;\n"
                                          "    services: deckServices; canOpenNotes: true; deckId: \"%4\" }\n}")
                              .arg(width)
                              .arg(height)
                              .arg(appearance, tavrel::libraryRecordID(deckId))
                              .toUtf8(),
                          QUrl(QStringLiteral("qrc:/deck-screenshot.qml")));
        QObject *object = component.create();
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        window.reset(qobject_cast<QQuickWindow *>(object));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page = window->findChild<QQuickItem *>(QStringLiteral("page"));
        return window.get();
    }

    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }
    // Waits until every reader host of the slots shows its side (the web pages render off the test's
    // control, slower under the sanitizer).
    bool readersShown(std::initializer_list<const char *> readerSlots)
    {
        return tavrel::testing_support::runEventsUntil([&] {
            for (const char *slot : readerSlots) {
                tavrel::RichCardReaderHost *host = services->reader(QString::fromLatin1(slot));
                if (!host || !host->isRendered() || host->height() <= 1)
                    return false;
            }
            return true;
        }, 30000);
    }

    void save(const char *screen)
    {
        tavrel::testing_support::runEventsFor(400); // animations and the readers' fades settle
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path =
            QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("deck"))).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    QColor token(const char *name) const
    {
        auto *theme = qobject_cast<tavrel::Theme *>(window->property("theme").value<QObject *>());
        if (!theme)
            return {};
        const QVariantMap pair = theme->colorPair(QString::fromLatin1(name));
        return pair.value(appearance == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light")).value<QColor>();
    }

    QString appearance;
    tavrel::testing::DeckPageFixture fixture;
    QQmlEngine engine;
    std::unique_ptr<tavrel::DeckPageServices> services;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem *page = nullptr;
};

TEST_P(DeckScreenshots, DeckPageWithTheShownCard)
{
    ASSERT_TRUE(show(fixture.bio.id, 1180, 760));
    QObject *model = page->property("model").value<QObject *>();
    ASSERT_NE(model, nullptr);
    const QUuid b = fixture.folders->deckWithCards(fixture.bio.id)->cards[1].id;
    model->setProperty("selectedCardId", tavrel::libraryRecordID(b));
    ASSERT_TRUE(readersShown({"paneFront", "paneBack"}));
    save("deck-page");

    EXPECT_EQ(item("headerSubtitle")->property("text").toString(), QStringLiteral("3 cards · 1 due"));
    QQuickItem *pane = item("detailPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->width(), 380);
    EXPECT_EQ(pane->mapToScene(QPointF(pane->width(), 0)).x(), 1180);
    EXPECT_EQ(item("statusPill")->property("text").toString(), QStringLiteral("Learning"));
    EXPECT_EQ(item("statusPill")->property("foreground").value<QColor>(), token("warning"));
    // The selected row carries the accent border; the tiles sit in two rows of three.
    EXPECT_EQ(item("tile_due")->y(), item("tile_cards")->y());
    EXPECT_GT(item("tile_new")->y(), item("tile_cards")->y());
}

TEST_P(DeckScreenshots, CardPreviewOfAClozeCard)
{
    ASSERT_TRUE(show(fixture.geo.id, 800, 600));
    const tavrel::Flashcard capital = fixture.folders->deckWithCards(fixture.geo.id)->cards[0];
    QObject *model = page->property("model").value<QObject *>();
    model->setProperty("selectedCardId", tavrel::libraryRecordID(capital.id));
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "showPreview"));
    ASSERT_TRUE(readersShown({"previewQuestion", "previewRevealed", "previewAnswer"}));
    save("card-preview");

    QQuickItem *box = item("previewBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSizeF(736, 564));
    EXPECT_EQ(box->mapToScene(QPointF(0, 0)), QPointF(32, 18));
    EXPECT_TRUE(item("answerLabel")->isVisible());
    EXPECT_EQ(item("previewTypePill")->property("text").toString(), QStringLiteral("Cloze"));
}

INSTANTIATE_TEST_SUITE_P(Appearances, DeckScreenshots, ::testing::Values("light", "dark"));
