/*
 * Drives the card editor's view model through its public calls and reads the results from returned
 * blocks, messages, signals, the draft journal and the card repository. Content goes in as a
 * CardSideDocument, is held as EditableBlock values, and comes out either as the editor shows it
 * (documentBlocks, editorDocument) or as a save writes it (cardBlocks). The two outputs differ for
 * blank blocks, which many checks here rest on. Editors made from one CardEditorHarness share its
 * journal, repository and images, so what one leaves behind is what the next one finds. Tests that
 * need a clean store therefore build their own harness.
 */
#include "ViewModels/CardEditor/CardEditorViewModel.h"

#include "CardContent/JSONValue.h"
#include "Foundation/DomainValidationError.h"

#include "CardEditorFixture.h"
#include "SignalCounter.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrel {
namespace {

using namespace cardeditortest;
using signal_testing::SignalCounter;

// The sheet's watch: every change of the type, the options or the tags writes the draft.
void watchLikeTheSheet(CardEditorViewModel &editor)
{
    // The loop variable has one type, so a signal can join this list only if its signature matches
    // the others. The editor is also the context object, so the connections end with it and the
    // captured reference cannot outlive it. Side changes are left out because
    // editorDidChangeDocument writes the draft by itself.
    for (auto signal : {&CardEditorViewModel::cardTypeChanged, &CardEditorViewModel::optionsChanged,
                        &CardEditorViewModel::tagTextChanged})
        QObject::connect(&editor, signal, &editor, [&editor] { editor.saveDraft(); });
}

// Types text into one block of a side, as the native block editor would.
void typeInto(CardEditorViewModel &editor, EditorSide side, qsizetype index, const QString &text)
{
    // Works on a copy of the whole side and swaps only one block's kind, so that block keeps its
    // id and its neighbours stay as they were. The index must already exist; 0 works even on an
    // empty side, which is shown as one empty paragraph.
    QList<CardBlock> blocks = editor.documentBlocks(side);
    blocks[index].kind = BlockKind::paragraph(ParagraphContent::plain(text));
    editor.editorDidChangeDocument(CardSideDocument{blocks}, side);
}

// Replaces each side whole with a single paragraph, where typeInto edits a block in place. Blocks
// added earlier, such as a formula, are lost, so call this before addFormulaBlock.
void setSides(CardEditorViewModel &editor, const QString &front, const QString &back)
{
    editor.editorDidChangeDocument(CardSideDocument{{paragraphBlock(front)}}, EditorSide::front);
    editor.editorDidChangeDocument(CardSideDocument{{paragraphBlock(back)}}, EditorSide::back);
}

// The caller passes the id of an image already saved, so that one image block can load and the
// next one cannot. The round-trip test looks at positions 1, 5, 6 and 10 by number; inserting a
// block before any of these shifts them.
QList<CardBlock> everyBlockKind(const QUuid &storedImage)
{
    // One ordered item, "one", holding a child item, "nested", so the round trip also covers a
    // second list level.
    ListBlock list{ListStyle::ordered, {ListItem{RichText{{InlineRun::span("one")}},
                                                 {ListItem{RichText{{InlineRun::span("nested")}}, {}}}}}};
    // The details are chosen to be lost if a block were rebuilt from its text: marks, an indented
    // centred style, a code language, a caption, and the spaces around the formula, which saving
    // an edited formula trims.
    return {
        CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent{
                                           RichText{{InlineRun::span("bold", {TextMark::bold()}), InlineRun::inlineFormula("x")}},
                                           ParagraphStyle{TextAlignment::center, 2}})},
        CardBlock{QUuid::createUuid(), BlockKind::heading(3, ParagraphContent::plain("Title"))},
        CardBlock{QUuid::createUuid(), BlockKind::list(list)},
        CardBlock{QUuid::createUuid(), BlockKind::quote(ParagraphContent::plain("quoted"))},
        CardBlock{QUuid::createUuid(), BlockKind::codeBlock(QStringLiteral("swift"), "let x = 1")},
        imageCardBlock(storedImage),
        imageCardBlock(QUuid::createUuid()), // its file is missing
        CardBlock{QUuid::createUuid(), BlockKind::formula(FormulaBlock{"  e^{i\\pi} ", BlockAlignment::leading, "Euler"})},
        CardBlock{QUuid::createUuid(), BlockKind::divider()},
        CardBlock{QUuid::createUuid(), BlockKind::unsupported("callout", JSONValue::fromJSONText(R"({"type":"callout","payload":{"x":1}})"))},
        CardBlock{QUuid::createUuid(),
                  BlockKind::unsupported(legacyImageReferenceType(),
                                         JSONValue::fromJSONText(R"({"type":"legacyImageReference","payload":{"reference":"old.png"}})"))},
        paragraphBlock("   "),
    };
}

