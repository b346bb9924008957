/*
 * Checks RichCardEditorHost from the outside: its link filter, the image picker it shares the
 * header with, and a card's way from opening through typing and side switches to save or close.
 * Most tests run on a small scripted page whose answers can be held back, which makes the order of
 * overlapping requests visible; the last two load the real editor page. The host answers through
 * signals while events run, so tests set up their spies before the call, then pump events until a
 * condition holds. Results are read back from the harness's stored cards, draft journal and image
 * owners, not only from the host.
 */
#include "Deck/RichCardEditorHost.h"
#include "Editor/PreparedEditorPage.h"

#include "Editor/EditorWebFactories.h"
#include "ViewModels/CardEditor/CardEditorViewModel.h"
#include "ViewModels/CardEditor/EditorSessionController.h"

#include "CardEditorFixture.h"
#include "CardEditorTestPage.h"
#include "MediaDecodableImages.h"
#include "WebEnginePageFixture.h"

#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using cardeditortest::CardEditorHarness;
using testing_support::CardEditorTestPage;
using testing_support::runEventsUntil;

TEST(RichCardEditorHostLinks, OnlyWebAndMailAddressesAreSentTrimmed)
{
    // An empty sent text means the address is refused; acceptableLink has no other sign of
    // refusal.
    const struct {
        const char *typed;
        const char *sent;
    } cases[] = {
        {"https://example.org/cells", "https://example.org/cells"},
        {"  http://example.org  ", "http://example.org"},
        {"mailto:tutor@example.org", "mailto:tutor@example.org"},
        {"HTTPS://EXAMPLE.ORG", "HTTPS://EXAMPLE.ORG"},
        {"https://", ""},
        {"mailto:", ""},
        {"javascript:alert(1)", ""},
        {"JavaScript:alert(1)", ""},
        {"data:text/html,<b>x</b>", ""},
        {"file:///etc/passwd", ""},
        {"https://exa mple.org", ""},
        {"example.org", ""},
        {"", ""},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.typed);
        EXPECT_EQ(RichCardEditorHost::acceptableLink(QString::fromUtf8(each.typed)), QString::fromUtf8(each.sent));
    }
    // Length is limited too: this address has an allowed scheme and no spaces, but is 20 + 5000 =
    // 5020 characters long.
    EXPECT_EQ(RichCardEditorHost::acceptableLink(QStringLiteral("https://example.org/") + QString(5000, QLatin1Char('a'))),
              QString());
}

// An empty source alone could mean either "nothing chosen" or "not answered yet"; done tells the
// two apart.
struct RichCardEditorPickOutcome {
    std::optional<PickedMediaSource> source;
    bool done = false;
};

// The callers drop the returned task: a QCoro task starts at once and runs on without it. The
// picker and the outcome are held by reference across the wait, so both must outlive the answer;
// the request is copied into the coroutine.
QCoro::Task<void> richCardEditorPick(RichCardEditorImagePicker &picker, ImagePickerRequest request,
                                     RichCardEditorPickOutcome &outcome)
{
    QCoro::Task<std::optional<PickedMediaSource>> picking = picker.pickImage(request);
    // The source is written before done is set, so a test that sees done can rely on the source.
    outcome.source = co_await std::move(picking);
    outcome.done = true;
}

// One picker serves three requests in turn. Its title and accept label follow the latest request,
// and no event loop runs between the steps, so each answer must arrive within the call that causes
// it.
TEST(RichCardEditorImagePickerTest, AnswersTheChosenFileOrNothing)
{
    RichCardEditorImagePicker picker;
    EXPECT_EQ(picker.nameFilters().size(), 1);
    EXPECT_TRUE(picker.nameFilters().first().contains(QStringLiteral("*.png")));

    RichCardEditorPickOutcome replaced;
    QSignalSpy asked(&picker, &RichCardEditorImagePicker::pickRequested);
    richCardEditorPick(picker, ImagePickerRequest{ImagePickerInsertion::replace, std::nullopt}, replaced);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(picker.title(), QStringLiteral("Replace Image"));
    EXPECT_EQ(picker.acceptLabel(), QStringLiteral("Replace"));
    // A second request answers the first with nothing.
    RichCardEditorPickOutcome inserted;
    richCardEditorPick(picker, ImagePickerRequest{ImagePickerInsertion::inlineImage, std::nullopt}, inserted);
    EXPECT_TRUE(replaced.done);
    EXPECT_FALSE(replaced.source);
    EXPECT_EQ(picker.title(), QStringLiteral("Insert Image"));
    EXPECT_EQ(picker.acceptLabel(), QStringLiteral("Insert"));
    // The test does not create this file; what counts is that its URL comes back as a file source.
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/cell.png"));
    picker.choose(file);
    ASSERT_TRUE(inserted.done);
    EXPECT_EQ(inserted.source, PickedMediaSource::fromFile(file));

    // Anything but a local file counts as nothing chosen.
    RichCardEditorPickOutcome remote;
    richCardEditorPick(picker, ImagePickerRequest{}, remote);
    picker.choose(QUrl(QStringLiteral("https://example.org/cell.png")));
    ASSERT_TRUE(remote.done);
    EXPECT_FALSE(remote.source);
    // The refused address also ends the request; the picker does not stay open for another try.
    EXPECT_FALSE(picker.isPicking());
}

