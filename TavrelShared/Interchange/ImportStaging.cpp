#include "Interchange/ImportStaging.h"

#include "Foundation/Cancellation.h"
#include "LearningHistory/LearningEventPayloads.h"
#include "LearningHistory/SchedulerPolicyStaging.h"
#include "LibraryLocation/Scopes/ScopedClasses.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"

#include <QLoggingCategory>
#include <QElapsedTimer>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace tavrel {

Q_LOGGING_CATEGORY(importStagingLog, "tavrel.interchange.staging")

namespace {

using scopes::MoveRule;
using scopes::ScopedClass;

const QString &stagedScopeProperty()
{
    static const QString name = QStringLiteral("scopeId");
    return name;
}

QString quotedTable(const QString &entity)
{
    return QLatin1Char('"') + entity + QLatin1Char('"');
}

// The next free position of the library scope's folders, or of its decks outside any folder.
std::int64_t nextStagedPublishOrder(store::ModelContext &context, const QString &entity, const QString &scope,
                                    bool unfiledOnly)
{
    std::string sql = "SELECT coalesce(max(\"order\") + 1, 0) FROM " + quotedTable(entity).toStdString()
        + " WHERE \"scopeId\" = ?1";
    if (unfiledOnly)
        sql += " AND \"folderId\" IS NULL";
    const auto rows = context.select(sql, {scope}, {store::PropertyType::int64});
    const auto *next = rows.empty() ? nullptr : rows.front().front().getIf<std::int64_t>();
    return next ? *next : 0;
}

bool scopeHoldsRowOf(store::ModelContext &context, const QString &entity, const QString &scope)
{
    return !context.fetchValues({entity, store::Predicate::equals(stagedScopeProperty(), scope), {}, 1}, {}).empty();
}

// Rows removed per save, and moved in the first save of a class: a step short enough that a
// learner's write waiting behind it is not held up. A move's later saves take as many rows as keep
// them near stagedStepMilliseconds, between the bounds.
constexpr int stagedRowsPerSave = 200;
constexpr qint64 stagedStepMilliseconds = 30;
constexpr int stagedFewestRowsPerSave = 16;
constexpr int stagedMostRowsPerSave = 2'000;

// The rows of a class that the staging scope holds, chosen by `where` beside the scope (?1).
QString stagedRowsOf(const QString &entity, const QString &where = {})
{
    QString rows = QStringLiteral("SELECT \"_pk\" FROM ") + quotedTable(entity) + QStringLiteral(" WHERE \"scopeId\" = ?1");
    if (!where.isEmpty())
        rows += QStringLiteral(" AND ") + where;
    return rows;
}

// Moves rows of one class from the staging scope (?1) into the library's (?2), their keys rebuilt (a
// key is its scope's text followed by "|" and the rest, which stays): those `where` chooses, at most
// `limit` of them when given. A one-row-per-scope class keeps the library's row when it has one.
// Answers how many moved or went.
std::int64_t moveStagedRows(store::ModelContext &context, const ScopedClass &scopedClass, const QString &staging,
                            const QString &target, const QString &where = {}, std::optional<int> limit = std::nullopt)
{
    if (!scopeHoldsRowOf(context, scopedClass.entity, staging))
        return 0;
    QString set = QStringLiteral("{scopeId} = ?2, {@version} = {@version} + 1");
    switch (scopedClass.rule) {
    case MoveRule::key:
        set += QStringLiteral(", {%1} = ?2 || substr({%1}, length(?1) + 1)").arg(scopedClass.keyProperty);
        break;
    case MoveRule::singleton:
        if (scopeHoldsRowOf(context, scopedClass.entity, target)) {
            const auto rows = context.fetchValues(
                {scopedClass.entity, store::Predicate::equals(stagedScopeProperty(), staging), {}, {}}, {});
            for (const store::RowValues &row : rows)
                context.remove(row.id);
            return std::int64_t(rows.size());
        }
        break;
    case MoveRule::plain:
        break;
    }
    QString rows = stagedRowsOf(scopedClass.entity, where);
    if (limit)
        rows += QStringLiteral(" LIMIT %1").arg(*limit);
    return context.execute({scopedClass.entity,
                            QStringLiteral("UPDATE {@table} SET ") + set + QStringLiteral(" WHERE \"_pk\" IN (") + rows + u')',
                            {staging, target}});
}

// Moves the chosen rows of a class a bounded step at a time, each step saved.
void moveStagedRowsInSteps(store::ModelContext &context, const ScopedClass &scopedClass, const QString &staging,
                           const QString &target, const QString &where = {})
{
    int rows = stagedRowsPerSave;
    for (;;) {
        QElapsedTimer took;
        took.start();
        const std::int64_t moved = moveStagedRows(context, scopedClass, staging, target, where, rows);
        if (moved == 0)
            break;
        context.save();
        const qint64 elapsed = std::max<qint64>(1, took.elapsed());
        const auto fitting = int(double(rows) * double(stagedStepMilliseconds) / double(elapsed));
        rows = std::clamp(std::min(fitting, 2 * rows), stagedFewestRowsPerSave, stagedMostRowsPerSave);
    }
}

const ScopedClass &stagedClassOf(QStringView entity)
{
    for (const ScopedClass *scopedClass : scopes::deletionClasses())
        if (scopedClass->entity == entity)
            return *scopedClass;
    throw std::logic_error("no scoped class " + entity.toString().toStdString());
}

// The card rows, their review states and their notes: they hang from decks, so while their decks are
// staged they show nowhere in the library.
const std::vector<QString> &rowsHiddenBehindTheirDecks()
{
    using namespace persistence;
    static const std::vector<QString> entities{PersistedReviewState::entityName.toString(),
                                               PersistedFlashcard::entityName.toString(),
                                               PersistedNote::entityName.toString()};
    return entities;
}

const QString &stagedTreeOutboxRows()
{
    static const QString where = QStringLiteral("\"kind\" IN ('folder', 'deck')");
    return where;
}

// A step of the removal: up to `budget` rows of the scope, dependants before the rows they hang
// from. Answers how many went.
int removeStagedRows(store::ModelContext &context, const QString &staging, int budget)
{
    int removed = 0;
    for (const ScopedClass *scopedClass : scopes::deletionClasses()) {
        if (removed >= budget)
            break;
        const auto rows = context.fetchValues(
            {scopedClass->entity, store::Predicate::equals(stagedScopeProperty(), staging), {}, budget - removed}, {});
        for (const store::RowValues &row : rows)
            context.remove(row.id);
        removed += int(rows.size());
    }
    return removed;
}

// The cards, review states and notes a publish had moved into the library's scope before it
// stopped: those of the decks still staged.
std::int64_t removeRowsMovedAheadOfTheirDecks(store::ModelContext &context, const QString &staging,
                                              const QString &target)
{
    using namespace persistence;
    std::vector<store::Value> decks;
    for (const store::RowValues &row : context.fetchValues(
             {PersistedDeck::entityName.toString(), store::Predicate::equals(stagedScopeProperty(), staging), {}, {}},
             {QStringLiteral("id")}))
        decks.push_back(row.values.front());
    std::int64_t total = 0;
    if (decks.empty())
        return total;
    for (const QString &entity : {PersistedFlashcard::entityName.toString(), PersistedNote::entityName.toString()}) {
        for (;;) {
            const auto rows = context.fetchValues(
                {entity,
                 store::Predicate::equals(stagedScopeProperty(), target) && store::Predicate::in(QStringLiteral("deckId"), decks),
                 {}, stagedRowsPerSave},
                {});
            if (rows.empty())
                break;
            for (const store::RowValues &row : rows)
                context.remove(row.id); // a card's review state goes with it
            context.save();
            total += std::int64_t(rows.size());
        }
    }
    return total;
}

std::int64_t removeStagedScope(store::ModelContext &context, const QString &staging, const QString &target)
{
    std::int64_t total = removeRowsMovedAheadOfTheirDecks(context, staging, target);
    for (;;) {
        const int removed = removeStagedRows(context, staging, stagedRowsPerSave);
        if (removed == 0)
            break;
        context.save();
        total += removed;
    }
    return total;
}

// The library's scope a staging scope's rows go to, as its text names it.
QString stagedImportTarget(const QString &staging)
{
    // "importing:" + a 36-character id + ":" + the library's scope.
    return staging.mid(stagedImportScopePrefix().size() + 37);
}

} // namespace

