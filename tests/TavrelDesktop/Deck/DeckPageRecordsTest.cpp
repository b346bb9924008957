// What the deck page reads beyond the rows' filters: a card's question, answer and options for the
// preview, the related notes as chips, the focused count behind the play button's help text, and the
// single-card delete that closes the pane it showed.

#include "Deck/DeckCardRecord.h"
#include "Deck/DeckPageModel.h"
#include "DeckPageFixture.h"
#include "ViewModels/Library/LibraryTreeRecords.h"

#include <QJsonDocument>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// Checks the forms in which one card reaches the page, such as plain rows, styled text, JSON sides
// for the readers and option lists, and then the page model's note chips, focused count and single
// delete. The card tests wrap a Flashcard in a DeckCardRecord and compare its readings, sometimes
// after changing a copy, which is not written back to the library. The page tests build a
// DeckPageModel over the fixture's library and act on it. Each test has a fixture of its own, so a
// deletion or a changed note does not reach the next one.
class DeckPageRecordsTest : public ::testing::Test {
protected:
    tavrel::testing::DeckPageFixture fixture;

    // Returns a copy, so a test may change the card freely. In this deck, cards 0 and 1 are cloze
    // cards and card 2 is a choice card.
    [[nodiscard]] Flashcard geoCard(int index) { return fixture.folders->deckWithCards(fixture.geo.id)->cards[index]; }
};

TEST_F(DeckPageRecordsTest, PreviewSidesMaskTheQuestionAndRevealTheAnswer)
{
    // An empty list means that the card has no such part: no revealed front, or no back.
    struct Case {
        int card;
        QStringList question;
        QStringList revealed;
        QStringList back;
        bool hasAnswer;
    };
    // Card 0 hides "Paris" behind "[…]" in the question and puts it back in the revealed front.
    const Case cases[] = {
        {0, {QStringLiteral("[…] is the capital")}, {QStringLiteral("Paris is the capital")}, {QStringLiteral("of France")}, true},
        // A hint shows in brackets; no back, no answer area.
        {1, {QStringLiteral("The [river] flows")}, {QStringLiteral("The Seine flows")}, {}, false},
        // Other types keep their front as stored and have no revealed front.
        {2, {QStringLiteral("Largest ocean?")}, {}, {QStringLiteral("Pacific")}, true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.card);
        const DeckCardRecord record{geoCard(testCase.card)};
        EXPECT_EQ(record.questionTexts(), testCase.question);
        EXPECT_EQ(record.revealedFrontTexts(), testCase.revealed);
        EXPECT_EQ(record.backTexts(), testCase.back);
        // This follows the back alone: card 1 has a revealed front but no back, so it has no
        // answer area.
        EXPECT_EQ(record.hasAnswer(), testCase.hasAnswer);
        // The reader gets the same masked side as a JSON object it can read back.
        EXPECT_EQ(record.questionSide().value(QStringLiteral("blocks")).toArray().size(),
                  record.questionDocument().blocks.size());
    }
}