// Sends the same list down two paths: straight through editableBlocks, then into the back side and
// out again by each of the three ways of reading it.
TEST(CardEditorConversion, EveryBlockKindComesBackUnchangedThroughTheEditor)
{
    CardEditorHarness harness;
    const QString stored = harness.images->saveImage(QByteArray("png bytes"));
    // The name under which an image is saved must itself parse as a UUID, since image blocks refer
    // to their file by id; the dereference relies on that.
    const QList<CardBlock> blocks = everyBlockKind(*parseUuidText(QStringView(stored)));
    auto editor = harness.newCardEditor();

    const QList<EditableBlock> editable = editor->editableBlocks(blocks);
    // Stops the test on a size mismatch, because the loop and the fixed positions below index into
    // the result.
    ASSERT_EQ(editable.size(), blocks.size());
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(editable[i].id, blocks[i].id);
        EXPECT_TRUE(editable[i].isUnchangedFromSource());
    }
    // Position 5 has its file, so the bytes are loaded. Position 6 has none: it is flagged as
    // failed, yet still counts as unchanged and so survives a save. Position 10 is stored as an
    // unsupported block but shown as an image, with the old reference as its text.
    EXPECT_EQ(editable[5].kind, EditableBlockKind::image);
    EXPECT_EQ(editable[5].imageData, QByteArray("png bytes"));
    EXPECT_TRUE(editable[6].imageLoadFailed);
    EXPECT_EQ(editable[10].kind, EditableBlockKind::image);
    EXPECT_EQ(editable[10].text, "old.png");
    EXPECT_EQ(editable[1].text, "Title");

    editor->editorDidChangeDocument(CardSideDocument{blocks}, EditorSide::back);
    EXPECT_EQ(editor->documentBlocks(EditorSide::back), blocks);
    EXPECT_EQ(editor->editorDocument(EditorSide::back).blocks, blocks);
    // Saving writes unchanged blocks as they came, the blank paragraph from the card included.
    EXPECT_EQ(CardEditorViewModel::cardBlocks(editor->backBlocks()), blocks);
}

