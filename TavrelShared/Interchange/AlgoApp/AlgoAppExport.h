#pragma once

// Finding the deck in an export of the AlgoApp flashcard application: a bare XML file, or a ZIP
// archive holding the deck XML and its media under "blobs/".

#include "Interchange/InterchangeImportContext.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

#include <optional>

namespace tavrel {

struct AlgoAppExport {
    QString xml;
    InterchangeMediaMap media; // by the last component of each non-empty "blobs/" entry
};

// Whether the first "<deck" (in any letter case) ends the text or is followed by ">" or white space.
[[nodiscard]] bool containsAlgoAppDeckElement(QStringView text);

// Whether the bytes hold an AlgoApp deck: an archive with an ".xml" entry holding a deck element (only
// those entries are inflated), or a text whose first 4096 bytes hold one. Never fails.
[[nodiscard]] bool isAlgoAppExport(const QByteArray &data);

// The deck XML and the media. Fails with InterchangeError malformed ("This archive has no AlgoApp
// deck XML in it.", "This XML file does not contain an AlgoApp deck.") or with what readZipArchive
// throws.
[[nodiscard]] AlgoAppExport readAlgoAppExport(const QByteArray &data);

// The first ".xml" entry, in code point order of the paths, whose text holds a deck element.
[[nodiscard]] std::optional<QString> findAlgoAppDeckXML(const QHash<QString, QByteArray> &entries);

} // namespace tavrel
