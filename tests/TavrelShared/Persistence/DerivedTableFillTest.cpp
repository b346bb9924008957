// The derived tables filled in one statement each (a store opened after an upgrade, or after their
// declarations changed) hold exactly what their triggers build row by row, and the triggers keep both
// alike through the changes that follow.
#include "ScopeStampingFixtures.h"
#include "RowDumpDifferences.h"

#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/DerivedTables.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/CardSchedulingStateTable.h"
#include "Persistence/Models/CardSearchTextTable.h"
#include "Persistence/Models/DeckStatisticsTable.h"
#include "Persistence/Models/IncomingJournalTallyTable.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/ReviewAnalyticsTables.h"
#include "Persistence/Models/ReviewEventTallyTable.h"
#include "Persistence/Models/ReviewQuarterHourTable.h"
#include "Persistence/Models/ReviewSummaryTable.h"
#include "Persistence/Models/StoreIndexes.h"
#include "Persistence/Schema/SchemaVersions.h"
#include "Sync/Protocol/IncomingJournalRecords.h"
#include "Study/ReviewRecords.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <map>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

const QString fillScope = QStringLiteral("account:fill");
const QString fillOtherScope = QStringLiteral("anonymous:fill-other");

std::shared_ptr<store::ModelContainer> openFillStore(const QString &file)
{
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.derivedTables = currentDerivedTables();
    auto container = store::ModelContainer::open(store::StoreLocation::file(file), schemaOf(currentSchemaVersion), nullptr, options);
    // With the values the open leaves to the fill after it worked out, as the library's opener has it.
    container->startDerivedFill();
    EXPECT_TRUE(container->waitForDerivedFill(std::chrono::seconds(60)));
    return container;
}

ReviewEvent fillReview(const QDateTime &at, ReviewRating rating, bool introduction, std::optional<QUuid> session,
                       const QUuid &unit)
{
    ReviewEvent event;
    event.id = QUuid::createUuid();
    event.memoryUnitID = unit;
    event.sessionID = session;
    event.rating = rating;
    if (!introduction)
        event.previousState.lastReviewedAt = at.addDays(-2);
    event.resultingState.lastReviewedAt = at;
    event.occurredAt = at;
    return event;
}

nlohmann::json fillPayload(const ReviewEvent &event)
{
    return nlohmann::json::parse(ReleaseContractJSON::makeEncoder().encode(event));
}

void insertFillReview(store::ModelContext &context, const QString &scope, const QDateTime &at, const QByteArray &payload,
                      const QUuid &unit = QUuid::createUuid())
{
    auto row = initReviewEventRecord(context.schema(), scope, QUuid::createUuid(), unit, at, payload);
    context.insert(row.record());
}

