/*
 * Joins the two AlgoApp steps behind ForeignDeckFormats: an export is first unpacked into deck XML
 * and media, then mapped to an interchange package.
 */
#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/AlgoApp/AlgoAppExport.h"
#include "Interchange/AlgoApp/AlgoAppInterchangeMapper.h"

namespace tavrel {

bool ForeignDeckFormats::isAlgoAppExport(const QByteArray &data) const { return tavrel::isAlgoAppExport(data); }

ForeignPackageRead ForeignDeckFormats::readAlgoAppExport(const QByteArray &data) const
{
    const AlgoAppExport exported = tavrel::readAlgoAppExport(data);
    return AlgoAppInterchangeMapper::map(exported.xml, exported.media);
}

} // namespace tavrel
