#pragma once

// The one way decks leave and enter the library as files. Exports read the library through the deck
// repository, map it into a package and write it in the chosen format; imports pick a reader by the
// file's extension and content and build the preview, writing nothing; applying a confirmed session
// stores its images, builds new folders, decks and cards under clash-free names and saves them once.
//
// A plain value: every member is shared and none changes, so copies are interchangeable. Each
// operation runs wholly on the caller's thread; the service takes no locks.

#include "Interchange/CompatibilityReporter.h"
#include "Interchange/ForeignDeckFormats.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangeRecords.h"
#include "Library/DeckRepository.h"
#include "Library/LibraryEntities.h"
#include "Media/MediaStore.h"
#include "ViewModels/Library/InterchangeImporting.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel {

class DomainInterchangeMapper;
class ImageStorage;
class MediaStore;

class InterchangeService final : public InterchangeImporting {
public:
    // What one export covers.
    struct ExportScope {
        enum class Kind { deck, folder };
        Kind kind = Kind::deck;
        QUuid id;

        [[nodiscard]] static ExportScope deck(const QUuid &deckID) { return {Kind::deck, deckID}; }
        [[nodiscard]] static ExportScope folder(const QUuid &folderID) { return {Kind::folder, folderID}; }
        friend bool operator==(const ExportScope &, const ExportScope &) = default;
    };

    // The images of a session as the media store keeps them: the first step of an apply.
    struct StoredImportAssets {
        // Attachment by asset id; an asset the store refused has none.
        QHash<QString, QUuid> attachmentIDs;
        // Every attachment stored, in the order stored, each once.
        QList<QUuid> attachments;
        // One warning per refused image.
        QList<InterchangeWarning> warnings;
    };

    // What an apply will save: the second step.
    struct ImportPlan {
        QList<Folder> folders;
        QList<Deck> decks;
        QList<Flashcard> cards;
        QString importedName;
        // The preview's warnings, then the images', then those of mapping and skipping cards.
        QList<InterchangeWarning> warnings;
        // The preview's skipped items, then the cards the library refused while building.
        QStringList skipped;
    };

    // Over the repository and image storage, with a media store of its own over that image storage
    // (its index in memory), the platform's SHA-256 and the built formats.
    InterchangeService(std::shared_ptr<DeckRepository> deckRepository, std::shared_ptr<ImageStorage> imageStorage);
    // Field by field, for callers that own a media store. Empty formats take makeForeignDeckFormats().
    InterchangeService(std::shared_ptr<DeckRepository> deckRepository, std::shared_ptr<ImageStorage> imageStorage,
                       std::shared_ptr<MediaStore> mediaStore, std::shared_ptr<const Sha256Hashing> hasher,
                       CompatibilityReporter reporter = {}, std::shared_ptr<const ForeignDeckFormats> formats = {});

    // Whether the deck's content may leave the library: every deck may.
    [[nodiscard]] static bool canExportDeck(const Deck &deck);

    // Each fails with an InterchangeError (emptyPackage for nothing to export, unknownFormat for
    // AlgoApp) or the writer's failure; nothing is written to the library.
    [[nodiscard]] ExportDocument exportScope(const ExportScope &scope, InterchangeFormat format) const;
    [[nodiscard]] ExportDocument exportDeck(const QUuid &deckID, InterchangeFormat format) const;
    // The folder and every folder below it, with their decks; a folder without decks is exported too.
    [[nodiscard]] ExportDocument exportFolder(const QUuid &folderID, InterchangeFormat format) const;
    // Every active folder and deck in the native format, named "Tavrel-Library.tavrelbackup".
    [[nodiscard]] ExportDocument exportLibraryBackup() const;

    // The session of a whole file's bytes; `pathExtension` is the file name's last suffix. Fails with
    // unknownFormat, emptyPackage, the native archive's and the readers' errors. Writes nothing.
    [[nodiscard]] ImportSession importFile(const QByteArray &bytes, const QString &pathExtension) const override;
    // The same for a file on disk; ImportFileUnreadable when it cannot be read. An Anki package is
    // read from the file as its entries are needed, never held whole: its images are read from the
    // file again when an apply stores them (the file kept open; one written over meanwhile gives the
    // bytes the preview read or fails the apply as damaged, never other bytes).
    [[nodiscard]] ImportSession importFile(const QString &path) const;

