/*
 * Adapts the free CSV functions of CSVCardList.h to the ForeignDeckFormats interface by moving
 * their results into its structs; what they throw passes through.
 */
#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/Csv/CSVCardList.h"

namespace tavrel {

ForeignPackageRead ForeignDeckFormats::readCSVPackage(const QByteArray &data, const QString &pathExtension) const
{
    ForeignPackageRead read;
    CSVReadNotes notes;
    // The qualifier is needed: inside the class the bare name finds this two-argument member and
    // hides the free function.
    read.package = tavrel::readCSVPackage(data, pathExtension, &notes);
    read.skipped = std::move(notes.skipped);
    read.origins = std::move(notes.origins);
    return read;
}

std::optional<ForeignBatchedRead> BuiltForeignDeckFormats::readCSVInBatches(const QByteArray &data,
                                                                            const QString &pathExtension) const
{
    CSVBatchedPackage read = readCSVPackageInBatches(data, pathExtension);
    // `scan` stays null, so the service takes the decks from `read` before any card is read.
    ForeignBatchedRead batched;
    batched.read.package = std::move(read.package);
    batched.read.skipped = std::move(read.skipped);
    batched.cards = std::move(read.cards);
    return batched;
}

QByteArray ForeignDeckFormats::exportCSVPackage(const InterchangePackage &package) const
{
    return tavrel::exportCSVPackage(package);
}

} // namespace tavrel
