#pragma once

// Writes an Anki package (".apkg"): a schema-11 collection made in a temporary file from the export
// rows, then packed with the media files, the media map and the version marker. The temporary file
// ("export-", an upper-case UUID, ".anki2" in the temporary folder, readable by its owner only) and
// its side files are gone when the call returns, whether it succeeded or failed.

#include "Interchange/Anki/AnkiExportRows.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <string>

namespace tavrel {

// The package's bytes. Fails with InterchangeError malformed (the collection's database could not
// be opened, created, filled or read back) or as makeZipArchive fails.
[[nodiscard]] QByteArray writeAnkiPackage(const QList<AnkiDeckRow> &deckRows, const QList<AnkiExportNote> &notes,
                                          const QList<AnkiExportCard> &cards, const QList<AnkiMediaEntry> &media);

// The texts of the collection row. Conf and deck options are fixed texts; the note type and the decks
// are compact JSON with sorted keys. `modified` is the export's time in whole seconds since 1970.
[[nodiscard]] const std::string &ankiCollectionConf();
[[nodiscard]] const std::string &ankiDeckOptionsConf();
[[nodiscard]] std::string ankiModelsJSON();
[[nodiscard]] std::string ankiDecksJSON(const QList<AnkiDeckRow> &deckRows, std::int64_t modified);

inline constexpr std::int64_t ankiNoteTypeID = 1'600'000'000'001;

} // namespace tavrel
