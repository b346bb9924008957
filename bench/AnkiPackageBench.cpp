// A large Anki package, made once per process and kept in a temporary file: 100,000 notes in nested
// decks ("Medicine::Anatomy::Chapter 1::Lab" and the levels above), of a basic, a two-template and a
// cloze note type, with bold, italic, lists, formulas and cloze deletions in their fields, and 2,000
// distinct images of about 100 KB, one named on every note. Each figure beside its floor in the same run:
// - preview: the picked file read, the package read and mapped and its preview built, against
//   reading the file, libzip inflating every entry and the reader's three SELECTs stepped over the
//   same collection file with plain SQLite;
// - apply: the previewed session stored through the import controller off the main thread, with the
//   window's longest stall; its steps one by one on the main thread (images, building, the save and
//   within it the repository's createContent) to show where the time goes;
// - export: the imported library written as an Anki package by our writer, against the same rows
//   inserted with prepared statements in one transaction and libzip deflating the same entries.
// Preview and apply report the most memory they held beyond what the process held before, over the
// package file's size ("peak_over_file").
#include "ImportApplyStall.h"
#include "InterchangeBenchLibrary.h"

#include "AnkiPackageFixture.h"
#include "BenchSQLite.h"

#include "Interchange/Anki/AnkiExportRows.h"
#include "Interchange/Anki/AnkiPackageWriter.h"
#include "Interchange/ForeignDeckFormats.h"
#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "BenchScale.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace tavrel;
using namespace tavrel::bench;

