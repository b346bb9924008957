#pragma once

// Rows for stores of the versions before data scopes, and scope stamping as a walk over fetched
// rows: every row of the twelve types read into a record, stamped through the generic setters, the
// daily goals compared in memory, one save. The walk is the reference that the set-based step is
// checked and measured against; no product code uses it.

#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/ScopedKeys.h"

#include <algorithm>
#include <vector>

namespace tavrel::persistence::testing {

// Gives every required attribute without a default a value made from `seed`, so that a row of any
// shape can be inserted; the caller sets what the case is about afterwards.
inline void fillRequiredAttributes(store::Record &row, std::int64_t seed)
{
    for (const store::Property &p : row.entity().properties) {
        if (p.isOptional || p.isRelationship() || !p.defaultValue.isNone())
            continue;
        switch (p.type) {
        case store::PropertyType::text: row.set(p.name, QStringLiteral("%1 %2").arg(p.name).arg(seed)); break;
        case store::PropertyType::uuid: row.set(p.name, QUuid::createUuid()); break;
        case store::PropertyType::int64: row.set(p.name, seed); break;
        case store::PropertyType::real: row.set(p.name, 2.5); break;
        case store::PropertyType::boolean: row.set(p.name, seed % 2 == 0); break;
        case store::PropertyType::instant:
            row.set(p.name, store::Instant(std::chrono::microseconds(1'700'000'000'000'000 + seed)));
            break;
        case store::PropertyType::bytes: row.set(p.name, QByteArray("{\"seed\":") + QByteArray::number(seed) + "}"); break;
        case store::PropertyType::int64Array: row.set(p.name, std::vector<std::int64_t>{seed}); break;
        case store::PropertyType::toOne:
        case store::PropertyType::toMany: break;
        }
    }
}

inline void stampScopesRowWalk(store::ModelContext &context)
{
    static const char *const order[] = {
        "PersistedFolder",        "PersistedDeck",          "PersistedFlashcard",
        "PersistedReviewState",   "PersistedReviewEventRecord", "PersistedPracticeAttemptRecord",
        "PersistedActivityEvent", "PersistedDeckStudyPlan", "PersistedPersonalCalendarEvent",
        "PersistedClassSchedule", "PersistedClassScheduleException", "PersistedDailyGoal"};
    const QString scope = QStringLiteral("anonymous:unmigrated");
    for (const char *name : order) {
        const QString entity = QString::fromLatin1(name);
        for (store::Record &row : context.fetch(store::FetchRequest{entity, {}, {}, {}})) {
            row.set(u"scopeId", scope);
            if (entity == u"PersistedDeckStudyPlan") {
                row.set(u"scopedKey", ScopedKeys::studyPlanKey(scope, row.get<QUuid>(u"deckId").value_or(QUuid()),
                                                               row.get<QString>(u"scopeKindRaw")));
            } else if (row.entity().propertyIndex(u"scopedKey") >= 0) {
                row.set(u"scopedKey", ScopedKeys::scopedKey(scope, row.get<QUuid>(u"id").value_or(QUuid())));
            }
        }
    }
    std::vector<store::Record> goals = context.fetch(store::FetchRequest{QStringLiteral("PersistedDailyGoal"), {}, {}, {}});
    if (goals.size() >= 2) {
        const auto keeper = std::min_element(goals.begin(), goals.end(), [](const store::Record &a, const store::Record &b) {
            const std::int64_t targetA = a.get<std::int64_t>(u"target").value_or(0);
            const std::int64_t targetB = b.get<std::int64_t>(u"target").value_or(0);
            return targetA != targetB ? targetA > targetB : a.id().row < b.id().row;
        });
        const store::Record kept = *keeper;
        for (const store::Record &goal : goals) {
            if (!(goal == kept))
                context.remove(goal);
        }
    }
    context.save();
}

} // namespace tavrel::persistence::testing