// Follows the rule that decides what a save writes: a block whose text still matches its source
// returns the source itself, an edited one is rebuilt from its text, and a blank one without a
// source is left out.
TEST(CardEditorConversion, EditedBlocksAreWrittenAnewAndBlankOnesDroppedOnSave)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();

    // An empty side is one empty text block: an empty paragraph for the editor, nothing to save.
    const QList<EditableBlock> empty = editor->editableBlocks({});
    ASSERT_EQ(empty.size(), 1);
    EXPECT_EQ(empty[0].kind, EditableBlockKind::text);
    ASSERT_EQ(editor->documentBlocks(EditorSide::front).size(), 1U);
    EXPECT_EQ(editor->documentBlocks(EditorSide::front)[0].kind, BlockKind::paragraph(ParagraphContent::plain("")));
    EXPECT_TRUE(CardEditorViewModel::cardBlocks(editor->frontBlocks()).empty());

    // Level, bold mark, alignment and indent are all set away from the plain values, so the
    // comparison with a plain paragraph further down shows that none of them survives an edit.
    const CardBlock heading{QUuid::createUuid(), BlockKind::heading(2, ParagraphContent{RichText{{InlineRun::span("Old", {TextMark::bold()})}},
                                                                                  ParagraphStyle{TextAlignment::trailing, 1}})};
    const CardBlock image = imageCardBlock(QUuid::createUuid());
    QList<EditableBlock> blocks = editor->editableBlocks({heading, image, paragraphBlock("  ")});
    blocks[0].text = "New";
    blocks[1].text = "not an id";
    // These three are made directly and have no source block, unlike the three from
    // editableBlocks. Nothing can be restored for them, so their text alone decides whether they
    // are written.
    const EditableBlock typedBlank = EditableBlock::make(QUuid::createUuid(), EditableBlockKind::text, "  \n ");
    const EditableBlock formula = EditableBlock::make(QUuid::createUuid(), EditableBlockKind::formula, "  x^2 \n");
    const EditableBlock sourcelessImage = EditableBlock::make(QUuid::createUuid(), EditableBlockKind::image, "nope");
    blocks << typedBlank << formula << sourcelessImage;

    // Six blocks go in and four come out: heading, image, the card's own blank paragraph and the
    // formula. The typed blank and the image with the text "nope" are dropped, as neither has
    // usable text or a source to fall back on.
    const QList<CardBlock> saved = CardEditorViewModel::cardBlocks(blocks);
    ASSERT_EQ(saved.size(), 4U);
    // An edited heading becomes a plain paragraph under its own id; its level and marks are gone.
    EXPECT_EQ(saved[0], (CardBlock{heading.id, BlockKind::paragraph(ParagraphContent::plain("New"))}));
    EXPECT_EQ(saved[1], image); // an unreadable image text falls back to its source block
    EXPECT_EQ(saved[2], paragraphBlock("  ", blocks[2].id)); // a blank paragraph from the card stays
    // A rebuilt formula has its outer white space trimmed, "  x^2 \n" becoming "x^2", and gets
    // centre alignment and no caption.
    EXPECT_EQ(saved[3], (CardBlock{formula.id, BlockKind::formula(FormulaBlock{"x^2", BlockAlignment::center, std::nullopt})}));

    // The rich editor gets texts as they stand: a new empty formula is shown, though saving drops it.
    editor->addFormulaBlock(EditorSide::back);
    const QList<CardBlock> shown = editor->documentBlocks(EditorSide::back);
    // The side's empty text block is still there in front of the new formula, hence two blocks
    // shown and none saved.
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[1].kind, BlockKind::formula(FormulaBlock{"", BlockAlignment::center, std::nullopt}));
    EXPECT_TRUE(CardEditorViewModel::cardBlocks(editor->backBlocks()).empty());

    // A side reported empty comes back as one empty paragraph under a new id.
    editor->editorDidChangeDocument(CardSideDocument{}, EditorSide::back);
    ASSERT_EQ(editor->editorDocument(EditorSide::back).blocks.size(), 1U);
    EXPECT_EQ(editor->editorDocument(EditorSide::back).blocks[0].kind, BlockKind::paragraph(ParagraphContent::plain("")));

    // One changed character writes a marked paragraph back as one unmarked span.
    const CardBlock bold{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent{RichText{{InlineRun::span("bold", {TextMark::bold()})}}, {}})};
    QList<EditableBlock> marked = editor->editableBlocks({bold});
    // Checked before the edit too, so the loss of the bold mark below can come only from the
    // changed text.
    EXPECT_EQ(CardEditorViewModel::cardBlocks(marked).front(), bold);
    marked[0].text = "bolder";
    EXPECT_EQ(CardEditorViewModel::cardBlocks(marked).front(), paragraphBlock("bolder", bold.id));
}

// Labels stand in for empty content in previews only; the blocks and options held by the editor
// are not what is being compared here.
TEST(CardEditorConversion, PreviewsFillEmptySidesWithLabels)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    // Reduces the blocks to their text, so the checks do not depend on the ids of the label
    // blocks.
    const auto previewText = [](const QList<CardBlock> &blocks) { return CardSideDocument{blocks}.previewText(); };
    EXPECT_EQ(previewText(editor->previewFrontBlocks()), "Front side");
    EXPECT_EQ(previewText(editor->previewBackBlocks()), "Back side");
    // The label of an empty back depends on the card type, so the same empty side now reads
    // differently.
    editor->setCardType(CardType::multipleChoice);
    EXPECT_EQ(previewText(editor->previewBackBlocks()), "Answer explanation");

    QList<EditableOption> options = editor->options();
    // A blank option is shown as "Option", while " Rome " keeps its spaces: the preview does not
    // trim, whereas answerOptions does.
    options[0].text = "   ";
    options[1].text = " Rome ";
    editor->setOptions(options);
    const QList<AnswerOption> preview = editor->previewOptions();
    EXPECT_EQ(preview[0].text, "Option");
    EXPECT_EQ(preview[1].text, " Rome ");
    // The first of the two default options starts out as the correct one, and the label in place
    // of its text leaves that mark alone.
    EXPECT_TRUE(preview[0].isCorrect);
}

