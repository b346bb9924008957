/*
 * Works out which folders and decks an unfinished import holds, once as a set of ids read through
 * the model context and once as an SQL condition. Both start from the rows whose archivedAt equals
 * the mark and go down through parentId, so a change to one walk has to be made in the other too.
 */
#include "Persistence/Models/PendingImports.h"

#include "Persistence/Models/PersistedRecords.h"
#include "Persistence/Models/RecordLookup.h"

#include <QHash>
#include <QTimeZone>

namespace tavrel::persistence {

namespace {

store::Predicate markedIn(const QString &scope)
{
    return store::Predicate::equals(QStringLiteral("scopeId"), scope)
           && store::Predicate::equals(QStringLiteral("archivedAt"), store::instantFromDateTime(pendingImportMark()));
}

} // namespace

const QDateTime &pendingImportMark()
{
    // UTC keeps the mark the same instant whatever time zone the device is set to; a mark in local
    // time would stop matching stored rows after a zone change.
    static const QDateTime mark(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    return mark;
}

bool isPendingImportMark(const std::optional<QDateTime> &archivedAt)
{
    return archivedAt && *archivedAt == pendingImportMark();
}

QSet<QUuid> pendingImportIDs(store::ModelContext &context, const QString &scope)
{
    const auto markedFolders = fetchAll<PersistedFolder>(context, markedIn(scope));
    const auto markedDecks = fetchAll<PersistedDeck>(context, markedIn(scope));
    QSet<QUuid> ids;
    for (const auto &deck : markedDecks)
        ids.insert(deck.id());
    // With no marked folder nothing can lie below one, so the marked decks are the whole answer
    // and the two wider reads are skipped.
    if (markedFolders.empty())
        return ids;
    // Every folder below a marked one, whatever the depth: the folders an import makes are few.
    QHash<QUuid, QList<QUuid>> children;
    for (const auto &row : fetchAll<PersistedFolder>(context, store::Predicate::equals(QStringLiteral("scopeId"), scope))) {
        if (const auto parent = row.parentId())
            children[*parent].append(row.id());
    }
    QList<QUuid> pending;
    for (const auto &row : markedFolders)
        pending.append(row.id());
    QSet<QUuid> folders;
    while (!pending.isEmpty()) {
        const QUuid id = pending.takeLast();
        // A folder comes up twice when both it and its parent are marked, or when parents form a
        // loop; skipping it keeps the walk finite.
        if (folders.contains(id))
            continue;
        folders.insert(id);
        pending.append(children.value(id));
    }
    ids.unite(folders);
    for (const auto &deck : fetchAll<PersistedDeck>(context, store::Predicate::equals(QStringLiteral("scopeId"), scope)
                                                                 && store::Predicate::isNotNull(QStringLiteral("folderId")))) {
        // The isNotNull test in the fetch is what makes this dereference valid.
        if (folders.contains(*deck.folderId()))
            ids.insert(deck.id());
    }
    return ids;
}

std::string notPendingImportDeckCondition(const std::string &deckColumn, int markParameter)
{
    // With markParameter 2 the text compares archivedAt with ?2. UNION, unlike UNION ALL, drops
    // folders already found, so a loop of parents ends here too.
    const std::string mark = "?" + std::to_string(markParameter);
    // The marked folders and every folder below them, then the decks they or the mark hold: an
    // import's folders are few, and no folder is marked unless an import is under way.
    return deckColumn + R"( NOT IN (WITH RECURSIVE pendingFolder(id) AS (
            SELECT f."id" FROM "PersistedFolder" f WHERE f."scopeId" = ?1 AND f."archivedAt" = )" + mark + R"(
            UNION SELECT f."id" FROM "PersistedFolder" f JOIN pendingFolder p ON f."parentId" = p.id
            WHERE f."scopeId" = ?1)
        SELECT d."id" FROM "PersistedDeck" d WHERE d."scopeId" = ?1
            AND (d."archivedAt" = )" + mark + R"( OR d."folderId" IN (SELECT id FROM pendingFolder))))";
}

store::Value pendingImportMarkValue()
{
    return store::Value(store::instantFromDateTime(pendingImportMark()));
}

QSet<QString> scopesWithPendingImports(store::ModelContext &context)
{
    // There is no scope test, since the scopes are what is being looked for.
    const store::Predicate marked =
        store::Predicate::equals(QStringLiteral("archivedAt"), store::instantFromDateTime(pendingImportMark()));
    QSet<QString> scopes;
    for (const auto &row : fetchAll<PersistedFolder>(context, marked))
        scopes.insert(row.scopeId());
    for (const auto &row : fetchAll<PersistedDeck>(context, marked))
        scopes.insert(row.scopeId());
    return scopes;
}

} // namespace tavrel::persistence
