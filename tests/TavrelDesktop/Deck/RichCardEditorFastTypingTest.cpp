// The card editor sheet over the real editor page, typed into with real key events at 5 ms a key
// while the page's process is held still (as a loaded machine holds it) or its script is busy, and
// saved, switched or closed at once: what is stored is exactly what was typed, card by card.

#include "Deck/RichCardEditorHost.h"
#include "Foundation/Uuid.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"
#include "ViewModels/CardEditor/EditorSessionController.h"

#include "CardEditorFixture.h"
#include "KeyTyping.h"
#include "PausedWebPage.h"
#include "QmlTestWindow.h"
#include "QuickItemLookup.h"
#include "WebEnginePageFixture.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tavrel::testing_support::evaluateInWebView;
using tavrel::testing_support::runEventsFor;
using tavrel::testing_support::runEventsUntil;

class CardEditorFastTyping : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        engine.rootContext()->setContextProperty(QStringLiteral("cardEditorMaker"), &maker);
        window = tavrel::testing_support::makeQmlTestWindow(engine,
            "import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
            "ApplicationWindow { width: 1180; height: 760; visible: true\n"
            "  CardEditorSheet { objectName: \"sheetUnderTest\"; cardEditors: cardEditorMaker; preparesEditorPages: false }\n}",
            QUrl(QStringLiteral("qrc:/card-editor-fast-typing.qml")));
        ASSERT_TRUE(window);
        // The sheet's Escape is a window shortcut: it needs the window active, as a real one is.
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        sheet = window->findChild<QObject *>(QStringLiteral("sheetUnderTest"));
        ASSERT_TRUE(sheet);
    }

    // Opens a new card's sheet and waits until its page has the keyboard in the front.
    void openNewCard()
    {
        QVariant opened;
        QMetaObject::invokeMethod(sheet, "openEditor", Q_RETURN_ARG(QVariant, opened),
                                  Q_ARG(QVariant, tavrel::uuidUpperText(harness.deckID)), Q_ARG(QVariant, QString()));
        ASSERT_TRUE(opened.toBool());
        ASSERT_TRUE(runEventsUntil([&] { return sheet->property("isReady").toBool(); }, 30000));
        host = sheet->property("host").value<tavrel::RichCardEditorHost *>();
        ASSERT_TRUE(host);
        waitForKeyboardInPage();
    }

    void waitForKeyboardInPage()
    {
        ASSERT_TRUE(runEventsUntil([&] {
            const auto focused = evaluateInWebView(host->webView(), QStringLiteral(
                "document.activeElement && document.activeElement.classList.contains('ProseMirror')"));
            return host->webView()->hasActiveFocus() && focused && focused->toBool();
        }, 10000));
    }

    // Real key events through the window, 5 ms apart, as a fast typist's.
    void type(const QString &text) { tavrel::testing_support::typeKeys(window.get(), text); }

    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        ASSERT_TRUE(target) << name;
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    }

    // The page's script runs without a break for a while: nothing it is sent is handled meanwhile.
    void makePageBusy(int milliseconds)
    {
        QMetaObject::invokeMethod(host->webView(), "runScript",
                                  Q_ARG(QVariant, QStringLiteral("(() => { const end = performance.now() + %1;"
                                                                 " while (performance.now() < end) {} return true; })()")
                                                      .arg(milliseconds)),
                                  Q_ARG(QVariant, -7));
    }

    // Waits for the sheet to take the next card after the nth save, with the keyboard in its front.
    void waitForSavedCount(int count)
    {
        ASSERT_TRUE(runEventsUntil([&] { return host->savedCardCount() == count; }, 15000))
            << "saves: " << host->savedCardCount() << ", message: " << host->message().toStdString();
        ASSERT_TRUE(runEventsUntil([&] { return !host->isFinishing() && !host->controller()->isBusy(); }, 10000));
        waitForKeyboardInPage();
    }

    struct StoredSides {
        QString front;
        QString back;
        friend bool operator==(const StoredSides &, const StoredSides &) = default;
    };
    std::vector<StoredSides> storedCards() const
    {
        std::vector<StoredSides> sides;
        for (const tavrel::Flashcard &card : harness.storedCards())
            sides.push_back({card.document.front.plainText(), card.document.back.plainText()});
        // By front: the deck does not keep the order they were made in.
        std::sort(sides.begin(), sides.end(), [](const auto &a, const auto &b) { return a.front < b.front; });
        return sides;
    }

    tavrel::cardeditortest::CardEditorHarness harness;
    // Queued in every new card's sheet, as cards proposed from a note are.
    QList<tavrel::CardEditorSeed> proposals;
    tavrel::RichCardEditorHostMaker maker{[this](const QUuid &deckID, const std::optional<QUuid> &cardID,
                                                 const QList<tavrel::CardEditorSeed> &seeds) {
        return std::make_unique<tavrel::CardEditorViewModel>(deckID, cardID, harness.dependencies(),
                                                             seeds.isEmpty() ? proposals : seeds);
    }};
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QObject *sheet = nullptr;
    tavrel::RichCardEditorHost *host = nullptr;
};

