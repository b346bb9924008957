// The review tallies a stored history keeps beside its records add up to exactly what folding its own
// review summaries gives, at every kind of window edge, after every kind of record change, and in a
// library whose records were written before the tallies existed.
#include "StoredLearningHistoryFixture.h"

#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ModelContainer.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ReviewAnalyticsTables.h"
#include "Persistence/Models/ReviewSummaryTable.h"
#include "Persistence/Models/StoreIndexes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

constexpr qint64 tallyTestQuarterHourMs = ReviewRetentionTable::bucketMicroseconds / 1000;

QDateTime tallyTestNow()
{
    return QDateTime::fromSecsSinceEpoch(1'773'183'000LL, QTimeZone::utc()); // 2026-03-10 22:50 UTC
}

ReviewEvent tallyTestReview(const QDateTime &at, ReviewRating rating, bool introduction, std::optional<QUuid> session,
                            const QUuid &unit)
{
    ReviewEvent event;
    event.id = QUuid::createUuid();
    event.memoryUnitID = unit;
    event.sessionID = session;
    event.rating = rating;
    if (!introduction)
        event.previousState.lastReviewedAt = at.addDays(-3);
    event.resultingState.lastReviewedAt = at;
    event.occurredAt = at;
    return event;
}

// The stored tallies beside the fold over the same store's summaries, for windows whose edges all lie
// at `edge` or a fixed distance before it.
void expectTalliesMatchTheFold(const LearningHistoryStore &history, qint64 edge)
{
    SCOPED_TRACE(QDateTime::fromMSecsSinceEpoch(edge, QTimeZone::utc()).toString(Qt::ISODateWithMs).toStdString());
    // Shifted edges stay at the unbounded end rather than overflow past it.
    const auto shifted = [edge](qint64 delta) {
        qint64 result = 0;
        return __builtin_add_overflow(edge, delta, &result) ? edge : result;
    };
    for (const ReviewTallyWindows &windows :
         {ReviewTallyWindows{edge, shifted(-86'400'000), edge, shifted(-3'600'000)},
          ReviewTallyWindows{shifted(7'200'000), edge, shifted(-1), shifted(1)}}) {
        const ReviewTallies stored = history.reviewTallies(windows);
        EXPECT_EQ(stored, history.LearningHistoryStore::reviewTallies(windows));
    }
}

class StoredReviewTalliesTest : public ::testing::Test {
protected:
    QDateTime now = tallyTestNow();
    tavrel::testing::StoredLearningHistoryFixture fx{[this] { return now; }};
    const QUuid morning = QUuid::createUuid();
    const QUuid evening = QUuid::createUuid();
    const QUuid unit = QUuid::createUuid();
    std::vector<qint64> edges;
    QSet<QUuid> recorded; // the events written through the history, whose records carry their ids

    void record(const ReviewEvent &event)
    {
        fx.history->appendReviewEvent(event);
        edges.push_back(event.occurredAt.toMSecsSinceEpoch());
        recorded.insert(event.id);
    }

    // A stored record with the given payload, written past the history store.
    void insertRaw(const QString &scope, const QDateTime &at, const QByteArray &payload)
    {
        auto row = initReviewEventRecord(fx.context.schema(), scope, QUuid::createUuid(), QUuid::createUuid(), at, payload);
        fx.context.insert(row.record());
        fx.context.save();
    }

    QByteArray payloadOf(const ReviewEvent &event)
    {
        return QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(event));
    }

    // Sessions that interleave, reviews written out of time order, two at one instant, reviews on
    // both sides of quarter-hour boundaries, a unit introduced twice, reviews without a session and
    // rows that do not read back whole or only in another case.
    void writeHistory()
    {
        const qint64 quarterHour = now.toMSecsSinceEpoch() / tallyTestQuarterHourMs * tallyTestQuarterHourMs;
        const QDateTime boundary = QDateTime::fromMSecsSinceEpoch(quarterHour - 4 * tallyTestQuarterHourMs, QTimeZone::utc());
        edges.push_back(boundary.toMSecsSinceEpoch());
        for (int i = 0; i < 40; ++i) {
            const QDateTime at = boundary.addMSecs(qint64(i - 20) * 7'001);
            record(tallyTestReview(at, i % 4 == 0 ? ReviewRating::again : ReviewRating::good, i % 9 == 0,
                                   i % 3 == 0 ? evening : morning, i % 9 == 0 ? QUuid::createUuid() : unit));
        }
        // Written later, between reviews already held, and one at an instant already held.
        for (int i = 0; i < 10; ++i)
            record(tallyTestReview(boundary.addMSecs(qint64(i - 5) * 7'001 + 3'500), ReviewRating::hard, false, morning,
                                   unit));
        record(tallyTestReview(boundary.addMSecs(7'001), ReviewRating::easy, false, morning, unit));
        record(tallyTestReview(boundary.addMSecs(-1), ReviewRating::again, false, std::nullopt, unit));
        record(tallyTestReview(boundary, ReviewRating::again, false, std::nullopt, unit));
        // Days apart: a long break in a session, a second introduction of a unit, older reviews.
        record(tallyTestReview(now.addDays(-2), ReviewRating::good, true, morning, unit));
        record(tallyTestReview(now.addDays(-3), ReviewRating::good, true, morning, unit));
        for (int i = 0; i < 25; ++i)
            record(tallyTestReview(now.addDays(-40 - i), i < 6 ? ReviewRating::again : ReviewRating::good, false,
                                   evening, unit));

        const QString scope = fx.scope.selectedScopeId();
        insertRaw(scope, boundary.addMSecs(10), "{not json");
        nlohmann::json upper = nlohmann::json::parse(
            payloadOf(tallyTestReview(boundary.addMSecs(20), ReviewRating::good, false, morning, unit)).toStdString());
        upper["sessionID"] = morning.toString(QUuid::WithoutBraces).toUpper().toStdString();
        insertRaw(scope, boundary.addMSecs(20), QByteArray::fromStdString(upper.dump()));
        for (const std::string &session : {morning.toString().toStdString(), std::string(36, '0'),
                                           std::string("00000000-0000-0000-0000-000000000000")}) {
            nlohmann::json odd = nlohmann::json::parse(
                payloadOf(tallyTestReview(boundary.addMSecs(30), ReviewRating::good, false, morning, unit)).toStdString());
            odd["sessionID"] = session;
            insertRaw(scope, boundary.addMSecs(30), QByteArray::fromStdString(odd.dump()));
        }
        nlohmann::json withoutRating = nlohmann::json::parse(
            payloadOf(tallyTestReview(boundary.addMSecs(40), ReviewRating::good, false, morning, unit)).toStdString());
        withoutRating.erase("rating");
        insertRaw(scope, boundary.addMSecs(40), QByteArray::fromStdString(withoutRating.dump()));
        for (int i = 0; i < 10; ++i)
            insertRaw(QStringLiteral("account:other"), boundary.addSecs(i),
                      payloadOf(tallyTestReview(boundary.addSecs(i), ReviewRating::again, i % 2 == 0, morning, unit)));
    }

    void expectEveryEdgeMatches()
    {
        for (const qint64 edge : edges) {
            for (const qint64 offset : {qint64(0), qint64(-1), qint64(1)})
                expectTalliesMatchTheFold(*fx.history, edge + offset);
        }
        expectTalliesMatchTheFold(*fx.history, std::numeric_limits<qint64>::min());
    }

    // A store on file with the current indexes and the derived tables `adjust` leaves.
    std::shared_ptr<store::ModelContainer>
    openFile(const QString &path, const std::function<void(std::vector<store::DerivedTableDeclaration> &)> &adjust)
    {
        store::ContainerOptions options;
        options.indexes = currentIndexDeclarations();
        options.derivedTables = currentDerivedTables();
        adjust(options.derivedTables);
        return store::ModelContainer::open(store::StoreLocation::file(path), fx.schema(), nullptr, options);
    }

    PersistedReviewEventRecord storedRecord(const QUuid &id)
    {
        using Row = PersistedReviewEventRecord;
        return fetchFirst<Row>(fx.context, where<Row>(Row::Property::scopeId, fx.scope.selectedScopeId())
                                               && where<Row>(Row::Property::id, id));
    }
};

TEST_F(StoredReviewTalliesTest, TalliesEqualTheFoldOverTheSameSummariesAtEveryWindowEdge)
{
    writeHistory();
    const ReviewTallies all = fx.history->reviewTallies(ReviewTallyWindows{std::numeric_limits<qint64>::min(),
                                                                           std::numeric_limits<qint64>::min(),
                                                                           std::numeric_limits<qint64>::min(),
                                                                           std::numeric_limits<qint64>::min()});
    // The fixture reaches every tally: retention, introductions and pauses.
    EXPECT_GT(all.recentTotal, 40);
    EXPECT_GT(all.introducedSincePace, 3);
    EXPECT_GT(all.pauses.size(), 5u);
    expectEveryEdgeMatches();
}

TEST_F(StoredReviewTalliesTest, DeletesChangesAndScopeMovesKeepTheTalliesExact)
{
    writeHistory();
    // In time order: 25 old reviews, the unit's two introductions, then the reviews around the quarter
    // hour, of which the changes below take their own.
    std::vector<ReviewEvent> held = fx.history->reviewEvents(std::nullopt);
    std::erase_if(held, [&](const ReviewEvent &event) { return !recorded.contains(event.id); });
    ASSERT_GT(held.size(), 60u);

    // A session's review between two others goes, and a unit's first introduction with it.
    fx.context.remove(storedRecord(held[30].id).record());
    const auto firstIntroduction = std::find_if(held.begin(), held.end(), [&](const ReviewEvent &event) {
        return event.memoryUnitID == unit && !event.previousState.lastReviewedAt;
    });
    ASSERT_NE(firstIntroduction, held.end());
    fx.context.remove(storedRecord(firstIntroduction->id).record());
    fx.context.save();
    expectEveryEdgeMatches();

    // Another rating, another instant (into another quarter hour and another place in its session),
    // a review that no longer introduces its unit.
    ReviewEvent changed = held[40];
    changed.rating = changed.rating == ReviewRating::again ? ReviewRating::good : ReviewRating::again;
    PersistedReviewEventRecord row = storedRecord(changed.id);
    row.setPayloadData(payloadOf(changed));
    ReviewEvent redated = held[45];
    redated.occurredAt = redated.occurredAt.addSecs(-1'000);
    PersistedReviewEventRecord redatedRow = storedRecord(redated.id);
    redatedRow.setOccurredAt(redated.occurredAt);
    redatedRow.setPayloadData(payloadOf(redated));
    ReviewEvent repeated = held[50];
    repeated.previousState.lastReviewedAt = repeated.occurredAt.addDays(-1);
    storedRecord(repeated.id).setPayloadData(payloadOf(repeated));
    fx.context.save();
    expectEveryEdgeMatches();

    // A review moved to another scope leaves this one's tallies and joins the other's.
    storedRecord(held[55].id).setScopeId(QStringLiteral("account:other"));
    fx.context.save();
    expectEveryEdgeMatches();
    const persistence::FixedSelectedScope other(QStringLiteral("account:other"));
    const StoredLearningHistoryStore otherHistory(fx.context, other, fx.learningOutbox);
    for (const qint64 edge : edges)
        expectTalliesMatchTheFold(otherHistory, edge);
}

TEST_F(StoredReviewTalliesTest, ALibraryWrittenBeforeTheTalliesGetsThemWhenOpened)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tavrel.store"));
    const auto open = [&](bool withTallies) {
        return openFile(path, [&](std::vector<store::DerivedTableDeclaration> &tables) {
            std::erase_if(tables, [&](const store::DerivedTableDeclaration &table) {
                return !withTallies
                       && (table.name == QLatin1String(ReviewIntroductionTable::name)
                           || table.name == QLatin1String(ReviewRetentionTable::name)
                           || table.name == QLatin1String(ReviewPauseTable::name));
            });
        });
    };
    const auto historyOn = [&](store::ModelContainer &container, StoredLearningOutbox &outbox) {
        return std::make_unique<StoredLearningHistoryStore>(container.mainContext(), fx.scope, outbox);
    };
    const auto append = [&](LearningHistoryStore &history, const QDateTime &from, int count) {
        for (int i = 0; i < count; ++i) {
            const QDateTime at = from.addMSecs(qint64(i) * 9'001);
            history.appendReviewEvent(tallyTestReview(at, i % 5 == 0 ? ReviewRating::again : ReviewRating::good,
                                                      i % 7 == 0, i % 2 == 0 ? morning : evening,
                                                      i % 7 == 0 ? QUuid::createUuid() : unit));
            edges.push_back(at.toMSecsSinceEpoch());
        }
    };
    {
        auto earlier = open(false);
        StoredLearningOutbox outbox(earlier->mainContext(), fx.scope, fx.identity, [this] { return now; },
                                    QTimeZone::utc());
        auto history = historyOn(*earlier, outbox);
        append(*history, now.addDays(-31), 60);
        // Without its tallies the history reads none.
        EXPECT_EQ(history->reviewTallies(ReviewTallyWindows{}), ReviewTallies{});
    }
    auto migrated = open(true);
    StoredLearningOutbox outbox(migrated->mainContext(), fx.scope, fx.identity, [this] { return now; },
                                QTimeZone::utc());
    auto history = historyOn(*migrated, outbox);
    EXPECT_FALSE(history->reviewTallies(ReviewTallyWindows{}).pauses.empty());
    for (const qint64 edge : edges)
        expectTalliesMatchTheFold(*history, edge);
    // Reviews written after the move keep them current.
    append(*history, now.addDays(-30).addMSecs(-4'000), 30);
    for (const qint64 edge : edges)
        expectTalliesMatchTheFold(*history, edge);
}

TEST_F(StoredReviewTalliesTest, TalliesStayCurrentWhenTheSummaryTableUnderThemIsRebuilt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tavrel.store"));
    const auto open = [&](bool changedSummaries) {
        return openFile(path, [&](std::vector<store::DerivedTableDeclaration> &tables) {
            // Another declaration of the summary table: it is dropped and made again at open, and with
            // it the triggers the tallies keep on it.
            for (store::DerivedTableDeclaration &table : tables) {
                if (changedSummaries && table.name == QLatin1String(ReviewSummaryTable::name))
                    table.fill.push_back("SELECT 1");
            }
        });
    };
    const auto appendOn = [&](store::ModelContainer &container, const QDateTime &from) {
        StoredLearningOutbox outbox(container.mainContext(), fx.scope, fx.identity, [this] { return now; },
                                    QTimeZone::utc());
        StoredLearningHistoryStore history(container.mainContext(), fx.scope, outbox);
        for (int i = 0; i < 20; ++i) {
            const QDateTime at = from.addMSecs(qint64(i) * 5'003);
            history.appendReviewEvent(tallyTestReview(at, i % 4 == 0 ? ReviewRating::again : ReviewRating::good,
                                                      i % 6 == 0, morning, i % 6 == 0 ? QUuid::createUuid() : unit));
            edges.push_back(at.toMSecsSinceEpoch());
        }
        for (const qint64 edge : edges)
            expectTalliesMatchTheFold(history, edge);
    };
    appendOn(*open(false), now.addDays(-1));
    appendOn(*open(true), now.addDays(-1).addMSecs(2'000));
}

} // namespace