// A host over the in-memory card editor parts and the small bridge page.
struct RichCardEditorHostTest : ::testing::Test {
    // Declared before the host and so destroyed after it: the host's view model works with the
    // harness's dependencies.
    CardEditorHarness harness;
    // Borrowed: the factory gives the page away and keeps only this pointer, which the next open()
    // overwrites.
    CardEditorTestPage *page = nullptr;
    std::unique_ptr<RichCardEditorHost> host;

    // Opens the given card, or a new one without an id. On a second call the new host is built
    // first, and the assignment then destroys the old one. A failed assertion here leaves only
    // this helper, not the test.
    void open(std::optional<QUuid> cardID = std::nullopt)
    {
        auto viewModel = std::make_unique<CardEditorViewModel>(harness.deckID, cardID, harness.dependencies());
        host = std::make_unique<RichCardEditorHost>(std::move(viewModel), [this](const EditorMediaSchemeHandler::ImageLoader &) {
            auto made = std::make_unique<CardEditorTestPage>(true);
            page = made.get();
            return made;
        });
        ASSERT_TRUE(runEventsUntil([this] { return host->isEditorAvailable(); }));
    }
    // The spy comes before close(), so a dismissal sent within the call is counted as well. The
    // host stays alive afterwards, which lets tests still ask its view model for the journal key.
    // Returns false if no dismissal comes in time.
    bool closeAndWait()
    {
        QSignalSpy dismissed(host.get(), &RichCardEditorHost::dismissRequested);
        host->close();
        return runEventsUntil([&] { return !dismissed.isEmpty(); });
    }
};

// Two edits of a new card, each importing an image. Only the first types text, so only the first
// leaves a draft, and the draft decides whether the image keeps an owner after closing.
TEST_F(RichCardEditorHostTest, ClosingKeepsAKeptDraftsImagesAndLetsOthersGo)
{
    open();
    const std::optional<QUuid> kept = host->viewModel()->importImage(mediatest::decodablePng(8, 8));
    ASSERT_TRUE(kept);
    page->type(QStringLiteral("Mitosis"));
    ASSERT_TRUE(closeAndWait());
    ASSERT_TRUE(harness.journal->draft(host->viewModel()->journalKey()));
    ASSERT_TRUE(harness.ownersOf(*kept));
    EXPECT_FALSE(harness.ownersOf(*kept)->isEmpty()) << "the kept draft's image lost its owner";

    // Without a draft left behind, the edit's images go.
    harness.journal->removeDraft(host->viewModel()->journalKey());
    // Nothing is typed in this second edit: the imported image alone must not leave a draft
    // behind.
    open();
    // Other bytes: the store keeps one attachment per checksum.
    const std::optional<QUuid> dropped = host->viewModel()->importImage(mediatest::decodablePng(9, 9));
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(closeAndWait());
    EXPECT_FALSE(harness.journal->draft(host->viewModel()->journalKey()));
    // No record of the image and a record without owners both count as let go.
    const auto owners = harness.ownersOf(*dropped);
    EXPECT_TRUE(!owners || owners->isEmpty());
}

