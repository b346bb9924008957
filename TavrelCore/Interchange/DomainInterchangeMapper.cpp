#include "Interchange/DomainInterchangeMapper.h"

#include "CardContent/ImageStorage.h"
#include "Foundation/DomainValidationError.h"
#include "Foundation/Uuid.h"
#include "Media/MediaStore.h"

#include <algorithm>

namespace tavrel {

namespace {

QString exportUnreadableImageMessage()
{
    return QStringLiteral("An image could not be read and was skipped during export.");
}

QString importMissingImageMessage()
{
    return QStringLiteral("A referenced image was missing from the package and was skipped.");
}

InterchangeWarning mapperWarning(QString message)
{
    return InterchangeWarning{InterchangeSeverity::warning, std::move(message)};
}

// Ascending by canonical upper-case text, so the output does not depend on set order.
QList<QUuid> sortedAttachmentIDs(const QSet<QUuid> &ids)
{
    QList<QUuid> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const QUuid &lhs, const QUuid &rhs) { return uuidUpperText(lhs) < uuidUpperText(rhs); });
    return sorted;
}

} // namespace

InterchangeCardKind interchangeCardKind(CardType type)
{
    switch (type) {
    case CardType::basic: return InterchangeCardKind::basic;
    case CardType::basicReverse: return InterchangeCardKind::basicReverse;
    case CardType::typedAnswer: return InterchangeCardKind::typedAnswer;
    case CardType::cloze: return InterchangeCardKind::cloze;
    case CardType::multipleChoice: return InterchangeCardKind::multipleChoice;
    case CardType::imageBased: return InterchangeCardKind::image;
    }
    // Reached only by a value that matches no case above; such a card goes out as basic.
    return InterchangeCardKind::basic;
}

// The inverse of interchangeCardKind(): a type added to one switch needs its partner in the other,
// or a card changes type on its way out and back.
CardType cardType(InterchangeCardKind kind)
{
    switch (kind) {
    case InterchangeCardKind::basic: return CardType::basic;
    case InterchangeCardKind::basicReverse: return CardType::basicReverse;
    case InterchangeCardKind::typedAnswer: return CardType::typedAnswer;
    case InterchangeCardKind::cloze: return CardType::cloze;
    case InterchangeCardKind::multipleChoice: return CardType::multipleChoice;
    case InterchangeCardKind::image: return CardType::imageBased;
    }
    return CardType::basic;
}

// The export's assets keyed by digest, in the order first met, and what each image name read as, so
// an image referenced by an attachment and by placeholders is loaded and hashed once per export.
class DomainInterchangeMapper::AssetTable {
public:
    // The asset id an earlier read of `name` gave, or nullopt when it was unreadable; nullptr when
    // `name` was not read yet.
    [[nodiscard]] const std::optional<QString> *readOf(const QString &name) const
    {
        // The pointer leads into the hash, so it holds only until the next noteRead(), which may
        // move the entries. Use or copy the result before then.
        const auto found = m_reads.constFind(name);
        return found == m_reads.constEnd() ? nullptr : &*found;
    }
    void noteRead(const QString &name, std::optional<QString> assetID) { m_reads.insert(name, std::move(assetID)); }
    void enter(InterchangeAsset asset)
    {
        // Two names whose images have the same bytes lead to the same id. The later asset takes
        // the earlier one's place, so the order stays and the package holds one entry for both.
        if (const auto found = m_index.constFind(asset.id); found != m_index.constEnd()) {
            m_assets[*found] = std::move(asset);
            return;
        }
        // The index entry has to come first: the size is the new asset's position only before the
        // append, and the id can be read only before the asset is moved away.
        m_index.insert(asset.id, m_assets.size());
        m_assets.append(std::move(asset));
    }
    // Ends the use of the table: the index keeps positions of a list that is gone, so nothing may
    // be entered afterwards.
    [[nodiscard]] QList<InterchangeAsset> take() { return std::move(m_assets); }

private:
    QList<InterchangeAsset> m_assets;
    // Asset id to position in m_assets.
    QHash<QString, qsizetype> m_index;
    // Keyed by image name and not by asset id, since several names can lead to one asset. An empty
    // optional records a failed read, so storage is not asked for that name again.
    QHash<QString, std::optional<QString>> m_reads;
};

DomainInterchangeMapper::DomainInterchangeMapper(ImageStorage &imageStorage, MediaStore &mediaStore,
                                                 const Sha256Hashing &hasher)
    : m_imageStorage(imageStorage), m_mediaStore(mediaStore), m_hasher(hasher)
{
}

