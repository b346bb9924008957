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

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>


// Outside the anonymous namespace: the parameterised tests derive from it.
class DeckScreenshots : public ::testing::TestWithParam<const char *> {
protected:
    // Order matters here: the import path and both context properties must be in place before
    // show() creates any QML, because that QML imports Tavrel.Desktop and looks up deckFolders and
    // deckServices by name.
    void SetUp() override
    {
        // The parameter is "light" or "dark"; this one string sets the theme in show(), picks the
        // colour in token() and ends the file name in save().
        appearance = QString::fromLatin1(GetParam());
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The page's services with real readers over the fixture's note repository.
        services = std::make_unique<tavrel::DeckPageServices>(
            [notes = fixture.notes](const QUuid &deckID) {
                // The callback holds its own copy of the fixture's notes handle, so it does not
                // reach back into the test object when a deck's notes are requested.
                return std::make_unique<tavrel::DeckRelatedNotesViewModel>(deckID, notes);
            },
            [](const QUuid &) { return std::optional<QByteArray>(); }, tavrel::webEngineReaderHostFactory(engine));
        QQmlContext *context = engine.rootContext();
        // The context gets plain pointers and takes no ownership; the fixture and the services
        // member must stay alive while the window uses them.
        context->setContextProperty(QStringLiteral("deckFolders"), fixture.folders.get());
        context->setContextProperty(QStringLiteral("deckServices"), services.get());
    }

    // A window of the given size holding the deck page of `deckId`, in the test's appearance.
    QQuickWindow *show(const QUuid &deckId, int width, int height)
    {
        QQmlComponent component(&engine);
        // The single-value calls fill the lowest markers first, so width takes %1 and height %2;
        // the final two-string call then fills %3 with the appearance and %4 with the deck's
        // record ID. The `theme` property exists for token(), which reaches the QML Theme object
        // through it.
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
        // A QML error yields no object. The failure is recorded with the component's message, and
        // the null result makes the caller's ASSERT_TRUE end the test before it touches `window`
        // or `page`.
        if (!object) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        // The fixture owns the window from here on, and a second call would destroy the previous
        // one along with the items found in it.
        window.reset(qobject_cast<QQuickWindow *>(object));
        // The window has to be exposed before grabWindow() can be expected to give a picture of
        // the scene.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        page = window->findChild<QQuickItem *>(QStringLiteral("page"));
        return window.get();
    }

    // Searches the visual tree from the content item, so show() must have succeeded first.
    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }
    // Waits until every reader host of the slots shows its side (the web pages render off the test's
    // control, slower under the sanitizer).
    bool readersShown(std::initializer_list<const char *> readerSlots)
    {
        // Polls while events run, for at most 30 seconds, and returns false on timeout so that the
        // caller's ASSERT_TRUE reports it.
        return tavrel::testing_support::runEventsUntil([&] {
            for (const char *slot : readerSlots) {
                // Asking by slot name on every poll is harmless, because the services keep one
                // host per slot and hand back the same one.
                tavrel::RichCardReaderHost *host = services->reader(QString::fromLatin1(slot));
                // A rendered flag alone is not enough: a host still at a height of 1 or less would
                // leave an empty area in the picture, so it counts as not shown.
                if (!host || !host->isRendered() || host->height() <= 1)
                    return false;
            }
            return true;
        }, 30000);
    }

    // An ASSERT in this helper leaves only the helper; the test goes on to its geometry and text
    // checks even when no picture could be taken.
    void save(const char *screen)
    {
        tavrel::testing_support::runEventsFor(400); // animations and the readers' fades settle
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        // The appearance is part of the name, as in deck-page-dark.png, so the light and dark runs
        // do not overwrite each other.
        const QString path =
            QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("deck"))).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), appearance));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    QColor token(const char *name) const
    {
        // Reads the Theme object from the window's `theme` property declared in show(). If the
        // cast fails, the result is an invalid QColor.
        auto *theme = qobject_cast<tavrel::Theme *>(window->property("theme").value<QObject *>());
        if (!theme)
            return {};
        const QVariantMap pair = theme->colorPair(QString::fromLatin1(name));
        // Each colour is a pair keyed "light" and "dark"; an appearance other than "dark" takes
        // the light one.
        return pair.value(appearance == QLatin1String("dark") ? QStringLiteral("dark") : QStringLiteral("light")).value<QColor>();
    }

    QString appearance;
    // Members are destroyed in reverse order: the window goes first, then the services its page is
    // bound to, then the engine the readers were made with, and the fixture's data after them.
    // Moving a declaration changes that order.
    tavrel::testing::DeckPageFixture fixture;
    QQmlEngine engine;
    std::unique_ptr<tavrel::DeckPageServices> services;
    std::unique_ptr<QQuickWindow> window;
    // Not owned: it points into the window's tree, is null until show() succeeds and is valid only
    // as long as that window.
    QQuickItem *page = nullptr;
};

