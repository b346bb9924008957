#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/Anki/AnkiExportRows.h"
#include "Interchange/Anki/AnkiPackageWriter.h"
#include "Interchange/InterchangeAssets.h"

namespace tavrel {

ForeignPackageRead ForeignDeckFormats::readAnkiPackage(const QByteArray & /*data*/) const
{
    throw InterchangeError::unknownFormat();
}

InterchangePackage ForeignDeckFormats::readCSVPackage(const QByteArray & /*data*/, const QString & /*pathExtension*/) const
{
    throw InterchangeError::unknownFormat();
}

bool ForeignDeckFormats::isAlgoAppExport(const QByteArray & /*data*/) const { return false; }

ForeignPackageRead ForeignDeckFormats::readAlgoAppExport(const QByteArray & /*data*/) const
{
    throw InterchangeError::unknownFormat();
}

QByteArray ForeignDeckFormats::writeAnkiPackage(const InterchangePackage &package) const
{
    const AnkiExportRows rows = buildAnkiExportRows(package.folders, package.decks, package.assets);
    return tavrel::writeAnkiPackage(rows.decks, rows.notes, rows.cards, rows.media);
}

QByteArray ForeignDeckFormats::exportCSVPackage(const InterchangePackage & /*package*/) const
{
    throw InterchangeError::unknownFormat();
}

std::shared_ptr<const ForeignDeckFormats> makeForeignDeckFormats()
{
    return std::make_shared<const ForeignDeckFormats>();
}

} // namespace tavrel
