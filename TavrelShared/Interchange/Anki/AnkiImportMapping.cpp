#include "Interchange/Anki/AnkiImportMapping.h"

#include "CardContent/ClozeSyntax.h"
#include "Foundation/Uuid.h"
#include "Interchange/Anki/AnkiCardText.h"
#include "Interchange/Anki/AnkiPackageReader.h"
#include "Interchange/HTMLDocumentBuilder.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangeHTML.h"
#include "Interchange/InterchangeRecords.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrel {

namespace {

// The package's media files as assets, shared by the threads of one mapping. Each file a card names
// is inflated once, under the lock, to name it by its digest (hashed outside the lock, so runs hash
// side by side) and sniff its type; its bytes stay in the archive.
class AnkiSharedMedia {
public:
    explicit AnkiSharedMedia(AnkiMediaFiles &files) : m_files(files) {}

    // None for a name the media map does not hold. Fails with the archive's error, in every run that asks.
    [[nodiscard]] std::optional<InterchangeAsset> asset(const QString &name)
    {
        Made *made = nullptr;
        {
            const std::lock_guard guard(m_lock);
            std::shared_ptr<Made> &slot = m_made[name];
            if (!slot)
                slot = std::make_shared<Made>();
            made = slot.get();
        }
        // Another run naming the file meanwhile waits for this one; a failure leaves it to be tried again.
        std::call_once(made->once, [&] {
            std::optional<QByteArray> bytes;
            InterchangeAssetBytes deferred;
            {
                const std::lock_guard guard(m_lock);
                bytes = m_files.bytes(name);
                if (bytes)
                    deferred = m_files.deferredBytes(name);
            }
            if (!bytes)
                return;
            InterchangeAsset asset = InterchangeAssetFactory::makeAsset(*bytes, m_hasher);
            asset.data = std::move(deferred);
            made->asset = std::move(asset);
        });
        return made->asset;
    }

private:
    struct Made {
        std::once_flag once;
        std::optional<InterchangeAsset> asset;
    };