    // The images as step 1 stores them, then the repository's write in steps (short saves kept out
    // of sight until one last save publishes them), whose cards are built as step 2 builds them and
    // handed over a bounded step at a time, so an import holds one step of its cards at once; then
    // the cards' images recorded as step 3 records them. With progress (images
    // up to one half, then the cards, then the save) and a check for cancellation between images,
    // for each card and before the save (OperationCancelled, nothing saved). Whatever the outcome,
    // stored images no card owns get their orphan instant.
    ImportSummary applyImport(const ImportSession &session, const ImportApplyObserver &observer) const override;

    // 1. Stores each distinct image the session's cards name, once. An image the media store refuses
    // as empty or unreadable is skipped with a warning; any other failure of the store ends the step
    // (what was stored by then is marked orphaned). `progress` gets the share of images done.
    [[nodiscard]] StoredImportAssets storeImportAssets(const ImportSession &session,
                                                       const ImportApplyObserver &observer) const;
    // 2. The new folders, decks and cards with fresh ids, top-level names and deck titles made unique
    // against the library and each other, each name shortened to the library's length where needed.
    // Reads the library, writes nothing; a deck the library refuses fails it with an InterchangeError
    // naming the deck and why. `progress` gets the share of decks built; `isCancelled` is asked for
    // each card, and true ends it with OperationCancelled.
    [[nodiscard]] ImportPlan buildImport(const ImportSession &session, const StoredImportAssets &assets,
                                         const std::function<void(double)> &progress = {},
                                         const std::function<bool()> &isCancelled = {}) const;
    // 3. One save of the plan, then each card's images recorded under the card; a failed record is
    // ignored. Fails with the repository's error, nothing saved.
    [[nodiscard]] ImportSummary commitImport(const ImportPlan &plan) const;
    // Gives the stored images that no card owns their orphan instant; never fails.
    void markUnownedImportMedia(const StoredImportAssets &assets) const;

private:
    // The new folders, decks and cards of a session made a step at a time, so that an apply hands
    // the repository one step of cards at once: buildImport takes them in one step.
    class ImportBuild {
    public:
        // Makes the folders; reads the library's names.
        ImportBuild(const InterchangeService &service, const ImportSession &session, const StoredImportAssets &assets);
        ~ImportBuild();
        ImportBuild(const ImportBuild &) = delete;
        ImportBuild &operator=(const ImportBuild &) = delete;

        [[nodiscard]] const QList<Folder> &folders() const { return m_folders; }
        // Up to `maximumCards` cards mapped in package order, with the decks they are the first of
        // (and the decks the file had empty) before them; none once every deck is done. Throws as
        // buildImport does. `progress` gets the share of the package's cards done.
        [[nodiscard]] std::optional<DeckRepository::ContentStep> nextStep(qsizetype maximumCards,
                                                                          const std::function<bool()> &isCancelled,
                                                                          const std::function<void(double)> &progress);
        // What the plan of the steps so far would say.
        [[nodiscard]] QString importedName() const;
        [[nodiscard]] qsizetype deckCount() const { return m_decksWritten; }
        [[nodiscard]] const QList<InterchangeWarning> &warnings() const { return m_warnings; }
        [[nodiscard]] const QStringList &skipped() const { return m_skipped; }

    private:
        // The next card of the reading when it belongs to that deck; null once the deck's cards are done.
        [[nodiscard]] const InterchangeCard *nextCardOf(qsizetype deckIndex);
        void startDeck(const InterchangeDeck &source);
        void writeDeck(DeckRepository::ContentStep &step);