DomainInterchangeMapper::ExportResult DomainInterchangeMapper::exportDeck(const Deck &deck) const
{
    AssetTable assets;
    ExportResult result;
    // The package of a single deck holds no folder records, so the deck's folder is left out; its
    // id would point at nothing in the package.
    result.package.decks.append(exportDeckRecord(deck, false, assets, result.warnings));
    // Assets are collected while the cards are exported, so they can be taken only after the last
    // deck.
    result.package.assets = assets.take();
    return result;
}

DomainInterchangeMapper::ExportResult DomainInterchangeMapper::exportFolder(const QList<Folder> &folders,
                                                                            const QList<Deck> &decks) const
{
    AssetTable assets;
    ExportResult result;
    result.package.folders.reserve(folders.size());
    for (const Folder &folder : folders) {
        result.package.folders.append(InterchangeFolder{
            uuidUpperText(folder.id),
            folder.parentFolderId ? std::optional<QString>(uuidUpperText(*folder.parentFolderId)) : std::nullopt,
            folder.name, folder.symbolName, rawValue(folder.accent)});
    }
    result.package.decks.reserve(decks.size());
    // All decks share the table, so an image used in two of them is loaded once and stands in the
    // package once.
    for (const Deck &deck : decks)
        result.package.decks.append(exportDeckRecord(deck, true, assets, result.warnings));
    result.package.assets = assets.take();
    return result;
}

InterchangeDeck DomainInterchangeMapper::exportDeckRecord(const Deck &deck, bool keepFolder, AssetTable &assets,
                                                          QList<InterchangeWarning> &warnings) const
{
    InterchangeDeck record;
    record.id = uuidUpperText(deck.id);
    if (keepFolder && deck.folderId)
        record.folderID = uuidUpperText(*deck.folderId);
    record.title = deck.title;
    record.subtitle = deck.subtitle;
    record.symbolName = deck.symbolName;
    record.accent = rawValue(deck.accent);
    record.cards.reserve(deck.cards.size());
    for (const Flashcard &card : deck.cards)
        record.cards.append(exportCard(card, assets, warnings));
    return record;
}

// Gives the asset id for an image name, loading and hashing the image at its first mention and
// answering later mentions from the table. An empty result tells the caller to leave the reference
// out; the warning has been added by then.
std::optional<QString> DomainInterchangeMapper::exportImage(const QString &name, AssetTable &assets,
                                                            QList<InterchangeWarning> &warnings) const
{
    if (const std::optional<QString> *earlier = assets.readOf(name)) {
        // Each reference to an unreadable image is still skipped with its own warning.
        if (!*earlier)
            warnings.append(mapperWarning(exportUnreadableImageMessage()));
        return *earlier;
    }
    QByteArray bytes;
    // One unreadable image must not end the export, so the failure becomes a warning and is noted
    // in the table.
    try {
        bytes = m_imageStorage.loadImage(name);
    } catch (const std::exception &) {
        warnings.append(mapperWarning(exportUnreadableImageMessage()));
        assets.noteRead(name, std::nullopt);
        return std::nullopt;
    }
    InterchangeAsset asset = InterchangeAssetFactory::makeAsset(bytes, m_hasher);
    // Copied before the asset is moved into the table, because the read note and the caller both
    // need the id.
    QString id = asset.id;
    assets.enter(std::move(asset));
    assets.noteRead(name, id);
    return id;
}

InterchangeCard DomainInterchangeMapper::exportCard(const Flashcard &card, AssetTable &assets,
                                                    QList<InterchangeWarning> &warnings) const
{
    InterchangeCard record;
    record.id = uuidUpperText(card.id);
    record.kind = interchangeCardKind(card.type);

    // The union of both sides, so an image shown on front and back gives one attachment.
    QSet<QUuid> used = card.document.front.attachmentIDs();
    used.unite(card.document.back.attachmentIDs());
    for (const QUuid &attachmentID : sortedAttachmentIDs(used)) {
        if (std::optional<QString> assetID = exportImage(uuidUpperText(attachmentID), assets, warnings))
            record.attachments.append(InterchangeAttachment{attachmentID, std::move(*assetID)});
    }

    record.front = exportSide(card.document.front, assets, warnings);
    record.back = exportSide(card.document.back, assets, warnings);
    record.options.reserve(card.options.size());
    for (const AnswerOption &option : card.options)
        record.options.append(InterchangeAnswerOption{uuidUpperText(option.id), option.text, option.isCorrect});
    record.tags.reserve(card.tags.size());
    for (const CardTag &tag : card.tags)
        record.tags.append(tag.name);
    // The document goes out unchanged beside the simple sides, even when an image could not be
    // read. Its reference then has no attachment in the record, and importedDocument() removes it
    // with a warning.
    record.document = card.document;
    // Already in ascending text order: the ids were visited sorted.
    return record;
}

