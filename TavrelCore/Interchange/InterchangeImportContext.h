#pragma once

// What one foreign-format import shares while it turns cards into a package: the assets, de-duplicated
// by digest, the warnings, and for the card being converted the pairing of the attachment ids written
// into its document with the package's asset ids. Belongs to one import on one thread; not locked.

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

    // Empties the two pairing maps before the next card.
    void startCard();
    // The attachment id for the media file of that exact name, registering its asset; the same bytes
    // get the same id within one card. None, with nothing recorded, when the map lacks the name.
    [[nodiscard]] std::optional<QUuid> attachmentID(const QString &mediaName, const InterchangeMediaMap &media);
    // A document side's simple blocks: texts, formulas, and images of this card's attachments.
    [[nodiscard]] QList<InterchangeContentBlock> contentBlocks(const QList<CardBlock> &blocks) const;
    // The current card's attachments, by attachment id text ascending.
    [[nodiscard]] QList<InterchangeAttachment> attachments() const;

private:
    std::shared_ptr<const Sha256Hashing> m_hasher;
    // Every media name met in this import, to its asset id; one media map serves a whole import.
    QHash<QString, QString> m_assetIDByMediaName;
};

} // namespace tavrel