TEST_P(DeckScreenshots, DeckPageWithTheShownCard)
{
    ASSERT_TRUE(show(fixture.bio.id, 1180, 760));
    QObject *model = page->property("model").value<QObject *>();
    ASSERT_NE(model, nullptr);
    // The card is taken by position, and the expected status "Learning" below depends on it being
    // the second one of the fixture's deck.
    const QUuid b = fixture.folders->deckWithCards(fixture.bio.id)->cards[1].id;
    model->setProperty("selectedCardId", tavrel::libraryRecordID(b));
    // Both sides must be drawn before the grab, or the picture could show an empty pane.
    ASSERT_TRUE(readersShown({"paneFront", "paneBack"}));
    save("deck-page");

    EXPECT_EQ(item("headerSubtitle")->property("text").toString(), QStringLiteral("3 cards · 1 due"));
    QQuickItem *pane = item("detailPane");
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->width(), 380);
    // The pane's right edge meets the window's: with a width of 380 it covers x from 800 to 1180.
    EXPECT_EQ(pane->mapToScene(QPointF(pane->width(), 0)).x(), 1180);
    EXPECT_EQ(item("statusPill")->property("text").toString(), QStringLiteral("Learning"));
    // The expected colour comes from the theme in the current appearance, so the same line holds
    // for light and dark.
    EXPECT_EQ(item("statusPill")->property("foreground").value<QColor>(), token("warning"));
    // The selected row carries the accent border; the tiles sit in two rows of three.
    EXPECT_EQ(item("tile_due")->y(), item("tile_cards")->y());
    // Due shares the first row with cards, while new has wrapped into the second.
    EXPECT_GT(item("tile_new")->y(), item("tile_cards")->y());
}

