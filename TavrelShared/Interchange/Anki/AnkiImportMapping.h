#pragma once

// The Anki import: a package's collection turned into this system's interchange package. Each Anki
// card becomes one card (cloze cards ask only the deletion of their own number), its HTML read into
// card blocks, and the "::" levels of deck names become folders. Review history and scheduling
// stay behind.

#include "Interchange/Anki/AnkiCollection.h"
#include "Interchange/ForeignDeckFormats.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

namespace tavrel {

// Read and mapped; the first warning names the schema, the last says scheduling was left behind.
// Fails like loadAnkiCollection, or with emptyPackage when no card survived.
[[nodiscard]] ForeignPackageRead readAnkiPackage(const QByteArray &data);
// The same from an opened archive; the assets read their bytes from it when asked.
[[nodiscard]] ForeignPackageRead readAnkiPackage(ZipArchiveView archive);

// The same package with its cards left in the collection: the read's scan maps them a chunk at a
// time and gives the package at its end, each reading of its card source maps them again from the
// collection kept in a private temporary file (removed with the source). The scan's package, warnings
// and left-out cards are those of readAnkiPackage. Fails as loadAnkiCollection does when opened, the
// scan and the readings as mapping does.
[[nodiscard]] ForeignBatchedRead readAnkiPackageInBatches(ZipArchiveView archive);

// Never fails: what cannot be mapped is skipped, silently or with a warning. Media files are
// inflated from the collection's archive as cards name them.
[[nodiscard]] ForeignPackageRead mapAnkiCollection(AnkiCollection &collection);

// The folders a deck's parent levels need, in the order made; the id of the deepest, or none.
struct AnkiFolderTree {
    QList<InterchangeFolder> folders;
    QHash<QString, qsizetype> indexByID;
};
std::optional<QString> ensureAnkiFolders(const QStringList &levels, AnkiFolderTree &tree);

} // namespace tavrel
