// A card of every kind, with everything its content may hold, made on one device and read on the other
// through the tests' backend: the same sides block for block (formulas, images, cloze markers, typed
// answers, lists, code, a table this version keeps as it came), the same answer options of a
// multiple-choice card with the correct one marked, the same image bytes; and an edit of the options
// alone travels back.

#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"
#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaOwner.h"
#include "Sync/SyncController.h"

#include "FakeBackend.h"
#include "FakeSyncBackend.h"
#include "LiveSyncDevice.h"
#include "MediaDecodableImages.h"
#include "Sync/EndToEnd/LiveSyncLibrary.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tavrel::card_content_two_device_test {

using tavrel::testing::FakeBackend;
using tavrel::testing::FakeSyncBackend;
using tavrel::testing::LiveSyncDevice;

CardBlock contentBlock(BlockKind kind)
{
    return CardBlock{QUuid::createUuid(), std::move(kind)};
}

CardBlock textBlock(const QString &text)
{
    return contentBlock(BlockKind::paragraph(ParagraphContent::plain(text)));
}

CardBlock richBlock(std::vector<InlineRun> runs)
{
    return contentBlock(BlockKind::paragraph(ParagraphContent{RichText{std::move(runs)}, {TextAlignment::center, 1}}));
}

CardBlock formulaBlock(const QString &latex)
{
    return contentBlock(BlockKind::formula(FormulaBlock{latex, BlockAlignment::leading, QStringLiteral("the formula")}));
}

CardBlock imageBlock(const QUuid &attachment)
{
    return contentBlock(BlockKind::image(
        ImageBlock{attachment, QStringLiteral("A cell"), QStringLiteral("Stained cell"), BlockAlignment::trailing, 240.5}));
}

CardContentDocument contentDocument(QList<CardBlock> front, QList<CardBlock> back)
{
    return CardContentDocument{CardContentDocument::currentSchemaVersion, CardSideDocument{std::move(front)},
                               CardSideDocument{std::move(back)}};
}

// The card as the other device must show it: everything but its learning, which travels apart.
Flashcard contentOf(Flashcard card)
{
    card.reviewState = ReviewState::newState();
    card.schedulerState.reset();
    return card;
}

std::optional<Flashcard> storedCard(const LiveSyncDevice &device, const QUuid &cardID)
{
    const QList<Flashcard> found = device.container->deckRepository()->cards({cardID});
    return found.isEmpty() ? std::nullopt : std::optional(found.front());
}

class CardContentTwoDevice : public tavrel::testing::TwoLiveSyncDevices {
protected:
    // An image of its own size (so of its own bytes), owned by the note as the card editor records it.
    // Each deck shows images of its own: one the other device holds already is another matter.
    QUuid addImage(const QUuid &noteID, int size)
    {
        size += imageSizeStep;
        const QByteArray bytes = mediatest::decodablePng(size, size + 1);
        const QUuid id = a.container->mediaStore().importImage(bytes, QStringLiteral("cell.png")).id;
        a.container->mediaStore().attach(id, MediaOwner::card(noteID));
        images.emplace(id, bytes);
        return id;
    }

    Flashcard makeCard(const QUuid &noteID, CardType type, CardContentDocument document,
                       QList<AnswerOption> options = {}, std::int64_t ordinal = 0,
                       CardDirection direction = CardDirection::forward, QList<CardTag> tags = {})
    {
        return Flashcard::make(QUuid::createUuid(), deckID, noteID, ordinal, direction, std::move(tags), std::nullopt,
                               type, std::move(document), std::move(options), ReviewState::newState());
    }

    // A deck made on A of one card of every kind, each showing all a card of its kind may hold.
    QList<Flashcard> addEveryKind(const QString &title)
    {
        const Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, title, QString(), QStringLiteral("book"),
                                     DeckAccent::aqua, SchedulerDescriptor::fsrs6(), std::nullopt, {});
        deckID = deck.id;
        QList<Flashcard> cards;

