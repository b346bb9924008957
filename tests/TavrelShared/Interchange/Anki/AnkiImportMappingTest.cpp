// The Anki import end to end: packages made with the system SQLite come back as decks, folders,
// cards and assets, with each cloze card asking its own deletion and the warnings in their order.

#include "Interchange/Anki/AnkiImportMapping.h"
#include "Interchange/Anki/AnkiPackageReader.h"

#include "AnkiPackageFixture.h"
#include "CardContent/CardContentDocument.h"
#include "Interchange/InterchangeAssets.h"
#include "MediaTestImages.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavrel;
using namespace tavrel::ankitest;

namespace {

const QString ankiDetected = QStringLiteral("Detected Anki package: schema 11 (Anki 2.1+ legacy format).");
const QString ankiScheduling = QStringLiteral(
    "Anki scheduling history is not imported. These decks use legacy SM-2 and start with fresh learning state.");

// The bytes are fixed so that their SHA-256 is the same wherever it is computed. The tests compare
// hashes and count attachments and do not look at the picture itself.
QByteArray ankiPNG()
{
    return QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");
}

// The blocks' previews are joined by a bar without spaces. A block with no preview adds an empty
// piece, so it still shows as an extra bar when it stands beside others.
QString ankiSideText(const CardSideDocument &side)
{
    QStringList texts;
    for (const CardBlock &block : side.blocks)
        texts.append(block.kind.previewText().value_or(QString()));
    return texts.join(u'|');
}

QStringList ankiWarningTexts(const ForeignPackageRead &read)
{
    QStringList texts;
    for (const InterchangeWarning &warning : read.warnings)
        texts.append(warning.message);
    return texts;
}

// Builds one note of type 3 in deck 1 with cardCount cards. A card's ordinal counts from 0 while
// cloze numbers count from 1, so ordinal 0 asks c1 and ordinal 2 asks c3.
AnkiFixtureCollection ankiClozeCollection(const QString &text, int cardCount)
{
    AnkiFixtureCollection collection;
    collection.models = nlohmann::json{{"3", ankiFixtureClozeModel()}}.dump();
    collection.notes = {AnkiFixtureNote{1, 3, QString(), ankiFields({text, ""})}};
    for (int ord = 0; ord < cardCount; ++ord)
        collection.cards.append(AnkiFixtureCard{ord + 1, 1, 1, ord});
    return collection;
}

// Hands back the error so that a test can compare it whole. If nothing is thrown, the failure is
// recorded and a different error is returned only to satisfy the return type. Exceptions of other
// types pass through and fail the test in gtest.
InterchangeError ankiMappingFailure(const QByteArray &package)
{
    try {
        (void)readAnkiPackage(package);
    } catch (const InterchangeError &error) {
        return error;
    }
    ADD_FAILURE() << "no InterchangeError";
    return InterchangeError::unknownFormat();
}

} // namespace