std::string describeCards(const auto &cards)
{
    std::string text;
    for (const auto &card : cards)
        text += "[" + card.front.toStdString() + " | " + card.back.toStdString() + "] ";
    return text;
}

TEST_F(CardEditorFastTyping, EveryKeyTypedBeforeSaveOrASideSwitchIsStoredCardByCard)
{
    openNewCard();
    tavrel::testing_support::PausedWebPage paused(host->webView());
    ASSERT_TRUE(paused.hasProcess());

    // 1. The front's last keys, a click on Back and the back's keys while the page is held still, then
    //    Save at once: the switch takes the front whole, the back gets what was typed after the click,
    //    and the Save waits for the switch instead of being dropped.
    type(QStringLiteral("Pulmonary con"));
    paused.pauseFor(300);
    type(QStringLiteral("gestion"));
    click("side_back");
    type(QStringLiteral("Left heart failure"));
    click("saveButton");
    waitForSavedCount(1);

    // 2. The page's script busy instead: the keys wait behind it, and Save takes them all.
    type(QStringLiteral("Ejection "));
    makePageBusy(300);
    type(QStringLiteral("fraction"));
    click("side_back");
    type(QStringLiteral("ejec"));
    makePageBusy(300);
    type(QStringLiteral("tion"));
    click("saveButton");
    waitForSavedCount(2);

    // 3. Return from the tags field, clicked into right after the last key.
    type(QStringLiteral("Digo"));
    paused.pauseFor(300);
    type(QStringLiteral("xin"));
    click("side_back");
    type(QStringLiteral("Na/K ATPase inhibitor"));
    click("tagsField");
    QTest::keyClick(window.get(), Qt::Key_Return);
    waitForSavedCount(3);

    // 4. Front and back typed while held still, switching back to the front in between, and two
    //    clicks on Save: one card, stored once.
    type(QStringLiteral("Preload"));
    paused.pauseFor(400);
    click("side_back");
    type(QStringLiteral("End-diastolic volume"));
    click("side_front");
    type(QStringLiteral(" (EDV)"));
    click("saveButton");
    click("saveButton");
    waitForSavedCount(4);
    runEventsFor(300);

    const std::vector<StoredSides> expected{
        {QStringLiteral("Digoxin"), QStringLiteral("Na/K ATPase inhibitor")},
        {QStringLiteral("Ejection fraction"), QStringLiteral("ejection")},
        {QStringLiteral("Preload (EDV)"), QStringLiteral("End-diastolic volume")},
        {QStringLiteral("Pulmonary congestion"), QStringLiteral("Left heart failure")},
    };
    const std::vector<StoredSides> stored = storedCards();
    EXPECT_TRUE(stored == expected) << describeCards(stored);
    EXPECT_EQ(host->message(), QString());
}

