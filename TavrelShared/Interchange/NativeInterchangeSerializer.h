#pragma once

// The application's own archive of folders, decks and their images: "manifest.json" and one
// "assets/<file name>" entry per asset in a ZIP archive. Reading checks every asset's size and
// SHA-256 against the manifest.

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

private:
    const Sha256Hashing &m_hasher;
};

} // namespace tavrel
