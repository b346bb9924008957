/*
 * Tallies the cards, card kinds, formulas and images of a package, then appends warning lines
 * chosen by the format and by those tallies. Both entry points that take a package count first
 * through counted(), which hands each card to countCard(); the remaining importReport() accepts
 * figures gathered beforehand. Some lines depend on a count being above zero, so counting has to
 * be finished before the lines are chosen. Nothing is kept between calls.
 */
#include "Interchange/CompatibilityReporter.h"

#include "CardContent/CardContentDocument.h"

namespace tavrel {

namespace {

// A run adds at most one to either figure; a run that is neither formula nor image adds nothing.
void countRuns(const RichText &text, CompatibilityReporter::MediaCounts &counts)
{
    for (const InlineRun &run : text.runs) {
        if (run.asInlineFormula())
            ++counts.formulas;
        else if (run.asInlineImage())
            ++counts.images;
    }
}

// Counts an item's own runs, then descends into its children: an item with one formula and a child
// holding two images adds one formula and two images. An empty list ends the descent.
void countListItems(const std::vector<ListItem> &items, CompatibilityReporter::MediaCounts &counts)
{
    for (const ListItem &item : items) {
        countRuns(item.content, counts);
        countListItems(item.children, counts);
    }
}

void countSimpleSide(const InterchangeCardSide &side, CompatibilityReporter::MediaCounts &counts)
{
    for (const InterchangeContentBlock &block : side.blocks) {
        if (block.kind == InterchangeContentBlock::Kind::formula)
            ++counts.formulas;
        else if (block.kind == InterchangeContentBlock::Kind::image)
            ++counts.images;
    }
}

// The message must end in a null character, as a u"" literal does, because fromUtf16 gets no
// length and reads up to it.
InterchangeWarning reporterLine(InterchangeSeverity severity, const char16_t *message)
{
    return InterchangeWarning{severity, QString::fromUtf16(message)};
}

} // namespace

CompatibilityReporter::MediaCounts CompatibilityReporter::documentMediaCounts(const CardSideDocument &side)
{
    MediaCounts counts;
    // Blocks with text are counted run by run and lists item by item, while an image or formula
    // block counts as one. A kind without a branch here adds nothing, so a new kind that can hold
    // formulas or images needs its own branch.
    for (const CardBlock &block : side.blocks) {
        if (const auto *paragraph = block.kind.as<BlockKind::Paragraph>())
            countRuns(paragraph->content.text, counts);
        else if (const auto *heading = block.kind.as<BlockKind::Heading>())
            countRuns(heading->content.text, counts);
        else if (const auto *quote = block.kind.as<BlockKind::Quote>())
            countRuns(quote->content.text, counts);
        else if (const auto *list = block.kind.as<BlockKind::List>())
            countListItems(list->list.items, counts);
        else if (block.kind.as<BlockKind::Image>())
            ++counts.images;
        else if (block.kind.as<BlockKind::Formula>())
            ++counts.formulas;
    }
    return counts;
}

InterchangeCapabilityReport CompatibilityReporter::importReport(const InterchangePackage &package,
                                                                InterchangeFormat format) const
{
    return importReport(counted(package, format), format);
}

InterchangeCapabilityReport CompatibilityReporter::importReport(InterchangeCapabilityReport counts,
                                                                InterchangeFormat format) const
{
    // Lines already in the figures would stay, ahead of those added below; the format argument
    // replaces whatever format the figures carried.
    InterchangeCapabilityReport report = std::move(counts);
    report.format = format;
    switch (format) {
    case InterchangeFormat::anki:
        // The Anki reader says itself that scheduling stays behind.
        break;
    case InterchangeFormat::native:
    case InterchangeFormat::algoApp:
        report.warnings.append(reporterLine(InterchangeSeverity::info,
                                            u"Review progress doesn\u2019t come with imported cards; every card starts as new."));
        break;
    case InterchangeFormat::csv:
        report.warnings.append(reporterLine(InterchangeSeverity::info,
                                            u"A card list holds no review progress; every card starts as new."));
        if (report.imageCount > 0)
            report.warnings.append(reporterLine(InterchangeSeverity::warning,
                                                u"A card list names its images without holding them, so they are left out."));
        break;
    }
    return report;
}

InterchangeCapabilityReport CompatibilityReporter::report(const InterchangePackage &package, InterchangeFormat format,
                                                          const QList<InterchangeWarning> &warnings) const
{
    InterchangeCapabilityReport report = counted(package, format);
    // The caller's lines go in first, so the lines about the format follow them.
    report.warnings = warnings;
    report.warnings.append(reporterLine(InterchangeSeverity::info, u"Review progress is not included in cross-app exports."));
    // The native and algoApp formats have no branch, so they get just the review progress line
    // above.
    if (format == InterchangeFormat::anki) {
        report.warnings.append(reporterLine(InterchangeSeverity::info,
                                            u"Scheduling history is not exported. Anki will schedule exported cards as new."));
        if (report.mcqCount > 0)
            report.warnings.append(reporterLine(
                InterchangeSeverity::warning,
                u"Multiple-choice cards are exported as a front/back Anki note (tagged tavrel_mcq); interactive answering "
                u"isn\u2019t available in Anki."));
        if (report.formulaCount > 0)
            report.warnings.append(reporterLine(InterchangeSeverity::info,
                                                u"Formulas are exported as raw LaTeX in Anki-compatible fields."));
    } else if (format == InterchangeFormat::csv) {
        if (report.mcqCount > 0)
            report.warnings.append(reporterLine(InterchangeSeverity::warning,
                                                u"Multiple-choice cards are exported as text; interactive answering is simplified."));
        if (report.formulaCount > 0)
            report.warnings.append(reporterLine(InterchangeSeverity::info, u"Formulas are exported as raw LaTeX source text."));
        if (report.imageCount > 0)
            report.warnings.append(reporterLine(InterchangeSeverity::warning,
                                                u"CSV references images by name only \u2014 image data is not included."));
    }
    return report;
}

void CompatibilityReporter::countCard(const InterchangeCard &card, InterchangeCapabilityReport &report)
{
    ++report.cardCount;
    switch (card.kind) {
    case InterchangeCardKind::basic:
    case InterchangeCardKind::basicReverse:
    case InterchangeCardKind::typedAnswer:
    case InterchangeCardKind::cloze: ++report.basicCount; break;
    case InterchangeCardKind::multipleChoice: ++report.mcqCount; break;
    // An image card raises the card count alone, so the kind counts need not add up to it: three
    // basic cards, one multiple-choice card and one image card give 5 cards, 3 basic and 1
    // multiple-choice.
    case InterchangeCardKind::image: break;
    }
    MediaCounts media;
    // A card may carry both a document and simple sides holding the same content, as exported
    // cards do. Reading one form only keeps a formula from being counted twice.
    if (card.document) {
        for (const CardSideDocument *side : {&card.document->front, &card.document->back}) {
            const MediaCounts counts = documentMediaCounts(*side);
            media.formulas += counts.formulas;
            media.images += counts.images;
        }
    } else {
        countSimpleSide(card.front, media);
        countSimpleSide(card.back, media);
    }
    report.formulaCount += media.formulas;
    report.imageCount += media.images;
}

InterchangeCapabilityReport CompatibilityReporter::counted(const InterchangePackage &package, InterchangeFormat format)
{
    InterchangeCapabilityReport report;
    report.format = format;
    report.deckCount = package.decks.size();
    // Assets are counted as entries of the package, images as references in the cards: one picture
    // shown on two cards gives an asset count of 1 and an image count of 2.
    report.assetCount = package.assets.size();
    for (const InterchangeDeck &deck : package.decks) {
        for (const InterchangeCard &card : deck.cards)
            countCard(card, report);
    }
    return report;
}

} // namespace tavrel
