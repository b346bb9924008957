#include "Interchange/InterchangeService.h"

#include "Foundation/SentenceText.h"
#include "CardContent/ImageStorage.h"
#include "Foundation/DomainValidationError.h"
#include "Foundation/LibraryText.h"
#include "Foundation/NameRule.h"
#include "Foundation/TextEnum.h"
#include "Interchange/DomainInterchangeMapper.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "Library/DeckRepository.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "Media/LocalMediaStore.h"
#include "Media/MediaStoreError.h"
#include "ViewModels/Library/ImportFileReading.h"

#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tavrel {

namespace {

constexpr int maximumImportFolderDepth = 64;

// How far each step of an apply takes its progress: images up to half, then building, then the save.
constexpr double assetsShare = 0.5;
constexpr double builtShare = 0.85;
constexpr double savedShare = 0.97;

// The images of an import go to the media store this many at a time.
constexpr qsizetype importAssetChunk = 64;

// The cards an apply maps and hands to the repository at a time: what it holds of them at once.
constexpr qsizetype importStepCards = 5'000;

// A native archive whose manifest is at least this long leaves its cards in the file until they are
// stored; a smaller one is held whole, its cards decoded once.
constexpr qsizetype importBatchedManifestBytes = qsizetype(8) << 20;

QString unreadableImportImageMessage()
{
    return QStringLiteral("An image in this file could not be read and was skipped.");
}

QString skippedCardMessage(const QString &deckTitle)
{
    return QStringLiteral("A card in \u201C") + isolatedUserText(deckTitle) + QStringLiteral("\u201D was skipped because it was incomplete.");
}

// How a refused card is named when its reader kept no place for it.
QString packageCardName(const InterchangeDeck &deck, qsizetype index)
{
    return QStringLiteral("Card %1 of \u201C").arg(index + 1) + isolatedUserText(deck.title) + QStringLiteral("\u201D");
}

// A reader's failure as the sentence of the interchange error a learner reads: a reader that meets
// damaged content below its own checks (a JSON document, a record) says the file is damaged rather
// than passing the parser's words on.
QString damagedFileMessage(InterchangeFormat format)
{
    switch (format) {
    case InterchangeFormat::native: return QStringLiteral("The Tavrel archive is damaged.");
    case InterchangeFormat::anki: return QStringLiteral("The Anki package is damaged.");
    case InterchangeFormat::csv: return QStringLiteral("The card list is damaged.");
    case InterchangeFormat::algoApp: return QStringLiteral("The AlgoApp export is damaged.");
    }
    return QStringLiteral("The file is damaged.");
}

DeckAccent importedAccent(const QString &text)
{
    return fromRawValue<DeckAccent>(text).value_or(DeckAccent::blue);
}

void reportProgress(const ImportApplyObserver &observer, double fraction)
{
    if (observer.progress)
        observer.progress(fraction);
}

void throwIfCancelled(const ImportApplyObserver &observer)
{
    if (observer.isCancelled && observer.isCancelled())
        throw OperationCancelled();
}

// The sentence for a deck the library refuses, naming it: the learner can rename it in the file.
InterchangeError refusedImportedDeck(const QString &title, const DomainValidationError &refusal)
{
    switch (refusal.errorCase()) {
    case DomainValidationError::Case::emptyDeckTitle: return InterchangeError::malformed(QStringLiteral("a deck in it has no name."));
    case DomainValidationError::Case::nameTooLong:
        return InterchangeError::malformed(QStringLiteral("the deck name \u201C") + isolatedUserText(title) +
                                           QStringLiteral("\u201D is longer than %1 characters.").arg(refusal.maxLength()));
    default:
        return InterchangeError::malformed(QStringLiteral("the deck \u201C") + isolatedUserText(title) +
                                           QStringLiteral("\u201D could not be made."));
    }
}

// Whether a package folder starts a tree of its own: no parent, or a parent outside the package.
bool startsImportedTree(const InterchangeFolder &folder, const QList<InterchangeFolder> &folders)
{
    if (!folder.parentID)
        return true;
    return std::none_of(folders.begin(), folders.end(),
                        [&](const InterchangeFolder &other) { return other.id == *folder.parentID; });
}

QSet<QString> nameKeys(const QStringList &names)
{
    QSet<QString> keys;
    keys.reserve(names.size());
    for (const QString &name : names)
        keys.insert(normalizedLibraryName(name));
    return keys;
}

QStringList topLevelFolderNames(const DeckRepository &repository)
{
    QStringList names;
    for (const Folder &folder : repository.folderSummaries()) {
        if (!folder.parentFolderId)
            names.append(folder.name);
    }
    return names;
}

QStringList unfiledDeckTitles(const DeckRepository &repository)
{
    QStringList titles;
    for (const Deck &deck : repository.fetchDecksInFolder(std::nullopt))
        titles.append(deck.title);
    return titles;
}

// The package's assets by id, the first of each id, as a lookup through the list finds them.
QHash<QString, const InterchangeAsset *> importAssetIndex(const QList<InterchangeAsset> &assets)
{
    QHash<QString, const InterchangeAsset *> index;
    index.reserve(assets.size());
    for (const InterchangeAsset &asset : assets) {
        if (!index.contains(asset.id))
            index.insert(asset.id, &asset);
    }
    return index;
}

// The package's assets that one card could name (its attachments' and image blocks' asset ids), in
// the package's order: the mapper looks a card's images up in these instead of in every asset of the
// package, which a package with an image on each of many cards made quadratic.
QList<InterchangeAsset> assetsOfImportCard(const InterchangeCard &card,
                                           const QHash<QString, const InterchangeAsset *> &index)
{
    QList<const InterchangeAsset *> found;
    const auto note = [&](const QString &assetID) {
        const auto asset = index.constFind(assetID);
        if (asset != index.constEnd() && !found.contains(*asset))
            found.append(*asset);
    };
    for (const InterchangeAttachment &attachment : card.attachments)
        note(attachment.assetID);
    for (const InterchangeCardSide *side : {&card.front, &card.back}) {
        for (const InterchangeContentBlock &block : side->blocks) {
            if (block.kind == InterchangeContentBlock::Kind::image)
                note(block.value);
        }
    }
    std::sort(found.begin(), found.end());
    QList<InterchangeAsset> assets;
    assets.reserve(found.size());
    for (const InterchangeAsset *asset : found)
        assets.append(*asset);
    return assets;
}

// Cards checked per thread: below this a share is not worth a thread of its own.
constexpr std::size_t refusalsPerThread = 4'000;
constexpr int mostRefusalThreads = 8;

// Why the library would refuse each card of the decks, in deck and card order (none for a card it
// takes). A preview checks every card of a file and each check stands alone, so a large file's
// cards are checked in consecutive shares side by side, the first on the calling thread; a failure
// in any share fails the whole, the earliest share's first.
std::vector<std::optional<QString>> importRefusals(const std::vector<const InterchangeCard *> &cards,
                                                   const DomainInterchangeMapper &mapper,
                                                   const QHash<QString, const InterchangeAsset *> &assetIndex,
                                                   std::size_t perThread = refusalsPerThread)
{
    std::vector<std::optional<QString>> refusals(cards.size());
    const std::size_t wanted = std::max<std::size_t>(1, cards.size() / perThread);
    const std::size_t shareCount = std::min<std::size_t>(
        {wanted, std::size_t(mostRefusalThreads), std::size_t(std::max(1, QThread::idealThreadCount()))});
    std::vector<std::exception_ptr> failures(shareCount);
    const auto check = [&](std::size_t share) {
        const std::size_t from = cards.size() * share / shareCount;
        const std::size_t to = cards.size() * (share + 1) / shareCount;
        try {
            for (std::size_t index = from; index < to; ++index)
                refusals[index] = mapper.importRefusal(*cards[index], assetsOfImportCard(*cards[index], assetIndex));
        } catch (...) {
            failures[share] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(shareCount);
        for (std::size_t share = 1; share < shareCount; ++share)
            threads.emplace_back(check, share);
        check(0);
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return refusals;
}

std::vector<std::optional<QString>> importRefusals(const QList<InterchangeDeck> &decks, const DomainInterchangeMapper &mapper,
                                                   const QHash<QString, const InterchangeAsset *> &assetIndex)
{
    std::vector<const InterchangeCard *> cards;
    for (const InterchangeDeck &deck : decks) {
        for (const InterchangeCard &card : deck.cards)
            cards.push_back(&card);
    }
    return importRefusals(cards, mapper, assetIndex);
}

// The cards of a batched pass's batch checked side by side in shares of this many: a batch is
// checked while the reader maps the next ones.
constexpr std::size_t batchRefusalsPerThread = 1'000;

// Frees on threads of their own the batches a pass is done with: a batch of mapped cards is a great
// many small allocations, and freeing them on the pass's thread took longer than counting them. One
// thread cannot keep up with the reader's mapping threads, whose allocations it frees, so a few free
// side by side, a batch each. At most two full batches' cards wait (a file of small decks gives many
// small batches); past that the pass frees its own. Ends once every batch is freed.
class BatchDisposal {
public:
    BatchDisposal()
    {
        m_threads.reserve(threadCount);
        for (std::size_t thread = 0; thread < threadCount; ++thread)
            m_threads.emplace_back([this] { run(); });
    }
    BatchDisposal(const BatchDisposal &) = delete;
    BatchDisposal &operator=(const BatchDisposal &) = delete;
    ~BatchDisposal()
    {
        {
            const std::lock_guard guard(m_lock);
            m_ending = true;
        }
        m_changed.notify_all();
    }

    void dispose(ImportCardBatch batch)
    {
        {
            const std::lock_guard guard(m_lock);
            if (m_waiting.empty() || m_waitingCards + batch.cards.size() <= mostWaitingCards) {
                m_waitingCards += batch.cards.size();
                m_waiting.push_back(std::move(batch));
                m_changed.notify_one();
                return;
            }
        }
        // Freed here, outside the lock.
        ImportCardBatch freed = std::move(batch);
    }

private:
    static constexpr std::size_t threadCount = 3;
    static constexpr qsizetype mostWaitingCards = 2 * importStepCards;

    void run()
    {
        for (;;) {
            std::optional<ImportCardBatch> freeing;
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [&] { return m_ending || !m_waiting.empty(); });
                if (m_waiting.empty())
                    return;
                freeing.emplace(std::move(m_waiting.front()));
                m_waiting.pop_front();
                m_waitingCards -= freeing->cards.size();
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<ImportCardBatch> m_waiting;
    qsizetype m_waitingCards = 0;
    bool m_ending = false;
    std::vector<std::jthread> m_threads; // last: joined before the rest goes
};

// The ids of the package folders that hold one of the decks, directly or further down.
QSet<QString> foldersHoldingDecks(const QList<InterchangeDeck> &decks, const QList<InterchangeFolder> &folders)
{
    QHash<QString, std::optional<QString>> parents;
    for (const InterchangeFolder &folder : folders)
        parents.insert(folder.id, folder.parentID);
    QSet<QString> holding;
    for (const InterchangeDeck &deck : decks) {
        std::optional<QString> id = deck.folderID;
        // A chain that loops in a damaged file stops at a folder already met.
        while (id && !holding.contains(*id)) {
            holding.insert(*id);
            id = parents.value(*id);
        }
    }
    return holding;
}

// The cards a session holds, a slice of one deck at a time.
class HeldCardReading final : public ImportCardReading {
public:
    explicit HeldCardReading(const InterchangePackage &package) : m_package(package) {}

    std::optional<ImportCardBatch> next(qsizetype maximumCards) override
    {
        const QList<InterchangeDeck> &decks = m_package.decks;
        while (m_deck < decks.size() && m_card >= decks.at(m_deck).cards.size()) {
            ++m_deck;
            m_card = 0;
        }
        if (m_deck >= decks.size())
            return std::nullopt;
        const QList<InterchangeCard> &cards = decks.at(m_deck).cards;
        const qsizetype count = std::min(cards.size() - m_card, std::max<qsizetype>(maximumCards, 1));
        ImportCardBatch batch{m_deck, cards.mid(m_card, count), {}};
        m_card += count;
        return batch;
    }

private:
    const InterchangePackage &m_package;
    qsizetype m_deck = 0;
    qsizetype m_card = 0;
};

// A reader's cards without those the preview left out: the cards are counted in reading order, a
// left-out one by its place in that count, and the decks left without cards are skipped.
class KeptImportCards final : public ImportCardSource {
public:
    KeptImportCards(std::shared_ptr<const ImportCardSource> read, std::vector<qint64> leftOut, QList<qsizetype> keptDecks)
        : m_read(std::move(read))
        , m_leftOut(std::move(leftOut))
        , m_keptDecks(std::move(keptDecks))
    {
    }

    [[nodiscard]] std::unique_ptr<ImportCardReading> read() const override
    {
        return std::make_unique<Reading>(*this, m_read->read());
    }

private:
    class Reading final : public ImportCardReading {
    public:
        Reading(const KeptImportCards &source, std::unique_ptr<ImportCardReading> read)
            : m_source(source)
            , m_read(std::move(read))
        {
        }

        std::optional<ImportCardBatch> next(qsizetype maximumCards) override
        {
            while (std::optional<ImportCardBatch> batch = m_read->next(maximumCards)) {
                ImportCardBatch kept{m_source.m_keptDecks.value(batch->deckIndex, -1), {}, {}};
                kept.cards.reserve(batch->cards.size());
                for (qsizetype index = 0; index < batch->cards.size(); ++index, ++m_ordinal) {
                    const std::vector<qint64> &leftOut = m_source.m_leftOut;
                    if (m_nextLeftOut < leftOut.size() && leftOut[m_nextLeftOut] == m_ordinal) {
                        ++m_nextLeftOut;
                        continue;
                    }
                    kept.cards.append(std::move(batch->cards[index]));
                    if (index < batch->origins.size())
                        kept.origins.append(batch->origins.at(index));
                }
                if (!kept.cards.isEmpty() && kept.deckIndex >= 0)
                    return kept;
            }
            return std::nullopt;
        }

    private:
        const KeptImportCards &m_source;
        std::unique_ptr<ImportCardReading> m_read;
        qint64 m_ordinal = 0;
        std::size_t m_nextLeftOut = 0;
    };

    std::shared_ptr<const ImportCardSource> m_read;
    std::vector<qint64> m_leftOut; // ascending
    QList<qsizetype> m_keptDecks;  // by the reader's deck index, -1 for a deck left out
};

std::unique_ptr<ImportCardReading> importCardReading(const ImportSession &session)
{
    if (session.cardSource)
        return session.cardSource->read();
    return std::make_unique<HeldCardReading>(session.package);
}

} // namespace

QList<Folder> folderSubtree(const QUuid &rootID, const QList<Folder> &folders)
{
    QList<Folder> subtree;
    QList<QUuid> queue{rootID};
    QSet<QUuid> visited;
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const QUuid id = queue.at(next);
        // The library keeps folders a tree; a loop in damaged rows still ends.
        if (visited.contains(id))
            continue;
        visited.insert(id);
        const auto found = std::find_if(folders.begin(), folders.end(), [&](const Folder &folder) { return folder.id == id; });
        if (found == folders.end())
            continue;
        subtree.append(*found);
        for (const Folder &folder : folders) {
            if (folder.parentFolderId == id)
                queue.append(folder.id);
        }
    }
    return subtree;
}

int folderDepth(const InterchangeFolder &folder, const QList<InterchangeFolder> &folders)
{
    int depth = 0;
    const InterchangeFolder *current = &folder;
    while (current->parentID && depth < maximumImportFolderDepth) {
        ++depth;
        const QString &parentID = *current->parentID;
        const auto parent = std::find_if(folders.begin(), folders.end(),
                                         [&](const InterchangeFolder &other) { return other.id == parentID; });
        if (parent == folders.end())
            break;
        current = &*parent;
    }
    return depth;
}

QString fittedImportedName(const QString &name, const QString &suffix)
{
    QString whole = name + suffix;
    if (graphemeCount(trimmedLibraryText(whole)) <= maximumLibraryNameLength)
        return whole;
    const QString base = trimmedLibraryText(name);
    const QList<qsizetype> boundaries = graphemeBoundaries(base);
    // Characters rarely join across the cut (a prepended mark before the suffix's blank), so the
    // whole is counted again until it fits.
    for (qsizetype keep = std::max<qsizetype>(0, maximumLibraryNameLength - graphemeCount(suffix));
         keep >= 0; --keep) {
        const qsizetype at = boundaries.at(std::min(keep, qsizetype(boundaries.size() - 1)));
        whole = trimmedLibraryText(base.left(at)) + suffix;
        if (graphemeCount(trimmedLibraryText(whole)) <= maximumLibraryNameLength)
            return whole;
    }
    return whole;
}

QString uniqueImportedName(const QString &name, const QSet<QString> &taken)
{
    const QString plain = fittedImportedName(name);
    if (!taken.contains(normalizedLibraryName(plain)))
        return plain;
    const QString imported = fittedImportedName(name, QStringLiteral(" (Imported)"));
    if (!taken.contains(normalizedLibraryName(imported)))
        return imported;
    for (qint64 number = 2;; ++number) {
        const QString numbered = fittedImportedName(name, QStringLiteral(" (Imported ") + QString::number(number) + u')');
        if (!taken.contains(normalizedLibraryName(numbered)))
            return numbered;
    }
}

InterchangeService::InterchangeService(std::shared_ptr<DeckRepository> deckRepository,
                                       std::shared_ptr<ImageStorage> imageStorage)
    : InterchangeService(deckRepository, imageStorage,
                         std::shared_ptr<MediaStore>(LocalMediaStore::withIndexFile(
                             imageStorage, std::nullopt, [] { return QDateTime::currentDateTimeUtc(); })),
                         std::make_shared<Sha256Hasher>())
{
}

InterchangeService::InterchangeService(std::shared_ptr<DeckRepository> deckRepository,
                                       std::shared_ptr<ImageStorage> imageStorage,
                                       std::shared_ptr<MediaStore> mediaStore, std::shared_ptr<const Sha256Hashing> hasher,
                                       CompatibilityReporter reporter, std::shared_ptr<const ForeignDeckFormats> formats)
    : m_deckRepository(std::move(deckRepository))
    , m_imageStorage(std::move(imageStorage))
    , m_mediaStore(std::move(mediaStore))
    , m_hasher(hasher ? std::move(hasher) : std::make_shared<Sha256Hasher>())
    , m_reporter(reporter)
    , m_formats(formats ? std::move(formats) : makeForeignDeckFormats())
{
}

bool InterchangeService::canExportDeck(const Deck &deck)
{
    (void)deck;
    return true;
}

ExportDocument InterchangeService::exportScope(const ExportScope &scope, InterchangeFormat format) const
{
    switch (scope.kind) {
    case ExportScope::Kind::deck: return exportDeck(scope.id, format);
    case ExportScope::Kind::folder: return exportFolder(scope.id, format);
    }
    throw InterchangeError::emptyPackage();
}

ExportDocument InterchangeService::exportDeck(const QUuid &deckID, InterchangeFormat format) const
{
    const std::optional<Deck> deck = m_deckRepository->fetchDeck(deckID);
    if (!deck)
        throw InterchangeError::emptyPackage();
    if (!canExportDeck(*deck))
        throw InterchangeError::exportRestricted();
    const DomainInterchangeMapper mapper(*m_imageStorage, *m_mediaStore, *m_hasher);
    const DomainInterchangeMapper::ExportResult result = mapper.exportDeck(*deck);
    return writePackage(result.package, format, result.warnings, deck->title, false);
}

ExportDocument InterchangeService::exportFolder(const QUuid &folderID, InterchangeFormat format) const
{
    const QList<Folder> summaries = m_deckRepository->folderSummaries();
    const QList<Folder> folders = folderSubtree(folderID, summaries);
    if (folders.isEmpty())
        throw InterchangeError::emptyPackage();
    QSet<QUuid> folderIDs;
    for (const Folder &folder : folders)
        folderIDs.insert(folder.id);

    QList<Deck> decks;
    for (const Deck &header : m_deckRepository->allDeckMetadata()) {
        if (!header.folderId || !folderIDs.contains(*header.folderId))
            continue;
        std::optional<Deck> deck = m_deckRepository->fetchDeck(header.id);
        if (!deck)
            continue;
        if (!canExportDeck(*deck))
            throw InterchangeError::exportRestricted();
        decks.append(std::move(*deck));
    }
    const DomainInterchangeMapper mapper(*m_imageStorage, *m_mediaStore, *m_hasher);
    const DomainInterchangeMapper::ExportResult result = mapper.exportFolder(folders, decks);
    return writePackage(result.package, format, result.warnings, folders.first().name, true);
}

ExportDocument InterchangeService::exportLibraryBackup() const
{
    // The folders without their decks: the decks and their cards are read once, below.
    const QList<Folder> folders = m_deckRepository->folderSummaries();
    const QList<Deck> decks = m_deckRepository->fetchDecks();
    if (decks.isEmpty())
        throw InterchangeError::emptyPackage();
    const DomainInterchangeMapper mapper(*m_imageStorage, *m_mediaStore, *m_hasher);
    DomainInterchangeMapper::ExportResult result = mapper.exportFolder(folders, decks);
    ExportDocument document = writePackage(result.package, InterchangeFormat::native, result.warnings, QString(), true);
    document.suggestedFilename = QStringLiteral("Tavrel-Library.tavrelbackup");
    return document;
}

ExportDocument InterchangeService::writePackage(const InterchangePackage &package, InterchangeFormat format,
                                                const QList<InterchangeWarning> &exportWarnings,
                                                const QString &baseName, bool isFolder) const
{
    ExportDocument document;
    document.report = m_reporter.report(package, format, exportWarnings);
    switch (format) {
    case InterchangeFormat::native:
        document.data = NativeInterchangeSerializer(*m_hasher).write(package.folders, package.decks, package.assets);
        break;
    case InterchangeFormat::anki: document.data = m_formats->writeAnkiPackage(package); break;
    case InterchangeFormat::csv: document.data = m_formats->exportCSVPackage(package); break;
    case InterchangeFormat::algoApp: throw InterchangeError::unknownFormat();
    }
    document.suggestedFilename = sanitizedFileName(baseName) + u'.' + fileExtension(format, isFolder);
    return document;
}

ImportSession InterchangeService::importFile(const QByteArray &bytes, const QString &pathExtension) const
{
    std::optional<InterchangeFormat> format = interchangeFormat(pathExtension);
    if (!format)
        throw InterchangeError::unknownFormat();
    if (m_formats->isAlgoAppExport(bytes))
        format = InterchangeFormat::algoApp;
    const QString extension = pathExtension.toLower();
    return sessionOfRead(*format, [&] {
        if (std::optional<ForeignBatchedRead> batched = readInBatches(bytes, *format, extension))
            return std::move(*batched);
        return ForeignBatchedRead{readPackage(bytes, *format, extension), {}, {}};
    });
}

ImportSession InterchangeService::sessionOfRead(InterchangeFormat format,
                                                const std::function<ForeignBatchedRead()> &readFile) const
{
    const auto typed = [format](const auto &step) {
        try {
            return step();
        } catch (const InterchangeError &) {
            throw;
        } catch (const OperationCancelled &) {
            throw;
        } catch (const std::bad_alloc &) {
            throw;
        } catch (const std::exception &) {
            throw InterchangeError::malformed(damagedFileMessage(format));
        }
    };
    ForeignBatchedRead batched = typed(readFile);
    // A scanned package's cards are mapped while the preview counts them: what fails there fails
    // as a read does.
    if (batched.scan)
        return typed([&] { return batchedImportSession(std::move(batched), format); });
    if (batched.read.package.decks.isEmpty())
        throw InterchangeError::emptyPackage();
    if (batched.cards)
        return batchedImportSession(std::move(batched), format);
    ForeignPackageRead read = std::move(batched.read);
    leaveOutRefusedCards(read);
    if (read.package.decks.isEmpty())
        throw noImportableCardsError(read.skipped);
    return makeImportSession(std::move(read.package), format, read.warnings, std::move(read.skipped));
}

void InterchangeService::leaveOutRefusedCards(ForeignPackageRead &read) const
{
    const DomainInterchangeMapper mapper(*m_imageStorage, *m_mediaStore, *m_hasher);
    const QHash<QString, const InterchangeAsset *> assetIndex = importAssetIndex(read.package.assets);
    const QSet<QString> filledFolders = foldersHoldingDecks(read.package.decks, read.package.folders);
    std::vector<std::optional<QString>> refusals = importRefusals(read.package.decks, mapper, assetIndex);
    std::size_t next = 0;
    QList<InterchangeDeck> kept;
    kept.reserve(read.package.decks.size());
    for (InterchangeDeck &deck : read.package.decks) {
        const bool hadCards = !deck.cards.isEmpty();
        QList<InterchangeCard> cards;
        cards.reserve(deck.cards.size());
        for (qsizetype index = 0; index < deck.cards.size(); ++index) {
            InterchangeCard &card = deck.cards[index];
            const std::optional<QString> refusal = std::move(refusals[next++]);
            if (!refusal) {
                cards.append(std::move(card));
                continue;
            }
            const QString origin = read.origins.value(card.id);
            read.skipped.append((origin.isEmpty() ? packageCardName(deck, index) : origin) + QStringLiteral(": ") + *refusal);
        }
        deck.cards = std::move(cards);
        // A deck that came with cards and keeps none would stand empty in the library.
        if (hadCards && deck.cards.isEmpty())
            continue;
        kept.append(std::move(deck));
    }
    if (kept.size() < read.package.decks.size()) {
        // Folders that only the left-out decks filled go with them; a folder the file had empty stays.
        const QSet<QString> stillFilled = foldersHoldingDecks(kept, read.package.folders);
        read.package.folders.removeIf([&](const InterchangeFolder &folder) {
            return filledFolders.contains(folder.id) && !stillFilled.contains(folder.id);
        });
    }
    read.package.decks = std::move(kept);
}

std::optional<ForeignBatchedRead> InterchangeService::readInBatches(const QByteArray &bytes, InterchangeFormat format,
                                                                   const QString &pathExtension) const
{
    switch (format) {
    case InterchangeFormat::csv: return m_formats->readCSVInBatches(bytes, pathExtension);
    case InterchangeFormat::native:
        return NativeInterchangeSerializer(*m_hasher).readInBatches(bytes, {}, importBatchedManifestBytes);
    case InterchangeFormat::anki: return m_formats->readAnkiInBatches(bytes);
    case InterchangeFormat::algoApp: break;
    }
    return std::nullopt;
}

ImportSession InterchangeService::batchedImportSession(ForeignBatchedRead batched, InterchangeFormat format) const
{
    // One pass over the cards, each dropped once counted: the preview says what leaveOutRefusedCards
    // leaves of a package held whole, and the session keeps the places of the cards it left out.
    // A scan names its decks as their cards come and its assets as it meets them, and gives the
    // package at its end.
    const bool scanning = batched.scan != nullptr;
    ForeignPackageRead read = std::move(batched.read);
    std::shared_ptr<const ImportCardSource> cards = std::move(batched.cards);
    const DomainInterchangeMapper mapper(*m_imageStorage, *m_mediaStore, *m_hasher);
    // The assets met so far; a list that only grows keeps its nodes where they are.
    std::deque<InterchangeAsset> scannedAssets;
    QHash<QString, const InterchangeAsset *> assetIndex = importAssetIndex(read.package.assets);
    QList<ImportDeckSummary> summaries;
    summaries.reserve(read.package.decks.size());
    for (const InterchangeDeck &deck : read.package.decks)
        summaries.append(ImportDeckSummary{deck.id, deck.title, deckPath(deck, read.package.folders), 0, 0, 0});
    QList<qsizetype> deckCardsRead(read.package.decks.size(), 0);
    // Where each refused card is (its place, else its number in its deck) and why.
    struct Refused {
        QString origin;
        qsizetype inDeck = 0;
        QString refusal;
    };
    QList<QList<Refused>> deckRefused(read.package.decks.size());
    InterchangeCapabilityReport counts;
    std::vector<qint64> leftOut;
    qint64 ordinal = 0;
    BatchDisposal disposal;
    const std::shared_ptr<ImportCardReading> reading = scanning ? std::shared_ptr<ImportCardReading>(batched.scan)
                                                                : std::shared_ptr<ImportCardReading>(cards->read());
    while (std::optional<ImportCardBatch> batch = reading->next(importStepCards)) {
        const qsizetype deckIndex = batch->deckIndex;
        if (scanning && deckIndex == summaries.size()) {
            summaries.append(ImportDeckSummary{});
            deckCardsRead.append(0);
            deckRefused.append(QList<Refused>());
        }
        if (deckIndex < 0 || deckIndex >= summaries.size())
            throw InterchangeError::malformed(damagedFileMessage(format));
        if (scanning) {
            for (InterchangeAsset &asset : batch->assets) {
                if (assetIndex.contains(asset.id))
                    continue;
                scannedAssets.push_back(std::move(asset));
                assetIndex.insert(scannedAssets.back().id, &scannedAssets.back());
            }
        }
        std::vector<const InterchangeCard *> batchCards;
        batchCards.reserve(std::size_t(batch->cards.size()));
        for (const InterchangeCard &card : std::as_const(batch->cards))
            batchCards.push_back(&card);
        const std::vector<std::optional<QString>> refusals =
            importRefusals(batchCards, mapper, assetIndex, batchRefusalsPerThread);
        for (qsizetype index = 0; index < batch->cards.size(); ++index, ++ordinal) {
            const InterchangeCard &card = batch->cards.at(index);
            const qsizetype inDeck = deckCardsRead[deckIndex]++;
            const std::optional<QString> &refusal = refusals[std::size_t(index)];
            if (!refusal) {
                summaries[deckIndex].count(card);
                CompatibilityReporter::countCard(card, counts);
                continue;
            }
            leftOut.push_back(ordinal);
            deckRefused[deckIndex].append(Refused{batch->origins.value(index), inDeck, *refusal});
        }
        disposal.dispose(std::move(*batch));
    }
    if (scanning) {
        read = batched.scan->package();
        if (read.package.decks.size() != summaries.size())
            throw InterchangeError::malformed(damagedFileMessage(format));
        for (qsizetype index = 0; index < summaries.size(); ++index) {
            const InterchangeDeck &deck = read.package.decks.at(index);
            summaries[index].id = deck.id;
            summaries[index].name = deck.title;
            summaries[index].path = deckPath(deck, read.package.folders);
        }
    }
    const QList<InterchangeDeck> &decks = read.package.decks;
    const QSet<QString> filledFolders = foldersHoldingDecks(decks, read.package.folders);
    counts.assetCount = read.package.assets.size();
    QList<QStringList> deckSkipped(decks.size());
    for (qsizetype index = 0; index < decks.size(); ++index) {
        for (const Refused &refused : deckRefused.at(index)) {
            deckSkipped[index].append((refused.origin.isEmpty() ? packageCardName(decks.at(index), refused.inDeck)
                                                                : refused.origin)
                                      + QStringLiteral(": ") + refused.refusal);
        }
    }

    InterchangePackage package;
    package.assets = std::move(read.package.assets);
    QList<ImportDeckSummary> keptSummaries;
    QList<qsizetype> keptDecks(decks.size(), -1);
    for (qsizetype index = 0; index < decks.size(); ++index) {
        read.skipped.append(deckSkipped.at(index));
        // A deck that came with cards and keeps none would stand empty in the library.
        if (deckCardsRead.at(index) > 0 && summaries.at(index).cardCount == 0)
            continue;
        keptDecks[index] = package.decks.size();
        package.decks.append(decks.at(index));
        keptSummaries.append(summaries.at(index));
    }
    package.folders = std::move(read.package.folders);
    if (package.decks.size() < decks.size()) {
        // Folders that only the left-out decks filled go with them; a folder the file had empty stays.
        const QSet<QString> stillFilled = foldersHoldingDecks(package.decks, package.folders);
        package.folders.removeIf([&](const InterchangeFolder &folder) {
            return filledFolders.contains(folder.id) && !stillFilled.contains(folder.id);
        });
    }
    if (package.decks.isEmpty())
        throw noImportableCardsError(read.skipped);
    counts.deckCount = package.decks.size();

    ImportSession session;
    const InterchangeCapabilityReport report = m_reporter.importReport(std::move(counts), format);
    session.preview = ImportPreview::of(package, std::move(keptSummaries), report, read.warnings, hasNameConflict(package));
    session.preview.skipped = std::move(read.skipped);
    session.package = std::move(package);
    session.format = format;
    session.cardSource = std::make_shared<KeptImportCards>(std::move(cards), std::move(leftOut), std::move(keptDecks));
    return session;
}

ImportSession InterchangeService::importFile(const QString &path) const
{
    // The guard keeps the place where a sandboxed platform would ask for access to the picked file.
    const PickedFileAccess access(path);
    const QString extension = QFileInfo(path).suffix();
    if (interchangeFormat(extension) == InterchangeFormat::anki) {
        if (std::optional<ImportSession> session = importAnkiFile(path))
            return std::move(*session);
    }
    const QByteArray bytes = readImportFile(path);
    return importFile(bytes, extension);
}

std::optional<ImportSession> InterchangeService::importAnkiFile(const QString &path) const
{
    // Refused as the whole read would refuse it, before anything is read.
    const QFileInfo info(path);
    if (info.exists() && info.size() > maximumImportFileBytes)
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::tooLarge);
    std::optional<ZipArchiveView> archive;
    try {
        archive = ZipArchiveView::openFile(path);
    } catch (const InterchangeError &) {
        // Not an archive, or not readable: the whole read names what is wrong, as for any other file.
        return std::nullopt;
    }
    // An archive holding XML may be an AlgoApp export under another name: the whole read tells.
    const QList<ZipArchiveView::Entry> &entries = archive->entries();
    if (std::any_of(entries.begin(), entries.end(), [](const ZipArchiveView::Entry &entry) {
            return entry.path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive);
        }))
        return std::nullopt;
    return sessionOfRead(InterchangeFormat::anki, [&] { return m_formats->readAnkiArchiveInBatches(std::move(*archive)); });
}

