#pragma once

// The persisted classes that carry a data scope, declared once: how each is moved into another scope
// (by its scoped key, as a one-row-per-scope row, or by `scopeId` alone), how its key is rebuilt for
// a scope from its identity fields, and the orders in which the census, the adoption and the deletion
// of a scope visit them. Every whole-scope pass selects a scope's rows by `scopeId` (an indexed
// column) and reads only the columns it needs.

#include <QString>

#include <span>
#include <vector>

namespace tavrel::store {
class Value;
}

namespace tavrel::scopes {

enum class MoveRule {
    key,       // unique scoped key rebuilt for the target; a row whose key the target holds collides
    singleton, // one row per scope: the target's row wins
    plain,     // no scoped key: every row follows its scope (review states, recovery copies)
};

// How a key is built after the scope text from the identity fields (in `identity` order).
enum class KeyForm {
    uuid,       // one UUID, lower-case
    text,       // one text, as stored
    entity,     // kind as stored, then a lower-case entity UUID
    studyPlan,  // deck UUID, then the kind ("deck" when absent)
};

struct ScopedClass {
    QString entity;
    MoveRule rule = MoveRule::plain;
    QString keyProperty;           // the unique scoped key (key rule only)
    std::vector<QString> identity; // the fields the key is built from
    KeyForm form = KeyForm::uuid;
};

// The key of a row with these identity values in `scope`.
[[nodiscard]] QString scopedKeyFor(const ScopedClass &scopedClass, const QString &scope,
                                   std::span<const store::Value> identity);

// The 30 classes the census reads, in its order (the registry and the sync state are not in it).
[[nodiscard]] const std::vector<const ScopedClass *> &censusClasses();
// The 31 classes the deletion of a scope visits, dependent rows before the rows they hang from.
[[nodiscard]] const std::vector<const ScopedClass *> &deletionClasses();
// The library's keyed classes the adoption moves first (folders, decks, cards), then the review
// states, then the remaining 27 classes in this order.
[[nodiscard]] const std::vector<const ScopedClass *> &adoptionLibraryClasses();
[[nodiscard]] const ScopedClass &reviewStateClass();
[[nodiscard]] const std::vector<const ScopedClass *> &adoptionOtherClasses();

} // namespace tavrel::scopes
