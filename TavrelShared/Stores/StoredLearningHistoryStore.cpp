/*
 * Appends reviews, practice attempts and scheduler policy changes as rows of the selected scope,
 * and reads them back as events, summaries and tallies. A write looks for an earlier copy under
 * the scoped key, lets the outbox enqueue the envelope, and inserts a row holding both the payload
 * and the envelope bytes, so that one commit saves them together. Staging a policy event alone
 * leaves the commit to the caller. Events are decoded from their payloads row by row, while
 * summaries and tallies come from SQL over derived tables without decoding a payload.
 */
#include "Stores/StoredLearningHistoryStore.h"

#include "Foundation/TextEnum.h"
#include "Foundation/Uuid.h"
#include "LearningHistory/LearningEventEnvelope.h"
#include "LearningHistory/ReleaseContractJSON.h"
#include "Library/LibraryEntities.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ReviewAnalyticsTables.h"
#include "Persistence/Models/ReviewSummaryTable.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Persistence/Models/LearningFoldInputReader.h"
#include "Sync/Outbox/StoredLearningOutbox.h"
#include "Sync/Protocol/SyncJSON.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string_view>
#include <tuple>

namespace tavrel {

using namespace persistence;
using store::Predicate;
using store::Value;

namespace {

// The view borrows the array's memory, so the array must outlive it. A temporary passed straight
// into a decode call lives until that whole expression ends.
std::string_view historyBytesView(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

template <typename Event>
QByteArray historyPayload(const Event &event)
{
    return QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(event));
}

// Whether the scope holds a record of the event kind under the key. A failed fetch counts as none
// where the caller allows it; elsewhere it is thrown.
template <typename Row>
bool historyHolds(store::ModelContext &context, const QString &key)
{
    return bool(fetchFirst<Row>(context, where<Row>(Row::Property::scopedKey, key)));
}

// Takes a failed lookup for "not recorded", so the write goes ahead and its own commit decides
// whether the event is stored.
template <typename Row>
bool historyHoldsOrUnknown(store::ModelContext &context, const QString &key)
{
    try {
        return historyHolds<Row>(context, key);
    } catch (const store::ObjectStoreError &) {
        return false;
    }
}

// The scope's rows of one kind, optionally of one subject, by occurredAt; none when the fetch fails.
template <typename Row>
std::vector<Row> historyRows(store::ModelContext &context, const QString &scope, typename Row::Property subject,
                             const std::optional<QUuid> &subjectID)
{
    // The subject column differs by kind: the memory unit for reviews and practice attempts, the
    // deck for policy events. Without an identifier it is ignored and the whole scope is read.
    Predicate predicate = where<Row>(Row::Property::scopeId, scope);
    if (subjectID)
        predicate = std::move(predicate) && where<Row>(subject, *subjectID);
    try {
        return fetchAll<Row>(context, std::move(predicate),
                             {store::SortKey{Row::propertyName(Row::Property::occurredAt), true}});
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

template <typename Event, typename Row>
std::vector<Event> decodedHistory(const std::vector<Row> &rows)
{
    std::vector<Event> events;
    events.reserve(rows.size());
    const auto decoder = ReleaseContractJSON::makeDecoder();
    for (const Row &row : rows) {
        // The try sits inside the loop, so a bad payload costs only its own event: five rows with
        // one unreadable give four events.
        try {
            events.push_back(decoder.template decode<Event>(historyBytesView(row.payloadData())));
        } catch (const std::exception &) {
            // Left out and left as stored: reads never repair.
        }
    }
    return events;
}

} // namespace

StoredLearningHistoryStore::StoredLearningHistoryStore(store::ModelContext context,
                                                       const persistence::SelectedScope &scopeProvider,
                                                       StoredLearningOutbox &outbox, Collaborators collaborators)
    : m_context(std::move(context))
    , m_scope(scopeProvider)
    , m_outbox(outbox)
    , m_with(std::move(collaborators))
{
}

StoredLearningHistoryStore::~StoredLearningHistoryStore() = default;

// Runs the staging step and the commit under one handler, so a failure in either undoes both and
// still reaches the caller. The rollback is made on the context, not on this write alone, so other
// unsaved changes should not be waiting there when this is called.
template <typename Write>
void StoredLearningHistoryStore::writeThenCommit(Write &&write)
{
    try {
        write();
        commitStoreWrite(m_context, m_with);
    } catch (...) {
        // Nothing of the failed event may stay pending in the shared context, to be saved later by
        // someone else's save: its record, outbox row and clock advance go together or not at all.
        m_context.rollback();
        throw;
    }
}

// Appends

void StoredLearningHistoryStore::appendReviewEvent(const ReviewEvent &event)
{
    const QString scope = m_scope.selectedScopeId();
    const QString key = ScopedKeys::scopedKey(scope, event.id);
    // Makes a repeated append harmless: the second call with the same identifier in the same scope
    // adds no envelope and no row, and saves nothing.
    if (historyHoldsOrUnknown<PersistedReviewEventRecord>(m_context, key))
        return;
    const QByteArray payload = historyPayload(event); // refused before anything is inserted
    writeThenCommit([&] {
        // No time zone is known on this path; commitReview passes one when it has it.
        const LearningEventEnvelope envelope = m_outbox.makeReviewEventEnvelope(event, std::nullopt);
        const QByteArray envelopeData = m_outbox.enqueueEnvelope(envelope);
        auto row = initReviewEventRecord(m_context.schema(), scope, event.id, event.memoryUnitID, event.occurredAt,
                                         payload);
        // The row keeps the very bytes the outbox returned, which is why the envelope is enqueued
        // before the row is completed.
        row.setTransportEnvelopeData(envelopeData);
        m_context.insert(row.record());
    });
}

void StoredLearningHistoryStore::appendPracticeAttempt(const PracticeAttempt &attempt)
{
    const QString scope = m_scope.selectedScopeId();
    const QString key = ScopedKeys::scopedKey(scope, attempt.id);
    // Unlike the review append, a failed lookup is thrown here. Nothing has been staged at that
    // point, so there is nothing to roll back.
    if (historyHolds<PersistedPracticeAttemptRecord>(m_context, key))
        return;
    const QByteArray payload = historyPayload(attempt);
    writeThenCommit([&] {
        const LearningEventEnvelope envelope = m_outbox.makePracticeAttemptEnvelope(attempt);
        const QByteArray envelopeData = m_outbox.enqueueEnvelope(envelope);
        auto row = initPracticeAttemptRecord(m_context.schema(), scope, attempt.id, attempt.memoryUnitID,
                                             attempt.occurredAt, payload);
        row.setTransportEnvelopeData(envelopeData);
        m_context.insert(row.record());
    });
}

// Stages the event without saving and answers whether it staged anything. After true, or after an
// exception, the caller has to commit or roll back, because the envelope may already be enqueued
// in the context while the row is not yet inserted.
bool StoredLearningHistoryStore::stagePolicy(const SchedulerPolicyEvent &event)
{
    const QString scope = m_scope.selectedScopeId();
    if (historyHolds<PersistedSchedulerPolicyEventRecord>(m_context, ScopedKeys::scopedKey(scope, event.id)))
        return false;
    // Encoded before the outbox is touched, so an event without a JSON form leaves nothing staged.
    const QByteArray payload = historyPayload(event);
    const LearningEventEnvelope envelope = m_outbox.makeSchedulerPolicyEnvelope(event);
    const QByteArray envelopeData = m_outbox.enqueueEnvelope(envelope);
    auto row = initSchedulerPolicyEventRecord(m_context.schema(), scope, event.id, event.deckID, event.occurredAt,
                                              payload);
    row.setTransportEnvelopeData(envelopeData);
    m_context.insert(row.record());
    return true;
}

// Drops the answer, so a caller cannot tell a new event from one already recorded. Saving, and
// rolling back after an exception, are left to that caller.
void StoredLearningHistoryStore::stageSchedulerPolicyEvent(const SchedulerPolicyEvent &event)
{
    (void)stagePolicy(event);
}

void StoredLearningHistoryStore::appendSchedulerPolicyEvent(const SchedulerPolicyEvent &event)
{
    try {
        // An event already recorded costs no save and fires no callback.
        if (stagePolicy(event))
            commitStoreWrite(m_context, m_with);
    } catch (...) {
        m_context.rollback();
        throw;
    }
}

// Commit of a rating

bool StoredLearningHistoryStore::commitReview(const ReviewEvent &event, const SchedulerState &state,
                                              const ReviewState &reviewState, const Flashcard &card,
                                              const QUuid &deckID, const QString &timezoneID)
{
    // True means the event is recorded, now or by an earlier call; false means the card was not
    // found or could not be fetched, or that the write was rolled back. The check for an earlier
    // copy comes before the card is touched, so a repeated call does not write the card's state
    // again.
    const QString scope = m_scope.selectedScopeId();
    if (historyHoldsOrUnknown<PersistedReviewEventRecord>(m_context, ScopedKeys::scopedKey(scope, event.id)))
        return true;

    PersistedFlashcard cardRow;
    try {
        // The deck is part of the match: a card that now belongs to another deck is not found, and
        // the rating is refused.
        cardRow = fetchFirst<PersistedFlashcard>(
            m_context, where<PersistedFlashcard>(PersistedFlashcard::Property::scopeId, scope)
                           && where<PersistedFlashcard>(PersistedFlashcard::Property::id, card.id)
                           && where<PersistedFlashcard>(PersistedFlashcard::Property::deckId, deckID));
    } catch (const store::ObjectStoreError &) {
        return false;
    }
    if (!cardRow)
        return false;

    try {
        writeThenCommit([&] {
            // A state without a JSON form is stored absent, never as empty bytes: the card then reads
            // its state from the review state saved beside it, and the event keeps the real one.
            std::optional<QByteArray> stateData;
            // Caught right here because an exception leaving this block would make writeThenCommit
            // roll back the whole rating.
            try {
                stateData = encodeSchedulerState(state);
            } catch (const std::exception &) {
            }
            cardRow.setSchedulerStateData(stateData);
            // An existing state row is updated in place, so rating a card again does not add a
            // second one.
            if (auto stateRow = cardRow.reviewState()) {
                updateReviewState(stateRow, reviewState);
            } else {
                auto created = initReviewState(m_context.schema(), reviewState, scope);
                m_context.insert(created.record());
                created.setCard(cardRow);
            }
            // By now the card row has been changed. If the event cannot be encoded, the rollback
            // in writeThenCommit takes those changes back as well.
            const QByteArray payload = historyPayload(event);
            // An empty time zone text is passed as none, not as an empty name.
            const LearningEventEnvelope envelope = m_outbox.makeReviewEventEnvelope(
                event, timezoneID.isEmpty() ? std::nullopt : std::optional<QString>(timezoneID));
            const QByteArray envelopeData = m_outbox.enqueueEnvelope(envelope);
            auto row = initReviewEventRecord(m_context.schema(), scope, event.id, event.memoryUnitID,
                                             event.occurredAt, payload);
            row.setTransportEnvelopeData(envelopeData);
            m_context.insert(row.record());
        });
    } catch (...) {
        // writeThenCommit has already rolled back when the exception arrives, so nothing of the
        // rating is left pending behind this answer.
        return false;
    }
    return true;
}

// Reads

std::vector<ReviewEvent> StoredLearningHistoryStore::reviewEvents(const std::optional<QUuid> &memoryUnitID) const
{
    using Row = PersistedReviewEventRecord;
    return decodedHistory<ReviewEvent>(
        historyRows<Row>(m_context, m_scope.selectedScopeId(), Row::Property::memoryUnitId, memoryUnitID));
}

std::vector<PracticeAttempt> StoredLearningHistoryStore::practiceAttempts(const std::optional<QUuid> &memoryUnitID) const
{
    using Row = PersistedPracticeAttemptRecord;
    return decodedHistory<PracticeAttempt>(
        historyRows<Row>(m_context, m_scope.selectedScopeId(), Row::Property::memoryUnitId, memoryUnitID));
}

std::vector<SchedulerPolicyEvent> StoredLearningHistoryStore::schedulerPolicyEvents(const std::optional<QUuid> &deckID) const
{
    using Row = PersistedSchedulerPolicyEventRecord;
    // The rows come by occurredAt, which is only the starting order; the sort below puts the
    // envelopes' order keys first.
    const auto rows = historyRows<Row>(m_context, m_scope.selectedScopeId(), Row::Property::deckId, deckID);

    // Holds the decoded key beside its event, so each envelope is decoded once and not at every
    // comparison of the sort.
    struct Keyed {
        SchedulerPolicyEvent event;
        std::optional<LearningEventOrderKey> key;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    const auto payloadDecoder = ReleaseContractJSON::makeDecoder();
    const auto envelopeDecoder = SyncJSON::decoder();
    for (const Row &row : rows) {
        Keyed entry;
        try {
            entry.event = payloadDecoder.decode<SchedulerPolicyEvent>(historyBytesView(row.payloadData()));
        } catch (const std::exception &) {
            // An unreadable payload drops the event, whereas an unreadable envelope below costs it
            // only the key.
            continue;
        }
        if (const std::optional<QByteArray> envelope = row.transportEnvelopeData()) {
            try {
                entry.key = LearningEventEnvelope::fromJSON(envelopeDecoder.decode(historyBytesView(*envelope))).orderKey();
            } catch (const std::exception &) {
                // Without a readable envelope the event sorts by its instant, after the keyed ones.
            }
        }
        keyed.push_back(std::move(entry));
    }
    // Two keyed events compare by key, a keyed one goes before one without, and two without
    // compare by instant. For example, B without a key, C with key 2 and A with key 1 come out as
    // A, C, B, even when B has the earliest instant. Being stable, the sort leaves equals in the
    // order they were fetched.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (a.key && b.key)
            return *a.key < *b.key;
        if (a.key || b.key)
            return a.key.has_value();
        return a.event.occurredAt < b.event.occurredAt;
    });
    std::vector<SchedulerPolicyEvent> events;
    events.reserve(keyed.size());
    for (Keyed &entry : keyed)
        events.push_back(std::move(entry.event));
    return events;
}

std::vector<ReviewEventSummary> StoredLearningHistoryStore::reviewSummaries() const
{
    std::vector<ReviewEventSummary> result;
    // A read that fails part way gives no summaries, not the ones read before the failure.
    try {
        readReviewSummaries([&](const ReviewEventSummary &summary) { result.push_back(summary); });
    } catch (const store::ObjectStoreError &) {
        return {};
    }
    return result;
}

// A failure part way ends the walk quietly. Summaries already passed to the visitor are not taken
// back, so unlike reviewSummaries this can deliver a partial history, and the caller is not told.
void StoredLearningHistoryStore::forEachReviewSummary(const std::function<void(const ReviewEventSummary &)> &visit) const
{
    try {
        readReviewSummaries(visit);
    } catch (const store::ObjectStoreError &) {
    }
}

void StoredLearningHistoryStore::readReviewSummaries(const std::function<void(const ReviewEventSummary &)> &visit) const
{
    static const std::string summaries = std::string("SELECT id, memoryUnitId, occurredAt, rating, sessionId, "
                                                     "isIntroduction FROM \"")
                                         + ReviewSummaryTable::name + "\" WHERE scopeId = ?1 ORDER BY occurredAt";
    // The stored rating serves as an index into this list. With four cases, 0 to 3 would be read
    // and 4 passed over, so reordering the cases would change what stored rows mean.
    const auto ratings = allCases<ReviewRating>();
    // A session's reviews come one after another: its text is parsed once per run of them, and
    // compared as stored bytes, so a long history reads without a text or a copy per row.
    QByteArray lastSessionText;
    // Starts out nil to match the empty text above: a first row with an empty but non-null session
    // text counts as unchanged, finds the nil identifier and is passed over.
    QUuid lastSession;
    const auto summarise = [&](const store::SelectedRow &row) {
        const std::optional<QUuid> id = row.uuid(0);
        const std::optional<QUuid> unit = row.uuid(1);
        const std::optional<std::int64_t> at = row.integer(2);
        const std::optional<std::int64_t> rating = row.integer(3);
        const std::optional<std::int64_t> introduction = row.integer(5);
        // A row lacking one of the required columns, or with a rating outside the list, is left
        // out without ending the read.
        if (!id || !unit || !at || !rating || *rating < 0 || std::size_t(*rating) >= ratings.size() || !introduction)
            return;
        std::optional<QUuid> session;
        // A null session is valid and gives a summary without one. A session text that is present
        // but unreadable drops the whole row.
        if (!row.isNull(4)) {
            const QByteArrayView sessionText = row.bytes(4);
            if (sessionText != lastSessionText) {
                lastSessionText = sessionText.toByteArray();
                // Text that does not parse is remembered as nil, so a run of rows with the same
                // bad text is parsed once.
                lastSession = parseUuidText(std::string_view(sessionText.data(), std::size_t(sessionText.size())))
                                  .value_or(QUuid());
            }
            // Only the canonical text the payload's own reading takes, as the tallies count them; the
            // nil identifier is no session either.
            if (lastSession.isNull())
                return;
            session = lastSession;
        }
        visit(ReviewEventSummary{*id, *unit, store::dateTimeFromInstant(store::Instant(std::chrono::microseconds(*at))),
                                 ratings[std::size_t(*rating)], session, *introduction != 0});
    };
    // The column indexes used above follow the order of the SELECT list, so the two have to change
    // together.
    m_context.selectEach(summaries, {Value(m_scope.selectedScopeId())}, 6, summarise);
}

ReviewTallies StoredLearningHistoryStore::reviewTallies(const ReviewTallyWindows &windows) const
{
    // A read that fails part way gives no tallies, not the ones read before the failure.
    try {
        return readReviewTallies(windows);
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

namespace {

// An instant in ms as the stored microseconds, saturated: the lowest ms bounds nothing below.
std::int64_t talliedMicros(qint64 ms)
{
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // Comparing with the limits divided by 1000 keeps the multiplication below from overflowing. 5
    // ms gives 5000, and anything from 9223372036854775 ms upwards gives the highest value.
    if (ms <= lowest / 1000)
        return lowest;
    if (ms >= highest / 1000)
        return highest;
    return std::int64_t(ms) * 1000;
}

// The bucket boundary at or below (`up` false) or at or above the instant, in microseconds; within a
// bucket of either end of the range, the end itself (no stored instant comes near it).
std::int64_t talliedBucketEdge(std::int64_t micros, bool up)
{
    constexpr std::int64_t width = ReviewRetentionTable::bucketMicroseconds;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // These two guards also keep the steps of one width below from overflowing.
    if (micros <= lowest + width)
        return lowest;
    if (micros >= highest - width)
        return highest;
    // Integer division rounds towards zero, so a negative instant can land above itself and needs
    // one step down. With a width of 10, 27 gives 20 down and 30 up; -7 first gives 0, is
    // corrected to -10, and rounds up to 0. An instant on a boundary, such as 30, stays 30 both
    // ways.
    std::int64_t below = micros / width * width;
    if (below > micros)
        below -= width;
    return up && below < micros ? below + width : below;
}

} // namespace

ReviewTallies StoredLearningHistoryStore::readReviewTallies(const ReviewTallyWindows &windows) const
{
    static const std::string introductions = std::string("SELECT count(*) FROM \"") + ReviewIntroductionTable::name
                                             + "\" WHERE scopeId = ?1 AND firstAt >= ?2";
    // A sum over no rows is NULL in SQL, and ifnull turns it into 0.
    static const std::string buckets = std::string("SELECT ifnull(sum(total), 0), ifnull(sum(recalled), 0) FROM \"")
                                       + ReviewRetentionTable::name
                                       + "\" WHERE scopeId = ?1 AND bucketStart >= ?2 AND bucketStart < ?3";
    // The comparison yields 1 or 0, so its sum counts the reviews rated other than 0. These
    // figures are added to the bucket sums for the same window, so both sources have to count
    // reviews by the same rule.
    static const std::string summaries = std::string("SELECT count(*), ifnull(sum(s.rating <> 0), 0) FROM \"")
                                         + ReviewSummaryTable::name
                                         + "\" s WHERE s.scopeId = ?1 AND s.occurredAt >= ?2 AND s.occurredAt < ?3"
                                           " AND s.isIntroduction = 0 AND "
                                         + readableReviewSummary("s");
    static const std::string pauses = std::string("SELECT pauseMs, n FROM \"") + ReviewPauseTable::name
                                      + "\" WHERE scopeId = ?1 AND n > 0 ORDER BY pauseMs";
    using T = store::PropertyType;
    const Value scope(m_scope.selectedScopeId());
    // A value that is not an integer counts as 0.
    const auto integer = [](const Value &value) {
        const auto *number = value.getIf<std::int64_t>();
        return number ? *number : 0;
    };
    const auto counted = [&](const std::string &sql, std::int64_t from, std::int64_t to) {
        std::pair<std::int64_t, std::int64_t> result{0, 0};
        // An empty range needs no query. This is the usual case for an edge when the window starts
        // or ends exactly on a bucket boundary.
        if (from >= to)
            return result;
        const auto rows = m_context.select(sql, {scope, Value(from), Value(to)}, {T::int64, T::int64});
        if (!rows.empty())
            result = {integer(rows[0][0]), integer(rows[0][1])};
        return result;
    };
    // The reviews in [from, to) microseconds: whole buckets from their table, the parts of a bucket at
    // either edge from the summaries.
    const auto retained = [&](std::int64_t from, std::optional<std::int64_t> to) {
        // With a width of 10, the window from 27 to 55 takes the buckets from 30 to 50 and the
        // summaries from 27 to 30 and from 50 to 55. The three ranges meet without overlapping, so
        // no review is counted twice.
        const std::int64_t firstWhole = talliedBucketEdge(from, true);
        const std::int64_t end = to ? talliedBucketEdge(*to, false) : std::numeric_limits<std::int64_t>::max();
        std::pair<std::int64_t, std::int64_t> sum{0, 0};
        const auto add = [&](std::pair<std::int64_t, std::int64_t> part) {
            sum.first += part.first;
            sum.second += part.second;
        };
        if (firstWhole < end) {
            add(counted(buckets, firstWhole, end));
            add(counted(summaries, from, firstWhole));
            if (to)
                add(counted(summaries, end, *to));
        } else {
            // No whole bucket fits: from 32 to 38 the edges are 40 and 30, so the summaries alone
            // answer for the exact window.
            add(counted(summaries, from, to.value_or(std::numeric_limits<std::int64_t>::max())));
        }
        return sum;
    };

    ReviewTallies tallies;
    // Converted once and used as the start of the recent window and the end of the previous one.
    // As the end is exclusive, a review at that very instant counts as recent only.
    const std::int64_t recentStart = talliedMicros(windows.recentStart);
    // No upper bound: a review dated after now still counts as recent.
    std::tie(tallies.recentTotal, tallies.recentRecalled) = retained(recentStart, std::nullopt);
    std::tie(tallies.previousTotal, tallies.previousRecalled) =
        retained(talliedMicros(windows.previousStart), recentStart);
    // Counts the rows whose firstAt is at or after the start, with no upper bound. The two counts
    // are separate queries, so either start may be the earlier one.
    const auto introducedSince = [&](qint64 start) {
        const auto rows = m_context.select(introductions, {scope, Value(talliedMicros(start))}, {T::int64});
        return rows.empty() ? std::int64_t(0) : integer(rows[0][0]);
    };
    tallies.introducedSincePace = introducedSince(windows.paceStart);
    tallies.introducedSinceWeek = introducedSince(windows.weekStart);
    // The query leaves out lengths with no count and orders by length, so the pairs are appended
    // from the shortest pause to the longest.
    m_context.selectEach(pauses, {scope}, 2, [&](const store::SelectedRow &row) {
        const std::optional<std::int64_t> length = row.integer(0);
        const std::optional<std::int64_t> count = row.integer(1);
        if (length && count)
            tallies.pauses.emplace_back(qint64(*length), *count);
    });
    return tallies;
}

// There is no catch here, unlike in the other reads: a store error raised by the reader goes on to
// the caller instead of passing for an empty history.
LearningFoldInput StoredLearningHistoryStore::foldInput(const QUuid &memoryUnitID, const QUuid &deckID) const
{
    return readLearningFoldInput(m_context, m_scope.selectedScopeId(), memoryUnitID, deckID);
}

} // namespace tavrel