namespace {

constexpr int ankiBenchFullNotes = 100'000;
const int ankiBenchImages = tavrel::bench::benchSize(2'000);
constexpr int ankiBenchImageSide = interchangeBenchImageSide; // about 100 KB of noise as PNG, as in the other interchange benchmarks
constexpr std::int64_t ankiBenchBasicType = 1'400'000'000'001;
constexpr std::int64_t ankiBenchReversedType = 1'400'000'000'002;
constexpr std::int64_t ankiBenchClozeType = 1'400'000'000'003;

const char *const ankiBenchSubjects[] = {"Anatomy", "Physiology", "Pharmacology", "Pathology"};

// The deck names, deepest levels among them: each subject, its five chapters, and a lab under the first.
QStringList ankiBenchDeckNames()
{
    QStringList names;
    for (const char *subject : ankiBenchSubjects) {
        const QString top = QStringLiteral("Medicine::") + QLatin1String(subject);
        names.append(top);
        for (int chapter = 1; chapter <= 5; ++chapter)
            names.append(top + QStringLiteral("::Chapter %1").arg(chapter));
        names.append(top + QStringLiteral("::Chapter 1::Lab"));
    }
    return names;
}

std::string ankiBenchModels()
{
    nlohmann::json models = nlohmann::json::object();
    nlohmann::json basic = ankitest::ankiFixtureBasicModel();
    basic["id"] = ankiBenchBasicType;
    nlohmann::json reversed = ankitest::ankiFixtureModel(
        "Basic (and reversed card)", 0, {QStringLiteral("Front"), QStringLiteral("Back")},
        {{"{{Front}}", "{{FrontSide}}\n\n<hr id=answer>\n\n{{Back}}"},
         {"{{Back}}", "{{FrontSide}}\n\n<hr id=answer>\n\n{{Front}}"}});
    reversed["id"] = ankiBenchReversedType;
    nlohmann::json cloze = ankitest::ankiFixtureClozeModel();
    cloze["id"] = ankiBenchClozeType;
    models[std::to_string(ankiBenchBasicType)] = basic;
    models[std::to_string(ankiBenchReversedType)] = reversed;
    models[std::to_string(ankiBenchClozeType)] = cloze;
    return models.dump();
}

QString ankiBenchImageName(int note) { return QStringLiteral("micrograph-%1.png").arg(note % ankiBenchImages); }

// Note `n`'s type and fields: four in five basic, one in twenty with a reversed card, the rest cloze
// (every other one with a second deletion); a formula on every tenth, an image on every note.
std::pair<std::int64_t, QStringList> ankiBenchNote(int n)
{
    const QString number = QString::number(n);
    const QString image = QStringLiteral("<img src=\"") + ankiBenchImageName(n) + QStringLiteral("\">");
    const QString formula = n % 10 == 9 ? QStringLiteral(" \\(\\Delta G = \\Delta H - T\\Delta S + %1\\)").arg(number)
                                        : QString();
    switch (n % 20) {
    case 0:
        return {ankiBenchReversedType,
                {QStringLiteral("<b>Enzyme %1</b> of the Krebs cycle").arg(number),
                 QStringLiteral("Catalyses step %1 in the <i>mitochondrial matrix</i>.<br>").arg(number) + image}};
    case 1: case 2: case 3:
        return {ankiBenchClozeType,
                {QStringLiteral("Pathway %1 turns {{c1::glucose}} into ").arg(number) +
                     (n % 2 == 0 ? QStringLiteral("{{c2::pyruvate::a three-carbon acid}}") : QStringLiteral("pyruvate")) +
                     QStringLiteral(" in the <b>cytoplasm</b>.") + formula,
                 QStringLiteral("<ul><li>Glycolysis yields two ATP net.</li><li>No oxygen needed.</li></ul>") + image}};
    default:
        return {ankiBenchBasicType,
                {QStringLiteral("What does <b>organelle %1</b> do in the cell, and where is it found?").arg(number) + formula,
                 QStringLiteral("<ul><li>It makes energy for process %1</li><li>It sits <i>beside</i> the nucleus "
                                "in most eukaryotic cells.</li></ul>").arg(number) + image}};
    }
}

[[noreturn]] void ankiBenchFailed(const char *what, const char *why = "")
{
    std::fprintf(stderr, "bench: the Anki benchmark failed to %s: %s\n", what, why);
    std::abort();
}

void ankiBenchExec(sqlite3 *db, const char *sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("bench SQL failed: ") + sqlite3_errmsg(db));
}

// The collection database as Anki lays it out, filled in one transaction.
QByteArray ankiBenchCollection(const QString &path, qint64 &cardCount)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        benchSQLiteFailed(db, "making the collection");
    ankiBenchExec(db, ankitest::ankiFixtureSchema());
    ankiBenchExec(db, "BEGIN");
    const QStringList deckNames = ankiBenchDeckNames();
    nlohmann::json decks = nlohmann::json::object();
    decks["1"] = {{"id", 1}, {"name", "Default"}};
    for (qsizetype d = 0; d < deckNames.size(); ++d)
        decks[std::to_string(1'300'000'000'000 + d)] = {{"id", 1'300'000'000'000 + d}, {"name", deckNames[d].toStdString()}};
    sqlite3_stmt *s = benchPrepare(db, "INSERT INTO col VALUES (1,0,0,0,11,0,0,0,'{}',?1,?2,'{}','{}')");
    const std::string models = ankiBenchModels();
    const std::string deckText = decks.dump();
    sqlite3_bind_text(s, 1, models.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(s, 2, deckText.c_str(), -1, SQLITE_TRANSIENT);
    benchStepDone(s);
    sqlite3_finalize(s);

    sqlite3_stmt *note = benchPrepare(db, "INSERT INTO notes VALUES (?1,?2,?3,0,-1,?4,?5,'',0,0,'')");
    sqlite3_stmt *card = benchPrepare(db, "INSERT INTO cards VALUES (?1,?2,?3,?4,0,-1,0,0,?5,0,0,0,0,0,0,0,0,'')");
    std::int64_t cardID = 1'200'000'000'000;
    cardCount = 0;
    const int notes = interchangeBenchCardCount(ankiBenchFullNotes);
    for (int n = 0; n < notes; ++n) {
        const auto [type, fields] = ankiBenchNote(n);
        const std::int64_t noteID = 1'100'000'000'000 + n;
        const QByteArray guid = QByteArray::number(n, 36);
        const QByteArray tags = n % 4 == 0 ? QByteArray(" biology chapter-") + QByteArray::number(n / 400) + ' '
                                           : QByteArray(" biology ");
        const QByteArray flds = ankitest::ankiFields(fields).toUtf8();
        sqlite3_bind_int64(note, 1, noteID);
        sqlite3_bind_text(note, 2, guid.constData(), int(guid.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(note, 3, type);
        sqlite3_bind_text(note, 4, tags.constData(), int(tags.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(note, 5, flds.constData(), int(flds.size()), SQLITE_TRANSIENT);
        benchStepDone(note);
        const int ordinals = type == ankiBenchReversedType || (type == ankiBenchClozeType && n % 2 == 0) ? 2 : 1;
        for (int ord = 0; ord < ordinals; ++ord) {
            sqlite3_bind_int64(card, 1, cardID++);
            sqlite3_bind_int64(card, 2, noteID);
            sqlite3_bind_int64(card, 3, 1'300'000'000'000 + n % deckNames.size());
            sqlite3_bind_int64(card, 4, ord);
            sqlite3_bind_int64(card, 5, n);
            benchStepDone(card);
            ++cardCount;
        }
    }
    sqlite3_finalize(note);
    sqlite3_finalize(card);
    ankiBenchExec(db, "COMMIT");
    sqlite3_close(db);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ankiBenchFailed("read the collection back");
    return file.readAll();
}

struct AnkiBenchPackage {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Medicine.apkg"));
    qint64 fileBytes = 0;
    qint64 cardCount = 0;

    AnkiBenchPackage()
    {
        ankitest::AnkiFixturePackage package;
        package.collections.append({QStringLiteral("collection.anki2"),
                                    ankiBenchCollection(dir.filePath(QStringLiteral("collection.anki2")), cardCount)});
        QFile::remove(dir.filePath(QStringLiteral("collection.anki2")));
        nlohmann::json media = nlohmann::json::object();
        for (int i = 0; i < ankiBenchImages; ++i) {
            package.mediaFiles.append({QString::number(i), interchangeBenchImage(std::uint32_t(i) + 7U, ankiBenchImageSide)});
            media[std::to_string(i)] = ankiBenchImageName(i).toStdString();
        }
        package.mediaMap = QByteArray::fromStdString(media.dump());
        const QByteArray bytes = ankitest::ankiPackageBytes(package);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
            ankiBenchFailed("write the package");
        fileBytes = bytes.size();
    }
};

AnkiBenchPackage &ankiBenchPackage()
{
    static AnkiBenchPackage package;
    return package;
}

// The process's resident memory now, in bytes.
std::int64_t ankiBenchResidentBytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return 0;
}

void ankiBenchMemoryCounters(benchmark::State &state, std::int64_t peak)
{
    const AnkiBenchPackage &package = ankiBenchPackage();
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["file_MB"] = double(package.fileBytes) / 1e6;
    state.counters["peak_over_file"] = double(peak) / double(package.fileBytes);
}

// The picked file as the import preparer reads it: from disk, read, mapped, previewed against the
// (empty) library.
ImportSession ankiBenchPreview(InterchangeBenchStore &store)
{
    return store.service().importFile(ankiBenchPackage().path);
}

void BM_AnkiPreview(benchmark::State &state)
{
    const AnkiBenchPackage &package = ankiBenchPackage();
    InterchangeBenchStore store;
    std::int64_t peak = 0;
    std::int64_t held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PeakMemoryProbe probe;
        const std::int64_t before = ankiBenchResidentBytes();
        state.ResumeTiming();
        auto session = std::make_unique<ImportSession>(ankiBenchPreview(store));
        // The preview is shown from here on; the window keeps the session while it is open, so
        // letting it go is not part of the figure.
        state.PauseTiming();
        peak = std::max(peak, probe.peakBytes());
        if (session->preview.cardCount != package.cardCount)
            state.SkipWithError("the preview lost cards");
        malloc_trim(0);
        held = ankiBenchResidentBytes() - before;
        session.reset();
        state.ResumeTiming();
    }
    state.counters["cards"] = double(package.cardCount);
    // What the session itself keeps once read: the part of the peak no reader change can remove.
    state.counters["session_MB"] = double(held) / 1e6;
    ankiBenchMemoryCounters(state, peak);
}

// Reading the file, libzip inflating every entry (the collection into a file of its own), and the
// reader's three SELECTs stepped over that file, every column fetched. Every step is checked (a CRC
// that does not match fails at the entry's close), and the run must have met every entry, note and card.
void BM_AnkiPreviewFloor(benchmark::State &state)
{
    const AnkiBenchPackage &package = ankiBenchPackage();
    const qint64 notes = interchangeBenchCardCount(ankiBenchFullNotes);
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const PeakMemoryProbe probe;
        QTemporaryDir scratch;
        const QString collectionPath = scratch.filePath(QStringLiteral("collection.anki2"));
        state.ResumeTiming();
        QFile in(package.path);
        if (!in.open(QIODevice::ReadOnly))
            ankiBenchFailed("open the package", qPrintable(in.errorString()));
        const QByteArray bytes = in.readAll();
        if (bytes.size() != package.fileBytes)
            ankiBenchFailed("read the whole package");
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (!source)
            ankiBenchFailed("make a zip source", zip_error_strerror(&error));
        zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!archive)
            ankiBenchFailed("open the archive", zip_error_strerror(&error));
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        if (count != ankiBenchImages + 2)
            ankiBenchFailed("find every entry");
        std::int64_t inflatedMedia = 0;
        bool collectionWritten = false;
        char chunk[65536];
        for (zip_int64_t index = 0; index < count; ++index) {
            const char *name = zip_get_name(archive, zip_uint64_t(index), 0);
            if (!name)
                ankiBenchFailed("name an entry", zip_strerror(archive));
            const bool isCollection = std::string(name) == "collection.anki2";
            QFile out(collectionPath);
            if (isCollection && !out.open(QIODevice::WriteOnly))
                ankiBenchFailed("make the collection file", qPrintable(out.errorString()));
            zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(index), 0);
            if (!file)
                ankiBenchFailed("open an entry", zip_strerror(archive));
            QByteArray inflated;
            zip_int64_t read = 0;
            while ((read = zip_fread(file, chunk, sizeof chunk)) > 0) {
                if (!isCollection)
                    inflated.append(chunk, qsizetype(read));
                else if (out.write(chunk, read) != read)
                    ankiBenchFailed("write the collection file", qPrintable(out.errorString()));
            }
            if (read < 0)
                ankiBenchFailed("inflate an entry", zip_error_strerror(zip_file_get_error(file)));
            if (zip_fclose(file) != 0)
                ankiBenchFailed("check an entry's CRC");
            if (isCollection) {
                out.close();
                if (out.error() != QFileDevice::NoError)
                    ankiBenchFailed("write the collection file", qPrintable(out.errorString()));
                collectionWritten = true;
            }
            inflatedMedia += inflated.size();
            benchmark::DoNotOptimize(inflated.data());
        }
        zip_discard(archive);
        zip_error_fini(&error);
        if (!collectionWritten || inflatedMedia == 0)
            ankiBenchFailed("inflate the collection and the media");

        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(collectionPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            benchSQLiteFailed(db, "opening the collection");
        std::int64_t touched = 0;
        std::array<qint64, 3> rows{};
        const std::array<const char *, 3> queries{"SELECT ver, models, decks FROM col LIMIT 1",
                                                  "SELECT id, mid, tags, flds FROM notes",
                                                  "SELECT nid, did, ord FROM cards ORDER BY did, nid, ord"};
        for (std::size_t query = 0; query < queries.size(); ++query) {
            sqlite3_stmt *s = benchPrepare(db, queries[query]);
            const int columns = sqlite3_column_count(s);
            while (benchStepRow(s)) {
                ++rows[query];
                for (int c = 0; c < columns; ++c) {
                    if (sqlite3_column_type(s, c) == SQLITE_TEXT) {
                        benchmark::DoNotOptimize(sqlite3_column_text(s, c));
                        touched += sqlite3_column_bytes(s, c);
                    } else {
                        touched += sqlite3_column_int64(s, c);
                    }
                }
            }
            sqlite3_finalize(s);
        }
        sqlite3_close(db);
        benchmark::DoNotOptimize(touched);
        benchExpectCount("the collection's col rows", rows[0], 1);
        benchExpectCount("the collection's notes", rows[1], notes);
        benchExpectCount("the collection's cards", rows[2], package.cardCount);
        state.PauseTiming();
        peak = std::max(peak, probe.peakBytes());
        state.ResumeTiming();
    }
    ankiBenchMemoryCounters(state, peak);
}

// The session every apply stores: one preview, kept.
const ImportSession &ankiBenchSession()
{
    static const ImportSession session = [] {
        InterchangeBenchStore store;
        return ankiBenchPreview(store);
    }();
    return session;
}

// The service of a pinned scope as the container makes it for an apply: its own repository over the
// scope's context with the content outbox, the store's images and media.
ImportSummary ankiBenchApplyPinned(InterchangeBenchStore &target, PinnedScope &scope, const ImportSession &session,
                                   const ImportApplyObserver &observer)
{
    StoredContentOutbox outbox(scope.context, scope.provider, benchStoreNow);
    LocalDeckRepository::Collaborators with;
    with.outbox = &outbox;
    with.now = benchStoreNow;
    const auto decks = std::make_shared<LocalDeckRepository>(scope.context, scope.provider, std::move(with));
    return target.service(decks).applyImport(session, observer);
}

void BM_AnkiApplyOffMainThread(benchmark::State &state)
{
    const ImportSession &session = ankiBenchSession();
    double longestGap = 0;
    std::int64_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<InterchangeBenchStore>();
        LocalDataScopeProvider selection(LocalDataScope::account(QStringLiteral("bench")));
        QThreadPool pool;
        PinnedScopeRunner runner(target->container, selection, pool);
        PinnedImportApply apply = [&target](PinnedScope &scope, const ImportSession &picked,
                                            const ImportApplyObserver &observer) {
            return ankiBenchApplyPinned(*target, scope, picked, observer);
        };
        {
            InterchangeImportController controller(std::make_shared<BenchSessionInterchange>(session), {},
                                                   pinnedImportApplier(runner, std::move(apply)));
            QTemporaryDir files;
            selectBenchImportFile(controller, files, QStringLiteral("Medicine.apkg"));
            const PeakMemoryProbe probe;
            state.ResumeTiming();
            const MainThreadStall stall = confirmImportTimingMainThread(controller);
            state.PauseTiming();
            peak = std::max(peak, probe.peakBytes());
            longestGap = std::max(longestGap, stall.longestGapMs);
            if (!stall.succeeded)
                state.SkipWithError(controller.errorMessage().value_or(QStringLiteral("the import failed")).toStdString().c_str());
            else if (controller.summary()->cardCount != session.preview.cardCount)
                state.SkipWithError("the import lost cards");
        }
        pool.waitForDone();
        target.reset();
        state.ResumeTiming();
    }
    state.counters["longest_main_step_ms"] = longestGap;
    ankiBenchMemoryCounters(state, peak);
}