ForeignPackageRead InterchangeService::readPackage(const QByteArray &bytes, InterchangeFormat format,
                                                   const QString &pathExtension) const
{
    switch (format) {
    case InterchangeFormat::native: return {NativeInterchangeSerializer(*m_hasher).read(bytes), {}, {}, {}};
    case InterchangeFormat::anki: return m_formats->readAnkiPackage(bytes);
    case InterchangeFormat::csv: return m_formats->readCSVPackage(bytes, pathExtension);
    case InterchangeFormat::algoApp: {
        ForeignPackageRead read = m_formats->readAlgoAppExport(bytes);
        if (read.package.decks.isEmpty())
            throw InterchangeError::emptyPackage();
        return read;
    }
    }
    throw InterchangeError::unknownFormat();
}

ImportSession InterchangeService::makeImportSession(InterchangePackage package, InterchangeFormat format,
                                                    const QList<InterchangeWarning> &readerWarnings,
                                                    QStringList skipped) const
{
    const InterchangeCapabilityReport report = m_reporter.importReport(package, format);
    ImportSession session;
    session.preview = ImportPreview::of(package, report, readerWarnings, hasNameConflict(package));
    session.preview.skipped = std::move(skipped);
    session.package = std::move(package);
    session.format = format;
    return session;
}

