#pragma once

// An Anki package's collection as read, before any mapping into this system's model: note types,
// deck names, notes, cards in a fixed order and the media files the card text may name. Also the
// small decoders of the package's layout: the version marker, the choice of the collection entry,
// and the JSON of note types, decks and the media map.

#include "Interchange/ZipArchive.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

struct AnkiTemplate {
    QString qfmt;
    QString afmt;

    friend bool operator==(const AnkiTemplate &, const AnkiTemplate &) = default;
};

// A note type; `type` 1 is a cloze type.
struct AnkiModel {
    std::int64_t id = 0;
    QString name = QStringLiteral("Note");
    std::int64_t type = 0;
    QStringList fieldNames;
    QList<AnkiTemplate> templates;

    friend bool operator==(const AnkiModel &, const AnkiModel &) = default;
};

struct AnkiNote {
    std::int64_t id = 0;
    std::int64_t mid = 0;
    QStringList fields;
    QStringList tags;

    friend bool operator==(const AnkiNote &, const AnkiNote &) = default;
};

struct AnkiCard {
    std::int64_t noteId = 0;
    std::int64_t deckId = 0;
    std::int64_t ord = 0;

    friend bool operator==(const AnkiCard &, const AnkiCard &) = default;
};

// The package's media files by the names card text uses. A file is inflated from the archive when
// its name is asked for and never kept: an asset made of it leaves its bytes in the archive, so a
// package's many media hold no memory before a card names them nor once they are named. One
// thread at a time; the archive itself may be read by several.
class AnkiMediaFiles {
public:
    AnkiMediaFiles() = default;
    // `entryByName`: media file name to the archive entry that holds it.
    AnkiMediaFiles(std::shared_ptr<SharedZipArchive> archive, QHash<QString, QString> entryByName);

    [[nodiscard]] bool contains(const QString &name) const { return m_entryByName.contains(name); }
    [[nodiscard]] qsizetype size() const { return m_entryByName.size(); }
    [[nodiscard]] QStringList names() const { return m_entryByName.keys(); }
    // The file's bytes, inflated now, or none for a name the media map does not hold. An entry that
    // cannot be inflated fails with the archive's error.
    [[nodiscard]] std::optional<QByteArray> bytes(const QString &name);
    // The bytes of a file inflated before, left in the archive: each read inflates them again and
    // fails with malformed "The Anki package is damaged." when it cannot give those bytes.
    [[nodiscard]] InterchangeAssetBytes deferredBytes(const QString &name) const;
    // The files inflated so far, by name, with their sizes.
    [[nodiscard]] const QHash<QString, std::int64_t> &loaded() const { return m_loaded; }
    // The archive entry that holds the named file, for a reader that inflates it from the archive
    // itself; none for a name the media map does not hold.
    [[nodiscard]] std::optional<QString> entryOf(const QString &name) const;
    [[nodiscard]] const std::shared_ptr<SharedZipArchive> &archive() const { return m_archive; }
    // Records a file that reader inflated, as `bytes` records its own.
    void noteLoaded(const QString &name, std::int64_t size) { m_loaded.insert(name, size); }

private:
    std::shared_ptr<SharedZipArchive> m_archive;
    QHash<QString, QString> m_entryByName;
    QHash<QString, std::int64_t> m_loaded;
};

struct AnkiCollection {
    std::int64_t schemaVersion = 11;
    std::int64_t metaVersion = 1;
    QMap<std::int64_t, AnkiModel> models;
    QMap<std::int64_t, QString> decks;
    QHash<std::int64_t, AnkiNote> notes;
    // By deck id, then note id, then template index.
    QList<AnkiCard> cards;
    AnkiMediaFiles media;
};

// The package version of a "meta" entry: field 1 of its message as a varint, or none when the entry
// is shorter than two bytes or does not start with that field's tag.
[[nodiscard]] std::optional<std::uint64_t> readAnkiPackageVersion(const QByteArray &bytes);

// Which entry holds the collection. Fails with malformed for the newest format (a marker of 3 or a
// "collection.anki21b" entry) and "Missing Anki collection database" when the chosen entry is absent.
[[nodiscard]] QString chooseAnkiCollectionEntry(std::optional<std::uint64_t> version,
                                                const std::function<bool(const QString &)> &hasEntry);

// Note types by id. Fails with DecodingError for text that is not JSON and with malformed
// "Unreadable Anki note types" for JSON that is not an object.
[[nodiscard]] QMap<std::int64_t, AnkiModel> parseAnkiModels(const QString &text);
// Deck names by id; as above, with "Unreadable Anki decks".
[[nodiscard]] QMap<std::int64_t, QString> parseAnkiDecks(const QString &text);
// The media map's pairs whose numbered entry exists, file name to entry name; anything but a JSON
// object of texts gives none. Never fails.
[[nodiscard]] QHash<QString, QString> parseAnkiMediaMap(const QByteArray &json,
                                                        const std::function<bool(const QString &)> &hasEntry);

} // namespace tavrel