    AnkiMediaFiles &m_files;
    const Sha256Hasher m_hasher;
    std::mutex m_lock;
    QHash<QString, std::shared_ptr<Made>> m_made;
};

// The working state of mapping one run of the collection's cards; runs are mapped side by side.
struct AnkiMapping {
    const AnkiCollection &collection;
    AnkiSharedMedia &sharedMedia;
    // Holds the assets the cards named so far, by media name; grows card by card.
    InterchangeImportContext context;
    // The mapped cards in the collection's order, each with its Anki deck.
    QList<std::pair<std::int64_t, InterchangeCard>> cards;
    QSet<QString> warnedNoteTypes;
    // Which of `context.warnings` speak of a whole note type, and under which key: a type is named
    // once in the whole package, however many runs meet it.
    QList<std::pair<qsizetype, QString>> noteTypeWarnings;
    // The cards left out, "Note 1234: why", in the collection's order.
    QStringList skipped;
    // Where each mapped card came from, by card id.
    QList<std::pair<QString, QString>> origins;
};

// A card as the learner finds it in Anki's browser: its note, and which of the note's cards.
QString ankiCardPlace(const AnkiCard &card)
{
    if (card.ord <= 0)
        return QStringLiteral("Note %1").arg(card.noteId);
    return QStringLiteral("Note %1, card %2").arg(card.noteId).arg(card.ord + 1);
}

// Whether a side holds words a learner could type: a picture or a formula alone cannot be judged.
bool ankiSideHasTypeableText(const QList<CardBlock> &blocks)
{
    const auto hasWords = [](const RichText &text) {
        return std::any_of(text.runs.begin(), text.runs.end(), [](const InlineRun &run) {
            return run.asSpan() && !run.asSpan()->text.trimmed().isEmpty();
        });
    };
    return std::any_of(blocks.begin(), blocks.end(), [&](const CardBlock &block) {
        if (const auto *paragraph = block.kind.as<BlockKind::Paragraph>())
            return hasWords(paragraph->content.text);
        if (const auto *heading = block.kind.as<BlockKind::Heading>())
            return hasWords(heading->content.text);
        if (const auto *quote = block.kind.as<BlockKind::Quote>())
            return hasWords(quote->content.text);
        return false;
    });
}

// One warning per note type and key, however many of its cards give cause.
void warnOnceForNoteType(AnkiMapping &mapping, const QString &key, QString message)
{
    if (mapping.warnedNoteTypes.contains(key))
        return;
    mapping.warnedNoteTypes.insert(key);
    mapping.noteTypeWarnings.append({mapping.context.warnings.size(), key});
    mapping.context.warnings.append(InterchangeWarning{InterchangeSeverity::warning, std::move(message)});
}

// Gives the context the assets of the images this markup names before the builder looks them up.
void addAnkiImagesNamed(const std::vector<InterchangeHTML::Token> &tokens, AnkiMapping &mapping)
{
    for (const InterchangeHTML::Token &token : tokens) {
        if (token.kind != InterchangeHTML::Token::Kind::open || token.text != u"img")
            continue;
        const auto source = token.attributes.constFind(QStringLiteral("src"));
        if (source == token.attributes.constEnd() || source->isEmpty())
            continue;
        const QString name = HTMLDocumentBuilder::imageFileName(*source);
        if (mapping.context.hasAsset(name))
            continue;
        if (std::optional<InterchangeAsset> asset = mapping.sharedMedia.asset(name))
            mapping.context.addAsset(name, std::move(*asset));
    }
}

QList<CardBlock> ankiSideBlocks(const QString &html, AnkiMapping &mapping)
{
    static const InterchangeMediaMap noBytes;
    const QString text = replaceAnkiAudioReferences(html, mapping.context);
    std::vector<InterchangeHTML::Token> tokens = InterchangeHTML::tokenize(text);
    addAnkiImagesNamed(tokens, mapping);
    HTMLDocumentBuilder builder(noBytes, mapping.context, false);
    builder.visit(InterchangeHTML::parse(std::move(tokens)), {});
    builder.flushRuns();
    return builder.blocks();
}

// The Anki card of template `ord` asks the deletions numbered ord + 1 and shows the others.
QList<CardBlock> revealingOtherDeletions(const QList<CardBlock> &blocks, std::int64_t ord)
{
    const std::int64_t number = ord < std::numeric_limits<std::int64_t>::max() ? ord + 1 : ord;
    QList<CardBlock> revealed;
    revealed.reserve(blocks.size());
    for (const CardBlock &block : blocks)
        revealed.append(ClozeSyntax::revealBlockAllBut(block, number));
    return revealed;
}

bool isAnkiClozeType(const AnkiModel &model)
{
    return std::any_of(model.templates.begin(), model.templates.end(),
                       [](const AnkiTemplate &entry) { return entry.qfmt.contains(QStringLiteral("cloze:")); });
}

void mapAnkiCard(const AnkiCard &card, AnkiMapping &mapping)
{
    const auto note = mapping.collection.notes.constFind(card.noteId);
    if (note == mapping.collection.notes.constEnd()) {
        mapping.skipped.append(ankiCardPlace(card) + QStringLiteral(": the note is missing from the collection"));
        return;
    }
    const auto model = mapping.collection.models.constFind(note->mid);
    if (model == mapping.collection.models.constEnd()) {
        mapping.skipped.append(ankiCardPlace(card) + QStringLiteral(": its note type is missing from the collection"));
        return;
    }

    std::pair<QString, QString> sides;
    InterchangeCardKind kind = InterchangeCardKind::basic;
    std::optional<QString> typedField;
    const bool cloze = model->type == 1;
    if (cloze) {
        if (!isAnkiClozeType(*model)) {
            warnOnceForNoteType(mapping, model->name,
                                QStringLiteral("Notes of type \u201C") + model->name +
                                    QStringLiteral("\u201D aren\u2019t supported and were skipped."));
            mapping.skipped.append(ankiCardPlace(card) + QStringLiteral(": notes of type \u201C") + model->name
                                   + QStringLiteral("\u201D aren\u2019t supported"));
            return;
        }
        sides = ankiClozeSides(note->fields);
        kind = InterchangeCardKind::cloze;
    } else {
        sides = renderAnkiCardSides(note->fields, model->fieldNames, model->templates, card.ord);
        kind = ankiCardKind(note->tags);
        if (kind == InterchangeCardKind::basic)
            typedField = ankiTypedAnswerField(note->fields, model->fieldNames, model->templates, card.ord);
    }

    mapping.context.startCard();
    QList<CardBlock> question = ankiSideBlocks(sides.first, mapping);
    QList<CardBlock> answer;
    if (typedField) {
        // The typed field alone is the answer a typed card is judged against; the rest of the
        // answer template repeats the question.
        const qsizetype position = model->fieldNames.lastIndexOf(*typedField);
        answer = ankiSideBlocks(position >= 0 ? note->fields.value(position) : QString(), mapping);
        if (ankiSideHasTypeableText(answer)) {
            kind = InterchangeCardKind::typedAnswer;
        } else {
            warnOnceForNoteType(mapping, QStringLiteral("typed\u001F") + model->name,
                                QStringLiteral("Some notes of type \u201C") + model->name
                                    + QStringLiteral("\u201D ask for a typed answer that holds no text; they came in "
                                                     "as cards you reveal."));
            answer = ankiSideBlocks(sides.second, mapping);
        }
    } else {
        answer = ankiSideBlocks(sides.second, mapping);
    }
    if (cloze) {
        question = revealingOtherDeletions(question, card.ord);
        answer = revealingOtherDeletions(answer, card.ord);
    }
    if (!CardSideDocument{question}.hasContent()) {
        mapping.skipped.append(ankiCardPlace(card) + QStringLiteral(": the question is empty"));
        return;
    }
    if (!CardSideDocument{answer}.hasContent())
        answer = {CardBlock{mapping.context.makeID(), BlockKind::paragraph(ParagraphContent::plain(QString()))}};

    InterchangeCard result;
    result.id = uuidUpperText(mapping.context.makeID());
    result.kind = kind;
    result.front = InterchangeCardSide{mapping.context.contentBlocks(question)};
    result.back = InterchangeCardSide{mapping.context.contentBlocks(answer)};
    result.tags = note->tags;
    result.document = CardContentDocument{2, CardSideDocument{std::move(question)}, CardSideDocument{std::move(answer)}};
    result.attachments = mapping.context.attachments();

    mapping.origins.append({result.id, ankiCardPlace(card)});
    mapping.cards.append({card.deckId, std::move(result)});
}

// Cards mapped per thread: below this a run is not worth a thread of its own.
constexpr qsizetype ankiCardsPerRun = 4'000;
constexpr int ankiMostRuns = 8;

// The cards cut into consecutive runs, one per thread, the first on the calling thread. Each run
// maps its cards with an import context of its own; what fails in a run fails the whole mapping,
// the earliest run's failure first, as one pass through the cards would have failed.
std::vector<std::unique_ptr<AnkiMapping>> mapAnkiCardRuns(AnkiCollection &collection, AnkiSharedMedia &media)
{
    const QList<AnkiCard> &cards = collection.cards;
    const qsizetype wanted = std::max<qsizetype>(1, cards.size() / ankiCardsPerRun);
    const int runCount = static_cast<int>(std::min<qsizetype>({wanted, ankiMostRuns, std::max(1, QThread::idealThreadCount())}));
    std::vector<std::unique_ptr<AnkiMapping>> runs;
    runs.reserve(static_cast<std::size_t>(runCount));
    for (int run = 0; run < runCount; ++run)
        runs.push_back(std::make_unique<AnkiMapping>(AnkiMapping{collection, media, InterchangeImportContext(), {}, {}, {}, {}, {}}));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(runCount));
    const auto mapRun = [&](int run) {
        const qsizetype from = cards.size() * run / runCount;
        const qsizetype to = cards.size() * (run + 1) / runCount;
        try {
            for (qsizetype index = from; index < to; ++index)
                mapAnkiCard(cards.at(index), *runs[static_cast<std::size_t>(run)]);
        } catch (...) {
            failures[static_cast<std::size_t>(run)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(static_cast<std::size_t>(runCount));
        for (int run = 1; run < runCount; ++run)
            threads.emplace_back(mapRun, run);
        mapRun(0);
    }
    for (const std::exception_ptr &failure : failures) {
        if (failure)
            std::rethrow_exception(failure);
    }
    return runs;
}

} // namespace

std::optional<QString> ensureAnkiFolders(const QStringList &levels, AnkiFolderTree &tree)
{
    QString current;
    bool first = true;
    for (const QString &level : levels) {
        const QString path = current.isEmpty() ? level : current + QStringLiteral("::") + level;
        if (!tree.indexByID.contains(path)) {
            tree.indexByID.insert(path, tree.folders.size());
            tree.folders.append(InterchangeFolder{path, first ? std::nullopt : std::optional<QString>(current), level,
                                                  QStringLiteral("folder.fill"), QStringLiteral("blue")});
        }
        current = path;
        first = false;
    }
    if (first)
        return std::nullopt;
    return current;
}

ForeignPackageRead mapAnkiCollection(AnkiCollection &collection)
{
    AnkiSharedMedia media(collection.media);
    std::vector<std::unique_ptr<AnkiMapping>> runs = mapAnkiCardRuns(collection, media);

    // The runs joined in order: the cards by deck, decks in the order first met, every asset once,
    // the warnings as one pass would have given them.
    ForeignPackageRead read;
    QHash<std::int64_t, QList<InterchangeCard>> cardsByDeck;
    QList<std::int64_t> deckOrder;
    QHash<QString, InterchangeAsset> assets;
    QList<InterchangeWarning> warnings;
    QSet<QString> warnedNoteTypes;
    for (const std::unique_ptr<AnkiMapping> &run : runs) {
        for (auto &[deckID, card] : run->cards) {
            auto deck = cardsByDeck.find(deckID);
            if (deck == cardsByDeck.end()) {
                deckOrder.append(deckID);
                deck = cardsByDeck.insert(deckID, {});
            }
            deck->append(std::move(card));
        }
        run->cards.clear();
        read.skipped.append(run->skipped);
        for (auto &[cardID, origin] : run->origins)
            read.origins.insert(cardID, std::move(origin));
        for (auto asset = run->context.assets.begin(); asset != run->context.assets.end(); ++asset) {
            if (!assets.contains(asset.key()))
                assets.insert(asset.key(), std::move(asset.value()));
        }
        qsizetype nextNoteType = 0;
        for (qsizetype index = 0; index < run->context.warnings.size(); ++index) {
            if (nextNoteType < run->noteTypeWarnings.size() && run->noteTypeWarnings.at(nextNoteType).first == index) {
                const QString &type = run->noteTypeWarnings.at(nextNoteType++).second;
                if (warnedNoteTypes.contains(type))
                    continue;
                warnedNoteTypes.insert(type);
            }
            warnings.append(std::move(run->context.warnings[index]));
        }
    }

    AnkiFolderTree tree;
    for (const std::int64_t deckID : deckOrder) {
        const QString name = collection.decks.value(deckID, QStringLiteral("Imported Deck"));
        QStringList levels = name.split(QStringLiteral("::"), Qt::KeepEmptyParts);
        const QString title = levels.takeLast();
        InterchangeDeck deck;
        deck.id = name;
        deck.folderID = ensureAnkiFolders(levels, tree);
        deck.title = title;
        deck.symbolName = QStringLiteral("square.stack.3d.up.fill");
        deck.accent = QStringLiteral("blue");
        deck.cards = cardsByDeck.take(deckID);
        read.package.decks.append(std::move(deck));
    }
    // Every folder after its parent: a parent's id is a strict prefix of its children's.
    std::stable_sort(tree.folders.begin(), tree.folders.end(),
                     [](const InterchangeFolder &lhs, const InterchangeFolder &rhs) { return lhs.id.size() < rhs.id.size(); });
    read.package.folders = std::move(tree.folders);
    read.package.assets = assets.values();
    read.warnings = std::move(warnings);
    read.warnings.append(InterchangeWarning{
        InterchangeSeverity::info, QStringLiteral("Anki scheduling history is not imported. These decks use legacy SM-2 "
                                                  "and start with fresh learning state.")});
    return read;
}

ForeignPackageRead readAnkiPackage(const QByteArray &data)
{
    return readAnkiPackage(ZipArchiveView::open(data));
}

ForeignPackageRead readAnkiPackage(ZipArchiveView archive)
{
    AnkiCollection collection = loadAnkiCollection(std::move(archive));
    ForeignPackageRead read = mapAnkiCollection(collection);
    read.warnings.prepend(InterchangeWarning{InterchangeSeverity::info,
                                             QStringLiteral("Detected Anki package: schema ") +
                                                 QString::number(collection.schemaVersion) +
                                                 QStringLiteral(" (Anki 2.1+ legacy format).")});
    if (read.package.decks.isEmpty())
        throw noImportableCardsError(read.skipped);
    return read;
}

} // namespace tavrel
