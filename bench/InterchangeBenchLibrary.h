#pragma once

// One large library for the interchange benchmarks, built once per process: 100,000 cards in 50
// decks under five folders (basic, reversed, cloze, multiple-choice and typed cards with formatted
// text, some formulas, tags and learning history) and 1,000 distinct, decodable PNG images of about
// 100 KB, one of them on every hundredth card. It lives in a store file with its media folder, as
// the application keeps it, and as the native archive its export writes, with that archive's
// inflated entries and the package read back from it.

#include "BenchScale.h"
#include "BenchStore.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"
#include "Interchange/DomainInterchangeMapper.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangeService.h"
#include "Interchange/NativeInterchangeSerializer.h"
#include "Interchange/ZipArchive.h"
#include "Library/LibraryEntities.h"
#include "Media/LocalImageStorage.h"
#include "Media/LocalMediaStore.h"
#include "Persistence/Models/SelectedScope.h"
#include "Repositories/LocalDeckRepository.h"
#include "Sync/Outbox/StoredContentOutbox.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace tavrel::bench {

inline constexpr int interchangeBenchFolders = 5;
inline constexpr int interchangeBenchDecks = 50;
inline constexpr int interchangeBenchCardsPerDeck = 2'000;

// The cards the interchange libraries hold: 100,000 (at the benchmarks' size), or fewer when
// TAVREL_BENCH_INTERCHANGE_CARDS says so, so that a quicker run finds where the time goes before the
// full one measures it.
inline int interchangeBenchCardCount(int nominal = interchangeBenchDecks * interchangeBenchCardsPerDeck)
{
    const int full = benchSize(nominal);
    const QByteArray given = qgetenv("TAVREL_BENCH_INTERCHANGE_CARDS");
    bool ok = false;
    const int count = given.toInt(&ok);
    return ok && count > 0 ? std::min(count, full) : full;
}
inline const int interchangeBenchImages = benchSize(1'000);
inline constexpr int interchangeBenchImageSide = 184; // 184 x 184 RGB noise: about 100 KB as PNG

// A PNG of noise, so that neither PNG nor the archive's deflate can shrink it; distinct per seed.
inline QByteArray interchangeBenchImage(std::uint32_t seed, int side = interchangeBenchImageSide)
{
    QImage image(side, side, QImage::Format_RGB888);
    std::uint32_t state = seed * 2654435761U + 1U;
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x) {
            state = state * 1664525U + 1013904223U;
            line[x] = uchar(state >> 24);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

inline CardBlock interchangeBenchParagraph(const QString &side, int index, RichText text)
{
    return CardBlock{CardBlock::derivedID(side + QString::number(index)),
                     BlockKind::paragraph(ParagraphContent{std::move(text), {}})};
}

inline RichText interchangeBenchText(const QString &lead, const QString &stressed, const QString &tail)
{
    return RichText{{InlineRun::span(lead), InlineRun::span(stressed, {TextMark::bold()}), InlineRun::span(tail)}};
}

// Card `serial` of a deck: kinds in the proportions a real library has them (half basic), a formula
// on every tenth card, an image on every hundredth, and learning history on two cards of three.
inline Flashcard interchangeBenchCard(const QUuid &deckID, int serial, const QList<QUuid> &images)
{
    const QString n = QString::number(serial);
    CardSideDocument front;
    CardSideDocument back;
    QList<AnswerOption> options;
    CardType type = CardType::basic;
    switch (serial % 10) {
    case 5:
        type = CardType::basicReverse;
        front.blocks = {interchangeBenchParagraph(QStringLiteral("f"), serial,
                                                  interchangeBenchText(QStringLiteral("Enzyme "), n, QStringLiteral(" of the Krebs cycle")))};
        back.blocks = {interchangeBenchParagraph(QStringLiteral("b"), serial,
                                                 interchangeBenchText(QStringLiteral("Catalyses step "), n, QStringLiteral(" in the mitochondrial matrix.")))};
        break;
    case 6:
        type = CardType::cloze;
        front.blocks = {interchangeBenchParagraph(
            QStringLiteral("f"), serial,
            RichText{{InlineRun::span(QStringLiteral("Pathway %1 turns {{c1::glucose}} into {{c2::pyruvate::a three-carbon acid}} "
                                                     "in the cytoplasm.").arg(n))}})};
        back.blocks = {interchangeBenchParagraph(QStringLiteral("b"), serial,
                                                 RichText{{InlineRun::span(QStringLiteral("Glycolysis yields two ATP net."))}})};
        break;
    case 7:
        type = CardType::multipleChoice;
        front.blocks = {interchangeBenchParagraph(QStringLiteral("f"), serial,
                                                  interchangeBenchText(QStringLiteral("Which gas does leaf "), n, QStringLiteral(" take in?")))};
        back.blocks = {interchangeBenchParagraph(QStringLiteral("b"), serial,
                                                 RichText{{InlineRun::span(QStringLiteral("Leaves take in carbon dioxide through their stomata."))}})};
        options = {AnswerOption{QUuid::createUuid(), QStringLiteral("Carbon dioxide"), true},
                   AnswerOption{QUuid::createUuid(), QStringLiteral("Oxygen"), false},
                   AnswerOption{QUuid::createUuid(), QStringLiteral("Nitrogen"), false},
                   AnswerOption{QUuid::createUuid(), QStringLiteral("Argon %1").arg(n), false}};
        break;
    case 8:
        type = CardType::typedAnswer;
        front.blocks = {interchangeBenchParagraph(QStringLiteral("f"), serial,
                                                  RichText{{InlineRun::span(QStringLiteral("Capital of region %1?").arg(n))}})};
        back.blocks = {interchangeBenchParagraph(QStringLiteral("b"), serial,
                                                 RichText{{InlineRun::span(QStringLiteral("City %1").arg(n))}})};
        break;
    default:
        front.blocks = {interchangeBenchParagraph(
            QStringLiteral("f"), serial,
            interchangeBenchText(QStringLiteral("What does organelle "), n, QStringLiteral(" do in the cell, and where is it found?")))};
        back.blocks = {interchangeBenchParagraph(
            QStringLiteral("b"), serial,
            interchangeBenchText(QStringLiteral("It makes energy for process "), n,
                                 QStringLiteral(" and sits beside the nucleus in most eukaryotic cells.")))};
        break;
    }
    if (serial % 10 == 9)
        back.blocks.append(CardBlock{CardBlock::derivedID(QStringLiteral("formula") + n),
                                     BlockKind::formula(FormulaBlock{QStringLiteral("\\Delta G = \\Delta H - T\\Delta S + %1").arg(n),
                                                                     BlockAlignment::center, std::nullopt})});
    if (serial % 100 == 0 && !images.isEmpty())
        back.blocks.append(CardBlock{CardBlock::derivedID(QStringLiteral("image") + n),
                                     BlockKind::image(ImageBlock{images[(serial / 100) % images.size()], std::nullopt,
                                                                 QStringLiteral("Micrograph %1").arg(n),
                                                                 BlockAlignment::center, std::nullopt})});
    ReviewState review;
    if (serial % 3 != 0) {
        review.repetitions = 2;
        review.intervalDays = serial % 40;
        review.lastReviewedAt = benchStoreNow().addDays(-(serial % 30));
        review.dueDate = benchStoreNow().addDays(serial % 11 - 5);
    }
    QList<CardTag> tags{CardTag::make(QUuid::createUuid(), QStringLiteral("biology"))};
    if (serial % 4 == 0)
        tags.append(CardTag::make(QUuid::createUuid(), QStringLiteral("chapter-%1").arg(serial / 400)));
    return Flashcard::make(QUuid::createUuid(), deckID, std::nullopt, 0, CardDirection::forward, std::move(tags),
                           std::nullopt, type, CardContentDocument{CardContentDocument::currentSchemaVersion, front, back},
                           std::move(options), review);
}

// A store file with its media folder, as the application keeps a library: the store's main context
// for writes, content outbox rows staged with them, and a media store indexed in the same file.
// The folder comes first, so the store file's path is there before the deck store opens it.
struct InterchangeBenchFolder {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("Tavrel.store"));
};

struct InterchangeBenchStore : InterchangeBenchFolder, BenchDeckStore {
    InterchangeBenchStore() : BenchDeckStore(path) {}

    std::shared_ptr<LocalImageStorage> imageStorage =
        std::make_shared<LocalImageStorage>(dir.filePath(QStringLiteral("Media")));
    LocalMediaStore mediaStore{imageStorage, std::make_unique<StoredIndex>(container->newContext()), benchStoreNow};
    Sha256Hasher hasher;

    // The interchange service over this store's repository, images and media, as the container builds it.
    [[nodiscard]] InterchangeService service(std::shared_ptr<DeckRepository> decks = {})
    {
        if (!decks)
            decks = std::shared_ptr<DeckRepository>(std::shared_ptr<void>(), repository.get());
        return InterchangeService(std::move(decks), imageStorage,
                                  std::shared_ptr<MediaStore>(std::shared_ptr<void>(), &mediaStore),
                                  std::shared_ptr<const Sha256Hashing>(std::shared_ptr<void>(), &hasher));
    }
};

struct InterchangeBenchLibrary {
    InterchangeBenchStore store;
    QByteArray archive;           // the native archive of the whole library
    ZipEntryList entries;         // its entries inflated, in archive order
    std::int64_t inflatedBytes = 0;
    InterchangePackage package;   // what reading the archive gives
    std::int64_t cardCount = 0;

    InterchangeBenchLibrary()
    {
        QList<QUuid> images;
        for (int i = 0; i < interchangeBenchImages; ++i)
            images.append(store.mediaStore.importImage(interchangeBenchImage(std::uint32_t(i)), QStringLiteral("micrograph-%1.png").arg(i)).id);

        QList<Folder> folders;
        for (int f = 0; f < interchangeBenchFolders; ++f) {
            Folder folder;
            folder.id = QUuid::createUuid();
            // The last folder sits inside the first, so the package nests.
            if (f == interchangeBenchFolders - 1)
                folder.parentFolderId = folders.first().id;
            folder.name = QStringLiteral("Course %1").arg(f + 1);
            folder.symbolName = QStringLiteral("book");
            folder.accent = DeckAccent(f % 8);
            folders.append(folder);
        }
        QList<Deck> decks;
        QList<Flashcard> cards;
        for (int d = 0; d < interchangeBenchDecks; ++d) {
            const Deck deck = Deck::full(QUuid::createUuid(), folders[d % interchangeBenchFolders].id,
                                         QStringLiteral("Cell biology %1").arg(d + 1), QStringLiteral("Lectures and labs"),
                                         QStringLiteral("leaf"), DeckAccent(d % 8), SchedulerDescriptor::fsrs6(),
                                         std::nullopt, {});
            decks.append(deck);
            const int perDeck = interchangeBenchCardCount() / interchangeBenchDecks;
            for (int c = 0; c < perDeck; ++c)
                cards.append(interchangeBenchCard(deck.id, d * perDeck + c, images));
        }
        cardCount = cards.size();
        store.repository->createContent(folders, decks, cards);

        auto reader = LocalDeckRepository::readOnly(*store.container, benchStoreScope);
        const DomainInterchangeMapper mapper(*store.imageStorage, store.mediaStore, store.hasher);
        const auto exported = mapper.exportFolder(reader->fetchFolders(), reader->fetchDecks());
        const NativeInterchangeSerializer serializer(store.hasher);
        archive = serializer.write(exported.package.folders, exported.package.decks, exported.package.assets);
        ZipArchiveView view = ZipArchiveView::open(archive);
        for (const ZipArchiveView::Entry &entry : view.entries()) {
            entries.append({entry.path, *view.inflate(entry.path)});
            inflatedBytes += entries.last().second.size();
        }
        package = serializer.read(archive);
    }
};

inline InterchangeBenchLibrary &interchangeBenchLibrary()
{
    static InterchangeBenchLibrary library;
    return library;
}

// The most memory the process held between `start` and `peakBytes`, beyond what it held at `start`:
// the kernel's high-water mark of resident memory, reset at the start. Free heap is handed back to the
// system first, so the operation cannot hide in pages an earlier one left behind.
class PeakMemoryProbe {
public:
    PeakMemoryProbe()
    {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        m_startKB = statusKB("VmRSS:");
    }
    [[nodiscard]] std::int64_t peakBytes() const { return (statusKB("VmHWM:") - m_startKB) * 1024; }
    // What the process holds now beyond what it held at the start.
    [[nodiscard]] std::int64_t heldBytes() const { return (statusKB("VmRSS:") - m_startKB) * 1024; }

private:
    [[nodiscard]] static std::int64_t statusKB(const std::string &field)
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind(field, 0) == 0)
                return std::stoll(line.substr(field.size()));
        return 0;
    }

    std::int64_t m_startKB = 0;
};

} // namespace tavrel::bench