// Review events with every kind of row the review tables sort out: introductions (a unit introduced
// twice, one first introduced in another scope), reviews before 1970 and on both sides of quarter hours,
// two at one instant, sessions interleaved and in upper case, and payloads that do not read whole
// (not JSON, without rating, a rating of another type or repeated, odd sessions). Then decks, notes
// and cards with canonical and other scheduler texts, with none, one or two review states (mastered,
// learning, new, one of another scope than its card's).
void writeFillFixture(store::ModelContext &context)
{
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, QTimeZone::utc());
    const QUuid morning = QUuid::createUuid();
    const QUuid evening = QUuid::createUuid();
    const QUuid unit = QUuid::createUuid();
    const auto add = [&](const QString &scope, const QDateTime &at, const nlohmann::json &payload, const QUuid &on) {
        insertFillReview(context, scope, at, QByteArray::fromStdString(payload.dump()), on);
    };
    for (int i = 0; i < 40; ++i) {
        const QDateTime at = start.addMSecs(qint64(i - 20) * 61'003);
        const bool introduction = i % 7 == 0;
        const QUuid on = introduction ? QUuid::createUuid() : unit;
        add(fillScope, at,
            fillPayload(fillReview(at, i % 4 == 0 ? ReviewRating::again : ReviewRating::good, introduction,
                                   i % 3 == 0 ? evening : (i % 5 == 0 ? std::optional<QUuid>() : morning), on)),
            on);
    }
    // The unit introduced twice (the later first), twice at one instant, and before 1970.
    for (const QDateTime &at : {start.addDays(-1), start.addDays(-3), start.addDays(-3),
                                QDateTime::fromMSecsSinceEpoch(-86'400'123, QTimeZone::utc())})
        add(fillScope, at, fillPayload(fillReview(at, ReviewRating::easy, true, morning, unit)), unit);
    add(fillOtherScope, start.addDays(-9), fillPayload(fillReview(start.addDays(-9), ReviewRating::hard, true, morning, unit)),
        unit);
    for (int i = 0; i < 6; ++i) {
        const QDateTime at = start.addSecs(i * 300);
        add(fillOtherScope, at, fillPayload(fillReview(at, ReviewRating::again, i % 2 == 0, evening, unit)), unit);
    }

    const QDateTime odd = start.addMSecs(123);
    insertFillReview(context, fillScope, odd, "{not json", unit);
    insertFillReview(context, fillScope, odd, "[]", unit);
    std::vector<nlohmann::json> variants;
    for (int i = 0; i < 9; ++i)
        variants.push_back(fillPayload(fillReview(odd, ReviewRating::hard, i % 2 == 0, morning, unit)));
    variants[0]["sessionID"] = morning.toString(QUuid::WithoutBraces).toUpper().toStdString();
    variants[1]["sessionID"] = morning.toString().toStdString();
    variants[2]["sessionID"] = "00000000-0000-0000-0000-000000000000";
    variants[3]["sessionID"] = 7;
    variants[4].erase("rating");
    variants[5]["rating"] = 2;
    variants[6]["rating"] = nlohmann::json::array({"good"});
    variants[7]["previousState"]["lastReviewedAt"] = nullptr;
    for (const nlohmann::json &variant : variants)
        add(fillScope, odd, variant, unit);
    // A repeated key: SQLite reads the first.
    insertFillReview(context, fillScope, odd.addSecs(1),
                     QByteArray::fromStdString(variants[8].dump()).replace("\"rating\":\"hard\"",
                                                                           "\"rating\":\"easy\",\"rating\":\"again\""),
                     unit);

    const QByteArray canonical = R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},)"
                                 R"("dueAt":790000000.5,"payload":{"difficulty":5.25,"stability":3}})";
    const std::vector<std::optional<QByteArray>> stateTexts = {canonical, std::nullopt, QByteArray("{not json"),
                                                               QByteArray(R"({"schemaVersion":2})")};
    std::int64_t seed = 1;
    for (const QString &scope : {fillScope, fillOtherScope}) {
        std::vector<store::Record> decks;
        for (int d = 0; d < 2; ++d) {
            store::Record deck = store::Record::create(context.schema(), u"PersistedDeck");
            persistence::testing::fillRequiredAttributes(deck, ++seed);
            deck.set(u"scopeId", scope);
            context.insert(deck);
            decks.push_back(deck);
        }
        for (int c = 0; c < 8; ++c) {
            store::Record card = store::Record::create(context.schema(), u"PersistedFlashcard");
            persistence::testing::fillRequiredAttributes(card, ++seed);
            card.set(u"scopeId", scope);
            card.set(u"typeRaw", QStringLiteral("basic"));
            card.set(u"order", std::int64_t(8 - c));
            card.set(u"frontData", QByteArray(R"({"blocks":[{"kind":"text","text":"Front )") + QByteArray::number(c) + "\"}]}");
            card.set(u"backData", QByteArray(R"({"blocks":[{"kind":"text","text":"Back"}]})"));
            card.set(u"tagsData", QByteArray(c % 2 ? R"(["Tag"])" : "[]"));
            card.set(u"deckId", *decks[std::size_t(c % 2)].get<QUuid>(u"id"));
            if (const std::optional<QByteArray> &text = stateTexts[std::size_t(c) % stateTexts.size()])
                card.set(u"schedulerStateData", *text);
            context.insert(card);
            card.setToOne(u"deck", decks[std::size_t(c % 2)]);
            if (c % 3 == 0) {
                store::Record note = store::Record::create(context.schema(), u"PersistedNote");
                persistence::testing::fillRequiredAttributes(note, ++seed);
                note.set(u"scopeId", scope);
                note.set(u"documentData", QByteArray(R"({"fields":[{"name":"Front","text":"Noted )")
                                                         + QByteArray::number(c) + "\"}]}");
                context.insert(note);
                card.setToOne(u"note", note);
            }
            for (int s = 0; s < c % 3; ++s) {
                store::Record state = store::Record::create(context.schema(), u"PersistedReviewState");
                persistence::testing::fillRequiredAttributes(state, ++seed);
                state.set(u"scopeId", scope);
                state.set(u"intervalDays", std::int64_t(c * 10 + s));
                if (s == 1)
                    state.set(u"lastReviewedAt", store::instantFromDateTime(start));
                context.insert(state);
                state.setToOne(u"card", card);
            }
            // A state of another scope than its card's: its share goes to a deck that scope holds no
            // card in.
            if (scope == fillScope && c >= 6) {
                store::Record state = store::Record::create(context.schema(), u"PersistedReviewState");
                persistence::testing::fillRequiredAttributes(state, ++seed);
                state.set(u"scopeId", fillOtherScope);
                state.set(u"intervalDays", std::int64_t(c == 6 ? 3 : 40));
                state.set(u"lastReviewedAt", store::instantFromDateTime(start));
                context.insert(state);
                state.setToOne(u"card", card);
            }
        }
    }
    // Journal rows of both scopes in several statuses, one without a kept length (as rows journalled
    // before the length was kept are).
    const struct {
        const QString &scope;
        IncomingApplyStatus status;
        int length;
    } journalled[] = {
        {fillScope, IncomingApplyStatus::pending, 40},   {fillScope, IncomingApplyStatus::pending, 7},
        {fillScope, IncomingApplyStatus::parked, 13},    {fillScope, IncomingApplyStatus::applied, 21},
        {fillScope, IncomingApplyStatus::skipped, 5},    {fillScope, IncomingApplyStatus::pending, -1},
        {fillOtherScope, IncomingApplyStatus::pending, 9}, {fillOtherScope, IncomingApplyStatus::applied, 30},
    };
    std::int64_t order = 0;
    for (const auto &each : journalled) {
        const QString key = QStringLiteral("delta:%1").arg(++order);
        auto row = initIncomingSyncEnvelope(context.schema(), each.scope, key, order, QByteArray(std::max(each.length, 1), 'x'),
                                            QStringLiteral("deck"), QStringLiteral("required"), rawValue(each.status), start,
                                            QUuid::createUuid());
        row.setRawEnvelopeLength(each.length < 0 ? std::nullopt : std::optional<std::int64_t>(each.length));
        context.insert(row.record());
    }
}