const QString &stagedImportScopePrefix()
{
    // Not a data scope's form (LocalDataScope reads none from it), so no census or adoption takes it.
    static const QString prefix = QStringLiteral("importing:");
    return prefix;
}

bool isStagedImportScope(const QString &scopeId)
{
    return scopeId.startsWith(stagedImportScopePrefix());
}

StoredImportStaging::StoredImportStaging(store::ModelContext context, QString targetScope,
                                         const RepositoryMaker &makeRepository, SchedulerPolicyStaging *policies,
                                         std::function<QDateTime()> now)
    : m_context(std::move(context))
    , m_target(std::move(targetScope))
    , m_stagingScope(stagedImportScopePrefix() + QUuid::createUuid().toString(QUuid::WithoutBraces) + u':' + m_target)
    , m_staging(m_stagingScope)
    , m_repository(makeRepository(m_staging))
    , m_policies(policies)
    , m_now(std::move(now))
{
}

void StoredImportStaging::publish(const std::function<bool()> &claim)
{
    using namespace persistence;
    // The claim comes first: from here on the import is stored whole, so a cancel is too late.
    if (claim && !claim())
        throw OperationCancelled();
    try {
        // 1. The cards, their review states and notes, a step at a time: their decks are still staged,
        // so none of them shows yet.
        for (const QString &entity : rowsHiddenBehindTheirDecks())
            moveStagedRowsInSteps(m_context, stagedClassOf(entity), m_stagingScope, m_target);

        // 2. One save shows the import: its folders and decks after the library's, each deck's scheduler
        // policy, their outbox rows, and whatever else was staged beside the cards' outbox rows.
        const std::int64_t folderBase = nextStagedPublishOrder(m_context, PersistedFolder::entityName.toString(), m_target, false);
        const std::int64_t deckBase = nextStagedPublishOrder(m_context, PersistedDeck::entityName.toString(), m_target, true);
        (void)m_context.execute({PersistedFolder::entityName.toString(),
                                 QStringLiteral("UPDATE {@table} SET {order} = {order} + ?2, {@version} = {@version} + 1 "
                                                "WHERE {scopeId} = ?1"),
                                 {m_stagingScope, folderBase}});
        (void)m_context.execute({PersistedDeck::entityName.toString(),
                                 QStringLiteral("UPDATE {@table} SET {order} = {order} + ?2, {@version} = {@version} + 1 "
                                                "WHERE {scopeId} = ?1 AND {folderId} IS NULL"),
                                 {m_stagingScope, deckBase}});
        if (m_policies) {
            const QDateTime at = m_now ? m_now() : QDateTime::currentDateTimeUtc();
            for (const PersistedDeck &deck : fetchAll<PersistedDeck>(
                     m_context, store::Predicate::equals(stagedScopeProperty(), m_stagingScope))) {
                const SchedulerDescriptor scheduler = schedulerConfiguration(deck);
                m_policies->appendSchedulerPolicyEvent(SchedulerPolicyEvent{
                    QUuid::createUuid(), deck.id(), at,
                    SchedulerPolicyPayloadV1::defaultPolicy(scheduler.algorithmID, scheduler.algorithmVersion)});
            }
        }
        const ScopedClass &contentOutbox = stagedClassOf(PersistedContentOutboxEntry::entityName);
        for (const ScopedClass *scopedClass : scopes::deletionClasses()) {
            if (scopedClass == &contentOutbox)
                (void)moveStagedRows(m_context, *scopedClass, m_stagingScope, m_target, stagedTreeOutboxRows());
            else
                (void)moveStagedRows(m_context, *scopedClass, m_stagingScope, m_target);
        }
        m_context.save();
    } catch (...) {
        m_context.rollback();
        throw;
    }
    // 3. The cards' and notes' outbox rows, a step at a time, after their decks' rows. The import shows
    // already: a failure here leaves the rest to the next open, which moves them.
    try {
        moveStagedRowsInSteps(m_context, stagedClassOf(PersistedContentOutboxEntry::entityName), m_stagingScope, m_target);
    } catch (const std::exception &error) {
        qCWarning(importStagingLog) << "The sync rows of an import wait for the next open:" << error.what();
        try {
            m_context.rollback();
        } catch (...) {
        }
    }
}