TEST_F(CardEditorFastTyping, KeysTypedRightAfterSaveAreTheNextCardsBeforeItAppears)
{
    openNewCard();
    tavrel::testing_support::PausedWebPage paused(host->webView());
    ASSERT_TRUE(paused.hasProcess());
    // Waits for the nth save only: the next card's keys are typed without waiting for it.
    const auto waitForSave = [&](int count) {
        ASSERT_TRUE(runEventsUntil([&] { return host->savedCardCount() == count && !host->isFinishing(); }, 15000))
            << "saves: " << host->savedCardCount() << ", message: " << host->message().toStdString();
    };

    // 1. Save with the page held still, the next front typed at once, into the held page.
    type(QStringLiteral("Pulmonary congestion"));
    click("side_back");
    type(QStringLiteral("Left heart failure"));
    paused.pauseFor(350);
    click("saveButton");
    type(QStringLiteral("Ejection fraction"));
    waitForSave(1);

    // 2. The page's script busy across the save instead.
    click("side_back");
    type(QStringLiteral("ejection"));
    makePageBusy(300);
    click("saveButton");
    type(QStringLiteral("Digoxin"));
    waitForSave(2);

    // 3. Return from the tags field saves, and the keys right after it are the next card's front.
    click("side_back");
    type(QStringLiteral("Na/K ATPase inhibitor"));
    click("tagsField");
    paused.pauseFor(300);
    QTest::keyClick(window.get(), Qt::Key_Return);
    type(QStringLiteral("Preload"));
    waitForSave(3);

    // 4. A save refused for the missing back: the card comes back with the keys typed after the
    //    click at its caret, as if Save had not been pressed, the refusal still said, and the next
    //    save stores it whole.
    paused.pauseFor(350);
    click("saveButton");
    type(QStringLiteral(" (EDV)"));
    ASSERT_TRUE(runEventsUntil([&] { return !host->isFinishing() && host->message() != QString(); }, 15000));
    // The card given back does not take the refusal away: those keys were typed before it showed.
    ASSERT_TRUE(runEventsUntil([&] {
        return host->viewModel()->editorDocument(tavrel::EditorSide::front).plainText() == QStringLiteral("Preload (EDV)");
    }, 10000));
    runEventsFor(500);
    EXPECT_EQ(host->message().toStdString(), "Add content to the back of the card.");
    click("side_back");
    type(QStringLiteral("End-diastolic volume"));
    paused.pauseFor(300);
    click("saveButton");
    type(QStringLiteral("Afterload"));
    waitForSave(4);
    waitForKeyboardInPage();
    runEventsFor(300);

    const std::vector<StoredSides> expected{
        {QStringLiteral("Digoxin"), QStringLiteral("Na/K ATPase inhibitor")},
        {QStringLiteral("Ejection fraction"), QStringLiteral("ejection")},
        {QStringLiteral("Preload (EDV)"), QStringLiteral("End-diastolic volume")},
        {QStringLiteral("Pulmonary congestion"), QStringLiteral("Left heart failure")},
    };
    const std::vector<StoredSides> stored = storedCards();
    EXPECT_TRUE(stored == expected) << describeCards(stored);
    // What was typed after the last save waits in the next card, as its front.
    EXPECT_EQ(host->viewModel()->editorDocument(tavrel::EditorSide::front).plainText(), QStringLiteral("Afterload"));
}

TEST_F(CardEditorFastTyping, KeysTypedRightAfterSaveOrSkipGoIntoTheNextProposalOnce)
{
    using tavrel::cardeditortest::paragraphBlock;
    const auto proposal = [](const QString &front, const QString &back) {
        return tavrel::CardEditorSeed{QUuid::createUuid(), tavrel::CardType::basic,
                                      tavrel::cardeditortest::sides({paragraphBlock(front)}, {paragraphBlock(back)}), {}};
    };
    proposals = {proposal(QStringLiteral("Cardiac output"), QStringLiteral("SV x HR")),
                 proposal(QStringLiteral("Preload"), QStringLiteral("End-diastolic volume")),
                 proposal(QStringLiteral("Afterload"), QStringLiteral("Aortic pressure")),
                 proposal(QStringLiteral("Contractility"), QStringLiteral("Inotropy"))};
    openNewCard();
    tavrel::testing_support::PausedWebPage paused(host->webView());
    ASSERT_TRUE(paused.hasProcess());
    const auto waitForProposal = [&](int index) {
        ASSERT_TRUE(runEventsUntil([&] {
            const auto &seed = host->viewModel()->currentSeed();
            return !host->isFinishing() && seed && seed->id == proposals[index].id;
        }, 15000)) << "message: " << host->message().toStdString();
        // Shown on the page, as a learner sees it before going on to its back.
        waitForKeyboardInPage();
    };

    // 1. Save with the page held still and the next keys typed at once: they go to the end of the
    //    next proposal's front, as if it had been shown at the click.
    QTest::keyClick(window.get(), Qt::Key_End);
    paused.pauseFor(350);
    type(QStringLiteral(" (CO)"));
    click("saveButton");
    type(QStringLiteral(" (EDV)"));
    waitForProposal(1);

    // 2. The page's script busy across the save instead.
    click("side_back");
    type(QStringLiteral(" (ml)"));
    makePageBusy(300);
    click("saveButton");
    type(QStringLiteral(" (mmHg) high"));
    waitForProposal(2);

    // 3. Skip with the page held still: what was typed into the proposal left out goes with it, and
    //    the keys after the click are the next proposal's.
    paused.pauseFor(350);
    type(QStringLiteral("er"));
    click("skipButton");
    type(QStringLiteral(" rises"));
    waitForProposal(3);

    // 4. Return from the tags field saves the last proposal; the keys after it start a new card.
    click("side_back");
    type(QStringLiteral(" (+)"));
    click("tagsField");
    paused.pauseFor(300);
    QTest::keyClick(window.get(), Qt::Key_Return);
    type(QStringLiteral("Stroke volume"));
    ASSERT_TRUE(runEventsUntil([&] { return host->savedCardCount() == 3 && !host->isFinishing(); }, 15000))
        << "saves: " << host->savedCardCount() << ", message: " << host->message().toStdString();
    waitForKeyboardInPage();
    runEventsFor(300);

    const std::vector<StoredSides> expected{
        {QStringLiteral("Cardiac output (CO)"), QStringLiteral("SV x HR")},
        {QStringLiteral("Contractility rises"), QStringLiteral("Inotropy (+)")},
        {QStringLiteral("Preload (EDV)"), QStringLiteral("End-diastolic volume (ml)")},
    };
    const std::vector<StoredSides> stored = storedCards();
    EXPECT_TRUE(stored == expected) << describeCards(stored);
    EXPECT_FALSE(host->viewModel()->currentSeed());
    EXPECT_EQ(host->viewModel()->editorDocument(tavrel::EditorSide::front).plainText(), QStringLiteral("Stroke volume"));
    EXPECT_EQ(host->message(), QString());
}

