// The learning history store over a library of 100k cards in 500 decks and 1M review records
// (10,000 sessions of 100 reviews, one introduction per card), beside the in-memory twin holding the
// same counts, in one run: committing one rating (p50 and p99 over the iterations), and the review
// summaries that progress reads against decoding every stored review, the read they replace.
#include "LearningHistory/LearningHistoryStore.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Library/InMemoryDeckRepository.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "PlainDeckRows.h"
#include "Stores/StoredLearningHistoryStore.h"
#include "Sync/Outbox/InMemoryInstallationIdentity.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "BenchScale.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <stdexcept>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

const int historyBenchCards = tavrel::bench::benchSize(100'000);
constexpr int historyBenchDecks = 500;
const int historyBenchReviews = tavrel::bench::benchSize(1'000'000);
constexpr int historyBenchSessionLength = 100;
const QString historyBenchScope = QStringLiteral("anonymous:6f1c0f3e-9d7e-4d47-9a38-2b0f9e3f6a11");
// Dates here are offsets from this fixed instant, and the outbox and the deck twin get it as their
// clock, so due and overdue shares don't shift with the day the benchmark runs.
const QDateTime historyBenchNow = QDateTime::fromSecsSinceEpoch(1'773'223'200LL, QTimeZone::utc());
// The two marks are placeholders that SQL replace() looks for in the encoded template. They must
// differ from each other and appear nowhere else in the payload, or a replacement would hit the
// wrong field.
const QUuid historyBenchIdMark = QUuid::fromString(QStringLiteral("11111111-1111-4111-8111-111111111111"));
const QUuid historyBenchSessionMark = QUuid::fromString(QStringLiteral("22222222-2222-4222-8222-222222222222"));

// Runs the SQL and turns a failure into an exception that carries SQLite's message and the
// statement. The message is copied first because SQLite allocated it and it has to go back through
// sqlite3_free before the throw.
void historyBenchExec(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown";
        sqlite3_free(message);
        text += " in ";
        text += sql;
        throw std::runtime_error(text);
    }
}

// Spreads cards over two due groups, by n % 60. Below 30 the interval is one day longer than the
// time since the review, so the card is due tomorrow; from 30 up it fell due 29 days ago. For
// example n = 45 gives an interval of 16 days, reviewed 45 days back.
ReviewState historyBenchState(int n)
{
    ReviewState state;
    state.repetitions = 1 + n % 5;
    state.intervalDays = 1 + n % 30;
    state.lastReviewedAt = historyBenchNow.addSecs(-86'400LL * (n % 60));
    state.dueDate = state.lastReviewedAt->addDays(state.intervalDays);
    return state;
}

// Builds review n from its number alone, apart from the ids passed in. Sessions take 100
// consecutive numbers, so n = 250 lands in session 00000002. Reviews are 7 seconds apart starting
// 90 days before the fixed now; a million of them span about 81 days, so the last still lies in
// the past. An introduction starts from a default state, other reviews from the state of n + 1.
ReviewEvent historyBenchReview(int n, const QUuid &id, const QUuid &unit, bool introduction)
{
    const ReviewState after = historyBenchState(n);
    ReviewEvent event{1,
                      id,
                      unit,
                      QUuid::fromString(QStringLiteral("%1-0000-4000-8000-000000000000").arg(n / historyBenchSessionLength, 8, 16, QLatin1Char('0'))),
                      allCases<ReviewRating>()[std::size_t(n % 4)],
                      SchedulerState::legacySM2(introduction ? ReviewState() : historyBenchState(n + 1)),
                      SchedulerState::legacySM2(after),
                      historyBenchNow.addSecs(-86'400LL * 90 + n * 7LL)};
    return event;
}

// SQL text of a JSON payload template with its id and session replaced per row.
std::string historyBenchTemplate(bool introduction)
{
    // Review 0 is encoded once by the real encoder, so the stored payloads have the shape the
    // store decodes. The id mark fills both the event id and the memory unit, so one replacement
    // changes both; what is not replaced stays the same in each row.
    ReviewEvent event = historyBenchReview(0, historyBenchIdMark, historyBenchIdMark, introduction);
    event.sessionID = historyBenchSessionMark;
    std::string json = ReleaseContractJSON::makeEncoder().encode(event);
    std::string quoted;
    // Doubles single quotes, as an SQL string literal requires: it's becomes it''s.
    for (char c : json) {
        quoted += c;
        if (c == '\'')
            quoted += '\'';
    }
    return "'" + quoted + "'";
}

// The store file: cards through the object store, then the review records in one SQL statement.
const QString &historyBenchFile()
{
    // Static, so the directory lasts until the process ends. Statics are destroyed in reverse
    // order of completed construction, so the opened store, whose setup calls this function, goes
    // before the directory is removed.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(QStringLiteral("history.store"));
        {
            // No derived tables are declared here, which leaves filling the summary table to the
            // later, timed open. The enclosing block releases the context and container before the
            // raw SQLite connection opens the same file.
            store::ContainerOptions options;
            options.indexes = currentIndexDeclarations();
            auto container = store::ModelContainer::open(store::StoreLocation::file(file),
                                                         schemaOf(currentSchemaVersion), nullptr, options);
            auto context = container->mainContext();
            const auto schema = context.schema();
            const std::vector<PersistedDeck> decks =
                persistence::testing::insertPlainDecks(context, historyBenchScope, historyBenchDecks);
            for (int c = 0; c < historyBenchCards; ++c) {
                Flashcard card;
                card.id = QUuid::createUuid();
                // Cards are dealt to the decks in turn: card 1234 goes to deck 234 at position 2.
                card.deckId = decks[std::size_t(c % historyBenchDecks)].id();
                // Each card is its own memory unit, which lets the commit benchmarks pass a card
                // id as the unit of a review.
                card.memoryUnitID = card.id;
                auto row = initFlashcard(schema, card, c / historyBenchDecks, historyBenchScope);
                row.setDeck(decks[std::size_t(c % historyBenchDecks)]);
                context.insert(row.record());
                auto state = initReviewState(schema, historyBenchState(c), historyBenchScope);
                context.insert(state.record());
                state.setCard(row);
                // Saving in batches of 10,000 limits how many unsaved records the context holds.
                // The save after the loop takes the remainder, such as the last 5,000 of 25,000
                // cards.
                if (c % 10'000 == 9'999)
                    context.save();
            }
            context.save();
        }
        sqlite3 *db = nullptr;
        sqlite3_open(file.toUtf8().constData(), &db);
        historyBenchExec(db, "PRAGMA journal_mode=WAL");
        const std::string scope = historyBenchScope.toStdString();
        // Turns the 16-byte id blob into UUID text: hex() gives 32 digits, cut into groups of 8,
        // 4, 4, 4 and 12.
        const std::string hex = "upper(substr(hex(id),1,8)||'-'||substr(hex(id),9,4)||'-'||substr(hex(id),13,4)||'-'||"
                                "substr(hex(id),17,4)||'-'||substr(hex(id),21,12))";
        // SQL counterpart of the session id in historyBenchReview, relying on integer division.
        // Change both together, or newly committed reviews no longer continue the session
        // numbering of the prepared ones.
        const std::string session = "printf('%08x-0000-4000-8000-000000000000', n / "
                                    + std::to_string(historyBenchSessionLength) + ")";
        // Wraps the template in three nested replace() calls, evaluated per row; the arguments
        // appended below close them from the inside out. replace() is case-sensitive, so the marks
        // are searched in upper case, the form expected in the encoded JSON.
        const auto payload = [&](bool introduction) {
            std::string text = "replace(replace(replace(";
            text += historyBenchTemplate(introduction);
            text += ", '" + historyBenchIdMark.toString(QUuid::WithoutBraces).toUpper().toStdString() + "', " + hex;
            text += "), '" + historyBenchSessionMark.toString(QUuid::WithoutBraces).toUpper().toStdString()
                    + "', upper(" + session + "))";
            text += ", '\"rating\":\"good\"', '\"rating\":\"' || (CASE n % 4 WHEN 0 THEN 'again' WHEN 1 THEN 'hard' "
                    "WHEN 2 THEN 'good' ELSE 'easy' END) || '\"')";
            return text;
        };
        // The occurredAt column is filled in microseconds, hence the factor 1000 here and the step
        // of 7,000,000 per row, matching the 7 seconds in historyBenchReview.
        const std::int64_t firstMicros = historyBenchNow.addDays(-90).toMSecsSinceEpoch() * 1000;
        historyBenchExec(db, "BEGIN");
        std::string insert = "INSERT INTO \"PersistedReviewEventRecord\" (\"scopedKey\", \"scopeId\", \"id\", "
                             "\"memoryUnitId\", \"occurredAt\", \"payloadData\", \"transportEnvelopeData\") "
                             "WITH RECURSIVE counter(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM counter WHERE n < ";
        // The counter starts at 0 and the bound applies to the row being extended, so n < count -
        // 1 yields exactly count rows.
        insert += std::to_string(historyBenchReviews - 1);
        // The id is read several times per row: in the scoped key, its own column and the payload.
        // MATERIALIZED fixes each random value once; were the subquery inlined, randomblob could
        // run again per use and the three would disagree. Rows numbered below the card count get
        // the introduction payload.
        insert += "), ids AS MATERIALIZED (SELECT n, randomblob(16) AS id FROM counter) SELECT '" + scope
                  + "|' || lower(" + hex + "), '" + scope + "', id, randomblob(16), "
                  + std::to_string(firstMicros) + " + n * 7000000, CAST(CASE WHEN n < "
                  + std::to_string(historyBenchCards) + " THEN " + payload(true) + " ELSE " + payload(false)
                  + " END AS BLOB), randomblob(700) FROM ids";
        historyBenchExec(db, insert);
        historyBenchExec(db, "COMMIT");
        sqlite3_close(db);
        return file;
    }();
    return path;
}

double historyBenchSeconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The stored history on the prepared file, opened once (the summary table filled at that open).
struct HistoryBenchStored {
    // Members are destroyed in reverse order, so the history goes before the outbox it was built
    // on, and both before the container.
    std::shared_ptr<store::ModelContainer> container;
    FixedSelectedScope scope{historyBenchScope};
    InMemoryInstallationIdentity identity;
    std::unique_ptr<StoredLearningOutbox> outbox;
    std::unique_ptr<StoredLearningHistoryStore> history;
    std::vector<std::pair<QUuid, QUuid>> cards; // card, deck
    double openSeconds = 0;
};

HistoryBenchStored &historyBenchStored()
{
    // Built on first use and shared by the stored benchmarks, so reviews committed by one remain
    // visible to those that run later.
    static HistoryBenchStored stored = [] {
        HistoryBenchStored made;
        // Fetched before the clock starts; otherwise openSeconds would include generating the
        // whole library.
        const QString &file = historyBenchFile();
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        options.derivedTables = currentDerivedTables();
        const auto start = std::chrono::steady_clock::now();
        made.container = store::ModelContainer::open(store::StoreLocation::file(file), schemaOf(currentSchemaVersion),
                                                     nullptr, options);
        made.openSeconds = historyBenchSeconds(start);
        auto context = made.container->mainContext();
        made.outbox = std::make_unique<StoredLearningOutbox>(context, made.scope, made.identity,
                                                             [] { return historyBenchNow; }, QTimeZone::utc());
        made.history = std::make_unique<StoredLearningHistoryStore>(context, made.scope, *made.outbox);
        // The values are read by position, so the order of the requested columns must match the
        // indexes below, and both must hold a UUID because the results are dereferenced unchecked.
        for (const auto &row : context.fetchValues({PersistedFlashcard::entityName.toString(), {}, {}, {}},
                                                   {QStringLiteral("id"), QStringLiteral("deckId")}))
            made.cards.emplace_back(*row.values[0].getIf<QUuid>(), *row.values[1].getIf<QUuid>());
        return made;
    }();
    return stored;
}

// The twin with the same counts: the deck repository twin and the history twin.
struct HistoryBenchTwin {
    std::shared_ptr<InMemoryDeckRepository> decks = std::make_shared<InMemoryDeckRepository>([] { return historyBenchNow; });
    InMemoryLearningHistoryStore history;
    std::vector<std::pair<QUuid, QUuid>> cards;
};

HistoryBenchTwin &historyBenchTwin()
{
    static HistoryBenchTwin twin = [] {
        HistoryBenchTwin made;
        for (int d = 0; d < historyBenchDecks; ++d) {
            Deck deck;
            deck.id = QUuid::createUuid();
            deck.title = QStringLiteral("Deck %1").arg(d);
            QList<Flashcard> cards;
            // At full size this gives 200 cards per deck. States follow the position within the
            // deck, so each deck has the same mix.
            for (int c = 0; c < historyBenchCards / historyBenchDecks; ++c) {
                Flashcard card;
                card.id = QUuid::createUuid();
                card.deckId = deck.id;
                card.memoryUnitID = card.id;
                card.reviewState = historyBenchState(c);
                cards.append(card);
                made.cards.emplace_back(card.id, deck.id);
            }
            made.decks->createDeckWithCards(deck, cards);
        }
        // Reviews go round the cards in passes: at full size card 5 gets reviews 5, 100,005 and so
        // on up to 900,005, ten in all. The first pass holds the introductions.
        for (int n = 0; n < historyBenchReviews; ++n) {
            const auto &card = made.cards[std::size_t(n % historyBenchCards)];
            made.history.appendReviewEvent(historyBenchReview(n, QUuid::createUuid(), card.first, n < historyBenchCards));
        }
        return made;
    }();
    return twin;
}

// Takes the samples by value because it sorts them. The index is the share times the count,
// rounded down: 2,000 samples give index 1,000 for p50 and 1,980 for p99. With no samples no
// counters are set, which also keeps size() - 1 from wrapping. Seconds become milliseconds,
// although the benchmark itself reports microseconds.
void historyBenchPercentiles(benchmark::State &state, std::vector<double> samples)
{
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double share) { return samples[std::min(samples.size() - 1, std::size_t(share * double(samples.size())))]; };
    state.counters["p50_ms"] = at(0.50) * 1e3;
    state.counters["p99_ms"] = at(0.99) * 1e3;
}

void BM_HistoryCommitReview_Stored(benchmark::State &state)
{
    HistoryBenchStored &stored = historyBenchStored();
    state.counters["open_with_summary_fill_s"] = stored.openSeconds;
    // The fixed seed repeats the same sequence of picks in each run, and the twin uses the same
    // one.
    std::mt19937 random(11);
    std::vector<double> samples;
    // Numbering carries on past the prepared reviews, so new events are dated after them.
    int n = historyBenchReviews;
    for (auto _ : state) {
        const auto &[cardID, deckID] = stored.cards[random() % stored.cards.size()];
        Flashcard card;
        card.id = cardID;
        const ReviewEvent event = historyBenchReview(++n, QUuid::createUuid(), cardID, false);
        // The clock starts once the event and card exist, leaving id generation and setup out of
        // the sample.
        const auto start = std::chrono::steady_clock::now();
        const bool saved = stored.history->commitReview(event, event.resultingState, historyBenchState(n), card, deckID,
                                                        QStringLiteral("Europe/Berlin"));
        const double seconds = historyBenchSeconds(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
        if (!saved)
            state.SkipWithError("commit failed");
    }
    historyBenchPercentiles(state, std::move(samples));
}
// Manual time makes the reported figure the one passed to SetIterationTime. The fixed iteration
// count sets both the number of samples and how many reviews are added to the shared store.
BENCHMARK(BM_HistoryCommitReview_Stored)->UseManualTime()->Iterations(tavrel::bench::benchIterations(2000))->Unit(benchmark::kMicrosecond);

// The twin has no committer: a rating there is the deck twin's state write plus the history append.
void BM_HistoryCommitReview_InMemoryTwin(benchmark::State &state)
{
    HistoryBenchTwin &twin = historyBenchTwin();
    std::mt19937 random(11);
    std::vector<double> samples;
    int n = historyBenchReviews;
    for (auto _ : state) {
        const auto &[cardID, deckID] = twin.cards[random() % twin.cards.size()];
        const ReviewEvent event = historyBenchReview(++n, QUuid::createUuid(), cardID, false);
        // Both writes fall inside one sample, since together they stand for one rating.
        const auto start = std::chrono::steady_clock::now();
        twin.decks->updateSchedulerState(event.resultingState, historyBenchState(n), cardID, deckID);
        twin.history.appendReviewEvent(event);
        const double seconds = historyBenchSeconds(start);
        state.SetIterationTime(seconds);
        samples.push_back(seconds);
    }
    historyBenchPercentiles(state, std::move(samples));
}
BENCHMARK(BM_HistoryCommitReview_InMemoryTwin)->UseManualTime()->Iterations(tavrel::bench::benchIterations(2000))->Unit(benchmark::kMicrosecond);

void BM_HistoryReviewSummaries_Stored(benchmark::State &state)
{
    HistoryBenchStored &stored = historyBenchStored();
    for (auto _ : state) {
        const auto summaries = stored.history->reviewSummaries();
        // A lower bound, not an exact count, because the commit benchmark may already have added
        // reviews to this store.
        if (summaries.size() < std::size_t(historyBenchReviews))
            state.SkipWithError("summaries missing");
        benchmark::DoNotOptimize(summaries.data());
    }
}
BENCHMARK(BM_HistoryReviewSummaries_Stored)->Iterations(tavrel::bench::benchIterations(5))->Unit(benchmark::kMillisecond);

void BM_HistoryReviewSummaries_InMemoryTwin(benchmark::State &state)
{
    HistoryBenchTwin &twin = historyBenchTwin();
    for (auto _ : state) {
        // Declared inside the loop, so freeing the result counts towards the measured time, as in
        // the stored variant.
        const auto summaries = twin.history.reviewSummaries();
        benchmark::DoNotOptimize(summaries.data());
    }
}
BENCHMARK(BM_HistoryReviewSummaries_InMemoryTwin)->Iterations(tavrel::bench::benchIterations(5))->Unit(benchmark::kMillisecond);

// The read the summaries replace: every stored review decoded from its payload.
void BM_HistoryReviewEvents_StoredDecodeAll(benchmark::State &state)
{
    HistoryBenchStored &stored = historyBenchStored();
    for (auto _ : state) {
        const auto events = stored.history->reviewEvents(std::nullopt);
        // The same lower bound as for the summaries, confirming that the unfiltered read covers
        // the full history.
        if (events.size() < std::size_t(historyBenchReviews))
            state.SkipWithError("events missing");
        benchmark::DoNotOptimize(events.data());
    }
}
// One iteration is enough, as a single pass already decodes a million payloads at full size.
BENCHMARK(BM_HistoryReviewEvents_StoredDecodeAll)->Iterations(tavrel::bench::benchIterations(1))->Unit(benchmark::kMillisecond);

} // namespace