bool InterchangeService::hasNameConflict(const InterchangePackage &package) const
{
    if (package.isFolder()) {
        const QSet<QString> existing = nameKeys(topLevelFolderNames(*m_deckRepository));
        return std::any_of(package.folders.begin(), package.folders.end(), [&](const InterchangeFolder &folder) {
            return startsImportedTree(folder, package.folders) && existing.contains(normalizedLibraryName(folder.name));
        });
    }
    const QSet<QString> existing = nameKeys(unfiledDeckTitles(*m_deckRepository));
    return std::any_of(package.decks.begin(), package.decks.end(), [&](const InterchangeDeck &deck) {
        return existing.contains(normalizedLibraryName(deck.title));
    });
}

ImportSummary InterchangeService::applyImport(const ImportSession &session, const ImportApplyObserver &observer) const
{
    StoredImportAssets assets = storeImportAssets(session, observer);
    try {
        const auto buildProgress = [&observer](double fraction) {
            reportProgress(observer, assetsShare + (builtShare - assetsShare) * fraction);
        };
        ImportBuild build(*this, session, assets);
        MediaOwnerships ownerships;
        qsizetype cardCount = 0;
        // The cards are mapped and written a step at a time, so no more than a step of them is held
        // at once; a cancel or failure in any step removes what the steps before wrote.
        m_deckRepository->createContentInSteps(build.folders(), [&]() -> std::optional<DeckRepository::ContentStep> {
            std::optional<DeckRepository::ContentStep> step = build.nextStep(importStepCards, observer.isCancelled,
                                                                             buildProgress);
            if (!step) {
                throwIfCancelled(observer);
                return step;
            }
            for (const Flashcard &card : step->cards) {
                for (const QUuid &attachmentID : card.document.referencedMediaIDs())
                    ownerships.emplace_back(attachmentID, MediaOwner::card(card.noteID));
            }
            cardCount += step->cards.size();
            return step;
        });
        recordImportOwners(ownerships);
        reportProgress(observer, savedShare);
        markUnownedImportMedia(assets);
        reportProgress(observer, 1.0);
        return ImportSummary{build.importedName(), build.deckCount(), cardCount, build.warnings(), build.skipped()};
    } catch (...) {
        markUnownedImportMedia(assets);
        throw;
    }
}

