// links: TavrelCore
// check-runs: 1000
// Reads arbitrary bytes as a card content document. Whatever reads must write
// and read back to the same document (read(write(read(x))) == read(x)), write
// back to the same text, and survive every query, rewrite and formula rendering without a crash.
#include "CardContent/CardContentDocument.h"
#include "CardContent/ClozeSyntax.h"
#include "CardContent/FormulaRenderer.h"
#include "Foundation/DecodingError.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tavrel;

namespace {

// Ends the process with abort rather than an exception, so no catch block can swallow a broken
// rule and the fuzzing engine keeps the input as a crash. Being noreturn, it can also close a
// catch block without a return after it.
[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "fuzz_card_document: %s\n", what);
    std::abort();
}

void renderFormula(const QString &latex)
{
    // Malformed LaTeX must render without throwing too. The source handed back may differ from the
    // input only by outer whitespace: " x^2 " has to give "x^2".
    const FormulaRenderResult result = UnicodeFormulaRenderer().render(latex);
    if (result.normalizedSource != latex.trimmed())
        fail("the formula renderer changed its normalised source");
}

void renderFormulas(const RichText &text)
{
    for (const InlineRun &run : text.runs) {
        if (const auto *formula = run.asInlineFormula())
            renderFormula(formula->latex);
    }
}

void exerciseSide(const CardSideDocument &side)
{
    // Only formula blocks and the text of paragraphs reach the renderer; blocks of other kinds are
    // exercised just by the calls on the whole side below.
    for (const CardBlock &block : side.blocks) {
        if (const auto *formula = block.kind.as<BlockKind::Formula>())
            renderFormula(formula->formula.latex);
        else if (const auto *paragraph = block.kind.as<BlockKind::Paragraph>())
            renderFormulas(paragraph->content.text);
    }
    (void)side.previewText();
    (void)side.hasContent();
    (void)side.hasImage();
    (void)side.containsClozeDeletion();
    // Cloze rendering may rewrite blocks but not add, drop or merge them: a side of three blocks
    // must give three for the question and three for the answer.
    const CardSideDocument question = side.renderingCloze(false);
    const CardSideDocument answer = side.renderingCloze(true);
    if (question.blocks.size() != side.blocks.size() || answer.blocks.size() != side.blocks.size())
        fail("cloze rendering changed the block count");
    (void)side.lossyLegacyCardSide();
    if (const auto legacy = side.legacyCardSideIfLossless()) {
        // A lossless side converts back to itself when it was made from legacy blocks;
        // at least the conversion must keep the block count.
        if (CardSideDocument::fromLegacyBlocks(legacy->blocks, QStringLiteral("front")).blocks.size() != side.blocks.size())
            fail("legacy conversion changed the block count");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The view copies nothing and the input has no terminating zero, so its length must travel
    // with it.
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CardContentDocument first;
    try {
        first = CardContentDocument::fromJSONText(text);
    } catch (const DecodingError &) {
        // A refusal by DecodingError is a normal outcome. Another exception type would escape this
        // function and end the run as a crash.
        return 0;
    }

    std::string written;
    try {
        written = first.toJSONText();
    } catch (const EncodingError &) {
        fail("a document that was read could not be written");
    }

    CardContentDocument second;
    try {
        second = CardContentDocument::fromJSONText(written);
    } catch (const DecodingError &) {
        fail("a written document could not be read back");
    }
    // Compares documents, not texts, because JSON that differs only in whitespace reads the same.
    if (!(second == first))
        fail("read(write(read(x))) differs from read(x)");
    // QSet and QHash need equal keys to hash alike, or lookups would miss them.
    if (qHash(second) != qHash(first))
        fail("equal documents hash differently");
    if (second.toJSONText() != written)
        fail("writing is not stable");

    exerciseSide(first.front);
    exerciseSide(first.back);

    const QSet<QUuid> media = first.referencedMediaIDs();
    // Every referenced id gets an entry, so the replacement touches both sides; without media the
    // map is empty and the block counts must still hold.
    QHash<QUuid, QUuid> mapping;
    for (const QUuid &id : media)
        mapping.insert(id, CardBlock::derivedID(id.toString()));
    const CardContentDocument replaced = first.replacingAttachmentIDs(mapping);
    if (replaced.front.blocks.size() != first.front.blocks.size() || replaced.back.blocks.size() != first.back.blocks.size())
        fail("replacing attachments changed the block count");
    (void)replaced.toJSONText();
    const CardContentDocument removed = first.removingAttachmentIDs(media);
    // The set covers both sides, so an id found only on the front must not turn up on the back
    // either. Block counts are not compared after a removal.
    for (const QUuid &id : removed.front.attachmentIDs() + removed.back.attachmentIDs()) {
        if (media.contains(id))
            fail("a removed attachment is still referenced");
    }
    (void)removed.toJSONText();
    return 0;
}
