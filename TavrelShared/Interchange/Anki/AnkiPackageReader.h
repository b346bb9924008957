#pragma once

// Reads an Anki package into an AnkiCollection. The collection database is inflated into a private
// temporary file ("anki-", an upper-case UUID, ".anki2", mode 0600) that SQLite opens read-only and
// immutable; the file and any side file SQLite might make are removed on every path. The collection's
// three tables must be ordinary tables of stored columns, and any failure while stepping through them
// fails the whole read, so a damaged collection never gives part of its notes.

#include "Interchange/Anki/AnkiCollection.h"
#include "Interchange/Anki/AnkiSQLite.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace tavrel {

// Fails with InterchangeError malformed (the archive's, the format choice's, "Could not open Anki
// collection database", "Anki DB query failed", "Unreadable Anki note types", "Unreadable Anki
// decks", "Could not write the Anki collection to a temporary file"), a DecodingError for note types
// or decks that are not JSON, or a ZipArchiveError for a damaged entry.
[[nodiscard]] AnkiCollection loadAnkiCollection(const QByteArray &data);
// The same from an opened archive, which the collection's media keep (a file's stays open).
[[nodiscard]] AnkiCollection loadAnkiCollection(ZipArchiveView archive);

// A collection kept to be read again, a few notes at a time: its database stays in the private
// temporary file for as long as this object lives (a copy, so the notes read later are those read
// first, however the package file changes meanwhile), its note types, decks, cards and media are
// held, and of its notes only where each row is. Every note row is stepped through once when it is
// opened, so a damaged notes table fails there as the whole read fails.
class AnkiCollectionFile {
public:
    // Fails as loadAnkiCollection does.
    [[nodiscard]] static std::shared_ptr<AnkiCollectionFile> open(ZipArchiveView archive);
    AnkiCollectionFile(const AnkiCollectionFile &) = delete;
    AnkiCollectionFile &operator=(const AnkiCollectionFile &) = delete;
    ~AnkiCollectionFile();

    // Everything but the notes.
    [[nodiscard]] AnkiCollection &collection() { return m_collection; }
    [[nodiscard]] const AnkiCollection &collection() const { return m_collection; }

    // Notes by id through a connection of its own: one per thread, ended before the file.
    class Notes {
    public:
        Notes(Notes &&) noexcept;
        Notes &operator=(Notes &&) noexcept;
        ~Notes();
        // The note of that id as the whole read keeps it (the last row of a repeated id), or none.
        // Fails with malformed "Anki DB query failed".
        [[nodiscard]] std::optional<AnkiNote> note(std::int64_t id);
        // The notes of these ids that the collection holds, by id, read in the order of their rows
        // within one read of the file: notes scattered through the table are met page after page,
        // and the file is looked at once for them all, not once a note. Fails as `note` does.
        [[nodiscard]] QHash<std::int64_t, AnkiNote> notes(const QList<std::int64_t> &ids);

    private:
        friend class AnkiCollectionFile;
        Notes(const AnkiCollectionFile &file, AnkiSQLite database);
        [[nodiscard]] AnkiNote readRow(std::int64_t row, std::int64_t id);
        const AnkiCollectionFile *m_file = nullptr;
        std::unique_ptr<AnkiSQLite> m_database;
        sqlite3_stmt *m_statement = nullptr;
    };
    // Fails with malformed "Could not open Anki collection database" or "Anki DB query failed".
    [[nodiscard]] Notes notes() const;

private:
    AnkiCollectionFile() = default;

    QString m_path;
    AnkiCollection m_collection;
    QHash<std::int64_t, std::int64_t> m_noteRows; // note id to its row id
};

} // namespace tavrel