InterchangeService::StoredImportAssets InterchangeService::storeImportAssets(const ImportSession &session,
                                                                             const ImportApplyObserver &observer) const
{
    const InterchangePackage &package = session.package;
    const QHash<QString, const InterchangeAsset *> assetIndex = importAssetIndex(package.assets);
    QList<QString> named;
    QSet<QString> seen;
    // A card names only the package's assets: without any, no card needs reading.
    const std::unique_ptr<ImportCardReading> reading = package.assets.isEmpty() ? nullptr : importCardReading(session);
    while (std::optional<ImportCardBatch> batch = reading ? reading->next(importStepCards) : std::nullopt) {
        for (const InterchangeCard &card : batch->cards) {
            for (QString &assetID : DomainInterchangeMapper::namedAssetIDs(card, assetsOfImportCard(card, assetIndex))) {
                if (!seen.contains(assetID)) {
                    seen.insert(assetID);
                    named.append(std::move(assetID));
                }
            }
        }
    }

    StoredImportAssets stored;
    QSet<QUuid> attachments;
    try {
        // A chunk at a time, so that progress moves while the media store decodes, hashes and writes
        // each chunk side by side and records it in one change; a cancel is asked for each image.
        for (qsizetype from = 0; from < named.size(); from += importAssetChunk) {
            const qsizetype to = std::min(named.size(), from + importAssetChunk);
            std::vector<const InterchangeAsset *> chunk;
            std::vector<MediaImageImport> images;
            chunk.reserve(std::size_t(to - from));
            images.reserve(std::size_t(to - from));
            for (qsizetype index = from; index < to; ++index) {
                throwIfCancelled(observer);
                const InterchangeAsset *asset = assetIndex.value(named.at(index));
                chunk.push_back(asset);
                images.push_back(MediaImageImport{asset->data, asset->filename});
            }
            const std::vector<MediaImageImported> imported = m_mediaStore->importImages(images);
            for (std::size_t i = 0; i < chunk.size() && i < imported.size(); ++i) {
                // A picture that cannot be read never stops an import; a store that cannot keep its
                // index does (importImages throws).
                if (!imported[i].attachment) {
                    stored.warnings.append(InterchangeWarning{InterchangeSeverity::warning, unreadableImportImageMessage()});
                    continue;
                }
                const QUuid id = imported[i].attachment->id;
                stored.attachmentIDs.insert(chunk[i]->id, id);
                if (!attachments.contains(id)) {
                    attachments.insert(id);
                    stored.attachments.append(id);
                }
            }
            reportProgress(observer, assetsShare * double(to) / double(named.size()));
        }
    } catch (...) {
        markUnownedImportMedia(stored);
        throw;
    }
    reportProgress(observer, assetsShare);
    return stored;
}