TEST(AnkiImportMapping, BasicNotesBecomeCardsOfTheirDeckWithWarningsAroundThem)
{
    AnkiFixtureCollection collection;
    collection.models = nlohmann::json{{"1", ankiFixtureModel("Two way", 0, {"Front", "Back"},
                                                              {{"{{Front}}", "{{FrontSide}}<hr id=answer>{{Back}}"},
                                                               {"{{Back}}", "{{FrontSide}}<hr id=answer>{{Front}}"}})}}
                            .dump();
    collection.decks = R"({"1": {"name": "Lang"}})";
    // The tag string has spaces at both ends, which must not turn into empty tags. The second tag
    // also decides the kind: the card comes in as typedAnswer although neither template has a type
    // field.
    collection.notes = {AnkiFixtureNote{10, 1, QStringLiteral(" verbs tavrel_typed_answer "),
                                        ankiFields({"<b>gehen</b>", "to go"})}};
    // The rows are given in reverse, card 2 with template 1 before card 1 with template 0. The
    // expected order puts "gehen" first, so the result does not simply follow the order of the
    // rows.
    collection.cards = {AnkiFixtureCard{2, 10, 1, 1}, AnkiFixtureCard{1, 10, 1, 0}};
    const ForeignPackageRead read = readAnkiPackage(ankiPackageOf(collection));

    EXPECT_EQ(ankiWarningTexts(read), (QStringList{ankiDetected, ankiScheduling}));
    EXPECT_EQ(read.warnings.first().severity, InterchangeSeverity::info);
    ASSERT_EQ(read.package.decks.size(), 1);
    const InterchangeDeck &deck = read.package.decks.first();
    // The ID of an imported deck is its full Anki name and the title its last part. For "Lang" the
    // two are equal, and with no "::" in the name there is no folder either.
    EXPECT_EQ(deck.id, QStringLiteral("Lang"));
    EXPECT_EQ(deck.title, QStringLiteral("Lang"));
    EXPECT_EQ(deck.folderID, std::nullopt);
    EXPECT_EQ(deck.symbolName, QStringLiteral("square.stack.3d.up.fill"));
    EXPECT_EQ(deck.accent, QStringLiteral("blue"));
    ASSERT_EQ(deck.cards.size(), 2);
    const InterchangeCard &forward = deck.cards.at(0);
    EXPECT_EQ(forward.kind, InterchangeCardKind::typedAnswer);
    EXPECT_EQ(forward.tags, (QStringList{"verbs", "tavrel_typed_answer"}));
    ASSERT_TRUE(forward.document);
    EXPECT_EQ(forward.document->schemaVersion, 2);
    EXPECT_EQ(ankiSideText(forward.document->front), QStringLiteral("gehen"));
    // The answer template repeats the front before the rule with id=answer. The back holds "to go"
    // alone, so what stands above that rule is left out.
    EXPECT_EQ(ankiSideText(forward.document->back), QStringLiteral("to go"));
    // Besides the document, the card's plain content blocks are filled as well, and the bold mark
    // does not show up there as HTML.
    EXPECT_EQ(forward.front.blocks, (QList<InterchangeContentBlock>{InterchangeContentBlock::text("gehen")}));
    EXPECT_EQ(ankiSideText(deck.cards.at(1).document->front), QStringLiteral("to go")) << "template order";
    // Both cards come from one note, so an ID taken from the note alone would clash.
    EXPECT_NE(forward.id, deck.cards.at(1).id);
    EXPECT_TRUE(read.package.folders.isEmpty());
}

TEST(AnkiImportMapping, EachClozeCardAsksOnlyItsOwnDeletion)
{
    const ForeignPackageRead read =
        readAnkiPackage(ankiPackageOf(ankiClozeCollection(QStringLiteral("{{c1::a}} {{c2::b}} {{c3::c::hint}}"), 3)));
    ASSERT_EQ(read.package.decks.size(), 1);
    const QList<InterchangeCard> &cards = read.package.decks.first().cards;
    ASSERT_EQ(cards.size(), 3);
    // Each front keeps the braces of one deletion and shows the others as plain text. The hint of
    // c3 survives only on the card that asks c3 and is dropped where c3 is revealed.
    const QString fronts[] = {"{{c1::a}} b c", "a {{c2::b}} c", "a b {{c3::c::hint}}"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cards.at(i).kind, InterchangeCardKind::cloze);
        EXPECT_EQ(ankiSideText(cards.at(i).document->front), fronts[i]);
        // The note's second field is empty, so the back gets this stock sentence instead of
        // staying blank.
        EXPECT_EQ(ankiSideText(cards.at(i).document->back), QStringLiteral("Reveal the cloze deletion."));
    }
}

