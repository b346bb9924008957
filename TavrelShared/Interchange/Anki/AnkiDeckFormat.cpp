#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/Anki/AnkiExportRows.h"
#include "Interchange/Anki/AnkiImportMapping.h"
#include "Interchange/Anki/AnkiPackageWriter.h"

namespace tavrel {

ForeignPackageRead ForeignDeckFormats::readAnkiPackage(const QByteArray &data) const
{
    return tavrel::readAnkiPackage(data);
}

ForeignPackageRead ForeignDeckFormats::readAnkiArchive(ZipArchiveView archive) const
{
    return tavrel::readAnkiPackage(std::move(archive));
}

QByteArray ForeignDeckFormats::writeAnkiPackage(const InterchangePackage &package) const
{
    const AnkiExportRows rows = buildAnkiExportRows(package.folders, package.decks, package.assets);
    return tavrel::writeAnkiPackage(rows.decks, rows.notes, rows.cards, rows.media);
}

} // namespace tavrel
