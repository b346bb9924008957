// The study note's save path (edit rebase, document diff and the write into the in-memory store) for a
// 200-block note, and one note's link graph over 1,000 notes of 50 blocks. Each has a raw baseline:
// the block comparison every save makes, and reading every document without parsing it. Then the
// stored notes in a store file, each beside hand-written SQLite in the same run: the scope's summaries
// over 1,000 notes of 50 blocks against reading those rows' columns, and one keystroke's edits (an
// update, an insert and a move on a 200-block note, to the durable commit, with their outbox rows)
// against the same writes by hand, p50 and p99 over the iterations.
#include "Notes/StudyNoteDocumentDiff.h"
#include "Notes/StudyNoteEditRebase.h"
#include "Notes/StudyNoteLinkIndex.h"
#include "Notes/StudyNoteRepository.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StudyNoteRows.h"
#include "Stores/LocalStudyNoteRepository.h"

#include "BenchStore.h"
#include "BenchScale.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::bench;

namespace {

// Feeds three groups of benchmarks from one document builder: an editor save and a link graph on
// in-memory repositories, and the same kind of notes in store files under one temporary folder.
// The stored groups write their fixtures through LocalStudyNoteRepository, then read or edit them
// either through it or through prepared statements. The keystroke pair shares KeystrokeBenchEdits,
// so both sides make the same edits, each on a file of its own. Every measured keystroke is
// followed by removing the block it inserted, which the next one depends on.
CardBlock noteBenchParagraph(const QString &text)
{
    return CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(text))};
}

// Block 0 carries the title and the rest numbered sentences. noteCount is the modulus for link
// targets, so it must be positive once there is more than one block; titles of the form Topic n
// with n below noteCount make those links resolve.
StudyNoteDocument noteBenchDocument(const QUuid &noteID, const QString &title, int blockCount, int noteNumber, int noteCount)
{
    StudyNote note;
    note.id = noteID;
    note.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + noteNumber, Qt::UTC);
    note.metadataUpdatedAt = note.createdAt;
    // One order key per block, taken by index in the loop below, so the list order and the key
    // order must agree.
    const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(blockCount);
    QList<StudyNoteBlock> blocks;
    blocks.reserve(blockCount);
    for (int b = 0; b < blockCount; ++b) {
        // One block in five links to another note; one link in ten is broken.
        QString text = b == 0 ? title
                              : QStringLiteral("Paragraph %1 of note %2 explains a term in one or two plain sentences.").arg(b).arg(noteNumber);
        // Links sit at blocks 1, 6, 11 and so on. In a 50-block note that makes ten, of which
        // block 1 names a missing topic. The others spread over the notes: note 3, block 6 of
        // 1,000 notes names Topic (3 * 7 + 6) % 1000 = 27.
        if (b % 5 == 1)
            text += (b % 50 == 1) ? QStringLiteral(" See [[Missing topic %1]].").arg(noteNumber)
                                  : QStringLiteral(" See [[Topic %1#Part|the topic]].").arg((noteNumber * 7 + b) % noteCount);
        blocks.append(StudyNoteBlock{noteID, keys[b], noteBenchParagraph(text), note.createdAt});
    }
    return StudyNoteDocument(note, blocks);
}

// The three states a save works from: the document as stored, the blocks the editor started with,
// and the blocks after editing. The first two hold the same content here.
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
    // The id is kept, so the block counts as changed text and not as one removed and another
    // added.
    scene.edited[100] = CardBlock{scene.edited[100].id, BlockKind::paragraph(ParagraphContent::plain(QStringLiteral("Retyped")))};
    // Inserting shifts what follows: the retyped block now stands at 101, and index 150 holds what
    // was block 149. The swap below therefore exchanges blocks 10 and 149.
    scene.edited.insert(scene.edited.begin() + 50, noteBenchParagraph(QStringLiteral("New line")));
    std::swap(scene.edited[10], scene.edited[150]);
    return scene;
}