TEST_F(RichCardEditorHostTest, SavingAnExistingCardClosesWithoutCountingAndTheSubtitleFollowsTheSide)
{
    const Flashcard card = harness.storeCard(cardeditortest::sides({cardeditortest::paragraphBlock(QStringLiteral("Mitosis"))},
                                                                    {cardeditortest::paragraphBlock(QStringLiteral("Cell division"))}));
    open(card.id);
    EXPECT_EQ(host->subtitle(), QStringLiteral("Front side"));
    host->selectSide(QStringLiteral("back"));
    // The switch ends only after the page has answered, so the subtitle is waited for; text typed
    // earlier could still belong to the front.
    ASSERT_TRUE(runEventsUntil([this] { return host->subtitle() == QStringLiteral("Back side"); }));
    EXPECT_EQ(host->frontSideLabel(), QStringLiteral("Front"));

    QSignalSpy saved(host.get(), &RichCardEditorHost::saved);
    QSignalSpy created(host.get(), &RichCardEditorHost::cardsCreated);
    QSignalSpy dismissed(host.get(), &RichCardEditorHost::dismissRequested);
    // The test page's type() sets the whole text of the side shown, so this replaces "Cell
    // division" instead of adding to it.
    page->type(QStringLiteral("Division of a cell"));
    host->save();
    ASSERT_TRUE(runEventsUntil([&] { return !dismissed.isEmpty(); }));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_TRUE(created.isEmpty());
    // The count covers newly made cards only, although saved was sent once for this one.
    EXPECT_EQ(host->savedCardCount(), 0);
    EXPECT_EQ(harness.storedCard(card.id)->document.back.previewText(), QStringLiteral("Division of a cell"));
}

TEST_F(RichCardEditorHostTest, ASaveAskedForWhileASwitchRunsGoesBehindItAndRunsOnce)
{
    const Flashcard card = harness.storeCard(cardeditortest::sides({cardeditortest::paragraphBlock(QStringLiteral("Mitosis"))},
                                                                    {cardeditortest::paragraphBlock(QStringLiteral("Cell division"))}));
    open(card.id);
    // Drops what opening the card sent, so the message counts below cover only the switch and the
    // save.
    page->received.clear();
    // The switch needs the page's flush answer before it can go on, so holding that back keeps the
    // controller busy for as long as the test wants.
    page->holdsFlushes = true;
    host->selectSide(QStringLiteral("back"));
    ASSERT_TRUE(host->controller()->isBusy());
    // Save and the side picker stay on: what is asked now goes behind the switch instead of nowhere.
    EXPECT_TRUE(host->canSave());
    EXPECT_TRUE(host->acceptsRequests());
    QSignalSpy saved(host.get(), &RichCardEditorHost::saved);
    QSignalSpy dismissed(host.get(), &RichCardEditorHost::dismissRequested);
    host->save();
    // The second click of a double click, while the first save runs: refused, its button is off.
    EXPECT_FALSE(host->canSave());
    host->save();
    // The condition never holds, so this simply runs events for 50 ms, time in which a save that
    // did not wait would show itself.
    runEventsUntil([] { return false; }, 50);
    EXPECT_EQ(host->controller()->activeSide(), EditorSide::front);
    EXPECT_TRUE(saved.isEmpty());

    page->releaseFlushes();
    ASSERT_TRUE(runEventsUntil([&] { return !dismissed.isEmpty(); }));
    EXPECT_EQ(saved.size(), 1);
    EXPECT_EQ(dismissed.size(), 1);
    // One flush for the switch and one for the save. A dropped save would leave 1, and a second
    // save let through would add another.
    EXPECT_EQ(page->received.filter(QStringLiteral("flushDocument")).size(), 2);
    EXPECT_EQ(page->received.filter(QStringLiteral("activateSide")).size(), 1);
    EXPECT_EQ(host->controller()->activeSide(), EditorSide::back);
    // Each capture went to the side the page showed when it answered.
    EXPECT_EQ(harness.storedCard(card.id)->document.front.previewText(), QStringLiteral("Mitosis"));
    EXPECT_EQ(harness.storedCard(card.id)->document.back.previewText(), QStringLiteral("Cell division"));
}

TEST_F(RichCardEditorHostTest, ACardWithoutABackIsToldSoAtTheBackOnlyForCloze)
{
    open();
    EXPECT_EQ(host->backHint(), QString());
    QSignalSpy hints(host.get(), &RichCardEditorHost::backHintChanged);
    host->setCardType(QStringLiteral("cloze"));
    EXPECT_FALSE(host->backHint().isEmpty());
    EXPECT_EQ(hints.size(), 1);
    page->type(QStringLiteral("The {{c1::left}} ventricle fails"));
    EXPECT_FALSE(host->backHint().isEmpty()) << "the front's text is no back";
    host->selectSide(QStringLiteral("back"));
    // Waits for the end of the switch as well as the new side, so the text typed next counts as
    // the back's.
    ASSERT_TRUE(runEventsUntil([this] { return host->controller()->activeSide() == EditorSide::back && !host->controller()->isBusy(); }));
    page->type(QStringLiteral("Pulmonary congestion"));
    EXPECT_EQ(host->backHint(), QString());
    // Empties the back again: the hint follows the present text, not whether something was once
    // typed.
    page->type(QString());
    EXPECT_FALSE(host->backHint().isEmpty());
    host->setCardType(QStringLiteral("basic"));
    EXPECT_EQ(host->backHint(), QString()) << "a basic card's empty back is refused at Save as before";
}