// A side switch that the page finishes only after the learner has clicked into the tags field
// leaves the keyboard in the field: the tags typed and the Return that saves are not sent to the page.
TEST_F(CardEditorFastTyping, AFieldClickedWhileASideSwitchRunsKeepsTheKeysTypedAfterIt)
{
    openNewCard();
    tavrel::testing_support::PausedWebPage paused(host->webView());
    ASSERT_TRUE(paused.hasProcess());
    type(QStringLiteral("Digoxin"));
    paused.pauseFor(600);
    click("side_back");
    type(QStringLiteral("Na/K ATPase"));
    click("tagsField");
    type(QStringLiteral("cardio"));
    // The page answers the switch only now.
    ASSERT_TRUE(runEventsUntil([&] { return host->controller()->activeSide() == tavrel::EditorSide::back; }, 15000));
    runEventsFor(100);
    type(QStringLiteral(", drugs"));
    QTest::keyClick(window.get(), Qt::Key_Return);
    waitForSavedCount(1);
    runEventsFor(300);

    const QList<tavrel::Flashcard> cards = harness.storedCards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.front().document.front.plainText(), QStringLiteral("Digoxin"));
    EXPECT_EQ(cards.front().document.back.plainText(), QStringLiteral("Na/K ATPase"));
    QStringList tags;
    for (const auto &tag : cards.front().tags)
        tags.append(tag.name);
    tags.sort();
    EXPECT_EQ(tags, (QStringList{QStringLiteral("cardio"), QStringLiteral("drugs")}));
    EXPECT_EQ(host->message(), QString());
}

// The same for a save: the next card's front takes the keyboard when the save ends, unless the
// learner has clicked into a field since it began.
TEST_F(CardEditorFastTyping, AFieldClickedWhileASaveRunsKeepsTheKeysTypedAfterTheSaveEnds)
{
    openNewCard();
    tavrel::testing_support::PausedWebPage paused(host->webView());
    ASSERT_TRUE(paused.hasProcess());
    type(QStringLiteral("Digoxin"));
    click("side_back");
    type(QStringLiteral("Na/K ATPase"));
    paused.pauseFor(400);
    click("saveButton");
    click("tagsField");
    type(QStringLiteral("cardio"));
    ASSERT_TRUE(runEventsUntil([&] { return host->savedCardCount() == 1 && !host->isFinishing(); }, 15000))
        << "saves: " << host->savedCardCount() << ", message: " << host->message().toStdString();
    runEventsFor(100);
    type(QStringLiteral("logy"));
    runEventsFor(300);

    const QList<tavrel::Flashcard> cards = harness.storedCards();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.front().document.front.plainText(), QStringLiteral("Digoxin"));
    EXPECT_EQ(cards.front().document.back.plainText(), QStringLiteral("Na/K ATPase"));
    EXPECT_EQ(host->viewModel()->tagText().toStdString(), "cardiology");
    EXPECT_EQ(host->viewModel()->editorDocument(tavrel::EditorSide::front).plainText().toStdString(), "");
}

TEST_F(CardEditorFastTyping, EscapeRightAfterTheLastKeyKeepsEveryKeyInTheDraft)
{
    openNewCard();
    tavrel::testing_support::PausedWebPage paused(host->webView());
    ASSERT_TRUE(paused.hasProcess());
    type(QStringLiteral("Frank-"));
    paused.pauseFor(300);
    type(QStringLiteral("Starling law"));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    ASSERT_TRUE(runEventsUntil([&] { return !sheet->property("opened").toBool(); }, 10000));
    const auto draft = harness.journal->draft(tavrel::EditorDraft::keyFor(harness.deckID, std::nullopt));
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->document.front.plainText(), QStringLiteral("Frank-Starling law"));
    EXPECT_TRUE(harness.storedCards().isEmpty());
}

} // namespace