TEST(CardEditorState, ParsesTagsKeepingFirstOccurrencesAndExistingTags)
{
    CardEditorHarness harness;
    auto fresh = harness.newCardEditor();
    // Commas and line breaks both separate tags, giving "Math", "math", an empty piece, "physics",
    // "Math" and "a::b". Matching ignores case and the first spelling wins, so the later two forms
    // of Math vanish; the empty piece and "a::b" yield no tag. Two remain.
    fresh->setTagText(QStringLiteral("Math, math ,, physics\nMath, a::b"));
    const QList<CardTag> tags = fresh->parsedTags();
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0].name, "Math");
    EXPECT_EQ(tags[0].normalizedName, "math");
    EXPECT_EQ(tags[1].name, "physics");

    // The card is stored first and then updated with tags whose ids the test knows, so the last
    // check can compare against the very tag on the card.
    Flashcard card = harness.storeCard(sides({paragraphBlock("Q")}, {paragraphBlock("A")}));
    Flashcard tagged = card;
    tagged.tags = {CardTag::make(QUuid::createUuid(), "Biology"), CardTag::make(QUuid::createUuid(), "Math")};
    harness.repository->updateFlashcard(tagged);
    auto editor = harness.editorFor(card.id);
    EXPECT_EQ(editor->tagText(), "Biology, Math");
    // "MATH" matches the card's "Math" without regard to case, and the card's own tag is returned
    // with its id and spelling. A new tag here would break the link between cards that share one.
    editor->setTagText("MATH");
    ASSERT_EQ(editor->parsedTags().size(), 1);
    EXPECT_EQ(editor->parsedTags()[0], tagged.tags[1]);
}

TEST(CardEditorState, ModesSeedsAndDerivedValues)
{
    CardEditorHarness harness;
    // No back and no options are given, so whatever the editor shows for those must come from its
    // own defaults.
    QList<CardEditorSeed> seeds;
    for (const char *front : {"one", "two", "three"})
        seeds.append(CardEditorSeed{QUuid::createUuid(), CardType::cloze, sides({paragraphBlock(front)}, {}), {}});

    // The first seed is taken at once. Pending counts only those still waiting, so three seeds
    // give 2 pending, while seedCount stays at the full 3.
    auto editor = harness.newCardEditor(seeds);
    EXPECT_EQ(editor->currentSeed(), seeds[0]);
    EXPECT_EQ(editor->pendingSeedCount(), 2);
    EXPECT_EQ(editor->seedCount(), 3);
    EXPECT_EQ(editor->cardType(), CardType::cloze);
    EXPECT_EQ(editor->options().size(), 2); // a seed without options gets the defaults
    EXPECT_EQ(editor->title(), "New Card");
    EXPECT_EQ(editor->availableCardTypes().size(), 5);
    editor->skipSeed();
    EXPECT_EQ(editor->currentSeed(), seeds[1]);
    EXPECT_EQ(editor->pendingSeedCount(), 1);
    // The first skip reaches the third seed and the next one runs past the end, which leaves no
    // current seed and empty sides rather than an error.
    editor->skipSeed();
    editor->skipSeed();
    EXPECT_FALSE(editor->currentSeed());
    EXPECT_TRUE(CardEditorViewModel::cardBlocks(editor->frontBlocks()).empty());
    EXPECT_EQ(editor->cardType(), CardType::cloze); // the type carries over

    const Flashcard imageBased = harness.storeCard(sides({paragraphBlock("Q")}, {paragraphBlock("A")}), CardType::imageBased);
    // Seeds are passed on purpose: an editor opened on an existing card ignores them. It offers
    // six types here, against five for a new card.
    auto existing = std::make_unique<CardEditorViewModel>(harness.deckID, imageBased.id, harness.dependencies(), seeds);
    EXPECT_EQ(existing->pendingSeedCount(), 0);
    EXPECT_EQ(existing->seedCount(), 0);
    EXPECT_FALSE(existing->currentSeed());
    EXPECT_EQ(existing->title(), "Edit Card");
    EXPECT_EQ(existing->saveButtonTitle(), "Save Changes");
    EXPECT_EQ(existing->availableCardTypes().size(), 6);
    EXPECT_EQ(existing->options().size(), 2);
    EXPECT_TRUE(existing->options()[0].isCorrect);
    // Neither call affects an editor opened on an existing card: it keeps its deck and goes on
    // editing. An editor that began with a new card and then saved it does leave editing on reset,
    // as the reverse pair test shows.
    existing->changeDeck(harness.otherDeckID);
    existing->resetForNextCard();
    EXPECT_EQ(existing->deckId(), harness.deckID);
    EXPECT_TRUE(existing->isEditing());

    // An id with no card behind it gives an editor titled as for a new card but unable to save, so
    // a vanished card is not silently created again.
    auto missing = harness.editorFor(QUuid::createUuid());
    EXPECT_EQ(missing->validationMessage(), "This card could not be found.");
    EXPECT_FALSE(missing->canSave());
    EXPECT_EQ(missing->title(), "New Card");
    EXPECT_FALSE(missing->save());
    EXPECT_FALSE(missing->successMessage());
    // With no stored card there is nothing to delete, and the call reports false.
    EXPECT_FALSE(harness.newCardEditor()->deleteCard());
}