double ankiBenchMilliseconds(const QElapsedTimer &clock) { return double(clock.nsecsElapsed()) / 1e6; }

// A store the package was imported into, kept for the export benchmarks once an apply made one.
std::unique_ptr<InterchangeBenchStore> &ankiBenchImportedStore()
{
    // Never destroyed: a static store would be torn down after the application object, at exit,
    // when its contexts and threads can no longer end cleanly.
    static auto *store = new std::unique_ptr<InterchangeBenchStore>();
    return *store;
}

// The apply's steps on the main thread, each timed: the images into the media store, building the
// folders, decks and cards, then the calls of the one save: the repository's createContent (the part
// of the apply that is the repository's) and the cards' image records.
void BM_AnkiApplySteps(benchmark::State &state)
{
    const ImportSession &session = ankiBenchSession();
    double assetsMs = 0;
    double buildMs = 0;
    double createContentMs = 0;
    double attachMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<InterchangeBenchStore>();
        const InterchangeService service = target->service();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        const InterchangeService::StoredImportAssets assets = service.storeImportAssets(session, {});
        assetsMs = ankiBenchMilliseconds(clock);
        clock.restart();
        const InterchangeService::ImportPlan plan = service.buildImport(session, assets);
        buildMs = ankiBenchMilliseconds(clock);
        clock.restart();
        target->repository->createContent(plan.folders, plan.decks, plan.cards);
        createContentMs = ankiBenchMilliseconds(clock);
        clock.restart();
        MediaOwnerships ownerships;
        for (const Flashcard &card : plan.cards) {
            for (const QUuid &attachmentID : card.document.referencedMediaIDs())
                ownerships.emplace_back(attachmentID, MediaOwner::card(card.noteID));
        }
        target->mediaStore.attachEach(ownerships);
        service.markUnownedImportMedia(assets);
        attachMs = ankiBenchMilliseconds(clock);
        state.PauseTiming();
        if (!ankiBenchImportedStore())
            ankiBenchImportedStore() = std::move(target);
        target.reset();
        state.ResumeTiming();
    }
    state.counters["assets_ms"] = assetsMs;
    state.counters["build_ms"] = buildMs;
    state.counters["createContent_ms"] = createContentMs;
    state.counters["attach_ms"] = attachMs;
    state.counters["ours_ms"] = assetsMs + buildMs + attachMs;
}