InterchangeService::ImportPlan InterchangeService::buildImport(const ImportSession &session,
                                                               const StoredImportAssets &assets,
                                                               const std::function<void(double)> &progress,
                                                               const std::function<bool()> &isCancelled) const
{
    ImportBuild build(*this, session, assets);
    ImportPlan plan;
    plan.folders = build.folders();
    while (std::optional<DeckRepository::ContentStep> step = build.nextStep(std::numeric_limits<qsizetype>::max(),
                                                                            isCancelled, progress)) {
        plan.decks.append(std::move(step->decks));
        plan.cards.append(std::move(step->cards));
    }
    plan.importedName = build.importedName();
    plan.warnings = build.warnings();
    plan.skipped = build.skipped();
    return plan;
}

InterchangeService::ImportBuild::ImportBuild(const InterchangeService &service, const ImportSession &session,
                                             const StoredImportAssets &assets)
    : m_session(session)
    , m_assets(assets)
    , m_mapper(std::make_unique<DomainInterchangeMapper>(*service.m_imageStorage, *service.m_mediaStore,
                                                         *service.m_hasher))
    , m_assetIndex(importAssetIndex(session.package.assets))
    , m_scheduler(session.format == InterchangeFormat::anki ? SchedulerDescriptor::sm2v1() : SchedulerDescriptor::fsrs6())
{
    const InterchangePackage &package = session.package;
    m_warnings = session.preview.warnings;
    m_warnings.append(assets.warnings);
    m_skipped = session.preview.skipped;
    if (session.cardSource) {
        m_totalCards = session.preview.cardCount;
    } else {
        for (const InterchangeDeck &deck : package.decks)
            m_totalCards += deck.cards.size();
    }
    m_reading = importCardReading(session);

    QSet<QString> takenTopLevelNames = nameKeys(topLevelFolderNames(*service.m_deckRepository));
    // Parents before children, whatever order the file lists them in.
    QList<std::pair<int, const InterchangeFolder *>> ordered;
    ordered.reserve(package.folders.size());
    for (const InterchangeFolder &folder : package.folders)
        ordered.append({folderDepth(folder, package.folders), &folder});
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &lhs, const auto &rhs) { return lhs.first < rhs.first; });

    for (const auto &[depth, source] : ordered) {
        (void)depth;
        Folder folder;
        folder.id = QUuid::createUuid();
        m_newFolderIDs.insert(source->id, folder.id);
        if (source->parentID) {
            const auto parent = m_newFolderIDs.constFind(*source->parentID);
            if (parent != m_newFolderIDs.constEnd())
                folder.parentFolderId = *parent;
        }
        folder.name = fittedImportedName(source->name);
        // A folder whose parent is not in the file starts a tree at the top, where names must not clash.
        if (!folder.parentFolderId) {
            folder.name = uniqueImportedName(source->name, takenTopLevelNames);
            takenTopLevelNames.insert(normalizedLibraryName(folder.name));
        }
        folder.symbolName = source->symbolName;
        folder.accent = importedAccent(source->accent);
        m_folders.append(std::move(folder));
    }
    // By destination folder; the null id is the top level.
    m_takenDeckTitles.insert(QUuid(), nameKeys(unfiledDeckTitles(*service.m_deckRepository)));
}