// Listeners write drafts on these signals, so a signal without a change would cause needless
// writes.
TEST(CardEditorState, PublishesOnlyChanges)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    // The counters attach after construction, so only signals from the calls below are counted.
    SignalCounter tags(editor.get(), &CardEditorViewModel::tagTextChanged);
    SignalCounter front(editor.get(), &CardEditorViewModel::frontBlocksChanged);
    SignalCounter editing(editor.get(), &CardEditorViewModel::editingChanged);
    editor->setTagText("a");
    editor->setTagText("a");
    EXPECT_EQ(tags.count(), 1);

    // A reported document equal to what the editor already shows changes nothing and writes no draft.
    EXPECT_FALSE(editor->save()); // leaves "Add content to the front of the card." pending
    const auto pending = editor->validationMessage();
    ASSERT_TRUE(pending);
    // The pending message is the witness here: a real edit clears it, as the next step shows, so
    // its survival proves the report was treated as no edit at all.
    editor->editorDidChangeDocument(editor->editorDocument(EditorSide::front), EditorSide::front);
    EXPECT_EQ(front.count(), 0);
    EXPECT_FALSE(harness.journal->draft(editor->journalKey()));
    EXPECT_EQ(editor->validationMessage(), pending);

    typeInto(*editor, EditorSide::front, 0, "Q");
    EXPECT_EQ(front.count(), 1);
    EXPECT_FALSE(editor->validationMessage());
    EXPECT_TRUE(harness.journal->draft(editor->journalKey()));

    setSides(*editor, "Q", "A");
    // The first save turns the new card into an existing one, which is a single change of editing.
    // The second save updates that card and leaves the count at 1.
    EXPECT_TRUE(editor->save());
    EXPECT_EQ(editing.count(), 1);
    EXPECT_TRUE(editor->save());
    EXPECT_EQ(editing.count(), 1);
}

TEST(CardEditorOptions, AddRemoveMarkAndBuild)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    // Two default options plus six make 8, the limit. One more is refused with a message, and the
    // list stays as it was.
    for (int i = 0; i < 6; ++i)
        editor->addOption();
    EXPECT_EQ(editor->options().size(), 8);
    EXPECT_FALSE(editor->validationMessage());
    editor->addOption();
    EXPECT_EQ(editor->options().size(), 8);
    EXPECT_EQ(editor->validationMessage(), "Use 8 answer options or fewer.");

    QList<EditableOption> three{{QUuid::createUuid(), "A", true}, {QUuid::createUuid(), "B", false}, {QUuid::createUuid(), "C", false}};
    editor->setOptions(three);
    // Removing the correct option hands the mark to the first one left, so B becomes correct and
    // the list is not left without an answer.
    editor->removeOption(three[0].id);
    ASSERT_EQ(editor->options().size(), 2);
    EXPECT_EQ(editor->options()[0], (EditableOption{three[1].id, "B", true}));
    EXPECT_FALSE(editor->validationMessage());

    // The last option cannot be removed, even when asked for by its own id.
    editor->setOptions({three[0]});
    editor->removeOption(three[0].id);
    EXPECT_EQ(editor->options().size(), 1);

    // The mark moves from the blank option to Rome. answerOptions then drops the blank one and
    // trims "  Paris " to "Paris", so three options become two.
    editor->setOptions({{three[0].id, "  Paris ", false}, {three[1].id, "", true}, {three[2].id, "Rome", false}});
    editor->markCorrect(three[2].id);
    EXPECT_EQ(editor->answerOptions(), (QList<AnswerOption>{{three[0].id, "Paris", false}, {three[2].id, "Rome", true}}));
    // The mark is set by comparing ids, so an unknown id matches none and clears the mark
    // everywhere.
    editor->markCorrect(QUuid::createUuid());
    EXPECT_TRUE(std::none_of(editor->options().cbegin(), editor->options().cend(), [](const EditableOption &o) { return o.isCorrect; }));
}

