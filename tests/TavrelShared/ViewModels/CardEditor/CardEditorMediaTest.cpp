#include "ViewModels/CardEditor/CardEditorViewModel.h"

#include "CardEditorFixture.h"
#include "SignalCounter.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using namespace cardeditortest;

QString cardOwnerKey(const QUuid &cardID)
{
    return MediaOwner::card(cardID).key();
}

QString draftOwnerKey(const QUuid &draftID)
{
    return MediaOwner::draft(draftID).key();
}

// Puts an imported image on a side through the rich editor, as the editor session does.
QUuid insertImage(CardEditorViewModel &editor, EditorSide side, const QByteArray &bytes)
{
    const std::optional<QUuid> id = editor.importImage(bytes);
    EXPECT_TRUE(id);
    QList<CardBlock> blocks = editor.documentBlocks(side);
    blocks.push_back(imageCardBlock(*id));
    editor.editorDidChangeDocument(CardSideDocument{blocks}, side);
    return *id;
}

void writeSide(CardEditorViewModel &editor, EditorSide side, QList<CardBlock> blocks)
{
    editor.editorDidChangeDocument(CardSideDocument{std::move(blocks)}, side);
}

// Moves past the grace period and lets a later purge run.
void purgeLater(CardEditorHarness &harness)
{
    harness.clock->advance(CardEditorViewModel::orphanGraceSeconds + 1);
    harness.media->purgeOrphans(harness.clock->now().addSecs(-CardEditorViewModel::orphanGraceSeconds));
}

TEST(CardEditorMedia, ImportsIntoTheDraftOwnerAndReadsBytes)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    const QByteArray picture = mediatest::decodablePng(24, 16);
    const auto first = editor->importImage(picture);
    const auto second = editor->importImage(picture);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(editor->draftMediaIDs(), QSet<QUuid>{*first});
    EXPECT_EQ(harness.ownersOf(*first), QSet<QString>{draftOwnerKey(editor->draftCardID())});
    EXPECT_TRUE(editor->imageData(*first));
    EXPECT_FALSE(editor->imageData(QUuid::createUuid()));

    const auto front = editor->documentBlocks(EditorSide::front);
    EXPECT_FALSE(editor->importImage(QByteArray()));
    EXPECT_EQ(editor->validationMessage(), "The image could not be added. Please try another image.");
    EXPECT_EQ(editor->documentBlocks(EditorSide::front), front);
    editor->replaceImage(QUuid::createUuid(), EditorSide::front, QByteArray());
    EXPECT_EQ(editor->validationMessage(), "The image could not be replaced. Please try another image.");

    // A replacement for a block that is not there is still imported, and clears the message.
    editor->replaceImage(QUuid::createUuid(), EditorSide::front, mediatest::decodablePng(25, 16));
    EXPECT_FALSE(editor->validationMessage());
    EXPECT_EQ(editor->draftMediaIDs().size(), 2);

    editor->addImageBlock(picture, EditorSide::back);
    ASSERT_EQ(editor->backBlocks().size(), 2);
    EXPECT_EQ(editor->backBlocks().last().text, uuidUpperText(*first));
    EXPECT_EQ(editor->backBlocks().last().imageData, picture);
}

TEST(CardEditorMedia, BlockMovesStayInsideTheSide)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    editor->addTextBlock(EditorSide::front);
    const QUuid first = editor->frontBlocks()[0].id;
    const QUuid last = editor->frontBlocks()[1].id;
    EXPECT_FALSE(editor->save()); // a message to keep
    const auto pending = editor->validationMessage();
    editor->moveBlockUp(first, EditorSide::front);
    editor->moveBlockDown(last, EditorSide::front);
    editor->moveBlockDown(QUuid::createUuid(), EditorSide::front);
    EXPECT_EQ(editor->frontBlocks()[0].id, first);
    EXPECT_EQ(editor->validationMessage(), pending);
    editor->moveBlockDown(first, EditorSide::front);
    EXPECT_EQ(editor->frontBlocks()[1].id, first);
    EXPECT_FALSE(editor->validationMessage());
    editor->removeBlock(first, EditorSide::front);
    editor->removeBlock(last, EditorSide::front);
    EXPECT_TRUE(editor->frontBlocks().isEmpty());
}