TEST(AnkiImportMapping, RevealedDeletionsKeepTheirMarks)
{
    const ForeignPackageRead read =
        readAnkiPackage(ankiPackageOf(ankiClozeCollection(QStringLiteral("<b>{{c1::bold}}</b> {{c2::<i>x</i>}}"), 2)));
    const QList<InterchangeCard> &cards = read.package.decks.first().cards;
    ASSERT_EQ(cards.size(), 2);
    // The second card asks c2, so on its front c1 is the revealed deletion and must still be bold.
    const CardSideDocument &second = cards.at(1).document->front;
    ASSERT_EQ(second.blocks.size(), 1);
    const auto *paragraph = second.blocks.first().kind.as<BlockKind::Paragraph>();
    ASSERT_NE(paragraph, nullptr);
    std::vector<InlineRun> spans;
    // Runs that are not spans and spans without text are left out, so front() below is the first
    // span a reader would see and not an empty piece from the parsing.
    for (const InlineRun &run : paragraph->content.text.runs) {
        if (run.asSpan() && !run.asSpan()->text.isEmpty())
            spans.push_back(run);
    }
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.front().asSpan()->text, QStringLiteral("bold"));
    EXPECT_TRUE(spans.front().asSpan()->marks.contains(TextMark::bold()));
    // The preview is plain text, so the italics inside c2 don't appear in it, while the braces of
    // the asked deletion do.
    EXPECT_EQ(ankiSideText(second), QStringLiteral("bold {{c2::x}}"));
}

TEST(AnkiImportMapping, ClozeTypeWithoutClozeTemplateIsSkippedWithOneWarning)
{
    AnkiFixtureCollection collection = ankiClozeCollection(QStringLiteral("{{c1::a}} {{c2::b}}"), 2);
    // Replaces the note type under the same ID 3, so the existing notes now point to a type marked
    // as cloze whose only template shows the plain field without a cloze filter.
    collection.models = nlohmann::json{{"3", ankiFixtureModel("Odd cloze", 1, {"Text"}, {{"{{Text}}", "{{Text}}"}})}}.dump();
    // A second note of the same type, with one card, shows that the warning is given per type and
    // not per note or card.
    collection.notes.append(AnkiFixtureNote{2, 3, QString(), QStringLiteral("{{c1::z}}")});
    collection.cards.append(AnkiFixtureCard{9, 2, 1, 0});
    // Loading and mapping are called apart because readAnkiPackage throws when no card can be
    // imported, and then there would be no result to look at. The format warning is absent from
    // the list below, so it does not come from the mapping.
    AnkiCollection loaded = loadAnkiCollection(ankiPackageOf(collection));
    const ForeignPackageRead mapped = mapAnkiCollection(loaded);
    EXPECT_TRUE(mapped.package.decks.isEmpty());
    EXPECT_EQ(ankiWarningTexts(mapped),
              (QStringList{QStringLiteral("Notes of type \u201COdd cloze\u201D aren\u2019t supported and were skipped."),
                           ankiScheduling}));
    // Two cards of the first note and one of the second make three names, although there is only
    // one warning.
    EXPECT_EQ(mapped.skipped.size(), 3) << "each card of the type is named: " << mapped.skipped.join(u'|').toStdString();
    // The same package read in one go must fail with an error that carries the very names the
    // mapping collected.
    EXPECT_EQ(ankiMappingFailure(ankiPackageOf(collection)), noImportableCardsError(mapped.skipped));
}

