// Reading and writing card documents, cloze rendering, formula rendering and JSON value
// hashing: the work every card list, sync batch and review screen repeats per card.
#include "CardContent/CardContentDocument.h"
#include "CardContent/ClozeSyntax.h"
#include "CardContent/FormulaRenderer.h"
#include "BenchScale.h"

#include <benchmark/benchmark.h>

using namespace tavrel;

namespace {

// Gives each side of the document the given number of blocks: paragraphs on the front, bullet
// lists on the back. Each list holds an item inside an item, so one pass adds the same text three
// times, and a document of 32 blocks carries 96 copies.
CardContentDocument typicalDocument(int blocks)
{
    CardContentDocument document;
    for (int i = 0; i < blocks; ++i) {
        // The index decides the id, which is then shared by the front block, the back block and
        // the image in the text.
        const QUuid id = CardBlock::derivedID(QString::number(i));
        RichText text{{InlineRun::span(QStringLiteral("The capital of France is "), {}),
                       InlineRun::span(QStringLiteral("{{c1::Paris::city}}"), {TextMark::bold(), TextMark::italic()}),
                       InlineRun::inlineFormula(QStringLiteral("x^2")), InlineRun::inlineImage(id)}};
        document.front.blocks.push_back(CardBlock{id, BlockKind::paragraph(ParagraphContent{text, {}})});
        ListBlock list{ListStyle::bullet, {ListItem{text, {ListItem{text, {}}}}}};
        document.back.blocks.push_back(CardBlock{id, BlockKind::list(list)});
    }
    return document;
}

void BM_CardDocumentRead(benchmark::State &state)
{
    // The text is made once before the loop, so the time covers parsing and not the writing that
    // toJSONText does.
    const std::string text = typicalDocument(static_cast<int>(state.range(0))).toJSONText();
    for (auto _ : state)
        benchmark::DoNotOptimize(CardContentDocument::fromJSONText(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CardDocumentRead)->Arg(2)->Arg(32);

void BM_CardDocumentWrite(benchmark::State &state)
{
    const CardContentDocument document = typicalDocument(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(document.toJSONText());
}
BENCHMARK(BM_CardDocumentWrite)->Arg(2)->Arg(32);

void BM_ClozeQuestionSide(benchmark::State &state)
{
    // Only the front is rendered, so this measures paragraphs with one cloze each; the nested
    // lists on the back play no part.
    const CardContentDocument document = typicalDocument(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(document.front.renderingCloze(false));
}
BENCHMARK(BM_ClozeQuestionSide)->Arg(2)->Arg(32);

void BM_ClozeLongLine(benchmark::State &state)
{
    // Opens clozes without ever closing one: a range of 3 gives {{c1::{{c1::{{c1::, six characters
    // per marker, so a search for the missing end that restarted at each marker would grow with
    // the square of the length.
    QString text;
    for (int i = 0; i < state.range(0); ++i)
        text += QStringLiteral("{{c1::");
    for (auto _ : state)
        benchmark::DoNotOptimize(ClozeSyntax::question(text));
}
BENCHMARK(BM_ClozeLongLine)->Arg(tavrel::bench::benchSize(1000))->Arg(tavrel::bench::benchSize(100000));

void BM_DocumentHash(benchmark::State &state)
{
    const CardContentDocument document = typicalDocument(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(qHash(document));
}
BENCHMARK(BM_DocumentHash);

// Formulas as they may arrive from sync or import: a balanced one of about 120 KB (the baseline),
// and runs of groups that never close, which must cost no more than one pass over the text.
QString formulaSource(std::int64_t which)
{
    // One repeat of the balanced formula is 27 characters, so that text has 129,600; the \frac{
    // run has 120,000 and the x^{ run 60,000.
    switch (which) {
    case 0:
        return QStringLiteral("\\frac{x^{2}}{\\sqrt{y_{1}}}+").repeated(4800);
    case 1:
        return QStringLiteral("\\frac{").repeated(20000);
    default:
        return QStringLiteral("x^{").repeated(20000);
    }
}

void BM_FormulaRender(benchmark::State &state)
{
    const QString source = formulaSource(state.range(0));
    const UnicodeFormulaRenderer renderer;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.render(source));
    state.SetLabel(state.range(0) == 0 ? "balanced" : state.range(0) == 1 ? "\\frac{ x20000" : "x^{ x20000");
    // QString holds UTF-16 units of two bytes, hence the factor 2: the balanced source counts as
    // 259,200 bytes per iteration.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * source.size() * 2);
}
BENCHMARK(BM_FormulaRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_FormulaRenderTypical(benchmark::State &state)
{
    const QString source = QStringLiteral("\\sum_{i=1}^{n} \\frac{1}{i^{2}} \\leq \\frac{\\pi^2}{6}");
    const UnicodeFormulaRenderer renderer;
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.render(source));
}
BENCHMARK(BM_FormulaRenderTypical);

} // namespace