// Every derived table but the deck revisions (they start at random), a row a line, sorted; with the
// count of rows each table holds, so that a fixture reaching none of a table's rows shows.
std::vector<std::string> derivedTableDump(const QString &file, std::map<std::string, int> *counts = nullptr)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> names;
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_tavrel\\_derived\\_%' "
                           "ESCAPE '\\' AND name <> ?1 ORDER BY name", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, DeckRevisionTable::name, -1, SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    std::vector<std::string> rows;
    for (const std::string &name : names) {
        const std::string sql = "SELECT * FROM \"" + name + "\"";
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row = name + "|";
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                const int type = sqlite3_column_type(s, c);
                row += std::to_string(type) + ":";
                if (type == SQLITE_BLOB)
                    row += QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)).toHex().toStdString();
                else if (type != SQLITE_NULL)
                    row += reinterpret_cast<const char *>(sqlite3_column_text(s, c));
                row += "|";
            }
            rows.push_back(std::move(row));
            if (counts)
                ++(*counts)[name];
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows of a dump (derivedTableDump) that belong to one derived table.
std::vector<std::string> rowsOfTable(const std::vector<std::string> &rows, const char *table)
{
    const std::string prefix = std::string(table) + "|";
    std::vector<std::string> kept;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(kept),
                 [&prefix](const std::string &row) { return row.rfind(prefix, 0) == 0; });
    return kept;
}

// Forgets that the store holds its derived tables, so that the next open drops and fills them all.
void forgetDerivedTables(const QString &file)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM _tavrel_meta WHERE key LIKE 'derived:%'", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_GT(sqlite3_changes(db), 5);
    sqlite3_close(db);
}

// The rows of `entity` in `scope`, oldest row first.
std::vector<store::Record> fillRows(store::ModelContext &context, const char16_t *entity, const QString &scope)
{
    std::vector<store::Record> rows =
        context.fetch(store::FetchRequest{QString::fromUtf16(entity), store::Predicate::equals(QStringLiteral("scopeId"), scope), {}, {}});
    std::sort(rows.begin(), rows.end(), [](const store::Record &a, const store::Record &b) { return a.id().row < b.id().row; });
    return rows;
}

