// Imported card markup to card blocks over 1 MB fields: ordinary HTML as the baseline, then fields
// crafted against naive scans (unclosed quotes, runs of "&", formula openers without closers, stray
// "<", nesting far past the depth bound), each of which must stay within a small factor of it.
#include "Interchange/HTMLDocumentBuilder.h"

#include <benchmark/benchmark.h>

using namespace tavrel;

namespace {

constexpr qsizetype htmlBenchBytes = 1 << 20;

QString repeatedTo(const QString &piece)
{
    return piece.repeated(htmlBenchBytes / piece.size() + 1).left(htmlBenchBytes);
}

QString htmlBenchField(int kind)
{
    switch (kind) {
    case 0:
        return repeatedTo(QStringLiteral("<p>The <b>mitochondria</b> is the <i>powerhouse</i> of the cell &amp; more.</p>"));
    case 1: return repeatedTo(QStringLiteral("<a title=\"x "));
    case 2: return repeatedTo(QStringLiteral("&"));
    case 3: return repeatedTo(QStringLiteral("\\( [latex] [$$] [$] \\[ "));
    case 4: return repeatedTo(QStringLiteral("< "));
    case 5: return repeatedTo(QStringLiteral("<span>"));
    case 6: return repeatedTo(QStringLiteral("<'<\"'<\""));
    default: return {};
    }
}

void BM_InterchangeHTMLToBlocks(benchmark::State &state)
{
    static const char *const names[] = {"plain HTML", "unclosed quotes", "runs of &", "formula openers",
                                        "stray <",    "deep nesting",    "mixed quotes"};
    const QString field = htmlBenchField(static_cast<int>(state.range(0)));
    const InterchangeMediaMap media;
    for (auto _ : state) {
        InterchangeImportContext context;
        benchmark::DoNotOptimize(HTMLDocumentBuilder::blocksOf(field, media, context));
    }
    state.SetLabel(names[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * field.size());
}
BENCHMARK(BM_InterchangeHTMLToBlocks)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

} // namespace
