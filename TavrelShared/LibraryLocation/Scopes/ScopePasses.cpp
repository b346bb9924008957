// The whole-scope passes: census, re-scoping, adoption of a scope's rows and deletion of a scope.

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/ScopedClasses.h"

#include "Persistence/Models/RecordLookup.h"

#include <QHash>

namespace tavrel {

using namespace persistence;
using scopes::MoveRule;
using scopes::ScopedClass;

namespace {

const QString &scopeIdProperty()
{
    static const QString name = QStringLiteral("scopeId");
    return name;
}

// The rows of one scope, by the `scopeId` index, with only the columns asked for.
std::vector<store::RowValues> rowsInScope(store::ModelContext &context, const QString &entity, const QString &scope,
                                          const std::vector<QString> &properties = {},
                                          std::optional<int> limit = std::nullopt)
{
    return context.fetchValues({entity, store::Predicate::equals(scopeIdProperty(), scope), {}, limit}, properties);
}

void moveRowsOfScope(store::ModelContext &context, const QString &entity, const QString &target, const QString &source)
{
    for (const auto &row : rowsInScope(context, entity, source))
        context.update(row, {{scopeIdProperty(), target}});
}

// The target's rows of a class by `id`, the first row met winning.
QHash<QUuid, store::RecordId> targetRowsById(store::ModelContext &context, const QString &entity, const QString &target)
{
    QHash<QUuid, store::RecordId> rows;
    for (const auto &row : rowsInScope(context, entity, target, {QStringLiteral("id")}))
        if (const auto *id = row.values.front().getIf<QUuid>(); id && !rows.contains(*id))
            rows.insert(*id, row.id);
    return rows;
}

// The target's row with the id of a collided source row, or an invalid record.
template <class T>
T targetTwin(store::ModelContext &context, const QHash<QUuid, store::RecordId> &twins, const QUuid &id)
{
    const auto twin = twins.constFind(id);
    return twin == twins.cend() ? T() : T(context.record(*twin));
}

// Re-attaches the moved children of collided source parents to the target's parent with the same id,
// so that deleting the collided parents (and their delete rules) reaches only children that collided
// themselves. `reattach` gets the child and the target's parent (invalid when the target has none).
template <class Parent, class Child, class Children, class Reattach>
void reattachMovedChildren(store::ModelContext &context, const std::vector<store::RecordId> &collidedParents,
                           const QString &target, Children children, Reattach reattach)
{
    if (collidedParents.empty())
        return;
    const auto twins = targetRowsById(context, Parent::entityName.toString(), target);
    for (const auto &id : collidedParents) {
        const Parent parent(context.record(id));
        if (!parent)
            continue;
        const auto twin = targetTwin<Parent>(context, twins, parent.id());
        for (auto &child : children(parent))
            if (child.scopeId() == target)
                reattach(child, twin);
    }
}

} // namespace

QSet<QString> LocalDataScopeProvider::storedScopes(store::ModelContext &context)
{
    QSet<QString> scopes;
    for (const ScopedClass *scopedClass : scopes::censusClasses()) {
        for (const auto &value : context.distinctValues(scopedClass->entity, scopeIdProperty())) {
            const auto *scope = value.getIf<QString>();
            if (scope && ScopePrefixes::isScopeRawValue(*scope))
                scopes.insert(*scope);
        }
    }
    return scopes;
}

bool LocalDataScopeProvider::scopeHasRows(store::ModelContext &context, const QString &scopeId)
{
    for (const ScopedClass *scopedClass : scopes::censusClasses())
        if (!rowsInScope(context, scopedClass->entity, scopeId, {}, 1).empty())
            return true;
    return false;
}

std::vector<store::RecordId> LocalDataScopeProvider::rescopeRows(store::ModelContext &context,
                                                                 const ScopedClass &scopedClass, const QString &target,
                                                                 const QString &source)
{
    // The keys the target held before the call, as stored.
    QSet<QString> targetKeys;
    for (const auto &row : rowsInScope(context, scopedClass.entity, target, {scopedClass.keyProperty}))
        if (const auto *key = row.values.front().getIf<QString>())
            targetKeys.insert(*key);

    std::vector<store::RecordId> collided;
    for (const auto &row : rowsInScope(context, scopedClass.entity, source, scopedClass.identity)) {
        QString key = scopes::scopedKeyFor(scopedClass, target, row.values);
        if (targetKeys.contains(key)) {
            collided.push_back(row.id);
            continue;
        }
        context.update(row, {{scopeIdProperty(), target}, {scopedClass.keyProperty, std::move(key)}});
    }
    return collided;
}

void LocalDataScopeProvider::rescopeSingletonRows(store::ModelContext &context, const QString &entity,
                                                  const QString &target, const QString &source)
{
    const bool targetHasRow = !rowsInScope(context, entity, target, {}, 1).empty();
    for (const auto &row : rowsInScope(context, entity, source)) {
        if (targetHasRow)
            context.remove(row.id);
        else
            context.update(row, {{scopeIdProperty(), target}});
    }
}

void LocalDataScopeProvider::adoptLibraryRows(store::ModelContext &context, const QString &source, const QString &target)
{
    // 1. Folders, decks and cards, their collisions kept apart.
    const auto &library = scopes::adoptionLibraryClasses();
    const auto collidedFolders = rescopeRows(context, *library[0], target, source);
    const auto collidedDecks = rescopeRows(context, *library[1], target, source);
    const auto collidedCards = rescopeRows(context, *library[2], target, source);

    // 2. Moved decks and cards of a collided folder or deck hang on the target's twin.
    reattachMovedChildren<PersistedFolder, PersistedDeck>(
        context, collidedFolders, target, [](const PersistedFolder &folder) { return folder.decks(); },
        [](PersistedDeck &deck, const PersistedFolder &twin) { deck.setFolder(twin); });
    reattachMovedChildren<PersistedDeck, PersistedFlashcard>(
        context, collidedDecks, target, [](const PersistedDeck &deck) { return deck.cards(); },
        [](PersistedFlashcard &card, const PersistedDeck &twin) { card.setDeck(twin); });

    // 3. Review states follow their cards.
    moveRowsOfScope(context, scopes::reviewStateClass().entity, target, source);

    // 4. / 5. Every other class; the collisions in deletion order.
    std::vector<store::RecordId> collisions = collidedCards;
    collisions.insert(collisions.end(), collidedDecks.begin(), collidedDecks.end());
    collisions.insert(collisions.end(), collidedFolders.begin(), collidedFolders.end());
    std::vector<store::RecordId> collidedNotes;
    std::vector<store::RecordId> collidedStudyNotes;
    for (const ScopedClass *scopedClass : scopes::adoptionOtherClasses()) {
        switch (scopedClass->rule) {
        case MoveRule::key: {
            const auto collided = rescopeRows(context, *scopedClass, target, source);
            if (scopedClass->entity == PersistedNote::entityName)
                collidedNotes = collided;
            else if (scopedClass->entity == PersistedStudyNote::entityName)
                collidedStudyNotes = collided;
            collisions.insert(collisions.end(), collided.begin(), collided.end());
            break;
        }
        case MoveRule::singleton:
            rescopeSingletonRows(context, scopedClass->entity, target, source);
            break;
        case MoveRule::plain:
            moveRowsOfScope(context, scopedClass->entity, target, source);
            break;
        }
    }

    // Moved cards whose card note collided, and moved blocks whose study note collided, hang on the
    // target's note with the same id: left alone, the card would lose its note (nullify) and the
    // block would be deleted with the source study note (cascade).
    reattachMovedChildren<PersistedNote, PersistedFlashcard>(
        context, collidedNotes, target, [](const PersistedNote &note) { return note.cards(); },
        [](PersistedFlashcard &card, const PersistedNote &twin) {
            if (twin)
                card.setNote(twin);
        });
    reattachMovedChildren<PersistedStudyNote, PersistedStudyNoteBlock>(
        context, collidedStudyNotes, target, [](const PersistedStudyNote &note) { return note.blocks(); },
        [](PersistedStudyNoteBlock &block, const PersistedStudyNote &twin) {
            if (twin)
                block.setNote(twin);
        });

    // 7. The collided rows go; the delete rules reach only rows that collided themselves.
    for (const auto &id : collisions)
        context.remove(id);

    // 8. The target's registry row becomes the only active one.
    markOnlyActiveScopeRow(context, target, QDateTime::currentDateTimeUtc());
}

void LocalDataScopeProvider::deleteScope(store::ModelContext &context, const LocalDataScope &scope)
{
    for (const ScopedClass *scopedClass : scopes::deletionClasses())
        for (const auto &row : rowsInScope(context, scopedClass->entity, scope.rawValue()))
            context.remove(row.id);
}

} // namespace tavrel