// The library the package's import made, and that library mapped for export (the whole "Medicine" tree).
struct AnkiBenchLibrary {
    QUuid rootFolder;
    InterchangePackage package;

    AnkiBenchLibrary()
    {
        if (!ankiBenchImportedStore()) {
            ankiBenchImportedStore() = std::make_unique<InterchangeBenchStore>();
            (void)ankiBenchImportedStore()->service().applyImport(ankiBenchSession(), {});
        }
        InterchangeBenchStore &store = *ankiBenchImportedStore();
        auto reader = LocalDeckRepository::readOnly(*store.container, benchStoreScope);
        const QList<Folder> folders = reader->folderSummaries();
        const auto root = std::find_if(folders.begin(), folders.end(), [](const Folder &f) { return !f.parentFolderId; });
        rootFolder = root->id;
        const DomainInterchangeMapper mapper(*store.imageStorage, store.mediaStore, store.hasher);
        package = mapper.exportFolder(folderSubtree(rootFolder, folders), reader->fetchDecks()).package;
    }
};

AnkiBenchLibrary &ankiBenchLibrary()
{
    static AnkiBenchLibrary library;
    return library;
}

// Our writer: the export rows built from the package, the collection made and the package packed.
void BM_AnkiExport(benchmark::State &state)
{
    const AnkiBenchLibrary &library = ankiBenchLibrary();
    const auto formats = makeForeignDeckFormats();
    qint64 bytes = 0;
    for (auto _ : state)
        bytes = formats->writeAnkiPackage(library.package).size();
    state.counters["package_MB"] = double(bytes) / 1e6;
}