// Changes after the fill, made alike on both stores: an introduction and a session's review go, a
// rating and an instant change, a review moves to the other scope, a card changes deck and goes, and a
// review state goes.
void changeFillFixture(store::ModelContext &context)
{
    std::vector<store::Record> reviews = fillRows(context, u"PersistedReviewEventRecord", fillScope);
    ASSERT_GT(reviews.size(), 50u);
    context.remove(reviews[0]);  // an introduction
    context.remove(reviews[41]); // the unit's later introduction
    context.remove(reviews[10]);
    reviews[12].set(u"payloadData", QByteArray::fromStdString(
                                        fillPayload(fillReview(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc()),
                                                               ReviewRating::easy, true, std::nullopt, QUuid::createUuid()))
                                            .dump()));
    reviews[13].set(u"occurredAt", store::Instant(std::chrono::microseconds(1'600'000'000'000'000)));
    reviews[14].set(u"scopeId", fillOtherScope);
    // The unit introduced several times loses its first introduction (the next is found) and gains
    // a later one, the introduction of a unit of its own moving to it; a unit introduced once gets an
    // earlier introduction and one at that same instant, and another scope's.
    const QUuid twice = *reviews[43].get<QUuid>(u"memoryUnitId");
    context.remove(reviews[43]);
    reviews[21].set(u"memoryUnitId", twice);
    const QUuid once = *reviews[7].get<QUuid>(u"memoryUnitId");
    const QDateTime earliest = QDateTime::fromMSecsSinceEpoch(-900'000'000'000, QTimeZone::utc());
    const QByteArray earliestPayload =
        QByteArray::fromStdString(fillPayload(fillReview(earliest, ReviewRating::good, true, std::nullopt, once)).dump());
    int added = 0;
    for (const QString &scope : {fillScope, fillScope, fillOtherScope}) {
        // Named alike on both stores, as their rows are compared.
        const QUuid id(QStringLiteral("0f111a00-0000-4000-8000-00000000000%1").arg(++added));
        context.insert(initReviewEventRecord(context.schema(), scope, id, once, earliest, earliestPayload).record());
    }
    std::vector<store::Record> cards = fillRows(context, u"PersistedFlashcard", fillScope);
    ASSERT_EQ(cards.size(), 8u);
    cards[0].set(u"deckId", *cards[1].get<QUuid>(u"deckId"));
    cards[2].set(u"schedulerStateData", cards[4].get<QByteArray>(u"schedulerStateData").value_or(QByteArray()));
    context.remove(cards[3]);
    std::vector<store::Record> states = fillRows(context, u"PersistedReviewState", fillScope);
    ASSERT_FALSE(states.empty());
    context.remove(states[0]);
    // Journal rows settle, go back to pending, get their length, move to the other scope and go.
    std::vector<store::Record> journalled = fillRows(context, u"PersistedIncomingSyncEnvelope", fillScope);
    ASSERT_EQ(journalled.size(), 6u);
    journalled[0].set(u"statusRaw", rawValue(IncomingApplyStatus::applied));
    journalled[2].set(u"statusRaw", rawValue(IncomingApplyStatus::pending));
    journalled[5].set(u"rawEnvelopeLength", std::int64_t(11));
    journalled[1].set(u"scopeId", fillOtherScope);
    context.remove(journalled[4]);
    context.save();
}

TEST(DerivedTableFillTest, FilledTablesHoldWhatTheTriggersBuildRowByRowAndStayAlike)
{
    QTemporaryDir folder;
    const QString byTriggers = folder.filePath(QStringLiteral("by-triggers.store"));
    const QString filled = folder.filePath(QStringLiteral("filled.store"));
    {
        auto container = openFillStore(byTriggers);
        store::ModelContext context = container->mainContext();
        writeFillFixture(context);
        context.save();
    }
    ASSERT_TRUE(QFile::copy(byTriggers, filled));
    forgetDerivedTables(filled);
    (void)openFillStore(filled);

    std::map<std::string, int> counts;
    const std::vector<std::string> expected = derivedTableDump(byTriggers, &counts);
    EXPECT_EQ(::tavrel::testing::rowDumpDifferences(expected, derivedTableDump(filled)), "");
    // The fixture reaches every table.
    for (const char *table : {ReviewSummaryTable::name, ReviewIntroductionTable::name, ReviewRetentionTable::name,
                              ReviewPauseTable::name, ReviewQuarterHourTable::name, ReviewEventTallyTable::name,
                              CardSchedulingStateTable::name, CardSearchTextTable::name, DeckStatisticsTable::name,
                              IncomingJournalTallyTable::name})
        EXPECT_GT(counts[table], 1) << table;

    for (const QString &file : {byTriggers, filled}) {
        auto container = openFillStore(file);
        store::ModelContext context = container->mainContext();
        changeFillFixture(context);
    }
    EXPECT_EQ(::tavrel::testing::rowDumpDifferences(derivedTableDump(byTriggers), derivedTableDump(filled)), "");
    EXPECT_NE(derivedTableDump(byTriggers), expected);
    // What the triggers made of the changes is what a fill finds in the rows they left, for the tables
    // that keep no row whose count fell to zero.
    const QString refilled = folder.filePath(QStringLiteral("refilled.store"));
    ASSERT_TRUE(QFile::copy(byTriggers, refilled));
    forgetDerivedTables(refilled);
    (void)openFillStore(refilled);
    const auto exact = [](std::vector<std::string> rows) {
        std::erase_if(rows, [](const std::string &row) {
            return row.rfind(std::string(ReviewSummaryTable::name) + "|", 0) != 0
                   && row.rfind(std::string(ReviewIntroductionTable::name) + "|", 0) != 0;
        });
        return rows;
    };
    const std::vector<std::string> kept = exact(derivedTableDump(byTriggers));
    EXPECT_EQ(::tavrel::testing::rowDumpDifferences(kept, exact(derivedTableDump(refilled))), "");
    EXPECT_GT(kept.size(), 20u);
}

// Moving one review of a large scope finds its unit's introductions through the unit's records: the
// work its triggers do stays far below one step per review of the scope.
TEST(DerivedTableFillTest, AReviewsChangeLooksUpItsUnitAloneNotTheWholeScope)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("large.store"));
    constexpr int reviews = 3000;
    {
        auto container = openFillStore(file);
        store::ModelContext context = container->mainContext();
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
        for (int i = 0; i < reviews; ++i) {
            const QDateTime at = start.addSecs(i);
            const QUuid unit = QUuid::createUuid();
            insertFillReview(context, fillScope, at,
                             QByteArray::fromStdString(fillPayload(fillReview(at, ReviewRating::good, true, std::nullopt, unit)).dump()),
                             unit);
        }
        context.save();
    }
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    for (const char *change : {"UPDATE \"PersistedReviewEventRecord\" SET \"occurredAt\" = \"occurredAt\" - 1 WHERE \"_pk\" = "
                               "(SELECT max(\"_pk\") FROM \"PersistedReviewEventRecord\")",
                               "DELETE FROM \"PersistedReviewEventRecord\" WHERE \"_pk\" = "
                               "(SELECT max(\"_pk\") FROM \"PersistedReviewEventRecord\")"}) {
        sqlite3_stmt *s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, change, -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db);
        EXPECT_LT(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0), reviews) << change;
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
}

