#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/AlgoApp/AlgoAppExport.h"
#include "Interchange/AlgoApp/AlgoAppInterchangeMapper.h"
#include "Interchange/Csv/CSVCardList.h"
#include "Interchange/InterchangeAssets.h"

namespace tavrel {

ForeignPackageRead ForeignDeckFormats::readAnkiPackage(const QByteArray & /*data*/) const
{
    throw InterchangeError::unknownFormat();
}

InterchangePackage ForeignDeckFormats::readCSVPackage(const QByteArray &data, const QString &pathExtension) const
{
    return tavrel::readCSVPackage(data, pathExtension);
}

bool ForeignDeckFormats::isAlgoAppExport(const QByteArray &data) const { return tavrel::isAlgoAppExport(data); }

ForeignPackageRead ForeignDeckFormats::readAlgoAppExport(const QByteArray &data) const
{
    const AlgoAppExport exported = tavrel::readAlgoAppExport(data);
    return AlgoAppInterchangeMapper::map(exported.xml, exported.media);
}

QByteArray ForeignDeckFormats::writeAnkiPackage(const InterchangePackage & /*package*/) const
{
    throw InterchangeError::unknownFormat();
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
