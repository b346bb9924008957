// Names and card texts in right-to-left scripts and with emoji on the screens that show them (Home's
// deck rows, highlights and search rows, the library's tiles, the folder and deck headers, the card
// rows, the search palette), drawn in a real window, light and dark: saved as PNG test artefacts
// (test-artefacts/user-text/, or under $TAVREL_TEST_ARTEFACTS). Every text and search field showing
// them is aligned by the layout (to the left here), not by the text's own direction, and emoji draw
// in colour.

#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"
#include "ViewModels/Library/LibraryTreeRecords.h"
#include "ViewModels/Progress/HomeViewModel.h"
#include "ViewModels/Progress/ProgressViewModel.h"

#include "LibraryScreenFixture.h"
#include "QmlTestWindow.h"
#include "ScreenshotArtefacts.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString userTextFolderName = QStringLiteral("\u05D1\u05D9\u05D5\u05DC\u05D5\u05D2\u05D9\u05D4 \U0001F33F");
const QString userTextDeckTitle = QStringLiteral("\u0639\u0644\u0645 \u0627\u0644\u062E\u0644\u064A\u0629 \U0001F34E");
const QString userTextCardFront = QStringLiteral("\u0645\u0627 \u0647\u064A \u0627\u0644\u0645\u064A\u062A\u0648\u0643\u0648\u0646\u062F\u0631\u064A\u0627\u061F");
const QString userTextCardBack = QStringLiteral("\u0645\u062D\u0637\u0629 \u0627\u0644\u0637\u0627\u0642\u0629 \U0001F600");
// The right-to-left words that mark a text as showing the library's names or cards.
const QStringList userTextMarkers{QStringLiteral("\u05D1\u05D9\u05D5\u05DC\u05D5\u05D2\u05D9\u05D4"),
                                  QStringLiteral("\u0639\u0644\u0645"),
                                  QStringLiteral("\u0627\u0644\u0645\u064A\u062A\u0648\u0643\u0648\u0646\u062F\u0631\u064A\u0627"),
                                  QStringLiteral("\u0645\u062D\u0637\u0629")};

// Every visible text or text field below `root` whose text holds one of the markers.
void collectUserTexts(QQuickItem *root, QList<QQuickItem *> &found)
{
    if (!root || !root->isVisible())
        return;
    if (root->inherits("QQuickText") || root->inherits("QQuickTextInput")) {
        const QString text = root->property("text").toString();
        for (const QString &marker : userTextMarkers)
            if (text.contains(marker)) {
                found.append(root);
                break;
            }
    }
    for (QQuickItem *child : root->childItems())
        collectUserTexts(child, found);
}

// Pixels of the window image inside the item whose colour is strongly saturated: text and
// surfaces are neutral here, colour emoji are not.
int userTextColourfulPixels(const QImage &image, QQuickItem *item)
{
    const qreal scale = image.devicePixelRatio();
    const QRect box = QRectF(item->mapRectToScene(item->boundingRect()).topLeft() * scale,
                             item->mapRectToScene(item->boundingRect()).size() * scale)
                          .toAlignedRect()
                          .intersected(image.rect());
    int count = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            if (colour.hsvSaturationF() > 0.45 && colour.valueF() > 0.3)
                ++count;
        }
    return count;
}

} // namespace