// The sheet's host over the real editor page: ready, formatting commands accepted, and a save that
// captures the page's document.
TEST(RichCardEditorHostRealPage, TheRealEditorBundleTakesCommandsAndSaves)
{
    CardEditorHarness harness;
    // Declared before the host, so the engine outlives the web view made with it.
    QQmlEngine engine;
    const Flashcard card = harness.storeCard(cardeditortest::sides({cardeditortest::paragraphBlock(QStringLiteral("Mitosis"))},
                                                                    {cardeditortest::paragraphBlock(QStringLiteral("Cell division"))}));
    RichCardEditorHost host(std::make_unique<CardEditorViewModel>(harness.deckID, card.id, harness.dependencies()),
                            webEngineEditorFactory(engine));
    ASSERT_NE(host.webView(), nullptr);
    const auto window = testing_support::windowShowing(host.webView(), 760, 420);
    ASSERT_TRUE(runEventsUntil([&] { return host.isEditorAvailable(); }, 30000)) << host.message().toStdString();
    host.applyColorScheme(true);
    host.sendCommand(QStringLiteral("toggleBold"));
    host.setHeading(2);
    EXPECT_EQ(host.message(), QString());

    QSignalSpy dismissed(&host, &RichCardEditorHost::dismissRequested);
    host.save();
    ASSERT_TRUE(runEventsUntil([&] { return !dismissed.isEmpty(); }, 30000)) << host.message().toStdString();
    const std::optional<Flashcard> stored = harness.storedCard(card.id);
    ASSERT_TRUE(stored);
    // The page applied the commands to the side shown and the save captured its document.
    ASSERT_FALSE(stored->document.front.blocks.empty());
    // Setting the heading changes the kind of the block the text stands in, so "Mitosis" must
    // survive as the start of the front.
    EXPECT_EQ(stored->document.front.blocks.front().kind.typeText(), QStringLiteral("heading"));
    EXPECT_TRUE(stored->document.front.previewText().startsWith(QStringLiteral("Mitosis")));
    EXPECT_EQ(stored->document.back.previewText(), QStringLiteral("Cell division"));
}

// A page started ahead, outside any window: it gets ready there, a host takes it ready (the sheet
// does not wait for it, and no slow start is shown), and its image requests are the taking card's.
TEST(RichCardEditorHostRealPage, APagePreparedAheadIsTakenReadyAndShowsTheCardsImages)
{
    CardEditorHarness harness;
    QQmlEngine engine;
    PreparedEditorPage prepared(webEngineEditorFactory(engine));
    prepared.prepare();
    ASSERT_TRUE(prepared.hasPage());
    ASSERT_TRUE(runEventsUntil([&] { return prepared.isReady(); }, 30000));

    // Imported through a separate editor and only after the page is ready, so the page cannot have
    // known the picture or the card while it was being prepared.
    const std::optional<QUuid> picture = harness.newCardEditor()->importImage(mediatest::decodablePng(40, 30));
    ASSERT_TRUE(picture);
    const Flashcard card = harness.storeCard(cardeditortest::sides({cardeditortest::imageCardBlock(*picture)},
                                                                    {cardeditortest::paragraphBlock(QStringLiteral("Cell"))}));
    RichCardEditorHost host(harness.editorFor(card.id), webEngineEditorFactory(engine), false, nullptr, &prepared);
    // The page has changed hands: the host owns it now and the preparer is empty.
    EXPECT_FALSE(prepared.hasPage());
    // No events run between the constructor and this check, so the host must be available from the
    // start.
    EXPECT_TRUE(host.isEditorAvailable());
    EXPECT_EQ(host.message(), QString());
    const auto window = testing_support::windowShowing(host.webView(), 760, 420);
    // A broken image also reports complete, but with a natural width of 0; 40 is the width of the
    // PNG imported above, so only that picture, decoded, passes.
    const QString imageShown = QStringLiteral(
        "(() => { const image = document.querySelector('#editor img');"
        " return !!image && image.complete && image.naturalWidth === 40; })()");
    EXPECT_TRUE(runEventsUntil([&] {
        const std::optional<QVariant> shown = testing_support::evaluateInWebView(host.webView(), imageShown);
        return shown && shown->toBool();
    }, 30000));
}

} // namespace
} // namespace tavrel
