/*
 * Connects the deck format interface to the Anki reader and writer. The base class reads a package
 * whole, even when asked for batches, while BuiltForeignDeckFormats overrides the batched calls
 * with the reader that maps cards share by share.
 */
#include "Interchange/ForeignDeckFormats.h"

#include "Interchange/Anki/AnkiExportRows.h"
#include "Interchange/Anki/AnkiImportMapping.h"
#include "Interchange/Anki/AnkiPackageWriter.h"

namespace tavrel {

ForeignPackageRead ForeignDeckFormats::readAnkiPackage(const QByteArray &data) const
{
    // The qualifier is needed: the plain name would find this member, which hides the free
    // function, and call itself without end.
    return tavrel::readAnkiPackage(data);
}

ForeignPackageRead ForeignDeckFormats::readAnkiArchive(ZipArchiveView archive) const
{
    return tavrel::readAnkiPackage(std::move(archive));
}

ForeignBatchedRead ForeignDeckFormats::readAnkiArchiveInBatches(ZipArchiveView archive) const
{
    // Only the whole read is filled in; the other two members stay empty.
    return ForeignBatchedRead{readAnkiArchive(std::move(archive)), {}, {}};
}

std::optional<ForeignBatchedRead> ForeignDeckFormats::readAnkiInBatches(const QByteArray &data) const
{
    (void)data;
    // None tells the caller that this class has no batched reading for raw bytes.
    return std::nullopt;
}

ForeignBatchedRead BuiltForeignDeckFormats::readAnkiArchiveInBatches(ZipArchiveView archive) const
{
    return readAnkiPackageInBatches(std::move(archive));
}

std::optional<ForeignBatchedRead> BuiltForeignDeckFormats::readAnkiInBatches(const QByteArray &data) const
{
    return readAnkiPackageInBatches(ZipArchiveView::open(data));
}

QByteArray ForeignDeckFormats::writeAnkiPackage(const InterchangePackage &package) const
{
    // Rows come first because they settle the ids by which cards refer to notes and decks.
    const AnkiExportRows rows = buildAnkiExportRows(package.folders, package.decks, package.assets);
    return tavrel::writeAnkiPackage(rows.decks, rows.notes, rows.cards, rows.media);
}

} // namespace tavrel
