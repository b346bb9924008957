// Reading and writing card documents, cloze rendering and JSON value hashing:
// the work every card list, sync batch and review screen repeats per card.
#include "CardContent/CardContentDocument.h"
#include "CardContent/ClozeSyntax.h"

#include <benchmark/benchmark.h>

using namespace tavrel;

namespace {

CardContentDocument typicalDocument(int blocks)
{
    CardContentDocument document;
    for (int i = 0; i < blocks; ++i) {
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
    const CardContentDocument document = typicalDocument(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(document.front.renderingCloze(false));
}
BENCHMARK(BM_ClozeQuestionSide)->Arg(2)->Arg(32);

void BM_ClozeLongLine(benchmark::State &state)
{
    QString text;
    for (int i = 0; i < state.range(0); ++i)
        text += QStringLiteral("{{c1::");
    for (auto _ : state)
        benchmark::DoNotOptimize(ClozeSyntax::question(text));
}
BENCHMARK(BM_ClozeLongLine)->Arg(1000)->Arg(100000);

void BM_DocumentHash(benchmark::State &state)
{
    const CardContentDocument document = typicalDocument(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(qHash(document));
}
BENCHMARK(BM_DocumentHash);

} // namespace