TEST_F(DeckPageRecordsTest, RowsAndTheDetailPaneReadAsTheLearnerDoes)
{
    Flashcard formula = geoCard(2);
    // Card 2 is stored as a choice card; the copy becomes a basic one so that the formulas are
    // read on an ordinary card.
    formula.type = CardType::basic;
    ParagraphContent question;
    // The bold mark leaves no trace in the front expected below, styled or plain, while the
    // formula is turned into readable text.
    question.text.runs = {InlineRun::span(QStringLiteral("Ejection "), {TextMark::bold()}),
                          InlineRun::inlineFormula(QStringLiteral("EF = \\frac{SV}{EDV}"))};
    formula.document.front.blocks = {CardBlock{QUuid::createUuid(), BlockKind::paragraph(question)}};
    // The two blocks become one row joined by " · ", and the power is written as a superscript:
    // "x² < 1 · a <b> & c".
    formula.document.back.blocks = {
        CardBlock{QUuid::createUuid(), BlockKind::formula(FormulaBlock{QStringLiteral("x^2 < 1"),
                                                                       tavrel::BlockAlignment::center, std::nullopt})},
        CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("a <b> & c")))}};
    Flashcard cloze = geoCard(1);
    // The second marker carries a hint. Rows show the answer "ventricles" and drop the hint
    // "chamber".
    cloze.document.front.blocks = {CardBlock{
        QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(
                                 QStringLiteral("{{c1::left heart failure}} fills the {{c2::ventricles::chamber}}")))}};

    // The styled front differs from the plain one only for cloze cards, whose answers are coloured
    // and underlined. The front texts hold one entry for the single block of each front.
    const struct {
        const char *name;
        Flashcard card;
        QString front;
        QString back;
        QString styledFront;
        QStringList frontTexts;
    } cases[] = {
        {"formula", formula, QStringLiteral("Ejection EF = (SV)/(EDV)"), QStringLiteral("x² < 1 · a <b> & c"),
         QStringLiteral("Ejection EF = (SV)/(EDV)"), {QStringLiteral("Ejection EF = (SV)/(EDV)")}},
        {"cloze", cloze, QStringLiteral("left heart failure fills the ventricles"), QString(),
         QStringLiteral("<font color=\"#ff0000\"><u>left heart failure</u></font> fills the "
                        "<font color=\"#ff0000\"><u>ventricles</u></font>"),
         {QStringLiteral("left heart failure fills the ventricles")}},
        {"cloze with a back", geoCard(0), QStringLiteral("Paris is the capital"), QStringLiteral("of France"),
         QStringLiteral("<font color=\"#ff0000\"><u>Paris</u></font> is the capital"),
         {QStringLiteral("Paris is the capital")}},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const DeckCardRecord record{testCase.card};
        EXPECT_EQ(record.front(), testCase.front);
        EXPECT_EQ(record.back(), testCase.back);
        EXPECT_EQ(record.styledFront(QColor(Qt::red)), testCase.styledFront);
        EXPECT_EQ(record.frontTexts(), testCase.frontTexts);
    }
    // Markup in the card's own text is escaped, never read as styling.
    EXPECT_EQ(DeckCardRecord{formula}.styledBack(QColor(Qt::red)), QStringLiteral("x² &lt; 1 · a &lt;b&gt; &amp; c"));

    // The pane's readers get a cloze card's answers revealed on the highlight; other sides as stored.
    const QJsonObject pane = DeckCardRecord{cloze}.readingFrontSide(QColor(0, 0, 255, 51));
    // Qt and nlohmann have separate JSON types, so the side travels as text. This also shows that
    // the document parser accepts what the record produced.
    const std::optional<CardSideDocument> read = [&]() -> std::optional<CardSideDocument> {
        const QByteArray json = QJsonDocument(pane).toJson(QJsonDocument::Compact);
        return nlohmann::json::parse(json.toStdString()).get<CardSideDocument>();
    }();
    ASSERT_TRUE(read.has_value());
    // The cast gives null for another kind of block, so it is checked before the runs are read.
    const auto *paragraph = read->blocks.first().kind.as<BlockKind::Paragraph>();
    ASSERT_NE(paragraph, nullptr);
    // The alpha of 51 out of 255 is 0.2, written with three decimals.
    const TextMark highlight = TextMark::highlightColor(QStringLiteral("rgba(0, 0, 255, 0.200)"));
    // The markers are gone and the front is split into three runs; only the two answers carry the
    // highlight.
    EXPECT_EQ(paragraph->content.text.runs,
              (std::vector<InlineRun>{InlineRun::span(QStringLiteral("left heart failure"), {highlight}),
                                      InlineRun::span(QStringLiteral(" fills the ")),
                                      InlineRun::span(QStringLiteral("ventricles"), {highlight})}));
    // A card that is not a cloze ignores the colour and gives its stored side.
    EXPECT_EQ(DeckCardRecord{formula}.readingFrontSide(QColor(Qt::red)), DeckCardRecord{formula}.frontSide());
    // Search still reads the stored text, markers and dollar signs included.
    EXPECT_TRUE(DeckPageModel::searchableText(cloze).contains(QStringLiteral("{{c1::left heart failure}}")));
    // Searchable text is in lower case, so "EF" and "SV" are looked for as "ef" and "sv".
    EXPECT_TRUE(DeckPageModel::searchableText(formula).contains(QStringLiteral("$ef = \\frac{sv}{edv}$")));
}

TEST_F(DeckPageRecordsTest, OptionsKeepTheirOrderIdsAndCorrectness)
{
    const Flashcard choice = geoCard(2);
    const QVariantList options = DeckCardRecord{choice}.options();
    // Stops the test before the indexing below if an option is missing.
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0].toMap().value(QStringLiteral("text")).toString(), QStringLiteral("Pacific"));
    EXPECT_TRUE(options[0].toMap().value(QStringLiteral("isCorrect")).toBool());
    // The id is compared in the library's text form, which is how QML refers to records.
    EXPECT_EQ(options[1].toMap().value(QStringLiteral("id")).toString(), libraryRecordID(choice.options[1].id));
    EXPECT_FALSE(options[1].toMap().value(QStringLiteral("isCorrect")).toBool());
    EXPECT_EQ(DeckCardRecord{choice}.typeSymbol(), QStringLiteral("checklist"));
}