TEST_P(DeckScreenshots, CardPreviewOfAClozeCard)
{
    ASSERT_TRUE(show(fixture.geo.id, 800, 600));
    const tavrel::Flashcard capital = fixture.folders->deckWithCards(fixture.geo.id)->cards[0];
    QObject *model = page->property("model").value<QObject *>();
    model->setProperty("selectedCardId", tavrel::libraryRecordID(capital.id));
    // The preview shows the selected card, so the selection is set first; the call goes by name
    // because showPreview is a QML function.
    ASSERT_TRUE(QMetaObject::invokeMethod(page, "showPreview"));
    ASSERT_TRUE(readersShown({"previewQuestion", "previewRevealed", "previewAnswer"}));
    save("card-preview");

    QQuickItem *box = item("previewBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->size(), QSizeF(736, 564));
    // The box is centred in the 800×600 window: (800 − 736) / 2 = 32 and (600 − 564) / 2 = 18.
    EXPECT_EQ(box->mapToScene(QPointF(0, 0)), QPointF(32, 18));
    EXPECT_TRUE(item("answerLabel")->isVisible());
    EXPECT_EQ(item("previewTypePill")->property("text").toString(), QStringLiteral("Cloze"));
}

namespace {

tavrel::CardBlock screenshotBlock(tavrel::BlockKind kind)
{
    // Every block gets a fresh ID, so blocks with equal content still differ.
    return tavrel::CardBlock{QUuid::createUuid(), std::move(kind)};
}

tavrel::CardBlock screenshotParagraph(std::vector<tavrel::InlineRun> runs)
{
    tavrel::ParagraphContent content;
    content.text.runs = std::move(runs);
    return screenshotBlock(tavrel::BlockKind::paragraph(std::move(content)));
}

tavrel::CardBlock screenshotText(const QString &text)
{
    return screenshotBlock(tavrel::BlockKind::paragraph(tavrel::ParagraphContent::plain(text)));
}

tavrel::CardBlock screenshotFormula(const QString &latex)
{
    return screenshotBlock(
        tavrel::BlockKind::formula(tavrel::FormulaBlock{latex, tavrel::BlockAlignment::center, std::nullopt}));
}

tavrel::Flashcard screenshotCard(const QUuid &deck, tavrel::CardType type, QList<tavrel::CardBlock> front,
                                 QList<tavrel::CardBlock> back)
{
    // textCard() supplies a complete card of the wanted type with empty texts; only the blocks of
    // its two sides are then replaced.
    tavrel::Flashcard card = tavrel::library_fixtures::textCard(deck, QString(), QString(), type);
    card.document.front.blocks = std::move(front);
    card.document.back.blocks = std::move(back);
    return card;
}

// The texts of the items of that name, top to bottom on screen.
QStringList screenshotTextsNamed(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    // Walks the whole visual tree, since rows built by a view are nested at varying depths. Hidden
    // items are left out, and so are items below a hidden parent, as isVisible() reports the
    // effective state.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (item->objectName() == name && item->isVisible())
            found.append(item);
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(root);
    // The order of child items need not be the order on screen, so rows are sorted by their scene
    // position; that makes fronts[0] the topmost row.
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    QStringList texts;
    for (QQuickItem *item : found)
        texts.append(item->property("text").toString());
    return texts;
}

} // namespace

// Cards holding formulas (inline and block), a two-blank cloze with a hint, bold, long, right-to-left
// text and emoji: the rows and the pane read as the review draws the cards, no markup left.
TEST_P(DeckScreenshots, CardListWithFormulasAndCloze)
{
    using tavrel::CardType;
    using tavrel::InlineRun;
    const tavrel::Deck deck = tavrel::library_fixtures::deckTitled(QStringLiteral("Cardiology"));
    const QList<tavrel::Flashcard> cards{
        screenshotCard(deck.id, CardType::basic,
                       {screenshotParagraph({InlineRun::span(QStringLiteral("Ejection fraction"), {tavrel::TextMark::bold()}),
                                             InlineRun::span(QStringLiteral(": ")),
                                             InlineRun::inlineFormula(QStringLiteral("EF = \\frac{SV}{EDV}"))})},
                       {screenshotFormula(QStringLiteral("\\frac{SV}{EDV} \\times 100"))}),
        screenshotCard(deck.id, CardType::cloze,
                       {screenshotText(QStringLiteral("Pulmonary congestion points to {{c1::left heart failure}}; the "
                                                      "{{c2::ventricles::chamber}} cannot empty."))},
                       {screenshotText(QStringLiteral("Backward failure"))}),
        screenshotCard(deck.id, CardType::basic,
                       {screenshotText(QStringLiteral("Digoxin")), screenshotFormula(QStringLiteral("\\sqrt{x^2+1}"))},
                       {screenshotText(QStringLiteral("Na/K ATPase inhibitor")),
                        screenshotFormula(QStringLiteral("\\mathbb{R}^n"))}),
        screenshotCard(deck.id, CardType::basic,
                       {screenshotText(QStringLiteral(
                           "A long question that runs over more than two lines of the list, so that the row shows "
                           "where it is cut: which findings on examination, echocardiography and chest X-ray "
                           "together point to a dilated cardiomyopathy rather than a restrictive one?"))},
                       {screenshotText(QStringLiteral("Dilated ventricles, thin walls, low ejection fraction"))}),
        screenshotCard(deck.id, CardType::basic, {screenshotText(QStringLiteral("القلب يضخ الدم"))},
                       {screenshotText(QStringLiteral("The heart pumps blood"))}),
        screenshotCard(deck.id, CardType::basic, {screenshotText(QStringLiteral("🫀 Resting heart rate 🏃"))},
                       {screenshotText(QStringLiteral("60–100 bpm ❤️"))}),
    };
    // The cards go straight into the repository, so the folders must reload before show() opens a
    // page on the new deck.
    fixture.repository->createDeckWithCards(deck, cards);
    fixture.folders->reload();
    ASSERT_TRUE(show(deck.id, 1180, 760));
    QObject *model = page->property("model").value<QObject *>();
    ASSERT_NE(model, nullptr);
    model->setProperty("selectedCardId", tavrel::libraryRecordID(cards[1].id));
    ASSERT_TRUE(readersShown({"paneFront", "paneBack"}));
    save("card-list");

    const QStringList fronts = screenshotTextsNamed(window->contentItem(), QStringLiteral("rowFront"));
    const QStringList backs = screenshotTextsNamed(window->contentItem(), QStringLiteral("rowBack"));
    // The checks below index up to 2. Six cards exist, but a list may build only the rows near its
    // viewport, so no exact count is asked for.
    ASSERT_GE(fronts.size(), 3);
    EXPECT_EQ(fronts[0], QStringLiteral("Ejection fraction: EF = (SV)/(EDV)"));
    // The row turns LaTeX into plain text: \frac{SV}{EDV} \times 100 reads (SV)/(EDV) × 100.
    EXPECT_EQ(backs[0], QStringLiteral("(SV)/(EDV) × 100"));
    const QString blank = token("accent").name();
    // Each blank shows its answer, underlined in the accent colour: {{c2::ventricles::chamber}}
    // becomes "ventricles" and its hint "chamber" is dropped.
    EXPECT_EQ(fronts[1], QStringLiteral("Pulmonary congestion points to <font color=\"%1\"><u>left heart failure</u></font>; "
                                        "the <font color=\"%1\"><u>ventricles</u></font> cannot empty.")
                             .arg(blank));
    // The blocks of a side are joined by " · " into a single text, and \sqrt{x^2+1} becomes
    // √(x²+1).
    EXPECT_EQ(fronts[2], QStringLiteral("Digoxin · √(x²+1)"));
    // \mathbb{R}^n comes through as its source, which is why the closing loop looks for \frac and
    // not for every backslash.
    EXPECT_EQ(backs[2], QStringLiteral("Na/K ATPase inhibitor · \\mathbb{R}^n"));
    // The formula card in the pane, drawn by the reader, and the last rows: right-to-left text, emoji.
    model->setProperty("selectedCardId", tavrel::libraryRecordID(cards[0].id));
    QQuickItem *list = item("cardList");
    ASSERT_NE(list, nullptr);
    list->setProperty("keepsTop", false);
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    // The same hosts already drew the previous card, so readersShown() alone might be satisfied
    // before the new content has arrived.
    tavrel::testing_support::runEventsFor(1500); // the readers draw the new card
    ASSERT_TRUE(readersShown({"paneFront", "paneBack"}));
    save("card-list-end");
    const QStringList lastFronts = screenshotTextsNamed(window->contentItem(), QStringLiteral("rowFront"));
    ASSERT_GE(lastFronts.size(), 2);
    // Counting from the end works however many rows the list has built: with five texts, mid(3)
    // gives the last two.
    EXPECT_EQ(lastFronts.mid(lastFronts.size() - 2),
              (QStringList{QStringLiteral("القلب يضخ الدم"), QStringLiteral("🫀 Resting heart rate 🏃")}));
    for (const QString &text : fronts + backs) {
        EXPECT_FALSE(text.contains(QLatin1Char('$')) || text.contains(QStringLiteral("{{")) || text.contains(QStringLiteral("\\frac")))
            << text.toStdString();
    }
}

// Every test above runs once per value, index 0 being light and index 1 dark in the test names.
INSTANTIATE_TEST_SUITE_P(Appearances, DeckScreenshots, ::testing::Values("light", "dark"));