TEST(CardEditorSaving, ValidationTextsInOrderAndNothingStored)
{
    // Empty options leave the editor's two defaults in place, so a case cannot use this field to
    // ask for no options.
    struct Case {
        const char *name;
        CardType type;
        QString front;
        QString back;
        QList<EditableOption> options;
        QString formula; // added to the back when not empty
        QString expected;
    };
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    // All nine texts are blank. Were blanks dropped before counting, none would remain and the
    // message would ask for at least 2; the upper limit is thus checked on the raw list.
    QList<EditableOption> nine;
    for (int i = 0; i < 9; ++i)
        nine.append({QUuid::createUuid(), QString(), i == 0});
    const QString tooLong = QString(1001, QChar('x'));
    // Some cases break two rules to fix the order: an empty front is reported before a single
    // option. When the blank correct option is dropped, B and C remain with no mark, hence
    // "exactly one". Multiple choice does not ask for a back, and a back of one space counts as
    // empty.
    const Case cases[] = {
        {"formula over the limit, checked on the back", CardType::basic, "Q", "A", {}, tooLong, "Formula blocks can be up to 1000 characters."},
        {"nine options, empty ones counted", CardType::multipleChoice, "Q", "", nine, {}, "Use 8 answer options or fewer."},
        {"the only correct option is blank", CardType::multipleChoice, "Q", "", {{a, "", true}, {b, "B", false}, {c, "C", false}}, {}, "Choose exactly one correct answer."},
        {"one option", CardType::multipleChoice, "Q", "", {{a, "A", true}}, {}, "Add at least 2 answer options."},
        {"empty front before options", CardType::multipleChoice, "", "", {{a, "A", true}}, {}, "Add content to the front of the card."},
        {"cloze without deletion", CardType::cloze, "Paris", "A", {}, {}, "Add a cloze deletion such as {{c1::answer}} to the front."},
        {"cloze with empty back", CardType::cloze, "{{c1::Paris}}", "", {}, {}, "Add content to the back of the card."},
        {"basic with empty back", CardType::basic, "Q", " ", {}, {}, "Add content to the back of the card."},
        {"reverse pair with empty front", CardType::basicReverse, "", "A", {}, {}, "Add content to the front of the card."},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new harness for each case, so the check for no stored cards speaks for this case
        // alone.
        CardEditorHarness harness;
        auto editor = harness.newCardEditor();
        editor->setCardType(testCase.type);
        setSides(*editor, testCase.front, testCase.back);
        if (!testCase.options.isEmpty())
            editor->setOptions(testCase.options);
        // The text is set on a copy before cardBlocks runs, since a formula that is still blank
        // would be dropped in the conversion and never reach the check.
        if (!testCase.formula.isEmpty()) {
            editor->addFormulaBlock(EditorSide::back);
            QList<EditableBlock> back = editor->backBlocks();
            back.last().text = testCase.formula;
            editor->editorDidChangeDocument(CardSideDocument{CardEditorViewModel::cardBlocks(back)}, EditorSide::back);
        }
        EXPECT_FALSE(editor->save());
        EXPECT_EQ(editor->validationMessage(), testCase.expected);
        EXPECT_FALSE(editor->successMessage());
        EXPECT_FALSE(editor->isSaving());
        EXPECT_TRUE(editor->lastCreatedCardIDs().isEmpty());
        EXPECT_TRUE(harness.storedCards().isEmpty());
    }

    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    setSides(*editor, "Q", "A");
    editor->addFormulaBlock(EditorSide::back);
    QList<EditableBlock> back = editor->backBlocks();
    // Each character is an "e" followed by a combining accent. The limit counts what a reader sees
    // as one character, so this sits exactly at 1000 and passes; counting code units would refuse
    // it.
    back.last().text = QString::fromUtf8("e\xCC\x81").repeated(1000); // 1000 characters in 2000 code units
    editor->editorDidChangeDocument(CardSideDocument{CardEditorViewModel::cardBlocks(back)}, EditorSide::back);
    EXPECT_TRUE(editor->save());
    EXPECT_EQ(editor->successMessage(), "Card saved.");

    auto nonChoice = harness.newCardEditor();
    setSides(*nonChoice, "Q2", "A2");
    QList<EditableOption> nineFilled = nine;
    for (EditableOption &option : nineFilled)
        option.text = "x";
    // Nine filled options would stop a multiple choice card, but here the type is left at its
    // default: they neither block the save nor reach the stored card.
    nonChoice->setOptions(nineFilled);
    EXPECT_TRUE(nonChoice->save());
    EXPECT_TRUE(harness.storedCard(nonChoice->lastCreatedCardIDs()[0])->options.isEmpty());
}