TEST_F(DeckPageRecordsTest, MasteryFollowsTheReviewState)
{
    const Deck bio = *fixture.folders->deckWithCards(fixture.bio.id);
    // The three cards stand at three stages of review, one for each title expected.
    const QStringList mastery{DeckCardRecord{bio.cards[0]}.masteryTitle(), DeckCardRecord{bio.cards[1]}.masteryTitle(),
                              DeckCardRecord{bio.cards[2]}.masteryTitle()};
    EXPECT_EQ(mastery, (QStringList{QStringLiteral("New"), QStringLiteral("Learning"), QStringLiteral("Mastered")}));
    EXPECT_EQ(DeckCardRecord{bio.cards[2]}.masterySymbol(), QStringLiteral("checkmark.seal.fill"));
}

TEST_F(DeckPageRecordsTest, RelatedNotesBecomeChipsOnlyForTheirDeck)
{
    DeckPageModel bio(fixture.folders.get(), fixture.bio.id);
    DeckPageModel geo(fixture.folders.get(), fixture.geo.id);
    // Notes come through the services, so they are set before the chips are reloaded.
    bio.setServices(fixture.services.get());
    geo.setServices(fixture.services.get());
    // Empty until the page comes on screen and reloads them.
    EXPECT_TRUE(bio.noteChips().isEmpty());
    bio.reloadRelatedNotes();
    geo.reloadRelatedNotes();
    ASSERT_EQ(bio.noteChips().size(), 1);
    const QVariantMap chip = bio.noteChips().front().toMap();
    EXPECT_EQ(chip.value(QStringLiteral("title")).toString(), QStringLiteral("Cell lecture"));
    EXPECT_EQ(chip.value(QStringLiteral("symbolName")).toString(), QStringLiteral("person.wave.2"));
    // The same note list serves both pages; the geo page stays empty because the note belongs to
    // the other deck.
    EXPECT_TRUE(geo.noteChips().isEmpty());

    // A blank title and no kind.
    StudyNoteSummary blank = fixture.notes->noteSummaries().front();
    blank.title = QStringLiteral("  \n");
    blank.properties.kind.reset();
    // The copy keeps its link to the deck, so it still becomes a chip. A title of spaces and a
    // line break counts as blank, and a missing kind falls back to the general note symbol.
    fixture.notes->setSummaries({blank});
    // The page is asked to reload before the new summaries are checked.
    bio.reloadRelatedNotes();
    EXPECT_EQ(bio.noteChips().front().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Untitled note"));
    EXPECT_EQ(bio.noteChips().front().toMap().value(QStringLiteral("symbolName")).toString(), QStringLiteral("note.text"));
}

TEST_F(DeckPageRecordsTest, FocusedCountIgnoresSearchAndChips)
{
    DeckPageModel page(fixture.folders.get(), fixture.bio.id);
    // With no filter chosen the text names no number.
    EXPECT_EQ(page.startReviewHelpText(), QStringLiteral("Start review"));
    page.toggleFilter(ReviewFilter::inProcess);
    // A chosen filter that matches nothing still gives a count, here 0, rather than the plain
    // text.
    EXPECT_EQ(page.startReviewHelpText(), QStringLiteral("Review 0 focused cards"));
    page.toggleFilter(ReviewFilter::due);
    page.toggleFilter(ReviewFilter::new_);
    page.setSearchText(QStringLiteral("alpha"));
    page.toggleTag(QStringLiteral("exam"));
    EXPECT_TRUE(page.filteredCards().isEmpty());
    // The filters add up: none in process, one due and one new make 2. The search and the chip
    // empty the list but leave this count alone.
    EXPECT_EQ(page.focusedCardCount(), 2);
    EXPECT_EQ(page.startReviewHelpText(), QStringLiteral("Review 2 focused cards"));
}

TEST_F(DeckPageRecordsTest, DeletingTheShownCardClosesThePaneAndOthersLeaveIt)
{
    DeckPageModel page(fixture.folders.get(), fixture.bio.id);
    // The list is kept apart from the page, so these ids stay usable after the deck shrinks.
    const QList<Flashcard> cards = page.deck()->cards;
    page.clickCard(libraryRecordID(cards[0].id));
    ASSERT_TRUE(page.selectedCard());

    // Deleting another card leaves the shown one open.
    page.deleteCard(libraryRecordID(cards[2].id));
    EXPECT_EQ(page.filteredCards().size(), 2);
    EXPECT_TRUE(page.selectedCard());

    page.deleteCard(libraryRecordID(cards[0].id));
    EXPECT_EQ(page.filteredCards().size(), 1);
    // The id is cleared too, unlike when a filter hides the card and the id waits for its return.
    EXPECT_FALSE(page.selectedCardId());
    EXPECT_FALSE(page.selectedCard());
    // The remaining card is the due one, and a single card takes the singular "card".
    EXPECT_EQ(page.statsLine(), QStringLiteral("1 card · 1 due"));
}

} // namespace