// The same rows (as UTF-8, made beforehand) inserted by hand into the same tables with one prepared
// insert per table in one transaction, then the collection file and the same media deflated by libzip.
void BM_AnkiExportFloor(benchmark::State &state)
{
    const AnkiBenchLibrary &library = ankiBenchLibrary();
    const AnkiExportRows rows = buildAnkiExportRows(library.package.folders, library.package.decks, library.package.assets);
    struct NoteText {
        QByteArray guid, tags, fields, sortField;
    };
    std::vector<NoteText> noteTexts;
    noteTexts.reserve(std::size_t(rows.notes.size()));
    for (const AnkiExportNote &note : rows.notes)
        noteTexts.push_back({note.guid.toUtf8(), (u' ' + note.tags + u' ').toUtf8(),
                             (note.fields[0] + QChar(0x1F) + note.fields[1]).toUtf8(), note.sortField.toUtf8()});
    const std::string models = ankiModelsJSON();
    const std::string decks = ankiDecksJSON(rows.decks, 0);
    nlohmann::json mediaNames = nlohmann::json::object();
    for (qsizetype index = 0; index < rows.media.size(); ++index)
        mediaNames[std::to_string(index)] = rows.media[index].filename.toStdString();
    const QByteArray mediaMap = QByteArray::fromStdString(mediaNames.dump());
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir scratch;
        const QString path = scratch.filePath(QStringLiteral("collection.anki2"));
        state.ResumeTiming();
        sqlite3 *db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        ankiBenchExec(db, ankitest::ankiFixtureSchema());
        ankiBenchExec(db, "BEGIN");
        sqlite3_stmt *s = benchPrepare(db, "INSERT INTO col VALUES (1,0,0,0,11,0,0,0,?1,?2,?3,?4,'{}')");
        sqlite3_bind_text(s, 1, ankiCollectionConf().c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, models.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, decks.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 4, ankiDeckOptionsConf().c_str(), -1, SQLITE_STATIC);
        benchStepDone(s);
        sqlite3_finalize(s);
        s = benchPrepare(db, "INSERT INTO notes VALUES (?1,?2,?3,0,-1,?4,?5,?6,?7,0,'')");
        for (qsizetype i = 0; i < rows.notes.size(); ++i) {
            const NoteText &text = noteTexts[std::size_t(i)];
            sqlite3_bind_int64(s, 1, rows.notes[i].id);
            sqlite3_bind_text(s, 2, text.guid.constData(), int(text.guid.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 3, ankiNoteTypeID);
            sqlite3_bind_text(s, 4, text.tags.constData(), int(text.tags.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 5, text.fields.constData(), int(text.fields.size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 6, text.sortField.constData(), int(text.sortField.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s, 7, rows.notes[i].csum);
            benchStepDone(s);
        }
        sqlite3_finalize(s);
        s = benchPrepare(db, "INSERT INTO cards VALUES (?1,?2,?3,?4,0,-1,0,0,?5,0,0,0,0,0,0,0,0,'')");
        for (const AnkiExportCard &card : rows.cards) {
            sqlite3_bind_int64(s, 1, card.id);
            sqlite3_bind_int64(s, 2, card.noteId);
            sqlite3_bind_int64(s, 3, card.deckId);
            sqlite3_bind_int64(s, 4, card.ord);
            sqlite3_bind_int64(s, 5, card.due);
            benchStepDone(s);
        }
        sqlite3_finalize(s);
        ankiBenchExec(db, "COMMIT");
        sqlite3_close(db);
        QFile collection(path);
        (void)collection.open(QIODevice::ReadOnly);
        ZipEntryList entries;
        entries.append({QStringLiteral("collection.anki2"), collection.readAll()});
        for (qsizetype index = 0; index < rows.media.size(); ++index)
            entries.append({QString::number(index), rows.media[index].data});
        entries.append({QStringLiteral("media"), mediaMap});
        benchmark::DoNotOptimize(makeZipArchive(entries));
    }
    state.counters["notes"] = double(rows.notes.size());
}

// The whole export as the library's export runs it, for reference: the repository's reads, the
// mapper and the writer.
void BM_AnkiExportFromLibrary(benchmark::State &state)
{
    AnkiBenchLibrary &library = ankiBenchLibrary();
    for (auto _ : state) {
        InterchangeBenchStore &store = *ankiBenchImportedStore();
        std::shared_ptr<DeckRepository> reader = LocalDeckRepository::readOnly(*store.container, benchStoreScope);
        benchmark::DoNotOptimize(
            store.service(std::move(reader)).exportFolder(library.rootFolder, InterchangeFormat::anki).data.size());
    }
}

// Each figure right before its floor, so a pair is taken minutes apart on a machine whose speed drifts.
void ankiBenchRegister()
{
    benchmark::RegisterBenchmark("BM_AnkiPreview", BM_AnkiPreview)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
    benchmark::RegisterBenchmark("BM_AnkiPreviewFloor", BM_AnkiPreviewFloor)
        ->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
    // An apply of this size takes minutes: one of each.
    benchmark::RegisterBenchmark("BM_AnkiApplyOffMainThread", BM_AnkiApplyOffMainThread)
        ->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1));
    benchmark::RegisterBenchmark("BM_AnkiApplySteps", BM_AnkiApplySteps)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1));
    benchmark::RegisterBenchmark("BM_AnkiExport", BM_AnkiExport)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
    benchmark::RegisterBenchmark("BM_AnkiExportFloor", BM_AnkiExportFloor)->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(5));
    benchmark::RegisterBenchmark("BM_AnkiExportFromLibrary", BM_AnkiExportFromLibrary)
        ->Unit(benchmark::kMillisecond)->Iterations(tavrel::bench::benchIterations(1))->Repetitions(tavrel::bench::benchRepetitions(3));
    // The kept library goes before the process ends, while its store can still close cleanly.
    std::atexit([] { ankiBenchImportedStore().reset(); });
}
[[maybe_unused]] const int ankiBenchRegistered = (ankiBenchRegister(), 0);

} // namespace
