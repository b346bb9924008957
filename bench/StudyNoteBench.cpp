// The study note's save path (edit rebase, document diff and the write into the in-memory store) for a
// 200-block note, and one note's link graph over 1,000 notes of 50 blocks. Each has a raw baseline:
// the block comparison every save makes, and reading every document without parsing it.
#include "Notes/StudyNoteDocumentDiff.h"
#include "Notes/StudyNoteEditRebase.h"
#include "Notes/StudyNoteLinkIndex.h"
#include "Notes/StudyNoteRepository.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace tavrel;

namespace {

CardBlock noteBenchParagraph(const QString &text)
{
    return CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(text))};
}

StudyNoteDocument noteBenchDocument(const QUuid &noteID, const QString &title, int blockCount, int noteNumber, int noteCount)
{
    StudyNote note;
    note.id = noteID;
    note.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + noteNumber, Qt::UTC);
    note.metadataUpdatedAt = note.createdAt;
    const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(blockCount);
    QList<StudyNoteBlock> blocks;
    blocks.reserve(blockCount);
    for (int b = 0; b < blockCount; ++b) {
        // One block in five links to another note; one link in ten is broken.
        QString text = b == 0 ? title
                              : QStringLiteral("Paragraph %1 of note %2 explains a term in one or two plain sentences.").arg(b).arg(noteNumber);
        if (b % 5 == 1)
            text += (b % 50 == 1) ? QStringLiteral(" See [[Missing topic %1]].").arg(noteNumber)
                                  : QStringLiteral(" See [[Topic %1#Part|the topic]].").arg((noteNumber * 7 + b) % noteCount);
        blocks.append(StudyNoteBlock{noteID, keys[b], noteBenchParagraph(text), note.createdAt});
    }
    return StudyNoteDocument(note, blocks);
}

struct NoteSaveScene {
    StudyNoteDocument stored;
    QList<CardBlock> editorBase;
    QList<CardBlock> edited;
};

NoteSaveScene noteSaveScene()
{
    NoteSaveScene scene;
    scene.stored = noteBenchDocument(QUuid::createUuid(), QStringLiteral("Long note"), 200, 0, 1);
    scene.editorBase = scene.stored.cardBlocks();
    // A typical keystroke batch: one block retyped, one new block, one block moved.
    scene.edited = scene.editorBase;
    scene.edited[100] = CardBlock{scene.edited[100].id, BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("Retyped")))};
    scene.edited.insert(scene.edited.begin() + 50, noteBenchParagraph(QStringLiteral("New line")));
    std::swap(scene.edited[10], scene.edited[150]);
    return scene;
}

void BM_NoteSave200Blocks(benchmark::State &state)
{
    const NoteSaveScene scene = noteSaveScene();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto makeID = [] { return QUuid::createUuid(); };
    std::optional<InMemoryStudyNoteRepository> store;
    for (auto _ : state) {
        state.PauseTiming();
        store.emplace();
        store->putDocument(scene.stored);
        state.ResumeTiming();
        {
            const std::optional<StudyNoteDocument> latest = store->document(scene.stored.note().id);
            const StudyNoteEditRebase::Outcome outcome =
                StudyNoteEditRebase::rebase(scene.editorBase, scene.stored, scene.edited, *latest, now, makeID);
            store->applyBlockOperations(outcome.operations, scene.stored.note().id);
            benchmark::DoNotOptimize(outcome);
        }
        // Tearing the store down is no part of a save.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NoteSave200Blocks)->Unit(benchmark::kMillisecond);

void BM_NoteSave200BlocksBaselineCompare(benchmark::State &state)
{
    const NoteSaveScene scene = noteSaveScene();
    InMemoryStudyNoteRepository store;
    store.putDocument(scene.stored);
    for (auto _ : state) {
        const std::optional<StudyNoteDocument> latest = store.document(scene.stored.note().id);
        benchmark::DoNotOptimize(StudyNoteEditRebase::storeDocumentChanged(scene.stored, *latest));
    }
}
BENCHMARK(BM_NoteSave200BlocksBaselineCompare)->Unit(benchmark::kMillisecond);

constexpr int linkBenchNotes = 1000;
constexpr int linkBenchBlocks = 50;

const std::shared_ptr<InMemoryStudyNoteRepository> &linkBenchStore()
{
    static const std::shared_ptr<InMemoryStudyNoteRepository> store = [] {
        auto made = std::make_shared<InMemoryStudyNoteRepository>();
        for (int n = 0; n < linkBenchNotes; ++n)
            made->putDocument(noteBenchDocument(QUuid::createUuid(), QStringLiteral("Topic %1").arg(n), linkBenchBlocks, n, linkBenchNotes));
        return made;
    }();
    return store;
}

void BM_LinkGraph1000Notes50Blocks(benchmark::State &state)
{
    const LoadStudyNoteLinkGraphUseCase useCase(linkBenchStore());
    const QUuid noteID = linkBenchStore()->noteSummaries().at(500).id;
    qsizetype backlinks = 0;
    for (auto _ : state) {
        const StudyNoteLinkGraph graph = useCase.execute(noteID);
        backlinks = graph.backlinks.size();
        benchmark::DoNotOptimize(graph);
    }
    state.counters["backlinks"] = double(backlinks);
}
BENCHMARK(BM_LinkGraph1000Notes50Blocks)->Unit(benchmark::kMillisecond);

void BM_LinkGraph1000Notes50BlocksBaselineRead(benchmark::State &state)
{
    const auto &store = linkBenchStore();
    for (auto _ : state) {
        qsizetype blocks = 0;
        for (const StudyNoteSummary &summary : store->noteSummaries())
            blocks += store->document(summary.id)->blocks().size();
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(BM_LinkGraph1000Notes50BlocksBaselineRead)->Unit(benchmark::kMillisecond);

} // namespace