// A store of `cards` cards in two decks, each card with a review state.
void writeBatchLibrary(const QString &file, int cards)
{
    auto container = openFillStore(file);
    store::ModelContext context = container->mainContext();
    const QByteArray canonical = R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},)"
                                 R"("dueAt":790000000.5,"payload":{"difficulty":5.25,"stability":3}})";
    std::int64_t seed = 1;
    std::vector<store::Record> decks;
    for (int d = 0; d < 2; ++d) {
        store::Record deck = store::Record::create(context.schema(), u"PersistedDeck");
        persistence::testing::fillRequiredAttributes(deck, ++seed);
        deck.set(u"scopeId", fillScope);
        context.insert(deck);
        decks.push_back(deck);
    }
    for (int c = 0; c < cards; ++c) {
        store::Record card = store::Record::create(context.schema(), u"PersistedFlashcard");
        persistence::testing::fillRequiredAttributes(card, ++seed);
        card.set(u"scopeId", fillScope);
        card.set(u"typeRaw", QStringLiteral("basic"));
        card.set(u"order", std::int64_t(c));
        card.set(u"deckId", *decks[std::size_t(c % 2)].get<QUuid>(u"id"));
        card.set(u"schedulerStateData", canonical);
        context.insert(card);
        card.setToOne(u"deck", decks[std::size_t(c % 2)]);
        store::Record state = store::Record::create(context.schema(), u"PersistedReviewState");
        persistence::testing::fillRequiredAttributes(state, ++seed);
        state.set(u"scopeId", fillScope);
        state.set(u"intervalDays", std::int64_t(c % 40));
        state.set(u"lastReviewedAt", store::instantFromDateTime(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc())));
        context.insert(state);
        state.setToOne(u"card", card);
    }
    context.save();
}

// Copies the rows of `table` that `where` selects, with `changed` columns given as expressions of the
// copied row; the row number is new.
void copyRows(sqlite3 *db, const std::string &table, const std::string &where, const std::map<std::string, std::string> &changed)
{
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + table + "')").c_str(), -1, &s, nullptr), SQLITE_OK);
    std::string columns;
    std::string values;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string column = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        if (column == "_pk")
            continue;
        columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
        const auto change = changed.find(column);
        values += (values.empty() ? "" : ", ") + (change == changed.end() ? "\"" + column + "\"" : change->second);
    }
    sqlite3_finalize(s);
    const std::string sql = "INSERT INTO \"" + table + "\" (" + columns + ") SELECT " + values + " FROM \"" + table
                            + "\" AS old WHERE " + where;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << sql;
}

// An import writes its cards in many short batches: each batch's fill must cost what its own rows
// cost, never a walk of the cards and states stored before it (which made every save of a large
// import slower the larger the library grew).
TEST(DerivedTableFillTest, ABatchsFillCostsItsOwnRowsWhateverTheLibraryHolds)
{
    constexpr int batchCards = 20;
    const std::vector<std::string> statements = store::detail::derivedBatchEndStatements(currentDerivedTables());
    ASSERT_FALSE(statements.empty());
    std::map<int, std::vector<std::int64_t>> stepsByLibrary;
    for (const int library : {400, 1600}) {
        SCOPED_TRACE(library);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("library.store"));
        writeBatchLibrary(file, library);
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        store::detail::registerDerivedFunctions(db, currentDerivedTables());
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        for (const std::string &statement : store::detail::derivedBatchBeginStatements(currentDerivedTables()))
            ASSERT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
        // The batch: copies of the first cards, each with a copy of its state.
        const std::string first = "old.\"_pk\" <= (SELECT \"_pk\" FROM \"PersistedFlashcard\" ORDER BY \"_pk\" LIMIT 1 OFFSET "
                                  + std::to_string(batchCards - 1) + ")";
        copyRows(db, "PersistedFlashcard", first,
                 {{"scopedKey", "old.\"scopedKey\" || ':batch'"}, {"id", "randomblob(16)"}, {"order", "old.\"order\" + 100000"}});
        copyRows(db, "PersistedReviewState", "old.\"card\" IN (SELECT \"_pk\" FROM \"PersistedFlashcard\" AS old WHERE " + first + ")",
                 {{"card", "old.\"card\" + " + std::to_string(library)}, {"id", "randomblob(16)"}});
        std::vector<std::int64_t> &steps = stepsByLibrary[library];
        for (const std::string &statement : statements) {
            sqlite3_stmt *s = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, statement.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << statement;
            EXPECT_EQ(sqlite3_step(s), SQLITE_DONE) << sqlite3_errmsg(db) << statement;
            steps.push_back(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0));
            sqlite3_finalize(s);
        }
        // The batch's rows were derived: its cards counted, each in its deck.
        sqlite3_stmt *s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, (std::string("SELECT sum(cardCount), sum(stateCount) FROM \"") + DeckStatisticsTable::name + "\"").c_str(),
                                     -1, &s, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int64(s, 0), library + batchCards);
        EXPECT_EQ(sqlite3_column_int64(s, 1), library + batchCards);
        sqlite3_finalize(s);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Four times the library, the same batch: each statement's work stays that of the batch.
    for (std::size_t i = 0; i < statements.size(); ++i)
        EXPECT_LE(stepsByLibrary[1600][i], stepsByLibrary[400][i] + 50) << statements[i];
}

