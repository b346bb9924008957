#pragma once

// An import is written in short saves under its top folders and decks, which carry the pending
// mark in place of an archive date until its last save clears it. Every read that hides archived
// folders (and what lies below them) and archived decks hides the import's rows meanwhile; the
// archive list leaves marked rows out, and the push holds back every outbox row of theirs.

#include "ObjectStore/ModelContext.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <string>

namespace tavrel::persistence {

// The archive date of a top folder or deck of an import not yet published. No archive writes it
// (no clock reads the year 1) and no staged payload carries it.
[[nodiscard]] const QDateTime &pendingImportMark();
[[nodiscard]] bool isPendingImportMark(const std::optional<QDateTime> &archivedAt);

// The ids of the scope's folders and decks an unpublished import holds: the marked ones, every
// folder below a marked folder and every deck in those folders. Empty, after two one-row reads, when
// no import is pending. Throws the store's fetch errors.
[[nodiscard]] QSet<QUuid> pendingImportIDs(store::ModelContext &context, const QString &scope);

// For the reads written in SQL: a condition that holds when the deck id `deckColumn` names is not
// one an unpublished import holds (a marked deck, or one in a marked folder or below it). Parameter
// ?1 is the scope and ?`markParameter` is bound to pendingImportMarkValue().
[[nodiscard]] std::string notPendingImportDeckCondition(const std::string &deckColumn, int markParameter);
[[nodiscard]] store::Value pendingImportMarkValue();

// The scopes whose folders or decks carry the mark.
[[nodiscard]] QSet<QString> scopesWithPendingImports(store::ModelContext &context);

} // namespace tavrel::persistence