        const QUuid basicNote = QUuid::createUuid();
        const QUuid inlineImage = addImage(basicNote, 4);
        ListBlock list{ListStyle::ordered,
                       {ListItem{RichText{{InlineRun::span(QStringLiteral("Prophase"))}},
                                 {ListItem{RichText{{InlineRun::inlineFormula(QStringLiteral("2n"))}}, {}}}},
                        ListItem{RichText{{InlineRun::span(QStringLiteral("Anaphase"), {TextMark::italic()})}}, {}}}};
        // A table: a block this version has no case for, kept and sent exactly as it came.
        const QUuid tableID = QUuid::createUuid();
        const JSONValue table = JSONValue::fromJSONText(
            (R"({"id": ")" + uuidUpperText(tableID).toStdString()
             + R"(", "type": "table", "payload": {"rows": [["G1", "growth"], ["S", "synthesis"]], "header": true}})"));
        cards.append(makeCard(
            basicNote, CardType::basic,
            contentDocument(
                {contentBlock(BlockKind::heading(2, ParagraphContent::plain(QStringLiteral("Mitosis")))),
                 richBlock({InlineRun::span(QStringLiteral("What doubles in "), {TextMark::bold(), TextMark::textColor(QStringLiteral("#ff0000"))}),
                            InlineRun::inlineFormula(QStringLiteral("S")), InlineRun::span(QStringLiteral(" phase? ")),
                            InlineRun::inlineImage(inlineImage)})},
                {formulaBlock(QStringLiteral("2n \\to 4n")), contentBlock(BlockKind::list(list)),
                 contentBlock(BlockKind::codeBlock(QStringLiteral("python"), QStringLiteral("dna = dna * 2\n"))),
                 contentBlock(BlockKind::quote(ParagraphContent::plain(QStringLiteral("Omnis cellula e cellula")))),
                 contentBlock(BlockKind::divider()), CardBlock{tableID, BlockKind::unsupported(QStringLiteral("table"), table)}}),
            {}, 0, CardDirection::forward,
            {CardTag::make(QUuid::createUuid(), QStringLiteral("Cells")),
             CardTag::make(QUuid::createUuid(), QStringLiteral(" Exam 2\n"))}));

        // The pair the editor makes of a reverse card: one note, the second card its sides exchanged.
        const QUuid pairNote = QUuid::createUuid();
        const CardContentDocument pair = contentDocument({textBlock(QStringLiteral("Ribosome"))},
                                                         {richBlock({InlineRun::span(QStringLiteral("Makes proteins from "), {}),
                                                                     InlineRun::span(QStringLiteral("mRNA"), {TextMark::code()})})});
        cards.append(makeCard(pairNote, CardType::basicReverse, pair));
        cards.append(makeCard(pairNote, CardType::basicReverse, pair.oriented(CardDirection::reverse), {}, 1,
                              CardDirection::reverse));

        cards.append(makeCard(QUuid::createUuid(), CardType::typedAnswer,
                              contentDocument({textBlock(QStringLiteral("Symbol of potassium?"))},
                                              {textBlock(QStringLiteral("K"))})));

        cards.append(makeCard(
            QUuid::createUuid(), CardType::cloze,
            contentDocument({textBlock(QStringLiteral("{{c1::Mitochondria}} make {{c2::ATP::a molecule}} from "
                                                      "glucose."))},
                            {textBlock(QStringLiteral("Cellular respiration.")), formulaBlock(QStringLiteral("C_6H_{12}O_6"))})));

        // The back is the explanation shown once answered; the correct option is not the first.
        cards.append(makeCard(
            QUuid::createUuid(), CardType::multipleChoice,
            contentDocument({richBlock({InlineRun::span(QStringLiteral("Which has the pH ")),
                                        InlineRun::inlineFormula(QStringLiteral("< 7")), InlineRun::span(QStringLiteral("?"))})},
                            {textBlock(QStringLiteral("Acids give up protons.")), formulaBlock(QStringLiteral("pH = -\\log[H^+]"))}),
            {AnswerOption{QUuid::createUuid(), QStringLiteral("Soap"), false},
             AnswerOption{QUuid::createUuid(), QStringLiteral("Lemon juice"), true},
             AnswerOption{QUuid::createUuid(), QStringLiteral("Water"), false},
             AnswerOption{QUuid::createUuid(), QStringLiteral("Bleach"), false}}));

        const QUuid imageNote = QUuid::createUuid();
        cards.append(makeCard(imageNote, CardType::imageBased,
                              contentDocument({imageBlock(addImage(imageNote, 6)), textBlock(QStringLiteral("Name the organelle"))},
                                              {textBlock(QStringLiteral("Nucleus"))})));
        for (const Flashcard &card : cards)
            EXPECT_TRUE(card.isValid()) << rawValue(card.type).toStdString();
        a.container->deckRepository()->createDeckWithCards(deck, cards);
        return cards;
    }

    // Each card on B as A holds it, and as A made it: its images under the names the backend gave
    // them when A uploaded them, with their bytes.
    void expectArrivedWhole(const QList<Flashcard> &made)
    {
        QHash<QUuid, QUuid> imageOnB;
        for (const Flashcard &card : made) {
            const std::optional<Flashcard> onB = storedCard(b, card.id);
            ASSERT_TRUE(onB) << rawValue(card.type).toStdString();
            for (const QUuid &shown : onB->document.referencedMediaIDs()) {
                const auto sent = std::find_if(images.cbegin(), images.cend(), [&](const auto &image) {
                    return b.container->mediaStore().imageData(shown) == image.second;
                });
                ASSERT_NE(sent, images.cend()) << "an image on B that A never sent, or without its bytes";
                EXPECT_FALSE(imageOnB.contains(sent->first)) << "each image under a name of its own";
                imageOnB.insert(sent->first, shown);
            }
        }
        EXPECT_EQ(imageOnB.size(), 2) << "both images arrived";

        for (const Flashcard &card : made) {
            SCOPED_TRACE(rawValue(card.type).toStdString() + " " + rawValue(card.direction).toStdString());
            const std::optional<Flashcard> onA = storedCard(a, card.id), onB = storedCard(b, card.id);
            ASSERT_TRUE(onA && onB);
            EXPECT_EQ(contentOf(*onA), contentOf(card)) << "A holds the card it made";
            Flashcard expected = contentOf(*onA);
            expected.document = expected.document.replacingAttachmentIDs(imageOnB);
            EXPECT_EQ(contentOf(*onB), expected);
            EXPECT_TRUE(onB->isValid());
        }
    }

    QUuid deckID; // of the deck being made
    int imageSizeStep = 0;
    std::map<QUuid, QByteArray> images;
};