InterchangeService::ImportBuild::~ImportBuild() = default;

const InterchangeCard *InterchangeService::ImportBuild::nextCardOf(qsizetype deckIndex)
{
    if (m_batch && m_batchCard >= m_batch->cards.size())
        m_batch.reset();
    if (!m_batch && !m_readingDone) {
        m_batch = m_reading->next(importStepCards);
        m_batchCard = 0;
        m_readingDone = !m_batch;
    }
    if (!m_batch || m_batch->deckIndex != deckIndex)
        return nullptr;
    return &m_batch->cards.at(m_batchCard);
}

std::optional<DeckRepository::ContentStep>
InterchangeService::ImportBuild::nextStep(qsizetype maximumCards, const std::function<bool()> &isCancelled,
                                          const std::function<void(double)> &progress)
{
    const QList<InterchangeDeck> &decks = m_session.package.decks;
    if (m_deckIndex >= decks.size())
        return std::nullopt;
    DeckRepository::ContentStep step;
    while (m_deckIndex < decks.size() && step.cards.size() < maximumCards) {
        const InterchangeDeck &source = decks.at(m_deckIndex);
        if (!m_deckStarted) {
            startDeck(source);
            m_deckStarted = true;
            m_deckHadCards = false;
        }
        const InterchangeCard *card = nullptr;
        for (; step.cards.size() < maximumCards && (card = nextCardOf(m_deckIndex)); ++m_batchCard) {
            if (isCancelled && isCancelled())
                throw OperationCancelled();
            ++m_cardsDone;
            m_deckHadCards = true;
            Flashcard imported = m_mapper->importCard(*card, m_deck.id, assetsOfImportCard(*card, m_assetIndex),
                                                      m_assets.attachmentIDs, m_warnings);
            // The preview left out what it could tell; what is refused here lost an image it needed.
            if (const std::optional<QString> refusal = DomainInterchangeMapper::importRefusal(imported)) {
                m_warnings.append(InterchangeWarning{InterchangeSeverity::warning, skippedCardMessage(m_deck.title)});
                m_skipped.append(QStringLiteral("A card in \u201C") + isolatedUserText(m_deck.title)
                                 + QStringLiteral("\u201D: ") + *refusal);
                continue;
            }
            // A deck is written with its first card, so a deck whose every card is refused is never made.
            if (!m_deckWritten)
                writeDeck(step);
            step.cards.append(std::move(imported));
        }
        if (step.cards.size() >= maximumCards && nextCardOf(m_deckIndex)) {
            if (progress)
                progress(double(m_cardsDone) / double(m_totalCards));
            break;
        }
        // A deck the file had empty stays empty; one whose every card was refused is left out.
        if (!m_deckHadCards && !m_deckWritten)
            writeDeck(step);
        ++m_deckIndex;
        m_deckStarted = false;
        if (progress)
            progress(m_totalCards > 0 ? double(m_cardsDone) / double(m_totalCards)
                                      : double(m_deckIndex) / double(decks.size()));
    }
    return step;
}