// Each payload's summary as SQLite's own JSON functions read it, with the review rows' types, in
// rows "pk|rating|session|introduction" (a NULL as "null").
std::vector<std::string> summaryRows(const QString &file, const std::string &select)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::vector<std::string> rows;
    while (sqlite3_step(s) == SQLITE_ROW) {
        std::string row = std::to_string(sqlite3_column_int64(s, 0));
        for (int c = 1; c < 4; ++c) {
            row += "|";
            if (sqlite3_column_type(s, c) == SQLITE_NULL)
                row += "null";
            else
                row += std::to_string(sqlite3_column_type(s, c)) + ":"
                       + reinterpret_cast<const char *>(sqlite3_column_text(s, c));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// The summaries read a payload in one pass where they can and leave the rest to SQLite's JSON
// functions: both must read every payload alike, whichever way a row is written (trigger or fill).
TEST(DerivedTableFillTest, SummariesReadEveryPayloadAsSQLitesJSONFunctionsDo)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456, QTimeZone::utc());
    const QUuid session = QUuid::createUuid();
    const nlohmann::json plainJSON = fillPayload(fillReview(at, ReviewRating::good, false, session, QUuid::createUuid()));
    const std::string plain = plainJSON.dump();
    const std::string introduction = fillPayload(fillReview(at, ReviewRating::easy, true, std::nullopt, QUuid::createUuid())).dump();
    const std::vector<std::string> payloads = {
        plain,
        introduction,
        fillPayload(fillReview(at, ReviewRating::again, true, session, QUuid::createUuid())).dump(4),
        R"({})",
        R"( {"rating" : "hard" , "sessionID" : "" } )",
        "{\"rating\":\"hard\",\n\t\"previousState\":{\"lastReviewedAt\":null}}\r\n",
        R"({"rating":"hard","previousState":{"a":[1,{"lastReviewedAt":2}],"lastReviewedAt":-0.5e+10}})",
        R"({"rating":"hard","previousState":{"lastReviewedAt":{"at":1}}})",
        R"({"rating":"hard","previousState":{"lastReviewedAt":false}})",
        R"({"previousState":"2023-01-01","rating":"easy"})",
        R"({"previousState":[{"lastReviewedAt":1}],"rating":"easy"})",
        R"({"previousState":null})",
        R"({"rating":2,"sessionID":7})",
        R"({"rating":["good"],"sessionID":["x"]})",
        R"({"rating":"Good","sessionID":null})",
        R"({"rating":"goodish","sessionID":true})",
        R"({"ratings":"good","sessionId":"x","previousStates":{"lastReviewedAt":1}})",
        R"({"x":{"rating":"good"},"rating":"again"})",
        // Escapes, repeated members, text beyond ASCII and control characters: left to SQLite.
        R"({"rating":"go\u006fd","sessionID":"a\/b"})",
        R"({"r\u0061ting":"good"})",
        R"({"rating":"easy","rating":"again"})",
        R"({"sessionID":"a","sessionID":"b"})",
        R"({"previousState":{},"previousState":{"lastReviewedAt":1}})",
        R"({"previousState":{"lastReviewedAt":null,"lastReviewedAt":1}})",
        R"({"previousState":{"last\u0052eviewedAt":1}})",
        R"({"rating":"good","note":"caf\u00e9","x":"\"\\\b\f\n\r\t"})",
        "{\"rating\":\"good\",\"note\":\"caf\xc3\xa9\"}",
        "{\"rating\":\"good\",\"note\":\"a\tb\"}",
        std::string("{\"rating\":\"good\"}\0", 18),
        std::string(70, '[') + std::string(70, ']'),
        "{\"a\":" + std::string(70, '[') + std::string(70, ']') + ",\"rating\":\"good\"}",
        // Not JSON, or not an object at the top.
        R"({"rating":"good"} x)",
        R"({"rating":"good")",
        R"({"rating":"good",})",
        R"({"rating" "good"})",
        R"({"n":01,"rating":"good"})",
        R"({"n":1.,"rating":"good"})",
        R"({"n":-,"rating":"good"})",
        R"({"n":tru,"rating":"good"})",
        R"({"n":"\x","rating":"good"})",
        R"({"n":"\u12","rating":"good"})",
        R"(["rating","good"])",
        R"("good")",
        "12",
        "",
        "not json",
    };
    QTemporaryDir folder;
    const QString byTriggers = folder.filePath(QStringLiteral("by-triggers.store"));
    const QString filled = folder.filePath(QStringLiteral("filled.store"));
    {
        auto container = openFillStore(byTriggers);
        store::ModelContext context = container->mainContext();
        for (const std::string &payload : payloads)
            insertFillReview(context, fillScope, at, QByteArray::fromStdString(payload));
        context.save();
    }
    ASSERT_TRUE(QFile::copy(byTriggers, filled));
    forgetDerivedTables(filled);
    (void)openFillStore(filled);

    const std::string ownReading =
        "SELECT r.\"_pk\", CASE WHEN json_type(j, '$.rating') = 'text' THEN CASE json_extract(j, '$.rating') WHEN "
        "'again' THEN 0 WHEN 'hard' THEN 1 WHEN 'good' THEN 2 WHEN 'easy' THEN 3 END END, CASE WHEN json_type(j, "
        "'$.sessionID') = 'text' THEN json_extract(j, '$.sessionID') END, CASE WHEN j IS NOT NULL THEN "
        "ifnull(json_type(j, '$.previousState.lastReviewedAt'), 'null') = 'null' END FROM (SELECT \"_pk\", CASE WHEN "
        "json_valid(CAST(\"payloadData\" AS TEXT)) THEN CAST(\"payloadData\" AS TEXT) END AS j FROM "
        "\"PersistedReviewEventRecord\") r ORDER BY 1";
    const std::string summaries = std::string("SELECT recordPk, rating, sessionId, isIntroduction FROM \"")
                                  + ReviewSummaryTable::name + "\" ORDER BY 1";
    const std::vector<std::string> expected = summaryRows(byTriggers, ownReading);
    ASSERT_EQ(expected.size(), payloads.size());
    // The plain payloads read whole: a reading that lost a value would agree with a broken one.
    EXPECT_EQ(expected[0], "1|1:2|3:" + plainJSON["sessionID"].get<std::string>() + "|1:0");
    EXPECT_EQ(expected[1], "2|1:3|null|1:1");
    const std::vector<std::string> byTriggerRows = summaryRows(byTriggers, summaries);
    const std::vector<std::string> filledRows = summaryRows(filled, summaries);
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(byTriggerRows.at(i), expected[i]) << payloads[i];
        EXPECT_EQ(filledRows.at(i), expected[i]) << payloads[i];
    }
}