TEST(AnkiImportMapping, DeckNamesBecomeFoldersParentsFirst)
{
    AnkiFixtureCollection collection;
    // A::B is both a deck and the parent of A::B::C, so it has to appear as a deck and as a
    // folder.
    collection.decks = R"({"1": {"name": "A::B::C"}, "2": {"name": "A::B"}, "3": {"name": "A::D"}, "4": {"name": "Empty::Q"}})";
    // The second note's question is only spaces and a line break, which counts as empty.
    collection.notes = {AnkiFixtureNote{1, 1, QString(), ankiFields({"q", "a"})},
                        AnkiFixtureNote{2, 1, QString(), ankiFields({"  <br>", "a"})}};
    // Card 4 is the only card of Empty::Q and has the empty question, so that deck disappears.
    // Card 5 names deck 77, which isn't defined, and lands in "Imported Deck" outside any folder.
    collection.cards = {AnkiFixtureCard{1, 1, 1, 0}, AnkiFixtureCard{2, 1, 2, 0}, AnkiFixtureCard{3, 1, 3, 0},
                        AnkiFixtureCard{4, 2, 4, 0}, AnkiFixtureCard{5, 1, 77, 0}};
    const ForeignPackageRead read = readAnkiPackage(ankiPackageOf(collection));

    QStringList decks;
    for (const InterchangeDeck &deck : read.package.decks)
        decks.append(deck.id + u'>' + deck.folderID.value_or(QStringLiteral("-")) + u'>' + deck.title);
    EXPECT_EQ(decks, (QStringList{"A::B::C>A::B>C", "A::B>A>B", "A::D>A>D", "Imported Deck>->Imported Deck"}))
        << "a deck of empty questions and a deck without a name";
    QStringList folders;
    for (const InterchangeFolder &folder : read.package.folders) {
        folders.append(folder.id + u'>' + folder.parentID.value_or(QStringLiteral("-")) + u'>' + folder.name);
        EXPECT_EQ(folder.symbolName, QStringLiteral("folder.fill"));
        EXPECT_EQ(folder.accent, QStringLiteral("blue"));
    }
    // Three decks share folder A, yet it is made once, and it stands before A::B, which names it
    // as parent. There is no folder "Empty", because its only deck received no card.
    EXPECT_EQ(folders, (QStringList{"A>->A", "A::B>A>B"}));

    // The tree collects folders over several calls. An empty path adds nothing to it and gives no
    // folder ID.
    AnkiFolderTree tree;
    EXPECT_EQ(ensureAnkiFolders({}, tree), std::nullopt);
    // An empty first level is a folder of its own, yet the path after it does not repeat it.
    EXPECT_EQ(ensureAnkiFolders({"", "x"}, tree), QStringLiteral("x"));
    ASSERT_EQ(tree.folders.size(), 2);
    EXPECT_EQ(tree.folders.at(0), (InterchangeFolder{"", std::nullopt, "", "folder.fill", "blue"}));
    // The parent here is an ID that is present but empty, which is not the same as std::nullopt on
    // the folder above. Treating an empty ID as no parent would move x to the top level.
    EXPECT_EQ(tree.folders.at(1), (InterchangeFolder{"x", QString(), "x", "folder.fill", "blue"}));
}

