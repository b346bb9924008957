#pragma once

// The application's own archive of folders, decks and their images: "manifest.json" and one
// "assets/<file name>" entry per asset in a ZIP archive. Reading checks every asset's size and
// SHA-256 against the manifest.

#include "Interchange/ForeignDeckFormats.h"
#include "Interchange/InterchangePackage.h"
#include "Interchange/ZipArchive.h"

#include <QByteArray>
#include <QList>

namespace tavrel {

class Sha256Hashing;

class NativeInterchangeSerializer {
public:
    // The layout version written; any version up to it reads with the one layout.
    static constexpr std::int64_t formatVersion = 2;

    explicit NativeInterchangeSerializer(const Sha256Hashing &hasher) : m_hasher(hasher) {}

    // The archive bytes; fails as makeZipArchive does. Checks nothing of the assets.
    [[nodiscard]] QByteArray write(const QList<InterchangeFolder> &folders, const QList<InterchangeDeck> &decks,
                                   const QList<InterchangeAsset> &assets) const;
    // The package of the archive, or an InterchangeError (malformed, unsupportedVersion) or a
    // ZipArchiveError; never a partial package.
    [[nodiscard]] InterchangePackage read(const QByteArray &data, const ZipReadLimits &limits = {}) const;
    // The same package with its decks left empty, and the source of their cards: the manifest is
    // split as it inflates, never held whole, its cards kept as compressed text a batch at a time;
    // each reading decodes one batch at a time (a card that does not decode fails the reading with
    // read()'s malformed error). None when
    // the archive is not one this walk takes whole (damaged, of a later version, or a manifest only
    // the tree reader reads), or when its manifest is shorter than `fromManifestBytes`: read() then
    // gives the package or its failure.
    [[nodiscard]] std::optional<ForeignBatchedRead> readInBatches(const QByteArray &data, const ZipReadLimits &limits = {},
                                                                  qsizetype fromManifestBytes = 0) const;

private:
    // The archive's entries of the manifest's asset records, each checked; fails as read() does.
    template <typename Records>
    [[nodiscard]] QList<InterchangeAsset> readAssets(ZipArchiveView &archive, Records &records) const;

    const Sha256Hashing &m_hasher;
};

} // namespace tavrel