InterchangeCardSide DomainInterchangeMapper::exportSide(const CardSideDocument &side, AssetTable &assets,
                                                        QList<InterchangeWarning> &warnings) const
{
    InterchangeCardSide record;
    // Reduces the side to text, formula and image blocks, the forms a simple side can hold; the
    // full content travels in the card's document.
    const CardSide legacy = side.lossyLegacyCardSide();
    for (const CardContentBlock &block : legacy.blocks) {
        switch (block.kind) {
        case CardContentBlock::Kind::text:
            record.blocks.append(InterchangeContentBlock::text(block.value));
            break;
        case CardContentBlock::Kind::formula:
            record.blocks.append(InterchangeContentBlock::formula(block.value));
            break;
        case CardContentBlock::Kind::imagePlaceholder:
            // An unreadable image leaves no block behind, and the blocks around it keep their
            // order.
            if (std::optional<QString> assetID = exportImage(block.value, assets, warnings))
                record.blocks.append(InterchangeContentBlock::image(std::move(*assetID)));
            break;
        }
    }
    return record;
}

// Finds the attachment id that an asset of the package gets on this side. Without a map the image
// is imported into the media store here; with one, the id is looked up and the store is not
// touched.
std::optional<QUuid> DomainInterchangeMapper::importedAttachment(const QString &assetID,
                                                                const QList<InterchangeAsset> &assets,
                                                                const StoredAssets *stored,
                                                                QList<InterchangeWarning> &warnings) const
{
    const InterchangeAsset *asset = firstAssetWithID(assets, assetID);
    if (!asset) {
        warnings.append(mapperWarning(importMissingImageMessage()));
        return std::nullopt;
    }
    if (stored) {
        const auto found = stored->constFind(assetID);
        // The package has the asset but the map has no id for it. The image is dropped without a
        // warning from here, unlike an asset absent from the package.
        if (found == stored->constEnd())
            return std::nullopt;
        return *found;
    }
    // Runs once for each reference that gets here, not once per asset. A failure thrown by the
    // store is not caught and ends the import of the card.
    return m_mediaStore.importImage(asset->data, asset->filename).id;
}

CardSide DomainInterchangeMapper::importSide(const InterchangeCardSide &side, const QList<InterchangeAsset> &assets,
                                             const StoredAssets *stored, QList<InterchangeWarning> &warnings) const
{
    CardSide legacy;
    for (const InterchangeContentBlock &block : side.blocks) {
        switch (block.kind) {
        case InterchangeContentBlock::Kind::text:
            legacy.blocks.push_back(CardContentBlock::text(block.value));
            break;
        case InterchangeContentBlock::Kind::formula:
            legacy.blocks.push_back(CardContentBlock::formula(block.value));
            break;
        case InterchangeContentBlock::Kind::image:
            // The block names an asset of the package, while the placeholder must name the new
            // attachment, written in the same upper-case form that exportCard() uses for image
            // names.
            if (const std::optional<QUuid> attachment = importedAttachment(block.value, assets, stored, warnings))
                legacy.blocks.push_back(CardContentBlock::imagePlaceholder(uuidUpperText(*attachment)));
            break;
        }
    }
    return legacy;
}

// Lists the assets a card's import will look up, each once, in the order first met, leaving out
// those the package lacks. With A present and B absent, attachments naming A, B, A give just A.
QList<QString> DomainInterchangeMapper::namedAssetIDs(const InterchangeCard &card, const QList<InterchangeAsset> &assets)
{
    QList<QString> named;
    QSet<QString> seen;
    const auto note = [&](const QString &assetID) {
        if (!seen.contains(assetID) && firstAssetWithID(assets, assetID)) {
            seen.insert(assetID);
            named.append(assetID);
        }
    };
    // A card with a document takes its images through its attachments alone, just as
    // importedDocument() does; the simple sides are then not read. The two must keep choosing
    // alike, or a needed asset goes unlisted.
    if (card.document) {
        for (const InterchangeAttachment &attachment : card.attachments)
            note(attachment.assetID);
        return named;
    }
    for (const InterchangeCardSide *side : {&card.front, &card.back}) {
        for (const InterchangeContentBlock &block : side->blocks) {
            if (block.kind == InterchangeContentBlock::Kind::image)
                note(block.value);
        }
    }
    return named;
}

