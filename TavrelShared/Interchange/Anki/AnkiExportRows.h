#pragma once

// The rows of an Anki collection made from a package's folders, decks and assets: one Anki deck per
// distinct "::" path (parents first), one note and one new card per card, and every asset as a media
// file. Ids are fixed sequences, so the same package always gives the same ids; only the note guids
// are random.

#include "Interchange/InterchangePackage.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace tavrel {

inline constexpr std::int64_t ankiFirstDeckID = 1'600'000'000'001;
inline constexpr std::int64_t ankiFirstNoteID = 1'600'000'100'001;
inline constexpr std::int64_t ankiFirstCardID = 1'600'000'200'001;

struct AnkiDeckRow {
    std::int64_t id = 0;
    QString name; // the full "::" path

    friend bool operator==(const AnkiDeckRow &, const AnkiDeckRow &) = default;
};

struct AnkiExportNote {
    std::int64_t id = 0;
    QString guid;
    std::array<QString, 2> fields; // Front, Back
    QString tags;                  // separated by single spaces
    QString sortField;
    std::int64_t csum = 0;

    friend bool operator==(const AnkiExportNote &, const AnkiExportNote &) = default;
};

struct AnkiExportCard {
    std::int64_t id = 0;
    std::int64_t noteId = 0;
    std::int64_t deckId = 0;
    std::int64_t ord = 0;
    std::int64_t due = 0; // the place in the new-card queue, from 1

    friend bool operator==(const AnkiExportCard &, const AnkiExportCard &) = default;
};

struct AnkiMediaEntry {
    QString filename;
    QByteArray data;

    friend bool operator==(const AnkiMediaEntry &, const AnkiMediaEntry &) = default;
};

struct AnkiExportRows {
    QList<AnkiDeckRow> decks;
    QList<AnkiExportNote> notes;
    QList<AnkiExportCard> cards;
    QList<AnkiMediaEntry> media;

    friend bool operator==(const AnkiExportRows &, const AnkiExportRows &) = default;
};

[[nodiscard]] AnkiExportRows buildAnkiExportRows(const QList<InterchangeFolder> &folders,
                                                 const QList<InterchangeDeck> &decks,
                                                 const QList<InterchangeAsset> &assets);

// The names of at most the 64 folders nearest the deck, from the top, then its title, joined by "::".
// Of several folders with one id the first is taken; a chain leaving the package ends there.
[[nodiscard]] QString ankiDeckPath(const InterchangeDeck &deck, const QList<InterchangeFolder> &folders);

// 10 random bytes in Base64 without "+", "/" and "=": at most 14 ASCII letters and digits.
[[nodiscard]] QString makeAnkiGuid();

// A field's plain text: line and block ends as line feeds, tags removed, references decoded, white
// space trimmed. Linear in the field's length.
[[nodiscard]] QString ankiSortFieldText(QStringView html);

// The first 32 bits of the SHA-1 of the sort text's UTF-8, as Anki finds duplicate notes by.
[[nodiscard]] std::int64_t ankiFieldChecksum(QStringView html);

} // namespace tavrel