// The fill judges and takes apart every stored scheduler text as the triggers do with SQLite's JSON
// functions alone, though it reads plain texts in one pass.
TEST(DerivedTableFillTest, SchedulingStatesReadEveryStoredTextAsSQLitesJSONFunctionsDo)
{
    const std::vector<std::optional<std::string>> texts = {
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"fsrs","algorithmVersion":6},"dueAt":790000000.5,)"
        R"("lastReviewedAt":-12,"payload":{"desiredRetention":0.9,"difficulty":5.25,"easeFactor":null,)"
        R"("intervalDays":3,"lapses":0,"repetitions":12345678901234567890123,"stability":1E+2}})",
        R"({"payload":{},"scheduler":{"algorithmVersion":-0,"algorithmID":"sm2"},"schemaVersion":1,"dueAt":null})",
        " {\n\t\"schemaVersion\" : 1 ,\r\n \"scheduler\" : { \"algorithmID\" : \"sm2\" , \"algorithmVersion\" : 1 } ,"
        " \"payload\" : { \"stability\" : -1.5e-3 } } ",
        // Plain JSON, but not canonical.
        R"({"schemaVersion":2,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":1.0,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":"1","scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2"},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":1,"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":6.0},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm3","algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"SM2","algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1,"x":1},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{},"note":null})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{"lapse":1}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{"lapses":"1"}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{"lapses":[1]}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{"lapses":1,"lapses":2}})",
        R"({"schemaVersion":1,"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmID":"sm2","algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{},"dueAt":1,"dueAt":2})",
        R"({"schemaVersion":1,"scheduler":"sm2","payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":[]})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{},"dueAt":"x"})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{},"dueAt":true})",
        R"([{"schemaVersion":1}])",
        "null",
        "12",
        // Left to SQLite: escapes, text beyond ASCII, NUL, and what is not plain JSON.
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm\u0032","algorithmVersion":1},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"p\u0061yload":{}})",
        "{\"schemaVersion\":1,\"scheduler\":{\"algorithmID\":\"sm2\",\"algorithmVersion\":1},\"payload\":{},\"n\":\"\xc3\xa9\"}",
        std::string("{\"schemaVersion\":1,\"scheduler\":{\"algorithmID\":\"sm2\",\"algorithmVersion\":1},\"payload\":{}}\0", 88),
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":01},"payload":{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}} x)",
        R"({schemaVersion:1,scheduler:{algorithmID:"sm2",algorithmVersion:1},payload:{}})",
        R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{})",
        "",
        std::nullopt,
    };
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("by-triggers.store"));
    const QString filled = folder.filePath(QStringLiteral("filled.store"));
    {
        auto container = openFillStore(file);
        store::ModelContext context = container->mainContext();
        store::Record deck = store::Record::create(context.schema(), u"PersistedDeck");
        persistence::testing::fillRequiredAttributes(deck, 1);
        deck.set(u"scopeId", fillScope);
        context.insert(deck);
        std::int64_t seed = 1;
        for (const std::optional<std::string> &text : texts) {
            store::Record card = store::Record::create(context.schema(), u"PersistedFlashcard");
            persistence::testing::fillRequiredAttributes(card, ++seed);
            card.set(u"scopeId", fillScope);
            card.set(u"deckId", *deck.get<QUuid>(u"id"));
            card.set(u"order", seed);
            if (text)
                card.set(u"schedulerStateData", QByteArray::fromStdString(*text));
            context.insert(card);
        }
        context.save();
    }
    ASSERT_TRUE(QFile::copy(file, filled));
    forgetDerivedTables(filled);
    (void)openFillStore(filled);
    const auto statesOf = [](const std::vector<std::string> &rows) { return rowsOfTable(rows, CardSchedulingStateTable::name); };
    const std::vector<std::string> bySQLite = statesOf(derivedTableDump(file));
    ASSERT_EQ(bySQLite.size(), texts.size());
    EXPECT_EQ(::tavrel::testing::rowDumpDifferences(bySQLite, statesOf(derivedTableDump(filled))), "");
    // The three canonical texts are seen as such (SQLite may take an escaped name too): a reading that
    // took none would agree with a broken one.
    EXPECT_GE(std::count_if(bySQLite.begin(), bySQLite.end(),
                            [](const std::string &row) { return row.find("|1:1|3:") != std::string::npos; }),
              3);
}

} // namespace

