/*
 * Flattens progress values into maps and lists that QML reads as plain objects and arrays. The
 * record getters build their result anew on each call, so editing a returned map never reaches the
 * snapshot behind it. Decks and activity events go through shared helpers, which gives them the
 * same keys wherever they appear. The keys are a contract with the reader: a key renamed here
 * reads as undefined in QML, without an error at build time.
 */
#include "ViewModels/Progress/ProgressRecords.h"

#include "Study/StudyPlanSimulation.h"

#include <QVariantMap>

namespace tavrel {

namespace {

// QML has no optional numbers: an absent one reads as -1.
QVariant progressRecordNumberOrMinusOne(const std::optional<std::int64_t> &value)
{
    // Zero stays 0, so a known count of none differs from an absent one; a stored -1 would not.
    // The cast gives QVariant the exact 64-bit type it has a constructor for, as std::int64_t is a
    // different type on some platforms.
    return qint64(value.value_or(-1));
}

// A separate overload for fractions: 0.85 stays 0.85 and an absent value becomes -1.0, so the
// variant holds a double in both cases.
QVariant progressRecordNumberOrMinusOne(const std::optional<double> &value)
{
    return value.value_or(-1.0);
}

// Takes an optional so that the snapshot's optional decks and the plain decks of a list share one
// set of keys. No deck gives an empty map, which is still a truthy object in QML: test a key such
// as id, not the map itself.
QVariantMap progressRecordDeck(const std::optional<Deck> &deck)
{
    if (!deck)
        return {};
    // Computed once, so the four counts below come from the same evaluation.
    const DeckStats stats = deck->stats();
    return {{QStringLiteral("id"), deck->id},
            {QStringLiteral("title"), deck->title},
            {QStringLiteral("subtitle"), deck->subtitle},
            {QStringLiteral("symbolName"), deck->symbolName},
            {QStringLiteral("accent"), rawValue(deck->accent)},
            {QStringLiteral("cardCount"), qint64(stats.cardCount)},
            {QStringLiteral("dueCount"), qint64(stats.dueCount)},
            {QStringLiteral("masteredCount"), qint64(stats.masteredCount)},
            {QStringLiteral("learningCount"), qint64(stats.learningCount)}};
}

// Keeps the order of the events, and no events give an empty list. An event without a count still
// gets the key, with -1 in it.
QVariantList progressRecordActivities(const QList<ActivityEvent> &events)
{
    QVariantList values;
    values.reserve(events.size());
    for (const ActivityEvent &event : events) {
        values.push_back(QVariantMap{{QStringLiteral("id"), event.id},
                                     {QStringLiteral("kind"), rawValue(event.kind)},
                                     {QStringLiteral("title"), event.title},
                                     {QStringLiteral("detail"), event.detail},
                                     {QStringLiteral("date"), event.date},
                                     {QStringLiteral("count"), progressRecordNumberOrMinusOne(event.count)}});
    }
    return values;
}

} // namespace

QVariantMap HomeSnapshotRecord::continueDeck() const
{
    return progressRecordDeck(value.continueDeck);
}

QVariantMap HomeSnapshotRecord::resumeDeck() const
{
    return progressRecordDeck(value.resumeDeck);
}

// Empty when there is no session to resume. The remaining count and the preset are worked out by
// the session, while cardCount is the number of its card ids.
QVariantMap HomeSnapshotRecord::resumableSession() const
{
    if (!value.resumableSession)
        return {};
    const ResumableSession &session = *value.resumableSession;
    return {{QStringLiteral("deckId"), session.deckId},
            {QStringLiteral("deckTitle"), session.deckTitle},
            {QStringLiteral("completedCount"), qint64(session.completedCount)},
            {QStringLiteral("remainingCount"), qint64(session.remainingCount())},
            {QStringLiteral("cardCount"), qint64(session.cardIds.size())},
            {QStringLiteral("preset"), rawValue(session.resumedPreset())}};
}

QVariantList HomeSnapshotRecord::recentDecks() const
{
    QVariantList values;
    values.reserve(value.recentDecks.size());
    // Each deck converts to a filled optional here, so no row of this list is ever an empty map.
    for (const Deck &deck : value.recentDecks)
        values.push_back(progressRecordDeck(deck));
    return values;
}

QVariantList HomeSnapshotRecord::recentActivity() const
{
    return progressRecordActivities(value.recentActivity);
}

QVariantList ProgressSnapshotRecord::weeklyReviewCounts() const
{
    QVariantList values;
    values.reserve(value.weeklyReviewCounts.size());
    for (const std::int64_t count : value.weeklyReviewCounts)
        values.push_back(qint64(count));
    return values;
}

// Adds up the same counts the weekly list shows: 3, 0 and 5 give 8, and an empty list gives 0.
qint64 ProgressSnapshotRecord::weeklyReviewTotal() const
{
    qint64 total = 0;
    for (const std::int64_t count : value.weeklyReviewCounts)
        total += count;
    return total;
}

QVariantList ProgressSnapshotRecord::recentActivity() const
{
    return progressRecordActivities(value.recentActivity);
}

QVariantMap ProgressAnalyticsRecord::today() const
{
    const TodayFocus &today = value.today;
    // Asked for once, so both bounds come from one estimate: a pair of 4 and 7 gives minutesLow 4
    // and minutesHigh 7, and no estimate gives -1 for both, never for just one.
    const auto minutes = today.remainingMinutes();
    return {{QStringLiteral("dueCount"), qint64(today.dueCount)},
            {QStringLiteral("newCount"), qint64(today.newCount)},
            {QStringLiteral("failedDueCount"), qint64(today.failedDueCount)},
            {QStringLiteral("reviewedToday"), qint64(today.reviewedToday)},
            {QStringLiteral("goalTarget"), qint64(today.goalTarget)},
            {QStringLiteral("plannedCount"), qint64(today.plannedCount())},
            {QStringLiteral("remainingCount"), qint64(today.remainingCount())},
            {QStringLiteral("progress"), today.progress()},
            {QStringLiteral("isComplete"), today.isComplete()},
            {QStringLiteral("secondsPerCard"), progressRecordNumberOrMinusOne(today.secondsPerCard)},
            {QStringLiteral("minutesLow"), minutes ? qint64(minutes->first) : qint64(-1)},
            {QStringLiteral("minutesHigh"), minutes ? qint64(minutes->second) : qint64(-1)}};
}

// The total and the two shares are calculated by the breakdown itself, so a change to how they
// count belongs there and not in this map.
QVariantMap ProgressAnalyticsRecord::mastery() const
{
    const MasteryBreakdown &mastery = value.mastery;
    return {{QStringLiteral("newCount"), qint64(mastery.newCount)},
            {QStringLiteral("inProcessCount"), qint64(mastery.inProcessCount)},
            {QStringLiteral("failedCount"), qint64(mastery.failedCount)},
            {QStringLiteral("masteredCount"), qint64(mastery.masteredCount)},
            {QStringLiteral("dueCount"), qint64(mastery.dueCount)},
            {QStringLiteral("totalCount"), qint64(mastery.totalCount())},
            {QStringLiteral("masteredShare"), mastery.masteredShare()},
            {QStringLiteral("startedShare"), mastery.startedShare()}};
}

QVariantMap ProgressAnalyticsRecord::retention() const
{
    // Either period may lack a figure and then reads -1, so a reader must check for that before
    // showing it as a rate or subtracting one from the other.
    const RetentionSummary &retention = value.retention;
    return {{QStringLiteral("recent"), progressRecordNumberOrMinusOne(retention.recent)},
            {QStringLiteral("previous"), progressRecordNumberOrMinusOne(retention.previous)},
            {QStringLiteral("recentSampleSize"), qint64(retention.recentSampleSize)},
            {QStringLiteral("target"), retention.target},
            {QStringLiteral("trend"), rawValue(retention.trend())},
            {QStringLiteral("isBelowTarget"), retention.isBelowTarget()}};
}

// The order of the weak spots is kept as it comes; nothing is sorted or cut here. The id comes
// from a method of the card, while deckID is a stored field.
QVariantList ProgressAnalyticsRecord::weakCards() const
{
    QVariantList values;
    values.reserve(value.weakSpots.cards.size());
    for (const WeakCard &card : value.weakSpots.cards) {
        values.push_back(QVariantMap{{QStringLiteral("id"), card.id()},
                                     {QStringLiteral("deckID"), card.deckID},
                                     {QStringLiteral("deckTitle"), card.deckTitle},
                                     {QStringLiteral("lapses"), qint64(card.lapses)},
                                     {QStringLiteral("status"), rawValue(card.status)}});
    }
    return values;
}

QVariantList ProgressAnalyticsRecord::weakDecks() const
{
    QVariantList values;
    values.reserve(value.weakSpots.decks.size());
    for (const WeakDeck &deck : value.weakSpots.decks) {
        // Both counts go along with the share, so a row can show the numbers behind it.
        values.push_back(QVariantMap{{QStringLiteral("deckID"), deck.deckID},
                                     {QStringLiteral("title"), deck.title},
                                     {QStringLiteral("weakCardCount"), qint64(deck.weakCardCount)},
                                     {QStringLiteral("reviewedCardCount"), qint64(deck.reviewedCardCount)},
                                     {QStringLiteral("weakShare"), deck.weakShare()}});
    }
    return values;
}

// One entry per forecast day in the given order, and a day with nothing due keeps its entry with
// dueCount 0.
QVariantList ProgressAnalyticsRecord::forecast() const
{
    QVariantList values;
    values.reserve(value.forecast.size());
    for (const ForecastDay &day : value.forecast)
        values.push_back(QVariantMap{{QStringLiteral("date"), day.date}, {QStringLiteral("dueCount"), qint64(day.dueCount)}});
    return values;
}

QVariantMap ProgressAnalyticsRecord::pace() const
{
    const LearningPace &pace = value.pace;
    // An unknown finish reads -1 rather than 0, which would look like no days left.
    return {{QStringLiteral("introducedPerDay"), pace.introducedPerDay},
            {QStringLiteral("introducedLastWeek"), qint64(pace.introducedLastWeek)},
            {QStringLiteral("remainingNewCards"), qint64(pace.remainingNewCards)},
            {QStringLiteral("daysToFinishNewCards"), progressRecordNumberOrMinusOne(pace.daysToFinishNewCards())}};
}

QVariantMap ProgressAnalyticsRecord::examReadiness() const
{
    // The optional must be checked before it is dereferenced below; without an exam the whole map
    // is empty.
    if (!value.examReadiness)
        return {};
    const ExamReadiness &exam = *value.examReadiness;
    // Inside an existing exam single figures can still be absent: each coverage then reads -1,
    // while the pacing, being text, reads as an empty string.
    return {{QStringLiteral("title"), exam.title},
            {QStringLiteral("deckID"), exam.deckID},
            {QStringLiteral("isFolderScoped"), exam.isFolderScoped},
            {QStringLiteral("examDate"), exam.examDate},
            {QStringLiteral("daysRemaining"), qint64(exam.daysRemaining)},
            {QStringLiteral("projectedCoverage"), progressRecordNumberOrMinusOne(exam.projectedCoverage)},
            {QStringLiteral("currentCoverage"), progressRecordNumberOrMinusOne(exam.currentCoverage)},
            {QStringLiteral("requiredDailyWorkload"), qint64(exam.requiredDailyWorkload)},
            {QStringLiteral("atRiskCardCount"), qint64(exam.atRiskCardCount)},
            {QStringLiteral("pacing"), exam.pacing ? rawValue(*exam.pacing) : QString()}};
}

} // namespace tavrel