TEST(CardEditorMedia, AReversePairOwnsItsImagesOnBothCards)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    editor->setCardType(CardType::basicReverse);
    writeSide(*editor, EditorSide::front, {paragraphBlock("Heart")});
    const QUuid image = insertImage(*editor, EditorSide::back, mediatest::decodablePng(30, 20));
    ASSERT_TRUE(editor->save());
    const QUuid forward = editor->lastCreatedCardIDs()[0];
    const QUuid reverse = editor->lastCreatedCardIDs()[1];
    EXPECT_EQ(harness.ownersOf(image), (QSet<QString>{cardOwnerKey(forward), cardOwnerKey(reverse)}));
    EXPECT_TRUE(editor->draftMediaIDs().isEmpty());

    // The two cards share their note's sides: dropping the image from the forward card drops it
    // from the reverse card too, so no card shows it any more, every owner of the note lets it go
    // and a later purge removes it.
    writeSide(*editor, EditorSide::back, {paragraphBlock("Organ")});
    ASSERT_TRUE(editor->save());
    EXPECT_FALSE(harness.repository->cards({reverse}).front().document.referencedMediaIDs().contains(image));
    EXPECT_EQ(harness.ownersOf(image), QSet<QString>{});
    purgeLater(harness);
    EXPECT_FALSE(harness.ownersOf(image));
}

TEST(CardEditorMedia, AnEditDroppingAnImageFromAPairMadeElsewhereLetsTheNoteOwnerGo)
{
    CardEditorHarness harness;
    const QUuid image = harness.media->importImage(mediatest::decodablePng(12, 12), std::nullopt).id;
    // A pair made elsewhere (an import, say): both cards show the image, the note's owner holds it.
    const Flashcard forward = harness.storeCard(sides({paragraphBlock("Q")}, {imageCardBlock(image)}), CardType::basicReverse);
    const Flashcard reverse = harness.storeCard(sides({imageCardBlock(image)}, {paragraphBlock("Q")}), CardType::basicReverse,
                                                forward.id, 1, CardDirection::reverse);
    harness.media->attach(image, MediaOwner::card(forward.noteID));

    // The edit reaches the forward card of the note too: neither shows the image any more.
    auto reverseEditor = harness.editorFor(reverse.id);
    writeSide(*reverseEditor, EditorSide::front, {paragraphBlock("no picture")});
    ASSERT_TRUE(reverseEditor->save());
    EXPECT_EQ(harness.repository->cards({forward.id}).front().document.back.previewText(), QStringLiteral("no picture"));
    EXPECT_EQ(harness.ownersOf(image), QSet<QString>{});
    purgeLater(harness);
    EXPECT_FALSE(harness.ownersOf(image));
}

TEST(CardEditorMedia, DeletingReleasesOnlyOwnersNoCardNeedsAnyMore)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    editor->setCardType(CardType::basicReverse);
    writeSide(*editor, EditorSide::front, {paragraphBlock("Q")});
    const QUuid image = insertImage(*editor, EditorSide::back, mediatest::decodablePng(14, 14));
    ASSERT_TRUE(editor->save());
    const QUuid forward = editor->lastCreatedCardIDs()[0];
    const QUuid reverse = editor->lastCreatedCardIDs()[1];

    ASSERT_TRUE(harness.editorFor(reverse)->deleteCard());
    EXPECT_EQ(harness.ownersOf(image), QSet<QString>{cardOwnerKey(forward)});

    ASSERT_TRUE(harness.editorFor(forward)->deleteCard());
    EXPECT_EQ(harness.ownersOf(image), QSet<QString>{});
    purgeLater(harness);
    EXPECT_FALSE(harness.ownersOf(image));
}

TEST(CardEditorMedia, ClosingUnsavedLetsTheDraftImagesGoOnlyAfterTheGracePeriod)
{
    CardEditorHarness harness;
    auto editor = harness.newCardEditor();
    const QUuid image = insertImage(*editor, EditorSide::front, mediatest::decodablePng(18, 10));
    editor->discardDraftMedia();
    EXPECT_TRUE(editor->draftMediaIDs().isEmpty());
    EXPECT_EQ(harness.ownersOf(image), QSet<QString>{});
    EXPECT_FALSE(harness.journal->draft(editor->journalKey()));
    purgeLater(harness);
    EXPECT_FALSE(harness.ownersOf(image));

    // Skipping a seed lets its images go as well.
    auto seeded = harness.newCardEditor({CardEditorSeed{QUuid::createUuid(), CardType::basic, sides({paragraphBlock("s")}, {}), {}}});
    const QUuid seedImage = insertImage(*seeded, EditorSide::back, mediatest::decodablePng(19, 10));
    const QUuid seedDraft = seeded->draftCardID();
    seeded->skipSeed();
    EXPECT_EQ(harness.ownersOf(seedImage), QSet<QString>{});
    EXPECT_NE(seeded->draftCardID(), seedDraft);
}

