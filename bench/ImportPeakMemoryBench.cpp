// The most memory a whole import holds beyond what the process held before it: a CSV card list and a
// native backup of 10,000 and 100,000 text cards (100,000 CSV rows are about 7 MB) read into a session
// and applied to an empty library on file, as the application does: in steps through a staging, and,
// as the baseline of the same run, in one save ("OneSave").
#include "InterchangeBenchLibrary.h"

#include "Interchange/ImportStaging.h"
#include "Interchange/InterchangeRecords.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>

using namespace tavrel;
using namespace tavrel::bench;

namespace {

constexpr int importMemoryDecks = 20;

// A CSV list of `cards` rows over `importMemoryDecks` decks, about 70 bytes a row.
QByteArray importMemoryCSV(int cards)
{
    QByteArray csv = "front,back,tags,deck\n";
    csv.reserve(qsizetype(cards) * 72);
    for (int i = 0; i < cards; ++i) {
        csv += "What is the capital of region ";
        csv += QByteArray::number(i);
        csv += "?,Capital city ";
        csv += QByteArray::number(i * 7 % 100'003);
        csv += ",geo,Atlas::Part ";
        csv += QByteArray::number(i % importMemoryDecks);
        csv += '\n';
    }
    return csv;
}

// The same cards as a native backup: one folder, `importMemoryDecks` decks.
QByteArray importMemoryNative(int cards)
{
    Sha256Hasher hasher;
    const InterchangeFolder folder{QStringLiteral("atlas"), std::nullopt, QStringLiteral("Atlas"), QStringLiteral("folder"),
                                   QStringLiteral("blue")};
    QList<InterchangeDeck> decks;
    for (int d = 0; d < importMemoryDecks; ++d)
        decks.append(InterchangeDeck{QStringLiteral("deck-%1").arg(d), QStringLiteral("atlas"), QStringLiteral("Part %1").arg(d),
                                     QString(), QStringLiteral("book"), QStringLiteral("blue"), {}});
    for (int i = 0; i < cards; ++i) {
        InterchangeCard card;
        card.id = uuidLowerText(QUuid::createUuid());
        card.front.blocks = {InterchangeContentBlock::text(QStringLiteral("What is the capital of region %1?").arg(i))};
        card.back.blocks = {InterchangeContentBlock::text(QStringLiteral("Capital city %1").arg(i * 7 % 100'003))};
        card.tags = {QStringLiteral("geo")};
        decks[i % importMemoryDecks].cards.append(std::move(card));
    }
    return NativeInterchangeSerializer(hasher).write({folder}, decks, {});
}

enum class ImportMemoryFormat { csv, native };

const QByteArray &importMemoryFile(ImportMemoryFormat format, int cards)
{
    static std::map<std::pair<int, int>, QByteArray> files;
    QByteArray &file = files[{int(format), cards}];
    if (file.isEmpty())
        file = format == ImportMemoryFormat::csv ? importMemoryCSV(cards) : importMemoryNative(cards);
    return file;
}

// The staged apply as the container wires it: the steps in a scope of their own with their outbox rows.
struct ImportMemoryStaging {
    explicit ImportMemoryStaging(InterchangeBenchStore &target)
        : staging(target.container->mainContext(), benchStoreScope, [this, &target](const persistence::SelectedScope &scope) {
              outbox = std::make_unique<StoredContentOutbox>(target.container->mainContext(), scope, benchStoreNow);
              LocalDeckRepository::Collaborators with;
              with.outbox = outbox.get();
              with.now = benchStoreNow;
              return std::make_shared<LocalDeckRepository>(target.container->mainContext(), scope, with);
          })
    {
    }
    std::unique_ptr<StoredContentOutbox> outbox;
    StoredImportStaging staging;
};

void BM_ImportPeakResident(benchmark::State &state, ImportMemoryFormat format, bool staged)
{
    const int cards = int(state.range(0));
    const QByteArray &file = importMemoryFile(format, cards);
    const QString extension = format == ImportMemoryFormat::csv ? QStringLiteral("csv") : QStringLiteral("tavrelbackup");
    std::int64_t peak = 0;
    std::int64_t stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<InterchangeBenchStore>();
        auto staging = staged ? std::make_unique<ImportMemoryStaging>(*target) : nullptr;
        const InterchangeService service = target->service();
        const PeakMemoryProbe probe;
        state.ResumeTiming();
        {
            const ImportSession session = service.importFile(file, extension);
            const ImportSummary summary =
                staging ? service.applyImport(session, {}, staging->staging) : service.applyImport(session, {});
            stored = summary.cardCount;
        }
        state.PauseTiming();
        peak = std::max(peak, probe.peakBytes());
        staging.reset();
        target.reset();
        state.ResumeTiming();
    }
    if (stored != cards)
        state.SkipWithError("the import did not store every card");
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["file_MB"] = double(file.size()) / 1e6;
}

void importMemoryRegister()
{
    for (const auto &[name, format] : {std::pair{"CSV", ImportMemoryFormat::csv}, std::pair{"Native", ImportMemoryFormat::native}}) {
        for (const bool staged : {true, false}) {
            const std::string label = std::string("BM_ImportPeakResident/") + name + (staged ? "" : "/OneSave");
            benchmark::RegisterBenchmark(label.c_str(), [format, staged](benchmark::State &state) {
                BM_ImportPeakResident(state, format, staged);
            })
                ->Arg(10'000)
                ->Arg(interchangeBenchCardCount())
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(3);
        }
    }
}
[[maybe_unused]] const int importMemoryRegistered = (importMemoryRegister(), 0);

} // namespace
