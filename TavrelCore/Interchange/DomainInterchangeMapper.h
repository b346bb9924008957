#pragma once

// Between the library's values and the interchange package: a deck, or folders and decks, become a
// package with one content-addressed asset per distinct image; a package card becomes a new library
// card of a given deck with its images stored in the media store.

#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangePackage.h"
#include "Library/LibraryEntities.h"

#include <QHash>
#include <QList>
#include <QUuid>

namespace tavrel {

class ImageStorage;
class MediaStore;

[[nodiscard]] InterchangeCardKind interchangeCardKind(CardType type);
[[nodiscard]] CardType cardType(InterchangeCardKind kind);

// Holds its three collaborators and nothing else; each call runs synchronously on the caller's thread.
class DomainInterchangeMapper {
public:
    struct ExportResult {
        InterchangePackage package;
        QList<InterchangeWarning> warnings;
    };

    DomainInterchangeMapper(ImageStorage &imageStorage, MediaStore &mediaStore, const Sha256Hashing &hasher);

    // No folders, the one deck without a folder id, its assets. Never fails: an unreadable image is a
    // warning.
    [[nodiscard]] ExportResult exportDeck(const Deck &deck) const;
    // Every folder and every deck in the given order, their parent and folder ids as the library has
    // them, one asset table and one warning list for all. Never fails.
    [[nodiscard]] ExportResult exportFolder(const QList<Folder> &folders, const QList<Deck> &decks) const;

    // The attachment each package asset was stored as, by asset id, for an import that stores its
    // assets before it maps any card. An asset of the package without an entry was refused by the
    // media store: references to it are dropped without a warning (the import has warned once).
    using StoredAssets = QHash<QString, QUuid>;

    // A new card of `deckId` with fresh ids, its images stored through the media store and every
    // reference to them rewritten. Appends to `warnings`; fails only with the media store's error.
    [[nodiscard]] Flashcard importCard(const InterchangeCard &card, const QUuid &deckId,
                                       const QList<InterchangeAsset> &assets, QList<InterchangeWarning> &warnings) const;
    // The same card over assets stored already: the media store is not called.
    [[nodiscard]] Flashcard importCard(const InterchangeCard &card, const QUuid &deckId,
                                       const QList<InterchangeAsset> &assets, const StoredAssets &stored,
                                       QList<InterchangeWarning> &warnings) const;

    // Why the library would not store an imported card, as the end of "Row 7: …", or none when it
    // would. A basic card with an empty back is stored: the other program allowed it, and the learner
    // fills the back in later rather than losing the card. Every other refusal is the library's own.
    [[nodiscard]] static std::optional<QString> importRefusal(const Flashcard &card);
    // The same for a package card before anything is stored: its images count as there when the
    // package holds them, as an import that stores them would find them.
    [[nodiscard]] std::optional<QString> importRefusal(const InterchangeCard &card,
                                                       const QList<InterchangeAsset> &assets) const;

    // The ids of the package assets the card names, each once, in the order met: its attachments'
    // when it carries a document, else its sides' image blocks. Ids no asset has are left out.
    [[nodiscard]] static QList<QString> namedAssetIDs(const InterchangeCard &card, const QList<InterchangeAsset> &assets);

private:
    class AssetTable;

    [[nodiscard]] InterchangeDeck exportDeckRecord(const Deck &deck, bool keepFolder, AssetTable &assets,
                                                   QList<InterchangeWarning> &warnings) const;
    [[nodiscard]] InterchangeCard exportCard(const Flashcard &card, AssetTable &assets,
                                             QList<InterchangeWarning> &warnings) const;
    [[nodiscard]] InterchangeCardSide exportSide(const CardSideDocument &side, AssetTable &assets,
                                                 QList<InterchangeWarning> &warnings) const;
    // The card's document with its images as `stored` (or the media store) gives them.
    [[nodiscard]] CardContentDocument importedDocument(const InterchangeCard &card, const QList<InterchangeAsset> &assets,
                                                       const StoredAssets *stored, QList<InterchangeWarning> &warnings) const;
    [[nodiscard]] Flashcard importCardOver(const InterchangeCard &card, const QUuid &deckId,
                                           const QList<InterchangeAsset> &assets, const StoredAssets *stored,
                                           QList<InterchangeWarning> &warnings) const;
    [[nodiscard]] CardSide importSide(const InterchangeCardSide &side, const QList<InterchangeAsset> &assets,
                                      const StoredAssets *stored, QList<InterchangeWarning> &warnings) const;
    // The attachment of the asset: stored through the media store, or taken from `stored` when given.
    // None when the package lacks the asset (warned) or the asset was refused (not warned).
    [[nodiscard]] std::optional<QUuid> importedAttachment(const QString &assetID, const QList<InterchangeAsset> &assets,
                                                          const StoredAssets *stored,
                                                          QList<InterchangeWarning> &warnings) const;
    // The asset of a stored image, entered in the table; none when the image cannot be read.
    [[nodiscard]] std::optional<QString> exportImage(const QString &name, AssetTable &assets,
                                                     QList<InterchangeWarning> &warnings) const;

    ImageStorage &m_imageStorage;
    MediaStore &m_mediaStore;
    const Sha256Hashing &m_hasher;
};

} // namespace tavrel
