#pragma once

// Learning-journal records as an earlier version left them: a review or practice payload in the
// release-contract JSON and no transport envelope. For the legacy staging tests, the pass's tests and
// benchmarks.

#include "LearningHistory/ReleaseContractJSON.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/RecordInit.h"
#include "Study/ReviewRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

namespace tavrel::legacy_journal_fixtures {

inline QByteArray reviewPayload(const QUuid &id, const QUuid &memoryUnit, const QDateTime &at)
{
    ReviewEvent event;
    event.id = id;
    event.memoryUnitID = memoryUnit;
    event.rating = ReviewRating::good;
    event.occurredAt = at;
    return QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(event));
}

inline QByteArray practicePayload(const QUuid &id, const QUuid &memoryUnit, const QDateTime &at)
{
    PracticeAttempt attempt;
    attempt.id = id;
    attempt.memoryUnitID = memoryUnit;
    attempt.sessionID = QUuid(QStringLiteral("5e55105e-0000-4000-8000-000000000001"));
    attempt.isCorrect = true;
    attempt.hintsUsed = 1;
    attempt.occurredAt = at;
    return QByteArray::fromStdString(ReleaseContractJSON::makeEncoder().encode(attempt));
}

// Inserted into the context, not saved.
// A generic review-event row of an earlier store's layout, filled as that version wrote it: the
// memory unit derived from the row's id (where the layout has one), the instant, and the
// release-contract payload of the three.
inline void fillEarlierReviewEvent(store::Record &event, const QDateTime &at)
{
    const QUuid id = *event.get<QUuid>(u"id");
    const QUuid unit = QUuid::createUuidV5(id, QStringLiteral("unit"));
    if (event.entity().propertyIndex(u"memoryUnitId") >= 0)
        event.set(u"memoryUnitId", unit);
    event.set(u"occurredAt", store::instantFromDateTime(at));
    event.set(u"payloadData", reviewPayload(id, unit, at));
}

inline persistence::PersistedReviewEventRecord insertLegacyReview(store::ModelContext &context, const QString &scope,
                                                                  const QUuid &id, const QDateTime &at)
{
    const QUuid unit = QUuid::createUuidV5(id, QStringLiteral("unit"));
    auto row = persistence::initReviewEventRecord(context.schema(), scope, id, unit, at, reviewPayload(id, unit, at));
    context.insert(row.record());
    return row;
}

inline persistence::PersistedPracticeAttemptRecord insertLegacyPractice(store::ModelContext &context,
                                                                        const QString &scope, const QUuid &id,
                                                                        const QDateTime &at)
{
    const QUuid unit = QUuid::createUuidV5(id, QStringLiteral("unit"));
    auto row =
        persistence::initPracticeAttemptRecord(context.schema(), scope, id, unit, at, practicePayload(id, unit, at));
    context.insert(row.record());
    return row;
}

} // namespace tavrel::legacy_journal_fixtures