// Outside the anonymous namespace: the parameterised tests derive from it.
class UserTextScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        using namespace tavrel;
        appearance = QString::fromLatin1(GetParam());
        AppContainer &app = *fixture.container.container;
        Folder folder;
        folder.id = QUuid::createUuid();
        folder.name = userTextFolderName;
        folder.symbolName = QStringLiteral("leaf.fill");
        folder.accent = DeckAccent::green;
        Deck deck;
        deck.id = deckID;
        deck.folderId = folder.id;
        deck.title = userTextDeckTitle;
        deck.symbolName = QStringLiteral("flask.fill");
        deck.accent = DeckAccent::red;
        Deck chemistry;
        chemistry.id = QUuid::createUuid();
        chemistry.title = QStringLiteral("Chemistry \U0001F9EA");
        chemistry.symbolName = QStringLiteral("atom");
        chemistry.accent = DeckAccent::purple;
        // A front of text and an image, which the card list shows as its image marker and name.
        CardContentDocument withImage =
            CardContentDocument::fromLegacySides(CardSide::withText(userTextCardFront), CardSide::withText(userTextCardBack));
        withImage.front.blocks.append(CardBlock{QUuid::createUuid(),
                                                BlockKind::image(ImageBlock{QUuid::createUuid(), std::nullopt,
                                                                            QStringLiteral("cell.png"),
                                                                            BlockAlignment::center, std::nullopt})});
        const QList<Flashcard> cards{
            Flashcard::make(QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                            CardType::basic, withImage),
            Flashcard::make(QUuid::createUuid(), deck.id, std::nullopt, 0, CardDirection::forward, {}, std::nullopt,
                            CardType::basic,
                            CardContentDocument::fromLegacySides(CardSide::withText(QStringLiteral("Mitochondria \U0001F9E0")),
                                                                 CardSide::withText(QStringLiteral("Powerhouse")))),
        };
        app.deckRepository()->createContent({folder}, {deck, chemistry}, cards);
        fixture.folders->reload();
        home = app.makeHomeViewModel();
        progress = app.makeProgressViewModel();
        home->reload();
        progress->reload();

        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlContext *context = engine.rootContext();
        context->setContextProperty(QStringLiteral("homeModel"), home.get());
        context->setContextProperty(QStringLiteral("progressModel"), progress.get());
        context->setContextProperty(QStringLiteral("libraryFolders"), fixture.folders.get());
        context->setContextProperty(QStringLiteral("librarySearch"), fixture.search.get());
    }

    // A 1180 × 760 window holding `body`, in the test's appearance.
    bool show(const QByteArray &body)
    {
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true\n"
            "  Component.onCompleted: Theme.appearance = \"" + appearance.toUtf8() + "\"\n"
            "  background: AppBackground {}\n" + body + "\n}",
            QUrl(QStringLiteral("qrc:/user-text-screenshot.qml")));
        if (!window)
            return false;
        QTest::qWait(350);
        return true;
    }

    // Saves the window and checks that every text showing a marker is laid out from the left edge;
    // answers the grabbed image and the texts by their object names.
    QImage checkAndSave(const char *screen, const QStringList &expectedNames)
    {
        QTest::qWait(200);
        const QImage image = window->grabWindow();
        EXPECT_FALSE(image.isNull());
        const QString path = QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("user-text")))
                                 .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();

        QList<QQuickItem *> texts;
        collectUserTexts(window->contentItem(), texts);
        QStringList names;
        for (QQuickItem *text : texts) {
            names << text->objectName();
            SCOPED_TRACE((screen + (": " + text->objectName() + " " + text->property("text").toString())).toStdString());
            EXPECT_EQ(text->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
        }
        for (const QString &name : expectedNames)
            EXPECT_TRUE(names.contains(name)) << screen << " shows no " << name.toStdString() << " among "
                                              << names.join(u',').toStdString();
        return image;
    }

    QString appearance;
    tavrel::testing::LibraryScreenFixture fixture;
    QUuid deckID = QUuid::createUuid();
    std::unique_ptr<tavrel::HomeViewModel> home;
    std::unique_ptr<tavrel::ProgressViewModel> progress;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(UserTextScreenshots, HomeRowsAndSearchRows)
{
    ASSERT_TRUE(show("HomeDashboardView { anchors.fill: parent; home: homeModel; progress: progressModel;"
                     " folders: libraryFolders }"));
    const QImage image = checkAndSave("home", {QStringLiteral("title")});
    // The deck row's title ends in a colour emoji, drawn after the words on its left.
    QList<QQuickItem *> texts;
    collectUserTexts(window->contentItem(), texts);
    for (QQuickItem *text : texts) {
        if (text->objectName() != QLatin1String("title"))
            continue;
        SCOPED_TRACE(text->property("text").toString().toStdString());
        EXPECT_GT(userTextColourfulPixels(image, text), 20);
        EXPECT_LT(text->property("contentWidth").toReal(), text->width() - 40) << "the title fills its row";
    }

    QObject *search = window->findChild<QObject *>(QStringLiteral("librarySearch"));
    ASSERT_NE(search, nullptr);
    search->setProperty("query", QStringLiteral("\u0639\u0644\u0645"));
    checkAndSave("home-search", {QStringLiteral("name"), QStringLiteral("searchInput")});
}

TEST_P(UserTextScreenshots, LibraryTilesHeadersCardRowsAndPalette)
{
    ASSERT_TRUE(show("LibrarySection { id: section; objectName: \"section\"; anchors.fill: parent;"
                     " folders: libraryFolders }"));
    checkAndSave("library-root", {QStringLiteral("tileTitle")});

    QObject *state = window->findChild<QObject *>(QStringLiteral("section"))->property("browserState").value<QObject *>();
    ASSERT_NE(state, nullptr);
    bool shown = false;
    ASSERT_TRUE(QMetaObject::invokeMethod(state, "showDeck", Q_RETURN_ARG(bool, shown),
                                          Q_ARG(QString, tavrel::libraryRecordID(deckID))));
    ASSERT_TRUE(shown);
    QTest::qWait(400);
    const QImage image = checkAndSave("deck-page", {QStringLiteral("headerTitle"), QStringLiteral("rowFront"),
                                                    QStringLiteral("rowBack")});
    // The image marker of the first card's front and the emoji at the end of its back draw in colour.
    QList<QQuickItem *> texts;
    collectUserTexts(window->contentItem(), texts);
    int colourfulRows = 0;
    for (QQuickItem *text : texts) {
        const QString name = text->objectName();
        if (name != QLatin1String("rowFront") && name != QLatin1String("rowBack"))
            continue;
        SCOPED_TRACE(text->property("text").toString().toStdString());
        if (name == QLatin1String("rowFront")) {
            EXPECT_TRUE(text->property("text").toString().contains(QStringLiteral("\U0001F5BC")));
        }
        EXPECT_GT(userTextColourfulPixels(image, text), 20);
        ++colourfulRows;
    }
    EXPECT_EQ(colourfulRows, 2);

    window.reset();
    fixture.search->setTerm(QStringLiteral("\u0639\u0644\u0645"));
    fixture.search->searchNow();
    ASSERT_TRUE(show("SearchPaletteView { anchors.centerIn: parent; width: 620; height: 470; model: librarySearch }"));
    checkAndSave("palette", {QStringLiteral("paletteRowTitle"), QStringLiteral("universal_search_field")});
}

INSTANTIATE_TEST_SUITE_P(Appearances, UserTextScreenshots, ::testing::Values("light", "dark"));
