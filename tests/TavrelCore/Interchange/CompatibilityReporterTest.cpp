// The report of a package for a format: its counts (documents before simple sides) and the format's
// warning lines.

#include "Interchange/CompatibilityReporter.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace tavrel;

namespace {

// Sets the id and kind alone, so both sides stay empty and no document is present until a test
// adds them. All cards share the id "c", which means the expected counts are per card and not per
// distinct id.
InterchangeCard reporterCard(InterchangeCardKind kind)
{
    InterchangeCard card;
    card.id = QStringLiteral("c");
    card.kind = kind;
    return card;
}

CardBlock reporterBlock(BlockKind kind)
{
    return CardBlock{QUuid::createUuid(), std::move(kind)};
}

// Keeps the order of the warnings, so comparing the result checks the sequence of lines as well as
// their text. The severity is lost here and needs a check of its own.
QStringList messagesOf(const QList<InterchangeWarning> &warnings)
{
    QStringList messages;
    for (const InterchangeWarning &warning : warnings)
        messages.append(warning.message);
    return messages;
}

// Leads the reporter's own lines in every export report below, whatever the format. Import reports
// use other wording.
const QString reviewProgressLine = QStringLiteral("Review progress is not included in cross-app exports.");

} // namespace

TEST(CompatibilityReporter, EmptyNativePackage)
{
    // Stands for a warning the caller already holds; the report must put it ahead of the
    // reporter's own lines.
    const InterchangeWarning callers{InterchangeSeverity::warning, QStringLiteral("from the mapper")};
    const InterchangeCapabilityReport report = CompatibilityReporter().report({}, InterchangeFormat::native, {callers});
    // Comparing the whole struct also pins the seven zero counts and the info severity of the
    // progress line.
    EXPECT_EQ(report, (InterchangeCapabilityReport{InterchangeFormat::native, 0, 0, 0, 0, 0, 0, 0,
                                                   {callers, {InterchangeSeverity::info, reviewProgressLine}}}));
}

TEST(CompatibilityReporter, CountsDocumentsBeforeSimpleSides)
{
    const QUuid image = QUuid::createUuid();
    // Three inline formulas with a text run between them, so this paragraph adds 3 to the formula
    // count.
    RichText formulas{{InlineRun::inlineFormula(QStringLiteral("a")), InlineRun::span(QStringLiteral("t")),
                       InlineRun::inlineFormula(QStringLiteral("b")), InlineRun::inlineFormula(QStringLiteral("c"))}};
    // The only inline image sits three list levels down, below two items without text, so it is
    // found only if the count descends through children of children.
    ListItem deep{RichText{{InlineRun::inlineImage(image)}}, {}};
    ListItem middle{RichText{}, {deep}};
    ListItem top{RichText{}, {middle}};
    CardContentDocument document;
    // The front gives 4 formulas: 3 inline and 1 block. The code block holds formula delimiters
    // but is code, so it adds nothing.
    document.front.blocks = {reporterBlock(BlockKind::paragraph(ParagraphContent{formulas, {}})),
                             reporterBlock(BlockKind::formula(FormulaBlock{QStringLiteral("d"), BlockAlignment::center, {}})),
                             reporterBlock(BlockKind::codeBlock(std::nullopt, QStringLiteral("\\(x\\)"))),
                             reporterBlock(BlockKind::divider())};
    // The back gives 2 images, the nested inline one and the block. Both use the same id, so
    // images are counted by occurrence.
    document.back.blocks = {reporterBlock(BlockKind::list(ListBlock{ListStyle::bullet, {top}})),
                            reporterBlock(BlockKind::image(ImageBlock{image, {}, {}, BlockAlignment::center, {}}))};
    InterchangeCard rich = reporterCard(InterchangeCardKind::cloze);
    rich.document = document;
    // A card with a document is counted from the document alone; if this side were read too, the
    // formula total would be 6 instead of 5.
    rich.front.blocks = {InterchangeContentBlock::formula(QStringLiteral("ignored"))};

    InterchangeCard simple = reporterCard(InterchangeCardKind::image);
    simple.front.blocks = {InterchangeContentBlock::image(QStringLiteral("a")), InterchangeContentBlock::text(QStringLiteral("t"))};
    simple.back.blocks = {InterchangeContentBlock::formula(QStringLiteral("f"))};

    InterchangeDeck deck;
    // The basic group takes in the cloze and the basicReverse card, which gives 2. The image card
    // belongs to no group, yet it still counts as a card and its blocks are still read.
    deck.cards = {rich, simple, reporterCard(InterchangeCardKind::multipleChoice), reporterCard(InterchangeCardKind::basicReverse)};
    InterchangePackage package;
    package.decks = {deck, InterchangeDeck{}};
    package.assets = {InterchangeAsset{QStringLiteral("a"), {}, {}, {}}};

    const InterchangeCapabilityReport report = CompatibilityReporter().report(package, InterchangeFormat::native, {});
    EXPECT_EQ(report.deckCount, 2);
    EXPECT_EQ(report.cardCount, 4);
    EXPECT_EQ(report.assetCount, 1);
    EXPECT_EQ(report.basicCount, 2) << "image cards count in neither group";
    EXPECT_EQ(report.mcqCount, 1);
    // Four from the rich card's document and one from the simple card's back.
    EXPECT_EQ(report.formulaCount, 4 + 1);
    // Two from the document and one from the simple card's front. The package's asset list plays
    // no part.
    EXPECT_EQ(report.imageCount, 2 + 1);
}