void InterchangeService::ImportBuild::startDeck(const InterchangeDeck &source)
{
    m_deck = Deck();
    m_deck.id = QUuid::createUuid();
    if (source.folderID) {
        const auto folder = m_newFolderIDs.constFind(*source.folderID);
        if (folder != m_newFolderIDs.constEnd())
            m_deck.folderId = *folder;
    }
    QSet<QString> &taken = m_takenDeckTitles[m_deck.folderId.value_or(QUuid())];
    m_deck.title = uniqueImportedName(source.title, taken);
    taken.insert(normalizedLibraryName(m_deck.title));
    m_deck.subtitle = source.subtitle;
    m_deck.symbolName = source.symbolName;
    m_deck.accent = importedAccent(source.accent);
    m_deck.scheduler = m_scheduler;
    try {
        m_deck.validate();
    } catch (const DomainValidationError &refusal) {
        throw refusedImportedDeck(m_deck.title, refusal);
    }
    m_deckWritten = false;
}

void InterchangeService::ImportBuild::writeDeck(DeckRepository::ContentStep &step)
{
    if (m_firstDeckTitle.isNull())
        m_firstDeckTitle = m_deck.title;
    ++m_decksWritten;
    m_deckWritten = true;
    step.decks.append(m_deck);
}

QString InterchangeService::ImportBuild::importedName() const
{
    if (m_session.preview.isFolder) {
        const auto root = std::find_if(m_folders.begin(), m_folders.end(),
                                       [](const Folder &folder) { return !folder.parentFolderId; });
        return root != m_folders.end() ? root->name : m_session.preview.rootName;
    }
    return m_decksWritten == 0 ? m_session.preview.rootName : m_firstDeckTitle;
}

ImportSummary InterchangeService::commitImport(const ImportPlan &plan) const
{
    m_deckRepository->createContent(plan.folders, plan.decks, plan.cards);
    MediaOwnerships ownerships;
    for (const Flashcard &card : plan.cards) {
        for (const QUuid &attachmentID : card.document.referencedMediaIDs())
            ownerships.emplace_back(attachmentID, MediaOwner::card(card.noteID));
    }
    recordImportOwners(ownerships);
    return ImportSummary{plan.importedName, plan.decks.size(), plan.cards.size(), plan.warnings, plan.skipped};
}

void InterchangeService::recordImportOwners(const MediaOwnerships &ownerships) const
{
    try {
        m_mediaStore->attachEach(ownerships);
    } catch (const Error &) {
        // The cards show their images all the same; the store's own reconciliation records the
        // owners at the next open.
    }
}

void InterchangeService::markUnownedImportMedia(const StoredImportAssets &assets) const
{
    for (const QUuid &attachmentID : assets.attachments) {
        try {
            m_mediaStore->markOrphaned(attachmentID);
        } catch (const Error &) {
            // The index cannot be written now; the next purge of unowned images reconciles it.
        }
    }
}

} // namespace tavrel