// Gives the reason a card fails validation, as a clause to be set into a longer sentence, or
// nullopt when the card may be imported. Only DomainValidationError is turned into a reason;
// another exception passes through.
std::optional<QString> DomainInterchangeMapper::importRefusal(const Flashcard &card)
{
    try {
        card.validate();
        return std::nullopt;
    } catch (const DomainValidationError &error) {
        using Case = DomainValidationError::Case;
        switch (error.errorCase()) {
        case Case::emptyFront: return QStringLiteral("the front is empty");
        case Case::emptyBack:
            // A basic card may come in with an empty back, although validation reports it; for the
            // other types the empty back is a reason to refuse.
            if (card.type == CardType::basic)
                return std::nullopt;
            return QStringLiteral("the back is empty");
        case Case::missingClozeDeletion: return QStringLiteral("it has no cloze deletion");
        case Case::notEnoughOptions: return QStringLiteral("it has fewer than two answer options");
        case Case::wrongCorrectOptionCount:
            // The count found separates the two ways to be wrong: 0 means no option is marked, and
            // any other count is reported as too many, such as 2.
            return error.found() == 0 ? QStringLiteral("none of its answer options is marked correct")
                                      : QStringLiteral("more than one of its answer options is marked correct");
        default: return QStringLiteral("it is incomplete");
        }
    }
}

namespace {

// Whether every image the card's document shows is an attachment of the card whose asset is at hand:
// then the imported document differs from the card's own in attachment ids only.
bool importKeepsEveryImage(const InterchangeCard &card, const QList<InterchangeAsset> &assets)
{
    const auto isPresent = [&](const QUuid &id) {
        return std::any_of(card.attachments.begin(), card.attachments.end(), [&](const InterchangeAttachment &attachment) {
            return attachment.attachmentID == id && firstAssetWithID(assets, attachment.assetID);
        });
    };
    // Reads card.document without testing it, so the caller must have made sure that it is set.
    for (const CardSideDocument *side : {&card.document->front, &card.document->back}) {
        for (const CardBlock &block : side->blocks) {
            for (const QUuid &id : block.kind.attachmentIDs()) {
                if (!isPresent(id))
                    return false;
            }
        }
    }
    return true;
}

} // namespace

std::optional<QString> DomainInterchangeMapper::importRefusal(const InterchangeCard &card,
                                                             const QList<InterchangeAsset> &assets) const
{
    // Only what validation reads: a preview checks every card of a file.
    Flashcard probe;
    probe.type = cardType(card.kind);
    // The quick way: no ids are remapped and no image is dropped, so the conversion can be
    // skipped. One image without an asset is enough to take the other branch, since dropping it
    // may leave a side empty.
    if (card.document && importKeepsEveryImage(card, assets)) {
        // Validation reads no attachment id, so the card's own document answers as the imported one would.
        probe.document = *card.document;
    } else {
        // Stand-in attachments, told apart by their number: nothing reaches the media store.
        StoredAssets present;
        // Numbers run 1, 2, 3 in list order, as the size is read before the insert. Each asset the
        // conversion can find gets an entry, so none is dropped merely for not being stored yet.
        for (const QString &assetID : namedAssetIDs(card, assets))
            present.insert(assetID, QUuid(static_cast<uint>(present.size() + 1), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 0));
        // The check answers only whether the card is refused; the import itself raises these
        // warnings again.
        QList<InterchangeWarning> ignored;
        probe.document = importedDocument(card, assets, &present, ignored);
    }
    probe.options.reserve(card.options.size());
    for (const InterchangeAnswerOption &option : card.options)
        probe.options.append(AnswerOption{QUuid(), option.text, option.isCorrect});
    return importRefusal(probe);
}

Flashcard DomainInterchangeMapper::importCard(const InterchangeCard &card, const QUuid &deckId,
                                              const QList<InterchangeAsset> &assets,
                                              QList<InterchangeWarning> &warnings) const
{
    // Null means that no asset was stored beforehand, so each referenced image goes into the media
    // store as it is met.
    return importCardOver(card, deckId, assets, nullptr, warnings);
}

