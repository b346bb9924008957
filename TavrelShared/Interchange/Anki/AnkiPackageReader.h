#pragma once

// Reads an Anki package into an AnkiCollection. The collection database is inflated into a private
// temporary file ("anki-", an upper-case UUID, ".anki2", mode 0600) that SQLite opens read-only and
// immutable; the file and any side file SQLite might make are removed on every path. The collection's
// three tables must be ordinary tables of stored columns, and any failure while stepping through them
// fails the whole read, so a damaged collection never gives part of its notes.

#include "Interchange/Anki/AnkiCollection.h"

#include <QByteArray>

namespace tavrel {

// Fails with InterchangeError malformed (the archive's, the format choice's, "Could not open Anki
// collection database", "Anki DB query failed", "Unreadable Anki note types", "Unreadable Anki
// decks", "Could not write the Anki collection to a temporary file"), a DecodingError for note types
// or decks that are not JSON, or a ZipArchiveError for a damaged entry.
[[nodiscard]] AnkiCollection loadAnkiCollection(const QByteArray &data);
// The same from an opened archive, which the collection's media keep (a file's stays open).
[[nodiscard]] AnkiCollection loadAnkiCollection(ZipArchiveView archive);

} // namespace tavrel