TEST_F(CardContentTwoDevice, EveryKindOfCardArrivesWithAllItsContentAndAnEditOfItsOptionsTravelsBack)
{
    // B's first sync reads the cards from the backend's snapshot; later ones come through the feed.
    const QList<Flashcard> made = addEveryKind(QStringLiteral("Snapshot"));
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    ASSERT_EQ(a.status().outgoingPending, 0);
    b.syncNowAndWait();
    ASSERT_EQ(b.lastOutcome(), SyncOutcome::synced());
    {
        SCOPED_TRACE("snapshot");
        expectArrivedWhole(made);
    }
    images.clear();
    imageSizeStep = 10;
    const QList<Flashcard> later = addEveryKind(QStringLiteral("Feed"));
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    b.syncNowAndWait();
    ASSERT_EQ(b.lastOutcome(), SyncOutcome::synced());
    {
        SCOPED_TRACE("feed");
        expectArrivedWhole(later);
    }

    // Only the multiple-choice card carries options: every other card's payload is as it always was.
    for (const Flashcard &card : made) {
        const std::optional<tavrel::testing::FakeSyncEntity> held = sync.entity(QStringLiteral("card"), card.id);
        ASSERT_TRUE(held);
        const QJsonObject payload = held->payload.toObject();
        EXPECT_EQ(payload.contains(QLatin1String("options")), card.type == CardType::multipleChoice);
        if (card.type == CardType::multipleChoice) {
            EXPECT_EQ(payload.value(QLatin1String("options")).toArray().size(), card.options.size());
        }
    }

    // B changes only the options: another one is correct, one is reworded, one goes.
    const Flashcard &question = *std::find_if(made.cbegin(), made.cend(), [](const Flashcard &card) {
        return card.type == CardType::multipleChoice;
    });
    std::optional<Flashcard> edited = storedCard(b, question.id);
    ASSERT_TRUE(edited);
    edited->options = {AnswerOption{question.options[0].id, QStringLiteral("Soap"), false},
                       AnswerOption{question.options[1].id, QStringLiteral("Lemon juice"), false},
                       AnswerOption{question.options[3].id, QStringLiteral("Vinegar"), true}};
    ASSERT_TRUE(edited->isValid());
    b.container->deckRepository()->updateCard(*edited, b.container->deckRepository()->editBaseline(question.id));
    b.syncNowAndWait();
    ASSERT_EQ(b.lastOutcome(), SyncOutcome::synced());
    EXPECT_EQ(b.status().outgoingPending, 0);
    a.syncNowAndWait();
    ASSERT_EQ(a.lastOutcome(), SyncOutcome::synced());
    const std::optional<Flashcard> back = storedCard(a, question.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->options, edited->options);
    EXPECT_EQ(contentOf(*back), contentOf(*edited));
    EXPECT_EQ(a.status().conflicts, 0);
    EXPECT_EQ(b.status().conflicts, 0);
}

} // namespace tavrel::card_content_two_device_test