TEST(CardEditorSaving, AReversePairThenAnUpdateOfTheForwardCard)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    editor->setCardType(CardType::basicReverse);
    editor->setTagText("Geo");
    setSides(*editor, "A", "B");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(editor->successMessage(), "Forward and reverse cards saved.");
    // The order of the ids matters to the reads below: forward first, then reverse.
    ASSERT_EQ(editor->lastCreatedCardIDs().size(), 2);

    const Flashcard forward = *harness.storedCard(editor->lastCreatedCardIDs()[0]);
    const Flashcard reverse = *harness.storedCard(editor->lastCreatedCardIDs()[1]);
    // The forward card's id serves as the note id of both cards, which ties the pair together,
    // while the reverse keeps a memory unit of its own.
    EXPECT_EQ(forward.noteID, forward.id);
    EXPECT_EQ(forward.templateOrdinal, 0);
    EXPECT_EQ(reverse.document.front.previewText(), "B");
    EXPECT_EQ(reverse.document.back.previewText(), "A");
    EXPECT_EQ(reverse.templateOrdinal, 1);
    EXPECT_EQ(reverse.direction, CardDirection::reverse);
    EXPECT_EQ(reverse.noteID, forward.id);
    EXPECT_EQ(reverse.memoryUnitID, reverse.id);
    EXPECT_EQ(reverse.type, CardType::basicReverse);
    EXPECT_EQ(reverse.tags, forward.tags);
    // After saving a pair the editor holds the forward card, so later saves go to that one.
    EXPECT_EQ(editor->originalCard()->id, forward.id);
    EXPECT_EQ(editor->title(), "Edit Card");
    EXPECT_EQ(harness.storedCards().size(), 2);

    // Now an update: no ids are reported as created and the store still holds two cards.
    typeInto(*editor, EditorSide::back, 0, "B2");
    ASSERT_TRUE(editor->save());
    EXPECT_EQ(editor->successMessage(), "Card updated.");
    EXPECT_TRUE(editor->lastCreatedCardIDs().isEmpty());
    EXPECT_EQ(harness.storedCards().size(), 2);
    EXPECT_EQ(harness.storedCard(forward.id)->document.back.previewText(), "B2");
    EXPECT_EQ(harness.storedCard(forward.id)->tags, forward.tags); // the existing tag is kept with its id

    editor->resetForNextCard();
    EXPECT_FALSE(editor->isEditing());
    EXPECT_EQ(editor->cardType(), CardType::basicReverse);
    EXPECT_EQ(editor->tagText(), "Geo");
}

TEST(CardEditorSaving, AStoreFailureKeepsEverythingForAnotherAttempt)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    setSides(*editor, "Q", "A");
    // Writes a draft explicitly, so that its fate can be followed through the failed and the
    // successful save.
    editor->saveDraft();
    // Makes repository writes throw. The editor must turn the exception into a message and stay a
    // new card, with its draft kept, so that the same content can be saved again.
    harness.repository->setWriteHook([](QStringView) { throw std::runtime_error("disk full"); });
    EXPECT_FALSE(editor->save());
    EXPECT_EQ(editor->validationMessage(), "The card could not be saved. Please try again.");
    EXPECT_FALSE(editor->isEditing());
    EXPECT_TRUE(harness.journal->draft(editor->journalKey()));
    EXPECT_TRUE(editor->canSave());

    harness.repository->setWriteHook({});
    ASSERT_TRUE(editor->save());
    // The draft goes only once the card is stored; removing it earlier would lose the text if the
    // write failed.
    EXPECT_FALSE(harness.journal->draft(editor->journalKey()));
    harness.repository->setWriteHook([](QStringView) { throw std::runtime_error("disk full"); });
    // A failed delete leaves the editor on its card, which is why the second attempt can succeed.
    EXPECT_FALSE(editor->deleteCard());
    EXPECT_EQ(editor->validationMessage(), "The card could not be deleted. Please try again.");
    harness.repository->setWriteHook({});
    EXPECT_TRUE(editor->deleteCard());
    EXPECT_EQ(editor->successMessage(), "Card deleted.");
    EXPECT_TRUE(harness.storedCards().isEmpty());
}