// Follows one save through reading the latest document, rebasing the editor's changes on it and
// applying the resulting operations. The latest document equals the stored one, so no foreign edit
// has to be reconciled.
void BM_NoteSave200Blocks(benchmark::State &state)
{
    const NoteSaveScene scene = noteSaveScene();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto makeID = [] { return QUuid::createUuid(); };
    // An optional, so that the repository can be built and destroyed at chosen points inside the
    // loop while the timer is paused.
    std::optional<InMemoryStudyNoteRepository> store;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs the unedited document: applying the operations changes the store,
        // and a second pass over it would rebase onto the first pass's result.
        store.emplace();
        store->putDocument(scene.stored);
        state.ResumeTiming();
        {
            // The value is present because putDocument ran a few lines above. The surrounding
            // block ends the life of this copy and of the outcome while the timer still runs, so
            // their destruction counts as part of the save.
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

// Compares two documents of equal content, as when nobody else has touched the note. Nothing here
// changes the store, so it is filled once before the loop.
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

const int linkBenchNotes = tavrel::bench::benchSize(1000);
constexpr int linkBenchBlocks = 50;

// Shared by the link graph and its baseline, so both see the same notes. Neither writes to it; a
// benchmark that did would alter the input of the ones after it.
const std::shared_ptr<InMemoryStudyNoteRepository> &linkBenchStore()
{
    static const std::shared_ptr<InMemoryStudyNoteRepository> store = [] {
        auto made = std::make_shared<InMemoryStudyNoteRepository>();
        // The titles run from Topic 0 to Topic count - 1, and the same count goes in as the
        // modulus, so the links that are meant to resolve name an existing title.
        for (int n = 0; n < linkBenchNotes; ++n)
            made->putDocument(noteBenchDocument(QUuid::createUuid(), QStringLiteral("Topic %1").arg(n), linkBenchBlocks, n, linkBenchNotes));
        return made;
    }();
    return store;
}

void BM_LinkGraph1000Notes50Blocks(benchmark::State &state)
{
    const LoadStudyNoteLinkGraphUseCase useCase(linkBenchStore());
    // Picks the summary in the middle of the list, which needs at least one note. The lookup is
    // outside the loop and not measured.
    const QUuid noteID = linkBenchStore()->noteSummaries().at(linkBenchNotes / 2).id;
    qsizetype backlinks = 0;
    for (auto _ : state) {
        const StudyNoteLinkGraph graph = useCase.execute(noteID);
        backlinks = graph.backlinks.size();
        benchmark::DoNotOptimize(graph);
    }
    // Comes from the last iteration. At 1,000 notes each topic is named by nine links in the
    // fixture, one for each of the linking blocks 6, 11 up to 46: Topic 500, for example, by block
    // 6 of note 642, since 642 * 7 + 6 = 4,500.
    state.counters["backlinks"] = double(backlinks);
}
BENCHMARK(BM_LinkGraph1000Notes50Blocks)->Unit(benchmark::kMillisecond);

void BM_LinkGraph1000Notes50BlocksBaselineRead(benchmark::State &state)
{
    const auto &store = linkBenchStore();
    for (auto _ : state) {
        qsizetype blocks = 0;
        // Goes through the summaries for the ids and fetches each document. Summing the block
        // counts gives the loop a result that the compiler must keep.
        for (const StudyNoteSummary &summary : store->noteSummaries())
            blocks += store->document(summary.id)->blocks().size();
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(BM_LinkGraph1000Notes50BlocksBaselineRead)->Unit(benchmark::kMillisecond);

// MARK: - The stored notes

QTemporaryDir &storedNoteBenchFolder()
{
    // One folder for all stored fixtures, removed when the process ends. The file names must
    // differ, since each fixture writes its own store.
    static QTemporaryDir folder;
    return folder;
}

void storedNoteBenchExec(sqlite3 *db, const char *sql)
{
    char *message = nullptr;
    // On failure the message is copied before SQLite's buffer is freed, and the exception carries
    // the statement, which tells the caller which one failed.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "unknown";
        sqlite3_free(message);
        throw std::runtime_error(text + " in " + sql);
    }
}

// The scope's notes written through the repository (without outbox: the summaries read no outbox row).
void storedNoteBenchFill(const std::shared_ptr<store::ModelContainer> &container, int notes, int blocks)
{
    const persistence::FixedSelectedScope scope{bench::benchStoreScope};
    LocalStudyNoteRepository repository(container->mainContext(), scope);
    for (int n = 0; n < notes; ++n) {
        const StudyNoteDocument document =
            noteBenchDocument(QUuid::createUuid(), QStringLiteral("Topic %1").arg(n), blocks, n, notes);
        // The note goes in before its blocks. These are gathered and applied in one call per note,
        // not one call per block.
        repository.createNote(document.note());
        QList<StudyNoteBlockOperation> inserts;
        for (const StudyNoteBlock &block : document.blocks())
            inserts.append(StudyNoteBlockOperation::insert(block));
        repository.applyBlockOperations(inserts, document.note().id);
    }
}

const QString &storedNoteSummariesFile()
{
    static const QString path = [] {
        const QString file = storedNoteBenchFolder().filePath(QStringLiteral("summaries.store"));
        // The container is a temporary that ends with this statement, so the fixture is complete
        // and let go before a benchmark opens the file again.
        storedNoteBenchFill(bench::openBenchStore(file), linkBenchNotes, linkBenchBlocks);
        return file;
    }();
    return path;
}

void BM_StoredNoteSummaries1000Notes50Blocks(benchmark::State &state)
{
    // Opened before the loop: the figure covers repeated summaries on an open store, without the
    // cost of opening it.
    const auto container = bench::openBenchStore(storedNoteSummariesFile());
    const persistence::FixedSelectedScope scope{bench::benchStoreScope};
    const LocalStudyNoteRepository repository(container->mainContext(), scope);
    qsizetype count = 0;
    for (auto _ : state) {
        const QList<StudyNoteSummary> summaries = repository.noteSummaries();
        count = summaries.size();
        benchmark::DoNotOptimize(summaries);
    }
    // Should equal linkBenchNotes; a smaller number would mean that the query missed part of the
    // scope.
    state.counters["notes"] = double(count);
}
BENCHMARK(BM_StoredNoteSummaries1000Notes50Blocks)->Unit(benchmark::kMillisecond);

// The same rows' columns stepped through by hand, every value touched, nothing decoded.
void BM_StoredNoteSummaries1000Notes50BlocksBaselineRawRead(benchmark::State &state)
{
    bench::BenchRawDatabase raw(storedNoteSummariesFile());
    // Must outlive the loop. The binding below uses SQLITE_STATIC, so SQLite keeps a pointer to
    // these bytes and makes no copy.
    const QByteArray scope = bench::benchStoreScope.toUtf8();
    sqlite3_stmt *notes = nullptr;
    sqlite3_stmt *blocks = nullptr;
    notes = benchPrepare(raw.db, "SELECT \"id\", \"folderId\", \"linkedDeckIdsData\", \"tagsData\", \"propertiesData\", "
                       "\"metadataUpdatedAt\" FROM \"PersistedStudyNote\" WHERE \"scopeId\" = ?1");
    blocks = benchPrepare(raw.db, "SELECT \"noteId\", \"id\", \"orderKey\", \"updatedAt\", \"payloadData\" "
                       "FROM \"PersistedStudyNoteBlock\" WHERE \"scopeId\" = ?1");
    std::int64_t rows = 0;
    for (auto _ : state) {
        std::int64_t bytes = 0;
        // Set back in each iteration, so the counter reports a single pass: 1,000 notes and 50,000
        // blocks make 51,000 rows at full size.
        rows = 0;
        for (sqlite3_stmt *statement : {notes, blocks}) {
            sqlite3_bind_text(statement, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
            const int columns = sqlite3_column_count(statement);
            while (benchStepRow(statement)) {
                ++rows;
                for (int c = 0; c < columns; ++c) {
                    // The blob is asked for before its size: sqlite3_column_blob may convert the
                    // value, and sqlite3_column_bytes then gives the length of that converted
                    // form.
                    benchmark::DoNotOptimize(sqlite3_column_blob(statement, c));
                    bytes += sqlite3_column_bytes(statement, c);
                }
            }
            // A statement has to be reset before it can be bound again, which the next iteration
            // does.
            sqlite3_reset(statement);
        }
        benchmark::DoNotOptimize(bytes);
    }
    // Statements are finalised while the connection is still open; raw was declared before them
    // and is destroyed when the function returns.
    sqlite3_finalize(notes);
    sqlite3_finalize(blocks);
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_StoredNoteSummaries1000Notes50BlocksBaselineRawRead)->Unit(benchmark::kMillisecond);

constexpr int keystrokeBenchBlocks = 200;
constexpr int keystrokeBenchIterations = 400;

// One 200-block note in a store file of its own, for each side of the comparison.
struct KeystrokeBenchNote {
    QString file;
    QUuid noteID;
    QList<StudyNoteBlock> blocks; // in order
};

// Writes the note and its blocks through the repository with an outbox attached, unlike
// storedNoteBenchFill, so the content outbox takes part from the start. The container is released
// on return and the caller opens the file afresh.
KeystrokeBenchNote keystrokeBenchNote(const QString &name)
{
    KeystrokeBenchNote made;
    made.file = storedNoteBenchFolder().filePath(name);
    const auto container = bench::openBenchStore(made.file);
    const persistence::FixedSelectedScope scope{bench::benchStoreScope};
    // Outbox and repository work on the same container's main context and the same scope. The
    // repository is given the outbox by address, so the outbox is declared first and outlives it.
    StoredContentOutbox outbox(container->mainContext(), scope, bench::benchStoreNow);
    LocalStudyNoteRepository repository(container->mainContext(), scope, {&outbox, {}});
    const StudyNoteDocument document =
        noteBenchDocument(QUuid::createUuid(), QStringLiteral("Long note"), keystrokeBenchBlocks, 0, 1);
    repository.createNote(document.note());
    QList<StudyNoteBlockOperation> inserts;
    for (const StudyNoteBlock &block : document.blocks())
        inserts.append(StudyNoteBlockOperation::insert(block));
    repository.applyBlockOperations(inserts, document.note().id);
    made.noteID = document.note().id;
    // Kept for the edits, which pick blocks by index and compute new order keys from their
    // neighbours.
    made.blocks = document.blocks();
    return made;
}

// One keystroke's edits: block 100 retyped, a new block after block 50, block 10 moved after block
// 150 (and back on the next keystroke, so no key grows).
struct KeystrokeBenchEdits {
    // Ids and keys are worked out once, before any timing, and reused by every keystroke. The two
    // block ids stay the same throughout; only the inserted block gets a new id each time.
    QUuid retyped;
    QUuid moved;
    FractionalOrderKey insertedKey;
    FractionalOrderKey movedAway;
    FractionalOrderKey movedBack;

    // Reads blocks up to index 151, so the note needs at least 152. The inserted key lies between
    // blocks 50 and 51 and can serve every keystroke because the block holding it is removed
    // before the next one.
    explicit KeystrokeBenchEdits(const KeystrokeBenchNote &note)
        : retyped(note.blocks[100].id()), moved(note.blocks[10].id()),
          insertedKey(FractionalOrderKey::between(note.blocks[50].orderKey, note.blocks[51].orderKey)),
          movedAway(FractionalOrderKey::between(note.blocks[150].orderKey, note.blocks[151].orderKey)),
          movedBack(note.blocks[10].orderKey)
    {
    }

    // The keystroke number is part of the text, so each update writes a payload that differs from
    // the stored one and cannot pass as unchanged.
    [[nodiscard]] CardBlock retypedBlock(int keystroke) const
    {
        return CardBlock{retyped, BlockKind::paragraph(ParagraphContent::plain(
                                      QStringLiteral("Retyped paragraph, keystroke %1").arg(keystroke)))};
    }
    [[nodiscard]] const FractionalOrderKey &moveKey(int keystroke) const
    {
        // Keystroke 0 moves the block away, keystroke 1 brings it back, and so on. Every keystroke
        // is thus a real move, between two keys computed in advance.
        return keystroke % 2 == 0 ? movedAway : movedBack;
    }
};

// Takes the samples by value because it sorts them. At least one is needed: with none, size() - 1
// would wrap round and the lookup would read outside the vector.
void storedNoteBenchPercentiles(benchmark::State &state, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    // The index is q times the count, cut to a whole number and held below the end. With 400
    // samples p50 reads index 200 and p99 index 396. Samples are in seconds, hence the factor 1e3
    // for milliseconds.
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, std::size_t(q * double(samples.size())))]; };
    state.counters["p50_ms"] = at(0.50) * 1e3;
    state.counters["p99_ms"] = at(0.99) * 1e3;
}

void BM_StoredNoteKeystroke200Blocks(benchmark::State &state)
{
    const KeystrokeBenchNote note = keystrokeBenchNote(QStringLiteral("keystroke.store"));
    const KeystrokeBenchEdits edits(note);
    // A second open of the file, after the fixture's own container is gone. It stays open over all
    // keystrokes, so opening is not measured.
    const auto container = bench::openBenchStore(note.file);
    const persistence::FixedSelectedScope scope{bench::benchStoreScope};
    StoredContentOutbox outbox(container->mainContext(), scope, bench::benchStoreNow);
    LocalStudyNoteRepository repository(container->mainContext(), scope, {&outbox, {}});
    std::vector<double> samples;
    int keystroke = 0;
    for (auto _ : state) {
        // Chosen here and not left to noteBenchParagraph, which makes a random id, because the
        // block has to be found again to remove it.
        const QUuid inserted = QUuid::createUuid();
        const QList<StudyNoteBlockOperation> operations{
            StudyNoteBlockOperation::update(edits.retyped, edits.retypedBlock(keystroke), bench::benchStoreNow()),
            StudyNoteBlockOperation::insert(StudyNoteBlock{note.noteID, edits.insertedKey,
                                                           noteBenchParagraph(QStringLiteral("New line")),
                                                           bench::benchStoreNow()}),
            StudyNoteBlockOperation::move(edits.moved, edits.moveKey(keystroke), bench::benchStoreNow())};
        QList<StudyNoteBlockOperation> withID = operations;
        // Index 1 is the insert in the list above. If the order of the operations changes,
        // std::get throws on the wrong alternative.
        std::get<StudyNoteBlockOperation::Insert>(withID[1].value).block.block.id = inserted;
        // Building the operations lies before the clock and the removal after it, so the sample
        // holds the repository call alone.
        const auto start = std::chrono::steady_clock::now();
        repository.applyBlockOperations(withID, note.noteID);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        // The note stays at 200 blocks: the next keystroke inserts afresh. Not timed.
        repository.applyBlockOperations({StudyNoteBlockOperation::remove(inserted)}, note.noteID);
        // Drives both the retyped text and the direction of the move, so it has to advance by one
        // per iteration.
        ++keystroke;
    }
    storedNoteBenchPercentiles(state, std::move(samples));
}
BENCHMARK(BM_StoredNoteKeystroke200Blocks)->UseManualTime()->Iterations(tavrel::bench::benchIterations(keystrokeBenchIterations))->Unit(benchmark::kMicrosecond);

// The same writes by hand: the note and its blocks read, the three block rows written, each one's
// outbox row looked up (with its known revision and conflict) and upserted, the scope's change
// counter raised, one commit.
class KeystrokeBenchHandWritten {
public:
    // Prepares all statements once, so a timed keystroke pays for binding, stepping and resetting
    // but not for parsing SQL. The moved block's payload is encoded here as well, since a move
    // leaves it unchanged.
    KeystrokeBenchHandWritten(const QString &file, const KeystrokeBenchNote &note)
        : m_raw(file), m_movedPayload(persistence::EncodedStudyNoteBlock::encode(note.blocks[10].block).payloadData)
    {
        // Has to run outside a transaction, where changes to the synchronous and foreign key
        // settings take effect.
        benchExec(m_raw.db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
        // Comes before the first prepare: SQL functions belong to one connection, and SQLite
        // resolves them while it compiles a statement.
        store::detail::registerDerivedFunctions(m_raw.db, bench::benchStoreOptions().derivedTables);
        prepare(m_noteRow, "SELECT \"_pk\" FROM \"PersistedStudyNote\" WHERE \"scopedKey\" = ?1");
        prepare(m_blockRows, "SELECT \"_pk\", \"_version\", \"scopedKey\", \"scopeId\", \"id\", \"noteId\", "
                             "\"orderKey\", \"blockType\", \"payloadData\", \"updatedAt\", \"note\" "
                             "FROM \"PersistedStudyNoteBlock\" WHERE \"scopeId\" = ?1 AND \"noteId\" = ?2");
        prepare(m_update, "UPDATE \"PersistedStudyNoteBlock\" SET \"payloadData\" = ?2, \"blockType\" = ?3, "
                          "\"updatedAt\" = ?4, \"_version\" = \"_version\" + 1 WHERE \"scopedKey\" = ?1");
        prepare(m_move, "UPDATE \"PersistedStudyNoteBlock\" SET \"orderKey\" = ?2, \"updatedAt\" = ?3, "
                        "\"_version\" = \"_version\" + 1 WHERE \"scopedKey\" = ?1");
        prepare(m_insert, "INSERT INTO \"PersistedStudyNoteBlock\" (\"scopedKey\", \"scopeId\", \"id\", \"noteId\", "
                          "\"orderKey\", \"blockType\", \"payloadData\", \"updatedAt\", \"note\") "
                          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        prepare(m_delete, "DELETE FROM \"PersistedStudyNoteBlock\" WHERE \"scopedKey\" = ?1");
        prepare(m_outboxRow, "SELECT \"_pk\" FROM \"PersistedContentOutboxEntry\" WHERE \"scopedEntityKey\" = ?1");
        prepare(m_knownRevision, "SELECT \"_pk\" FROM \"PersistedKnownRevision\" WHERE \"scopedEntityKey\" = ?1");
        prepare(m_conflict, "SELECT \"_pk\" FROM \"PersistedSyncConflict\" WHERE \"scopedEntityKey\" = ?1");
        // RETURNING hands back the raised counter in the same statement, sparing a separate read.
        // A scope without a sync state row yields no row, which keystroke treats as an error.
        prepare(m_generation, "UPDATE \"PersistedSyncState\" SET \"dirtyGeneration\" = \"dirtyGeneration\" + 1, "
                              "\"_version\" = \"_version\" + 1 WHERE \"scopeId\" = ?1 RETURNING \"dirtyGeneration\"");
        // A first change to a block inserts its outbox row; a later one hits the conflict on
        // scopedEntityKey and overwrites it in place, with a new mutation id and generation.
        // Scope, kind, entity and parent are left out of the update because they do not change for
        // a given key.
        prepare(m_stage,
                "INSERT INTO \"PersistedContentOutboxEntry\" (\"scopedEntityKey\", \"scopeId\", \"clientMutationId\", "
                "\"kind\", \"entityId\", \"op\", \"parentId\", \"position\", \"updatedAt\", \"payloadData\", "
                "\"deferredForMedia\", \"dirtyGeneration\") VALUES (?1, ?2, ?3, 'studyNoteBlock', ?4, 'upsert', ?5, ?6, "
                "?7, ?8, 0, ?9) ON CONFLICT(\"scopedEntityKey\") DO UPDATE SET \"clientMutationId\" = excluded.\"clientMutationId\", "
                "\"op\" = 'upsert', \"position\" = excluded.\"position\", \"updatedAt\" = excluded.\"updatedAt\", "
                "\"payloadData\" = excluded.\"payloadData\", \"dirtyGeneration\" = excluded.\"dirtyGeneration\", "
                "\"_version\" = \"_version\" + 1");
    }
    ~KeystrokeBenchHandWritten()
    {
        // Runs before the members are destroyed, so the connection in m_raw is still open while
        // its statements are released.
        for (sqlite3_stmt *statement : m_statements)
            sqlite3_finalize(statement);
    }
    // A copy would hold the same statement pointers and finalise them a second time.
    KeystrokeBenchHandWritten(const KeystrokeBenchHandWritten &) = delete;
    KeystrokeBenchHandWritten &operator=(const KeystrokeBenchHandWritten &) = delete;

    // Does the whole keystroke in one transaction: reads, three block writes, then the outbox
    // rows. A failing statement throws, and the benchmark stops there.
    void keystroke(const KeystrokeBenchNote &note, const KeystrokeBenchEdits &edits, int number, const QUuid &inserted)
    {
        const QString scope = bench::benchStoreScope;
        // Milliseconds times 1,000, so the bound time is in microseconds: 1,700,000,000,000 ms
        // becomes 1,700,000,000,000,000.
        const std::int64_t now = bench::benchStoreNow().toMSecsSinceEpoch() * 1000;
        storedNoteBenchExec(m_raw.db, "BEGIN IMMEDIATE");
        bindText(m_noteRow, 1, persistence::ScopedKeys::scopedKey(scope, note.noteID));
        if (!benchStepRow(m_noteRow))
            benchSQLiteFailed(m_raw.db, "the edited note's row is missing");
        // The new block's note column refers to the note by this row number, not by its UUID. It
        // is read out before the reset, after which the column values are gone.
        const std::int64_t notePK = sqlite3_column_int64(m_noteRow, 0);
        sqlite3_reset(m_noteRow);
        bindText(m_blockRows, 1, scope);
        bindUuid(m_blockRows, 2, note.noteID);
        std::int64_t read = 0;
        // Column 8, counted from 0, is payloadData. Adding up its size makes the loop visit every
        // block row and gives a result to keep.
        while (benchStepRow(m_blockRows))
            read += sqlite3_column_bytes(m_blockRows, 8);
        benchmark::DoNotOptimize(read);
        sqlite3_reset(m_blockRows);

        // Encoding belongs to the keystroke and is timed with it; the result is used twice, for
        // the block row and for its outbox row.
        const persistence::EncodedStudyNoteBlock retyped = persistence::EncodedStudyNoteBlock::encode(edits.retypedBlock(number));
        bindText(m_update, 1, persistence::ScopedKeys::scopedKey(scope, edits.retyped));
        bindBytes(m_update, 2, retyped.payloadData);
        bindText(m_update, 3, retyped.blockType);
        sqlite3_bind_int64(m_update, 4, now);
        run(m_update);

        CardBlock insertedBlock = noteBenchParagraph(QStringLiteral("New line"));
        // Replaces the random id from noteBenchParagraph with the caller's, which removeBlock is
        // given afterwards.
        insertedBlock.id = inserted;
        const persistence::EncodedStudyNoteBlock fresh = persistence::EncodedStudyNoteBlock::encode(insertedBlock);
        bindText(m_insert, 1, persistence::ScopedKeys::scopedKey(scope, inserted));
        bindText(m_insert, 2, scope);
        bindUuid(m_insert, 3, inserted);
        bindUuid(m_insert, 4, note.noteID);
        bindText(m_insert, 5, edits.insertedKey.rawValue());
        bindText(m_insert, 6, fresh.blockType);
        bindBytes(m_insert, 7, fresh.payloadData);
        sqlite3_bind_int64(m_insert, 8, now);
        sqlite3_bind_int64(m_insert, 9, notePK);
        run(m_insert);

        // Changes the order key and time alone. The payload column stays as it is, so none is
        // bound.
        bindText(m_move, 1, persistence::ScopedKeys::scopedKey(scope, edits.moved));
        bindText(m_move, 2, edits.moveKey(number).rawValue());
        sqlite3_bind_int64(m_move, 3, now);
        run(m_move);

        // An outbox row carries position and payload together, whichever of them changed: the
        // retyped block sends its old position, the moved one its old payload. The reference
        // members point at values that live to the end of this method.
        const struct {
            QUuid id;
            const QString &position;
            const QByteArray &payload;
        } staged[] = {{edits.retyped, note.blocks[100].orderKey.rawValue(), retyped.payloadData},
                      {inserted, edits.insertedKey.rawValue(), fresh.payloadData},
                      {edits.moved, edits.moveKey(number).rawValue(), m_movedPayload}};
        for (const auto &change : staged) {
            const QString key = persistence::ScopedKeys::scopedEntityKey(scope, u"studyNoteBlock", change.id);
            // The answers are thrown away, as the upsert works without them; the three lookups are
            // there for their cost. Finding no row is normal.
            for (sqlite3_stmt *lookup : {m_outboxRow, m_knownRevision, m_conflict}) {
                bindText(lookup, 1, key);
                benchmark::DoNotOptimize(benchStepRow(lookup));
                sqlite3_reset(lookup);
            }
            // Raised once per change, not once per keystroke, so each outbox row gets a generation
            // of its own: from 7 the three rows get 8, 9 and 10.
            bindText(m_generation, 1, scope);
            if (!benchStepRow(m_generation))
                benchSQLiteFailed(m_raw.db, "the scope's sync state row is missing");
            const std::int64_t generation = sqlite3_column_int64(m_generation, 0);
            // SQLite makes all changes of a RETURNING statement in its first step, so resetting
            // after one row keeps the raised counter.
            sqlite3_reset(m_generation);
            bindText(m_stage, 1, key);
            bindText(m_stage, 2, scope);
            bindUuid(m_stage, 3, QUuid::createUuid());
            bindUuid(m_stage, 4, change.id);
            bindUuid(m_stage, 5, note.noteID);
            bindText(m_stage, 6, change.position);
            sqlite3_bind_int64(m_stage, 7, now);
            bindBytes(m_stage, 8, change.payload);
            sqlite3_bind_int64(m_stage, 9, generation);
            run(m_stage);
        }
        // One commit covers the block rows, their outbox rows and the counter, so they become
        // visible together.
        storedNoteBenchExec(m_raw.db, "COMMIT");
    }

    // Runs outside any explicit transaction and so commits by itself. It is called after the clock
    // has stopped and brings the note back to 200 blocks, leaving the inserted order key free for
    // the next keystroke.
    void removeBlock(const QUuid &id)
    {
        bindText(m_delete, 1, persistence::ScopedKeys::scopedKey(bench::benchStoreScope, id));
        run(m_delete);
    }

private:
    // Takes the member by reference, fills it and also records it in m_statements, so a statement
    // prepared this way is finalised by the destructor.
    void prepare(sqlite3_stmt *&statement, const char *sql)
    {
        if (sqlite3_prepare_v2(m_raw.db, sql, -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string(sqlite3_errmsg(m_raw.db)) + " in " + sql);
        m_statements.push_back(statement);
    }
    // For statements that return no rows: anything but SQLITE_DONE throws, a row included. The
    // reset makes the statement ready for the next binding.
    void run(sqlite3_stmt *statement)
    {
        if (sqlite3_step(statement) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_raw.db));
        sqlite3_reset(statement);
    }
    void bindText(sqlite3_stmt *statement, int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text at once, which is needed because utf8 is
        // gone when this function returns.
        sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    static void bindBytes(sqlite3_stmt *statement, int index, const QByteArray &bytes)
    {
        // Copied too, so a caller may bind a temporary and need not keep it alive until the
        // statement runs.
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    static void bindUuid(sqlite3_stmt *statement, int index, const QUuid &id)
    {
        // The 16 bytes in big-endian field order, so their hex digits read in the same order as
        // the UUID's text form.
        const QByteArray bytes = id.toRfc4122();
        sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }

    // Declared first and therefore destroyed last among the members.
    bench::BenchRawDatabase m_raw;
    QByteArray m_movedPayload; // read with the note's blocks
    // The list the destructor walks; the named pointers below refer to the same statements and do
    // not own them separately.
    std::vector<sqlite3_stmt *> m_statements;
    sqlite3_stmt *m_noteRow = nullptr;
    sqlite3_stmt *m_blockRows = nullptr;
    sqlite3_stmt *m_update = nullptr;
    sqlite3_stmt *m_move = nullptr;
    sqlite3_stmt *m_insert = nullptr;
    sqlite3_stmt *m_delete = nullptr;
    sqlite3_stmt *m_outboxRow = nullptr;
    sqlite3_stmt *m_knownRevision = nullptr;
    sqlite3_stmt *m_conflict = nullptr;
    sqlite3_stmt *m_generation = nullptr;
    sqlite3_stmt *m_stage = nullptr;
};

// Runs the same loop as the repository benchmark, with the same edits, alternation and removal, so
// the two sets of percentiles can be set side by side.
void BM_StoredNoteKeystroke200BlocksBaselineHandWritten(benchmark::State &state)
{
    const KeystrokeBenchNote note = keystrokeBenchNote(QStringLiteral("keystroke-raw.store"));
    const KeystrokeBenchEdits edits(note);
    // Opens its connection after the fixture's container is gone and keeps it, with the prepared
    // statements, for the whole run.
    KeystrokeBenchHandWritten raw(note.file, note);
    std::vector<double> samples;
    int keystroke = 0;
    for (auto _ : state) {
        const QUuid inserted = QUuid::createUuid();
        const auto start = std::chrono::steady_clock::now();
        raw.keystroke(note, edits, keystroke, inserted);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        // Left out of the sample, as in the repository benchmark, and needed before the next
        // keystroke reuses the inserted key.
        raw.removeBlock(inserted);
        ++keystroke;
    }
    storedNoteBenchPercentiles(state, std::move(samples));
}
BENCHMARK(BM_StoredNoteKeystroke200BlocksBaselineHandWritten)
    ->UseManualTime()
    ->Iterations(tavrel::bench::benchIterations(keystrokeBenchIterations))
    ->Unit(benchmark::kMicrosecond);

} // namespace
