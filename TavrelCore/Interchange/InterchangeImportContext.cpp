/*
 * Turns the media names a foreign card refers to into attachment ids, and the card's rich blocks
 * into simple ones. A name leads to an asset id and that, within the card, to an attachment id.
 * Call startCard before each card, then attachmentID for its images, and only then contentBlocks
 * and attachments, which see just the ids paired so far.
 */
#include "Interchange/InterchangeImportContext.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"

#include <algorithm>

namespace tavrel {

InterchangeImportContext::InterchangeImportContext(std::shared_ptr<const Sha256Hashing> hasher)
    : m_hasher(hasher ? std::move(hasher) : std::make_shared<const Sha256Hasher>())
{
}

// Assets and the name cache outlive the card, so an image used on two cards stays one asset but
// gets a new attachment id on each.
void InterchangeImportContext::startCard()
{
    // Emptied in place: a card names a few images, and its pairing then costs no new tables.
    const auto everyEntry = [](const auto &) { return true; };
    attachmentIDByAsset.removeIf(everyEntry);
    assetIDByAttachment.removeIf(everyEntry);
}

void InterchangeImportContext::addAsset(const QString &mediaName, InterchangeAsset asset)
{
    // The id is read here, before the asset is moved from below.
    m_assetIDByMediaName.insert(mediaName, asset.id);
    // QHash::insert would replace an existing entry, hence the check.
    if (!assets.contains(asset.id))
        assets.insert(asset.id, std::move(asset));
}

std::optional<QUuid> InterchangeImportContext::attachmentID(const QString &mediaName, const InterchangeMediaMap &media)
{
    // A name referenced again, on this card or another, is not sniffed and hashed again.
    QString assetID;
    if (const auto cached = m_assetIDByMediaName.constFind(mediaName); cached != m_assetIDByMediaName.constEnd()) {
        assetID = *cached;
    } else {
        const auto found = media.constFind(mediaName);
        if (found == media.constEnd())
            return std::nullopt;
        InterchangeAsset asset = InterchangeAssetFactory::makeAsset(*found, *m_hasher);
        assetID = asset.id;
        assets.insert(assetID, std::move(asset));
        m_assetIDByMediaName.insert(mediaName, assetID);
    }
    // Two names whose assets share an id, say a.png and b.png with the same bytes, meet here and
    // get one attachment id.
    if (const auto known = attachmentIDByAsset.constFind(assetID); known != attachmentIDByAsset.constEnd())
        return *known;
    const QUuid id = m_ids.next();
    // Both maps are written together, as each must stay the other's inverse.
    attachmentIDByAsset.insert(assetID, id);
    assetIDByAttachment.insert(id, assetID);
    return id;
}

QList<InterchangeContentBlock> InterchangeImportContext::contentBlocks(const QList<CardBlock> &blocks) const
{
    const CardSide legacy = CardSideDocument{blocks}.lossyLegacyCardSide();
    QList<InterchangeContentBlock> simple;
    simple.reserve(static_cast<qsizetype>(legacy.blocks.size()));
    for (const CardContentBlock &block : legacy.blocks) {
        switch (block.kind) {
        case CardContentBlock::Kind::text: simple.append(InterchangeContentBlock::text(block.value)); break;
        case CardContentBlock::Kind::formula: simple.append(InterchangeContentBlock::formula(block.value)); break;
        case CardContentBlock::Kind::imagePlaceholder: {
            const std::optional<QUuid> id = parseUuidText(QStringView(block.value));
            // Leaves the switch, so the block is dropped; an id not paired on this card is dropped
            // too.
            if (!id)
                break;
            if (const auto assetID = assetIDByAttachment.constFind(*id); assetID != assetIDByAttachment.constEnd())
                simple.append(InterchangeContentBlock::image(*assetID));
            break;
        }
        }
    }
    return simple;
}

QList<InterchangeAttachment> InterchangeImportContext::attachments() const
{
    QList<InterchangeAttachment> list;
    list.reserve(assetIDByAttachment.size());
    for (auto it = assetIDByAttachment.constBegin(); it != assetIDByAttachment.constEnd(); ++it)
        list.append(InterchangeAttachment{it.key(), it.value()});
    // QHash order can differ between runs; the ids are unique keys, so sorting gives one fixed
    // order.
    std::sort(list.begin(), list.end(), [](const InterchangeAttachment &lhs, const InterchangeAttachment &rhs) {
        return uuidUpperText(lhs.attachmentID) < uuidUpperText(rhs.attachmentID);
    });
    return list;
}

} // namespace tavrel