TEST(CardEditorDrafts, WrittenOnChangeMovedWithTheDeckOfferedRestoredAndDiscarded)
{
    CardEditorHarness harness;
    // The key is built from the deck and the card id, with no id for a new card. Each deck thus
    // has its own slot for a new card's draft.
    const QString keyA = EditorDraft::keyFor(harness.deckID, std::nullopt);
    const QString keyB = EditorDraft::keyFor(harness.otherDeckID, std::nullopt);
    {
        auto editor = harness.newCardEditor();
        watchLikeTheSheet(*editor);
        EXPECT_FALSE(harness.journal->draft(keyA));
        QList<EditableOption> options = editor->options();
        // The draft keeps the option's blanks as typed, without the trimming applied when a card
        // is built.
        options[1].text = "   ";
        editor->setOptions(options);
        ASSERT_TRUE(harness.journal->draft(keyA));
        EXPECT_EQ(harness.journal->draft(keyA)->options[1].text, "   ");
        EXPECT_EQ(harness.journal->draft(keyA)->draftOwnerID, editor->draftCardID());

        typeInto(*editor, EditorSide::front, 0, "Q");
        editor->setTagText("Exam, Math");
        // Changing the deck changes the key, so the draft must move: gone from the first slot,
        // present in the second with the new deck id.
        editor->changeDeck(harness.otherDeckID);
        EXPECT_FALSE(harness.journal->draft(keyA));
        ASSERT_TRUE(harness.journal->draft(keyB));
        EXPECT_EQ(harness.journal->draft(keyB)->deckID, harness.otherDeckID);
        EXPECT_EQ(harness.journal->draft(keyB)->document.front.previewText(), "Q");
        // The editor closes without saving: the app quit, say.
    }
    // Refiles the draft under the first deck's key and empties its options. Restoring must then
    // fill in the two defaults, the first marked correct, or the editor would have no options to
    // show.
    EditorDraft stored = *harness.journal->draft(keyB);
    stored.key = keyA;
    stored.options.clear();
    harness.journal->save(stored);

    auto next = harness.newCardEditor();
    ASSERT_TRUE(next->recoverableDraft());
    next->restoreDraft();
    EXPECT_FALSE(next->recoverableDraft());
    EXPECT_EQ(next->tagText(), "Exam, Math");
    EXPECT_EQ(next->options().size(), 2);
    EXPECT_TRUE(next->options()[0].isCorrect);
    EXPECT_EQ(CardSideDocument{CardEditorViewModel::cardBlocks(next->frontBlocks())}.previewText(), "Q");
    EXPECT_TRUE(harness.journal->draft(keyA)); // kept until replaced or removed

    // The restored draft is still in the journal, so this editor starts with one on offer.
    // Discarding drops the offer and the stored draft but leaves what was typed here.
    auto third = harness.newCardEditor();
    typeInto(*third, EditorSide::front, 0, "mine");
    third->discardDraft();
    EXPECT_FALSE(third->recoverableDraft());
    EXPECT_FALSE(harness.journal->draft(keyA));
    EXPECT_EQ(CardSideDocument{CardEditorViewModel::cardBlocks(third->frontBlocks())}.previewText(), "mine");

    // A draft of an existing card is offered even when the card changed elsewhere since.
    const Flashcard card = harness.storeCard(sides({paragraphBlock("Q")}, {paragraphBlock("A")}));
    {
        // No explicit saveDraft is needed, as typing writes the draft. The scope closes this
        // editor before the card changes underneath it.
        auto editor = harness.editorFor(card.id);
        typeInto(*editor, EditorSide::back, 0, "draft answer");
    }
    Flashcard changed = card;
    changed.document.back.blocks = {paragraphBlock("changed elsewhere")};
    harness.repository->updateFlashcard(changed);
    auto reopened = harness.editorFor(card.id);
    ASSERT_TRUE(reopened->recoverableDraft());
    EXPECT_EQ(reopened->recoverableDraft()->document.back.previewText(), "draft answer");
}

// The page reports an empty side as no blocks, as it does when an empty card's sheet closes: the
// side is what it was, so no draft of nothing is left to be offered as unsaved changes.
TEST(CardEditorDrafts, AnEmptySideReportedEmptyIsNoEditWhileAnEmptiedSideIs)
{
    CardEditorHarness harness;
    const QString key = EditorDraft::keyFor(harness.deckID, std::nullopt);
    auto editor = harness.newCardEditor();
    // Taken before the reports because block comparison includes the id: equality afterwards means
    // the very same placeholder block, not merely another empty one.
    const QList<CardBlock> frontBefore = editor->documentBlocks(EditorSide::front);
    for (const EditorSide side : {EditorSide::front, EditorSide::back})
        editor->editorDidChangeDocument(CardSideDocument{}, side);
    EXPECT_FALSE(harness.journal->draft(key));
    EXPECT_EQ(editor->documentBlocks(EditorSide::front), frontBefore);
    EXPECT_FALSE(harness.newCardEditor()->recoverableDraft());

    // Text typed and then wiped is an edit: the draft says the side is empty now.
    typeInto(*editor, EditorSide::front, 0, "Q");
    editor->editorDidChangeDocument(CardSideDocument{}, EditorSide::front);
    const auto draft = harness.journal->draft(key);
    ASSERT_TRUE(draft);
    EXPECT_FALSE(draft->document.front.hasContent());
    ASSERT_EQ(editor->documentBlocks(EditorSide::front).size(), 1U);
    // A new id marks the emptied side as edited, in contrast to the untouched side above, which
    // kept its placeholder.
    EXPECT_NE(editor->documentBlocks(EditorSide::front).front().id, frontBefore.front().id);
}

} // namespace
} // namespace tavrel