namespace {

// The search texts worked out on the pool's threads before the fill are the texts the trigger derives
// card by card, whatever the card holds: absent and empty sides, text that is not JSON, a card
// document beside its note's, a note document that does not read, reversed and unknown directions,
// tags absent, broken or folded, and cards of another scope.
TEST(DerivedTableFillTest, SearchTextsWorkedOutAheadAreTheTextsTheTriggerDerives)
{
    struct SearchCase {
        QByteArray front;
        QByteArray back;
        std::optional<QByteArray> document;
        std::optional<QByteArray> noteDocument;
        std::optional<QString> direction;
        std::optional<QByteArray> tags;
    };
    const QByteArray side = R"({"blocks":[{"kind":"text","text":"Crème Brûlée ÉTÉ"}]})";
    const QByteArray other = R"({"blocks":[{"kind":"text","text":"Back side"}]})";
    const std::vector<SearchCase> cases = {
        {side, other, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", "", std::nullopt, std::nullopt, QString(), QByteArray()},
        {"{not json", "[]", std::nullopt, std::nullopt, QStringLiteral("sideways"), QByteArray("[")},
        {side, other, std::nullopt, std::nullopt, QStringLiteral("reverse"), QByteArray(R"(["Ärger","tag"])")},
        {side, other, QByteArray(R"({"fields":[{"name":"Front","text":"Card's own"}]})"),
         QByteArray(R"({"fields":[{"name":"Front","text":"Noted"}]})"), std::nullopt, QByteArray("[]")},
        {side, other, QByteArray("{broken"), QByteArray(""), QStringLiteral("reverse"), std::nullopt},
        {side, other, std::nullopt, QByteArray("not a document"), std::nullopt, QByteArray(R"(["x"])")},
    };
    QTemporaryDir folder;
    const QString byTriggers = folder.filePath(QStringLiteral("by-triggers.store"));
    const QString filled = folder.filePath(QStringLiteral("filled.store"));
    {
        auto container = openFillStore(byTriggers);
        store::ModelContext context = container->mainContext();
        std::int64_t seed = 0;
        for (const QString &scope : {fillScope, fillOtherScope}) {
            store::Record deck = store::Record::create(context.schema(), u"PersistedDeck");
            persistence::testing::fillRequiredAttributes(deck, ++seed);
            deck.set(u"scopeId", scope);
            context.insert(deck);
            for (const SearchCase &card : cases) {
                store::Record row = store::Record::create(context.schema(), u"PersistedFlashcard");
                persistence::testing::fillRequiredAttributes(row, ++seed);
                row.set(u"scopeId", scope);
                row.set(u"deckId", *deck.get<QUuid>(u"id"));
                row.set(u"order", seed);
                row.set(u"frontData", card.front);
                row.set(u"backData", card.back);
                if (card.document)
                    row.set(u"documentData", *card.document);
                if (card.direction)
                    row.set(u"directionRaw", *card.direction);
                if (card.tags)
                    row.set(u"tagsData", *card.tags);
                context.insert(row);
                row.setToOne(u"deck", deck);
                if (card.noteDocument) {
                    store::Record note = store::Record::create(context.schema(), u"PersistedNote");
                    persistence::testing::fillRequiredAttributes(note, ++seed);
                    note.set(u"scopeId", scope);
                    note.set(u"documentData", *card.noteDocument);
                    context.insert(note);
                    row.setToOne(u"note", note);
                }
            }
        }
        context.save();
    }
    ASSERT_TRUE(QFile::copy(byTriggers, filled));
    forgetDerivedTables(filled);
    (void)openFillStore(filled);
    const auto textsOf = [](const std::vector<std::string> &rows) { return rowsOfTable(rows, CardSearchTextTable::name); };
    const std::vector<std::string> expected = textsOf(derivedTableDump(byTriggers));
    ASSERT_EQ(expected.size(), 2 * cases.size());
    EXPECT_EQ(::tavrel::testing::rowDumpDifferences(expected, textsOf(derivedTableDump(filled))), "");
}

} // namespace