void StoredImportStaging::discard() noexcept
{
    try {
        m_context.rollback();
        (void)removeStagedScope(m_context, m_stagingScope, m_target);
    } catch (const std::exception &error) {
        qCWarning(importStagingLog) << "The rows of a stopped import stay for the next open:" << error.what();
        try {
            m_context.rollback();
        } catch (...) {
        }
    } catch (...) {
    }
}

std::int64_t StoredImportStaging::discardLeftovers(store::ModelContext &context)
{
    using namespace persistence;
    const QString from = stagedImportScopePrefix();
    QString to = from;
    to.back() = QChar(to.back().unicode() + 1);
    QSet<QString> scopes;
    for (const ScopedClass *scopedClass : scopes::deletionClasses()) {
        const std::string sql = "SELECT DISTINCT \"scopeId\" FROM " + quotedTable(scopedClass->entity).toStdString()
            + " WHERE \"scopeId\" >= ?1 AND \"scopeId\" < ?2";
        for (const auto &row : context.select(sql, {from, to}, {store::PropertyType::text}))
            if (const auto *scope = row.front().getIf<QString>())
                scopes.insert(*scope);
    }
    std::int64_t handled = 0;
    for (const QString &staging : std::as_const(scopes)) {
        const QString target = stagedImportTarget(staging);
        const bool shown = !scopeHoldsRowOf(context, PersistedDeck::entityName.toString(), staging)
            && !scopeHoldsRowOf(context, PersistedFolder::entityName.toString(), staging);
        if (shown && !target.isEmpty()) {
            // Its folders and decks show: what its publish had not moved yet follows them.
            for (const ScopedClass *scopedClass : scopes::deletionClasses())
                moveStagedRowsInSteps(context, *scopedClass, staging, target);
            ++handled;
        } else {
            handled += removeStagedScope(context, staging, target);
        }
    }
    return handled;
}

} // namespace tavrel
