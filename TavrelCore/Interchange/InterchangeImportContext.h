#pragma once

// What one foreign-format import shares while it turns cards into a package: the assets, de-duplicated
// by digest, the warnings, the generator of the identifiers it writes, and for the card being
// converted the pairing of the attachment ids written into its document with the package's asset
// ids. Belongs to one import on one thread; not locked.

#include "Foundation/UuidGenerator.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangePackage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace tavrel {

struct CardBlock;

// File name, as the foreign file names it, to bytes.
using InterchangeMediaMap = QHash<QString, QByteArray>;

class InterchangeImportContext {
public:
    // Empty maps and warnings; a Sha256Hasher unless another hasher is given.
    explicit InterchangeImportContext(std::shared_ptr<const Sha256Hashing> hasher = {});

    QHash<QString, InterchangeAsset> assets;
    QList<InterchangeWarning> warnings;
    // The current card's pairing; emptied by `startCard`.
    QHash<QString, QUuid> attachmentIDByAsset;
    QHash<QUuid, QString> assetIDByAttachment;

    [[nodiscard]] const Sha256Hashing &hasher() const { return *m_hasher; }

    // A new random identifier for a block, card or attachment of this import.
    [[nodiscard]] QUuid makeID() { return m_ids.next(); }

    // Empties the two pairing maps before the next card.
    void startCard();
    // Records what the media file of that name holds, for a reader that makes the assets itself (one
    // that leaves their bytes in its archive): `attachmentID` then needs no bytes for the name. The
    // first asset of a digest stays.
    void addAsset(const QString &mediaName, InterchangeAsset asset);
    [[nodiscard]] bool hasAsset(const QString &mediaName) const { return m_assetIDByMediaName.contains(mediaName); }
    // The attachment id for the media file of that exact name, registering its asset; the same bytes
    // get the same id within one card. None, with nothing recorded, when neither an added asset nor
    // the map has the name.
    [[nodiscard]] std::optional<QUuid> attachmentID(const QString &mediaName, const InterchangeMediaMap &media);
    // A document side's simple blocks: texts, formulas, and images of this card's attachments.
    [[nodiscard]] QList<InterchangeContentBlock> contentBlocks(const QList<CardBlock> &blocks) const;
    // The current card's attachments, by attachment id text ascending.
    [[nodiscard]] QList<InterchangeAttachment> attachments() const;

private:
    std::shared_ptr<const Sha256Hashing> m_hasher;
    UuidGenerator m_ids;
    // Every media name met in this import, to its asset id; one media map serves a whole import.
    QHash<QString, QString> m_assetIDByMediaName;
};

} // namespace tavrel