Flashcard DomainInterchangeMapper::importCard(const InterchangeCard &card, const QUuid &deckId,
                                              const QList<InterchangeAsset> &assets, const StoredAssets &stored,
                                              QList<InterchangeWarning> &warnings) const
{
    return importCardOver(card, deckId, assets, &stored, warnings);
}

CardContentDocument DomainInterchangeMapper::importedDocument(const InterchangeCard &card,
                                                             const QList<InterchangeAsset> &assets,
                                                             const StoredAssets *stored,
                                                             QList<InterchangeWarning> &warnings) const
{
    CardContentDocument document;
    if (card.document) {
        // Attachment ids of the package to the ids given here; an attachment whose image was not
        // obtained has no entry.
        QHash<QUuid, QUuid> remapped;
        QSet<QUuid> listed;
        for (const InterchangeAttachment &attachment : card.attachments) {
            // Noted before the image is looked up, so an attachment that fails still counts as
            // listed and is not warned about a second time below.
            listed.insert(attachment.attachmentID);
            if (const std::optional<QUuid> imported = importedAttachment(attachment.assetID, assets, stored, warnings))
                remapped.insert(attachment.attachmentID, *imported);
        }
        // Starts as every image the document shows and loses those that got a new id. If the
        // document shows A, B and C, A is imported, B is listed without an asset and C is not
        // listed, then B and C remain, and only C causes the warning below.
        QSet<QUuid> unmapped = card.document->front.attachmentIDs();
        unmapped.unite(card.document->back.attachmentIDs());
        for (auto it = remapped.constBegin(); it != remapped.constEnd(); ++it)
            unmapped.remove(it.key());
        // References whose attachment is listed were warned about above; the rest once per card.
        if (std::any_of(unmapped.begin(), unmapped.end(), [&](const QUuid &id) { return !listed.contains(id); }))
            warnings.append(mapperWarning(importMissingImageMessage()));
        CardSideDocument front = card.document->front;
        CardSideDocument back = card.document->back;
        // Removal comes before replacement, while the ids are still those of the package; a new id
        // that happened to equal a dropped one would otherwise be removed with it.
        if (!unmapped.isEmpty()) {
            front = front.removingAttachmentIDs(unmapped);
            back = back.removingAttachmentIDs(unmapped);
        }
        document = CardContentDocument{card.document->schemaVersion, front.replacingAttachmentIDs(remapped),
                                       back.replacingAttachmentIDs(remapped)};
    } else {
        // A card without a document is built from its simple sides. The front goes first, so its
        // warnings come before those of the back.
        const CardSide front = importSide(card.front, assets, stored, warnings);
        const CardSide back = importSide(card.back, assets, stored, warnings);
        document = CardContentDocument::fromLegacySides(front, back);
    }
    return document;
}

// Builds the card both importCard() forms return. It does not validate: a card that
// importRefusal() would turn down is still built here.
Flashcard DomainInterchangeMapper::importCardOver(const InterchangeCard &card, const QUuid &deckId,
                                                  const QList<InterchangeAsset> &assets, const StoredAssets *stored,
                                                  QList<InterchangeWarning> &warnings) const
{
    CardContentDocument document = importedDocument(card, assets, stored, warnings);

    QList<CardTag> tags;
    tags.reserve(card.tags.size());
    // A record carries tags as bare names, so each tag of each card gets an id of its own.
    for (const QString &text : card.tags)
        tags.append(CardTag::make(QUuid::createUuid(), text));
    QList<AnswerOption> options;
    options.reserve(card.options.size());
    // The option ids in the record are not reused, so importing one package twice gives options
    // that share no id.
    for (const InterchangeAnswerOption &option : card.options)
        options.append(AnswerOption{QUuid::createUuid(), option.text, option.isCorrect});

    // One new id serves as card, note and memory unit, so the imported card belongs to no existing
    // note. The id in the record is ignored, and a second import adds another card instead of
    // replacing the first.
    const QUuid id = QUuid::createUuid();
    Flashcard imported;
    imported.id = id;
    imported.noteID = id;
    imported.templateOrdinal = 0;
    imported.direction = CardDirection::forward;
    imported.tags = std::move(tags);
    imported.memoryUnitID = id;
    imported.deckId = deckId;
    imported.type = cardType(card.kind);
    imported.document = std::move(document);
    imported.options = std::move(options);
    // No progress is taken from the package: the card starts in the new state and without any
    // scheduler state.
    imported.reviewState = ReviewState::newState();
    imported.schedulerState = std::nullopt;
    return imported;
}

} // namespace tavrel