TEST(CompatibilityReporter, FormatLinesAppearOnceEach)
{
    // Ten cards that each call for the same two lines, so a line added per card instead of per
    // report would show up ten times.
    InterchangeDeck mcqs;
    for (int i = 0; i < 10; ++i) {
        InterchangeCard card = reporterCard(InterchangeCardKind::multipleChoice);
        card.front.blocks = {InterchangeContentBlock::formula(QStringLiteral("x"))};
        mcqs.cards.append(card);
    }
    InterchangePackage package;
    package.decks = {mcqs};
    package.assets = {InterchangeAsset{QStringLiteral("unused"), {}, {}, {}}};

    const InterchangeCapabilityReport anki = CompatibilityReporter().report(package, InterchangeFormat::anki, {});
    EXPECT_EQ(anki.mcqCount, 10);
    EXPECT_EQ(messagesOf(anki.warnings),
              (QStringList{reviewProgressLine,
                           QStringLiteral("Scheduling history is not exported. Anki will schedule exported cards as new."),
                           QStringLiteral("Multiple-choice cards are exported as a front/back Anki note (tagged tavrel_mcq); "
                                          "interactive answering isn\u2019t available in Anki."),
                           QStringLiteral("Formulas are exported as raw LaTeX in Anki-compatible fields.")}));
    // Index 2 is the multiple-choice line, after the progress and scheduling lines; inserting a
    // line before it shifts this index.
    EXPECT_EQ(anki.warnings[2].severity, InterchangeSeverity::warning);

    // No card shows an image: no image line, though the package holds an asset.
    const InterchangeCapabilityReport csv = CompatibilityReporter().report(package, InterchangeFormat::csv, {});
    EXPECT_EQ(messagesOf(csv.warnings),
              (QStringList{reviewProgressLine,
                           QStringLiteral("Multiple-choice cards are exported as text; interactive answering is simplified."),
                           QStringLiteral("Formulas are exported as raw LaTeX source text.")}));
    package.decks[0].cards[0].back.blocks = {InterchangeContentBlock::image(QStringLiteral("unused"))};
    // One image on one card is enough to bring the line, and it comes after the formula line,
    // which is why last() finds it.
    EXPECT_EQ(CompatibilityReporter().report(package, InterchangeFormat::csv, {}).warnings.last().message,
              QStringLiteral("CSV references images by name only \u2014 image data is not included."));
    // The package now holds multiple-choice cards, formulas and an image, and this format still
    // adds no line for them.
    EXPECT_EQ(messagesOf(CompatibilityReporter().report(package, InterchangeFormat::algoApp, {}).warnings),
              QStringList{reviewProgressLine});
}

TEST(CompatibilityReporter, AnImportReportSpeaksOfWhatTheImportBringsNeverOfExporting)
{
    InterchangeCard card = reporterCard(InterchangeCardKind::multipleChoice);
    card.front.blocks = {InterchangeContentBlock::formula(QStringLiteral("x"))};
    card.back.blocks = {InterchangeContentBlock::image(QStringLiteral("a"))};
    InterchangeDeck deck;
    deck.cards = {card, reporterCard(InterchangeCardKind::cloze)};
    InterchangePackage package;
    package.decks = {deck};

    const QString startsAsNew = QStringLiteral("Review progress doesn\u2019t come with imported cards; every card starts as new.");
    const struct {
        InterchangeFormat format;
        QStringList lines;
    } cases[] = {
        {InterchangeFormat::native, {startsAsNew}},
        {InterchangeFormat::algoApp, {startsAsNew}},
        // The Anki reader says for itself that scheduling stays behind.
        {InterchangeFormat::anki, {}},
        {InterchangeFormat::csv,
         {QStringLiteral("A card list holds no review progress; every card starts as new."),
          QStringLiteral("A card list names its images without holding them, so they are left out.")}},
    };
    // The lines differ by format, but the counts come from the package and must be the same in
    // each round. The cloze card is the one basic card.
    for (const auto &entry : cases) {
        SCOPED_TRACE(rawValue(entry.format).toStdString());
        const InterchangeCapabilityReport report = CompatibilityReporter().importReport(package, entry.format);
        EXPECT_EQ(messagesOf(report.warnings), entry.lines);
        EXPECT_EQ(report.cardCount, 2);
        EXPECT_EQ(report.mcqCount, 1);
        EXPECT_EQ(report.basicCount, 1);
        EXPECT_EQ(report.formulaCount, 1);
        EXPECT_EQ(report.imageCount, 1);
    }
}