TEST(CardEditorMedia, AStoredDraftKeepsItsOwnerUntilRestoredAndSavedOrDiscarded)
{
    CardEditorHarness harness;
    QUuid restoredImage;
    QUuid firstOwner;
    {
        auto editor = harness.newCardEditor();
        writeSide(*editor, EditorSide::front, {paragraphBlock("Q")});
        restoredImage = insertImage(*editor, EditorSide::back, mediatest::decodablePng(20, 12));
        firstOwner = editor->draftCardID();
        ASSERT_EQ(harness.journal->draft(editor->journalKey())->draftOwnerID, firstOwner);
        // The application quits with the sheet open: nothing is released.
    }
    EXPECT_EQ(harness.ownersOf(restoredImage), QSet<QString>{draftOwnerKey(firstOwner)});

    auto restoring = harness.newCardEditor();
    restoring->restoreDraft();
    EXPECT_EQ(harness.ownersOf(restoredImage), QSet<QString>{draftOwnerKey(restoring->draftCardID())});
    EXPECT_TRUE(restoring->draftMediaIDs().contains(restoredImage));
    ASSERT_TRUE(restoring->save());
    EXPECT_EQ(harness.ownersOf(restoredImage), QSet<QString>{cardOwnerKey(restoring->lastCreatedCardIDs()[0])});

    // An editor closed with a question and an image in it: a stored draft whose image it owns.
    const auto leaveDraftWithImage = [&](const QString &question, int width) {
        auto editor = harness.newCardEditor();
        writeSide(*editor, EditorSide::front, {paragraphBlock(question)});
        return insertImage(*editor, EditorSide::back, mediatest::decodablePng(width, 12));
    };

    // A draft that is offered and discarded gives up its owner, so its images can be purged.
    const QUuid abandonedImage = leaveDraftWithImage("Q2", 21);
    auto declining = harness.newCardEditor();
    const QUuid ownImage = insertImage(*declining, EditorSide::front, mediatest::decodablePng(22, 12));
    ASSERT_TRUE(declining->recoverableDraft());
    declining->discardDraft();
    EXPECT_EQ(harness.ownersOf(abandonedImage), QSet<QString>{});
    EXPECT_EQ(harness.ownersOf(ownImage), QSet<QString>{draftOwnerKey(declining->draftCardID())});
    purgeLater(harness);
    EXPECT_FALSE(harness.ownersOf(abandonedImage));
    EXPECT_TRUE(harness.ownersOf(ownImage));

    // Saving without restoring drops the offered draft, and with it its owner.
    const QUuid supersededImage = leaveDraftWithImage("Q3", 23);
    auto saving = harness.newCardEditor();
    writeSide(*saving, EditorSide::front, {paragraphBlock("fresh")});
    writeSide(*saving, EditorSide::back, {paragraphBlock("answer")});
    ASSERT_TRUE(saving->save());
    EXPECT_EQ(harness.ownersOf(supersededImage), QSet<QString>{});

    // Moving the new card to another deck deletes the offered draft's key: the offer ends and its owner
    // goes, while the editor's own images keep theirs.
    const QUuid movedAwayImage = leaveDraftWithImage("Q4", 24);
    auto moving = harness.newCardEditor();
    const QUuid movingImage = insertImage(*moving, EditorSide::front, mediatest::decodablePng(25, 12));
    ASSERT_TRUE(moving->recoverableDraft());
    signal_testing::SignalCounter offerChanges(moving.get(), &CardEditorViewModel::recoverableDraftChanged);
    moving->changeDeck(harness.otherDeckID);
    EXPECT_FALSE(moving->recoverableDraft());
    EXPECT_EQ(offerChanges.count(), 1);
    EXPECT_EQ(harness.ownersOf(movedAwayImage), QSet<QString>{});
    EXPECT_EQ(harness.ownersOf(movingImage), QSet<QString>{draftOwnerKey(moving->draftCardID())});
    EXPECT_FALSE(harness.journal->draft(EditorDraft::keyFor(harness.deckID, std::nullopt)));
    EXPECT_EQ(harness.journal->draft(moving->journalKey())->deckID, harness.otherDeckID);
    purgeLater(harness);
    EXPECT_FALSE(harness.ownersOf(movedAwayImage));
    EXPECT_TRUE(harness.ownersOf(movingImage));
}

} // namespace
} // namespace tavrel
