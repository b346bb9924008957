/*
 * Holds the default that declines batched CSV reading and the factory InterchangeService falls
 * back on.
 */
#include "Interchange/ForeignDeckFormats.h"

namespace tavrel {

std::optional<ForeignBatchedRead> ForeignDeckFormats::readCSVInBatches(const QByteArray &data,
                                                                        const QString &pathExtension) const
{
    (void)data;
    (void)pathExtension;
    // Makes importFile read the same bytes whole through readPackage.
    return std::nullopt;
}

std::shared_ptr<const ForeignDeckFormats> makeForeignDeckFormats()
{
    return std::make_shared<const BuiltForeignDeckFormats>();
}

} // namespace tavrel
