#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/AlgoApp/AlgoAppExport.h"
#include "Interchange/AlgoApp/AlgoAppInterchangeMapper.h"
#include "Interchange/Anki/AnkiExportRows.h"
#include "Interchange/Anki/AnkiImportMapping.h"
#include "Interchange/Anki/AnkiPackageWriter.h"
#include "Interchange/Csv/CSVCardList.h"
#include "Interchange/InterchangeAssets.h"

namespace tavrel {

ForeignPackageRead ForeignDeckFormats::readAnkiPackage(const QByteArray &data) const
{
    return tavrel::readAnkiPackage(data);
}

ForeignPackageRead ForeignDeckFormats::readCSVPackage(const QByteArray &data, const QString &pathExtension) const
{
    ForeignPackageRead read;
    CSVReadNotes notes;
    read.package = tavrel::readCSVPackage(data, pathExtension, &notes);
    read.skipped = std::move(notes.skipped);
    read.origins = std::move(notes.origins);
    return read;
}

bool ForeignDeckFormats::isAlgoAppExport(const QByteArray &data) const { return tavrel::isAlgoAppExport(data); }

ForeignPackageRead ForeignDeckFormats::readAlgoAppExport(const QByteArray &data) const
{
    const AlgoAppExport exported = tavrel::readAlgoAppExport(data);
    return AlgoAppInterchangeMapper::map(exported.xml, exported.media);
}

QByteArray ForeignDeckFormats::writeAnkiPackage(const InterchangePackage &package) const
{
    const AnkiExportRows rows = buildAnkiExportRows(package.folders, package.decks, package.assets);
    return tavrel::writeAnkiPackage(rows.decks, rows.notes, rows.cards, rows.media);
}

QByteArray ForeignDeckFormats::exportCSVPackage(const InterchangePackage &package) const
{
    return tavrel::exportCSVPackage(package);
}

std::shared_ptr<const ForeignDeckFormats> makeForeignDeckFormats()
{
    return std::make_shared<const ForeignDeckFormats>();
}

} // namespace tavrel
