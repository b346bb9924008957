#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/Anki/AnkiImportMapping.h"
#include "Interchange/InterchangeAssets.h"

namespace tavrel {

ForeignPackageRead ForeignDeckFormats::readAnkiPackage(const QByteArray &data) const
{
    return tavrel::readAnkiPackage(data);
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

QByteArray ForeignDeckFormats::writeAnkiPackage(const InterchangePackage & /*package*/) const
{
    throw InterchangeError::unknownFormat();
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