        const ImportSession &m_session;
        const StoredImportAssets &m_assets;
        std::unique_ptr<const DomainInterchangeMapper> m_mapper;
        QHash<QString, const InterchangeAsset *> m_assetIndex;
        SchedulerDescriptor m_scheduler;
        QList<Folder> m_folders;
        QHash<QString, QUuid> m_newFolderIDs;
        QHash<QUuid, QSet<QString>> m_takenDeckTitles; // by destination folder; the null id is the top level
        QList<InterchangeWarning> m_warnings;
        QStringList m_skipped;
        // Where the steps are: the package deck, the batch of cards read and its next card, and the
        // deck made of it.
        std::unique_ptr<ImportCardReading> m_reading;
        std::optional<ImportCardBatch> m_batch;
        qsizetype m_batchCard = 0;
        bool m_readingDone = false;
        qsizetype m_deckIndex = 0;
        bool m_deckStarted = false;
        bool m_deckHadCards = false;
        Deck m_deck;
        bool m_deckWritten = false;
        qsizetype m_decksWritten = 0;
        QString m_firstDeckTitle;
        qsizetype m_cardsDone = 0;
        qsizetype m_totalCards = 0;
    };

    [[nodiscard]] ExportDocument writePackage(const InterchangePackage &package, InterchangeFormat format,
                                              const QList<InterchangeWarning> &exportWarnings,
                                              const QString &baseName, bool isFolder) const;
    // The session of what `readFile` reads (its cards held, or left in the file behind a card source),
    // its failures typed as importFile types them.
    [[nodiscard]] ImportSession sessionOfRead(InterchangeFormat format,
                                              const std::function<ForeignBatchedRead()> &readFile) const;
    // The session of an Anki package read from its file; none when the file is no archive or may be
    // an AlgoApp export, which the whole read tells apart.
    [[nodiscard]] std::optional<ImportSession> importAnkiFile(const QString &path) const;
    [[nodiscard]] ForeignPackageRead readPackage(const QByteArray &bytes, InterchangeFormat format,
                                                 const QString &pathExtension) const;
    // The read of a format that leaves the cards in the file; none for one read whole.
    [[nodiscard]] std::optional<ForeignBatchedRead> readInBatches(const QByteArray &bytes, InterchangeFormat format,
                                                                  const QString &pathExtension) const;
    // The session of such a read: its cards read once for the preview and left in the file, the
    // places of those the library would refuse kept to leave them out again at apply. With a scan,
    // the cards are read through it and the package is the one it gives at its end.
    [[nodiscard]] ImportSession batchedImportSession(ForeignBatchedRead batched, InterchangeFormat format) const;
    // Takes out of the read package every card the library would refuse, naming each in `skipped`,
    // and the decks that had cards and kept none, so the preview counts what the import stores.
    void leaveOutRefusedCards(ForeignPackageRead &read) const;
    [[nodiscard]] ImportSession makeImportSession(InterchangePackage package, InterchangeFormat format,
                                                  const QList<InterchangeWarning> &readerWarnings,
                                                  QStringList skipped = {}) const;
    [[nodiscard]] bool hasNameConflict(const InterchangePackage &package) const;
    // The saved cards' images recorded under them; a failure is left to the store's reconciliation.
    void recordImportOwners(const MediaOwnerships &ownerships) const;

    std::shared_ptr<DeckRepository> m_deckRepository;
    std::shared_ptr<ImageStorage> m_imageStorage;
    std::shared_ptr<MediaStore> m_mediaStore;
    std::shared_ptr<const Sha256Hashing> m_hasher;
    CompatibilityReporter m_reporter;
    std::shared_ptr<const ForeignDeckFormats> m_formats;
};

// The folders of `folders` from the one with `rootID` down, breadth first: the root, then its children
// in list order, then theirs. Nothing when no folder has that id.
[[nodiscard]] QList<Folder> folderSubtree(const QUuid &rootID, const QList<Folder> &folders);
// How many parent references lead up from the folder through the package's folders, at most 64; a
// reference that names no package folder still counts.
[[nodiscard]] int folderDepth(const InterchangeFolder &folder, const QList<InterchangeFolder> &folders);
// The name, else the name with " (Imported)", else with " (Imported 2)", " (Imported 3)" and so on:
// the first whose normalized key `taken` lacks. Each is fitted to the library's name length first.
[[nodiscard]] QString uniqueImportedName(const QString &name, const QSet<QString> &taken);
// `name` followed by `suffix`, the name cut at a user-perceived character boundary (blanks at the cut
// dropped) so that the whole, trimmed, is at most maximumLibraryNameLength characters as validation
// counts them; the suffix stays whole. Unchanged when it fits.
[[nodiscard]] QString fittedImportedName(const QString &name, const QString &suffix = {});

} // namespace tavrel