TEST(AnkiImportMapping, ImagesBecomeSharedAssetsAndAudioPlaceholders)
{
    const QByteArray png = ankiPNG();
    AnkiFixtureCollection collection;
    // Forty notes use one picture, written as pic%20one.png while the media map says "pic
    // one.png". The attachments are found only if the name is percent-decoded before the lookup.
    for (std::int64_t id = 1; id <= 40; ++id)
        collection.notes.append(AnkiFixtureNote{id, 1, QString(), ankiFields({QStringLiteral("<img src=\"pic%20one.png\"> q%1").arg(id), "a"})});
    // The question is empty and only the answer has a picture, so the card is left out, yet its
    // picture is still expected among the assets.
    collection.notes.append(AnkiFixtureNote{50, 1, QString(), ankiFields({"", "<img src='back.png'>"})});
    // The picture is not in the media map and the sound can't be imported, so this one field
    // produces both kinds of warning.
    collection.notes.append(AnkiFixtureNote{51, 1, QString(), ankiFields({"<img src=\"gone.png\">[sound:x.mp3]", ""})});
    for (std::int64_t id = 1; id <= 40; ++id)
        collection.cards.append(AnkiFixtureCard{id, id, 1, 0});
    collection.cards.append(AnkiFixtureCard{50, 50, 1, 0});
    collection.cards.append(AnkiFixtureCard{51, 51, 1, 0});
    const QByteArray map = R"({"0": "pic one.png", "1": "back.png", "2": "unused.png"})";
    // Assets are identified by the hash of their content, so different bytes are needed for
    // back.png to count as a second asset.
    const QByteArray other = png + QByteArray("other");
    const ForeignPackageRead read = readAnkiPackage(ankiPackageOf(
        collection, map, {{QStringLiteral("0"), png}, {QStringLiteral("1"), other}, {QStringLiteral("2"), png + "x"}}));

    const QList<InterchangeCard> &cards = read.package.decks.first().cards;
    ASSERT_EQ(cards.size(), 41) << "the card of an empty question is skipped";
    const Sha256Hasher hasher;
    QStringList assetIDs;
    for (const InterchangeAsset &asset : read.package.assets)
        assetIDs.append(asset.id);
    // Both lists are sorted because the order of the assets is not part of what is checked.
    assetIDs.sort();
    QStringList expected{hasher.sha256Hex(png), hasher.sha256Hex(other)};
    expected.sort();
    EXPECT_EQ(assetIDs, expected) << "one asset per content; the skipped card's answer image stays; unnamed media never";
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(cards.at(i).attachments.size(), 1);
        EXPECT_EQ(cards.at(i).attachments.first().assetID, hasher.sha256Hex(png));
        // The attachment ID must appear in the front document as well as in the card's list.
        // Otherwise the asset would be imported but shown nowhere.
        EXPECT_TRUE(cards.at(i).document->front.attachmentIDs().contains(cards.at(i).attachments.first().attachmentID));
    }
    const InterchangeCard &last = cards.last();
    EXPECT_TRUE(last.attachments.isEmpty());
    EXPECT_EQ(ankiSideText(last.document->front), QStringLiteral("[Audio unavailable: x.mp3]"));
    ASSERT_EQ(last.document->back.blocks.size(), 1) << "an empty answer is one empty paragraph";
    // The empty paragraph gives the side a block to hold, but it must not pass for content.
    EXPECT_FALSE(CardSideDocument{last.document->back}.hasContent());
    // mid(1, 2) steps over the format warning. The sound is reported before the picture although
    // the picture comes first in the field.
    EXPECT_EQ(ankiWarningTexts(read).mid(1, 2),
              (QStringList{QStringLiteral("Audio \u201Cx.mp3\u201D is referenced by this Anki card. Audio cards are not "
                                          "supported in this release; a visible placeholder was imported instead."),
                           QStringLiteral("An image referenced by a card (\u201Cgone.png\u201D) was missing and was skipped.")}));
    // Format, sound, picture and scheduling make four. Neither the shared picture nor the skipped
    // card with the empty question adds a warning.
    EXPECT_EQ(read.warnings.size(), 4);
}

TEST(AnkiImportMapping, TheInterchangeServiceReadsAnkiPackagesThroughItsFormats)
{
    AnkiFixtureCollection collection;
    collection.notes = {AnkiFixtureNote{1, 1, QString(), ankiFields({"q", "a"})}};
    collection.cards = {AnkiFixtureCard{1, 1, 1, 0}};
    // Goes through the object that makeForeignDeckFormats returns instead of calling the reader
    // directly. The format warning shows that the same detection ran. The collection sets no decks
    // of its own, so the title comes from the fixture's defaults.
    const ForeignPackageRead read = makeForeignDeckFormats()->readAnkiPackage(ankiPackageOf(collection));
    ASSERT_EQ(read.package.decks.size(), 1);
    EXPECT_EQ(read.package.decks.first().title, QStringLiteral("Default"));
    EXPECT_EQ(read.warnings.first().message, ankiDetected);
}

TEST(AnkiImportMapping, CardsOfMissingNotesOrNoteTypesAreSkippedSilently)
{
    AnkiFixtureCollection collection;
    // Note 1 has type 99, which the collection doesn't define, and card 2 below names note 5,
    // which doesn't exist. Only card 3, on note 2, can be built.
    collection.notes = {AnkiFixtureNote{1, 99, QString(), ankiFields({"q", "a"})},
                        AnkiFixtureNote{2, 1, QString(), ankiFields({"q", "a"})}};
    collection.cards = {AnkiFixtureCard{1, 1, 1, 0}, AnkiFixtureCard{2, 5, 1, 0}, AnkiFixtureCard{3, 2, 1, 0}};
    const ForeignPackageRead read = readAnkiPackage(ankiPackageOf(collection));
    EXPECT_EQ(read.package.decks.first().cards.size(), 1);
    // Broken references give no warning of their own, unlike an unsupported note type, which is
    // named in the list.
    EXPECT_EQ(ankiWarningTexts(read), (QStringList{ankiDetected, ankiScheduling}));
}

