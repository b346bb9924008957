#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/Csv/CSVCardList.h"

namespace tavrel {

ForeignPackageRead ForeignDeckFormats::readCSVPackage(const QByteArray &data, const QString &pathExtension) const
{
    ForeignPackageRead read;
    CSVReadNotes notes;
    read.package = tavrel::readCSVPackage(data, pathExtension, &notes);
    read.skipped = std::move(notes.skipped);
    read.origins = std::move(notes.origins);
    return read;
}

QByteArray ForeignDeckFormats::exportCSVPackage(const InterchangePackage &package) const
{
    return tavrel::exportCSVPackage(package);
}

} // namespace tavrel