TEST(AnkiImportMapping, ATypeInTheAnswerNoteIsATypedCardWhoseQuestionHidesTheAnswer)
{
    AnkiFixtureCollection collection;
    // The type:Back field stands in the question as well as the answer. On the question it must
    // leave no trace, or the card would give away what is to be typed.
    collection.models =
        nlohmann::json{{"4", ankiFixtureModel("Basic (type in the answer)", 0, {"Front", "Back"},
                                              {{"{{Front}}\n\n{{type:Back}}", "{{Front}}\n\n<hr id=answer>\n\n{{type:Back}}"}})}}
            .dump();
    // One note for each outcome: an answer with text, one with only a picture, an empty one, and
    // one whose tag already records a kind.
    collection.notes = {AnkiFixtureNote{1, 4, QString(), ankiFields({"Capital of France?", "Paris"})},
                        AnkiFixtureNote{2, 4, QString(), ankiFields({"Picture?", "<img src=\"p.png\">"})},
                        AnkiFixtureNote{3, 4, QString(), ankiFields({"Blank?", ""})},
                        AnkiFixtureNote{4, 4, QStringLiteral("tavrel_basic_reverse"), ankiFields({"Kept reverse", "Both"})}};
    collection.cards = {AnkiFixtureCard{1, 1, 1, 0}, AnkiFixtureCard{2, 2, 1, 0}, AnkiFixtureCard{3, 3, 1, 0},
                        AnkiFixtureCard{4, 4, 1, 0}};
    AnkiCollection loaded = loadAnkiCollection(ankiPackageOf(collection, QByteArray(R"({"0": "p.png"})"),
                                                             {{QStringLiteral("0"), ankiPNG()}}));
    const ForeignPackageRead mapped = mapAnkiCollection(loaded);
    ASSERT_EQ(mapped.package.decks.size(), 1);
    const QList<InterchangeCard> &cards = mapped.package.decks.first().cards;
    ASSERT_EQ(cards.size(), 4);

    // The answer template repeats the question above the rule, but the back is "Paris" alone. With
    // the question included, a correct answer would be compared with too much text.
    EXPECT_EQ(cards.at(0).kind, InterchangeCardKind::typedAnswer);
    EXPECT_EQ(ankiSideText(cards.at(0).document->front), QStringLiteral("Capital of France?"));
    EXPECT_EQ(ankiSideText(cards.at(0).document->back), QStringLiteral("Paris")) << "the typed field alone is judged";
    // An answer of no text cannot be typed: the card is revealed, and the type says so once.
    EXPECT_EQ(cards.at(1).kind, InterchangeCardKind::basic);
    EXPECT_EQ(cards.at(1).attachments.size(), 1) << "its picture stays on the answer";
    // An empty answer is handled like the picture: nothing could be typed, so the card becomes a
    // basic one.
    EXPECT_EQ(cards.at(2).kind, InterchangeCardKind::basic);
    EXPECT_EQ(ankiSideText(cards.at(2).document->front), QStringLiteral("Blank?"));
    EXPECT_EQ(cards.at(3).kind, InterchangeCardKind::basicReverse) << "a kind our own exporter recorded wins";
    // Cards 1 and 2 both fell back to basic, but the warning names their note type once.
    EXPECT_EQ(ankiWarningTexts(mapped),
              (QStringList{QStringLiteral("Some notes of type \u201CBasic (type in the answer)\u201D ask for a typed answer "
                                          "that holds no text; they came in as cards you reveal."),
                           ankiScheduling}));
}
