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
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace tavrel {

namespace {

// The package's media files as assets, shared by the threads of one mapping. Each file a card names
// is inflated and hashed once, outside the lock, to name it by its digest and sniff its type; its
// bytes stay in the archive. Threads mapping neighbouring cards name the same files in the same
// order: one that would wait for a file another thread is making makes a file not yet made
// meanwhile, so the files are made side by side rather than one after another.
class AnkiSharedMedia {
public:
    explicit AnkiSharedMedia(AnkiMediaFiles &files) : m_files(files), m_toHelpWith(files.names()) {}

    // None for a name the media map does not hold. Fails with the archive's error, in every run that asks.
    [[nodiscard]] std::optional<InterchangeAsset> asset(const QString &name)
    {
        std::unique_lock lock(m_lock);
        Made *const made = slot(name);
        for (;;) {
            switch (made->state) {
            case State::made: return made->asset;
            case State::unmade: make(name, *made, lock); break;
            case State::making:
                if (!helpWhileWaiting(lock))
                    m_changed.wait(lock);
                break;
            }
        }
    }

private:
    enum class State { unmade, making, made };
    struct Made {
        State state = State::unmade;
        std::optional<InterchangeAsset> asset;
    };

    // Where the named file's asset is made; it stays there while this object lives. Called with the lock held.
    Made *slot(const QString &name)
    {
        std::shared_ptr<Made> &slot = m_made[name];
        if (!slot)
            slot = std::make_shared<Made>();
        return slot.get();
    }

    // Called and left with the lock held, which is let go while the file is inflated and hashed. A
    // failure leaves the file to be tried again.
    void make(const QString &name, Made &made, std::unique_lock<std::mutex> &lock)
    {
        made.state = State::making;
        const std::optional<QString> entry = m_files.entryOf(name);
        if (!entry) {
            made.state = State::made;
            return;
        }
        const std::shared_ptr<SharedZipArchive> archive = m_files.archive();
        lock.unlock();
        std::optional<QByteArray> bytes;
        std::optional<InterchangeAsset> asset;
        try {
            bytes = archive->inflate(*entry);
            if (bytes)
                asset = InterchangeAssetFactory::makeAsset(*bytes, m_hasher);
        } catch (...) {
            lock.lock();
            made.state = State::unmade;
            m_changed.notify_all();
            throw;
        }
        lock.lock();
        if (asset) {
            m_files.noteLoaded(name, bytes->size());
            asset->data = m_files.deferredBytes(name);
        }
        made.asset = std::move(asset);
        made.state = State::made;
        m_changed.notify_all();
    }

    // Makes one file nobody has asked for yet; false when none is left. What fails is left for the
    // card that names the file, which then fails with it.
    bool helpWhileWaiting(std::unique_lock<std::mutex> &lock)
    {
        while (m_helpedUpTo < m_toHelpWith.size()) {
            const QString name = m_toHelpWith.at(m_helpedUpTo++);
            Made *const made = slot(name);
            if (made->state != State::unmade)
                continue;
            try {
                make(name, *made, lock);
            } catch (const std::bad_alloc &) {
                throw;
            } catch (...) {
            }
            return true;
        }
        return false;
    }

    AnkiMediaFiles &m_files;
    const Sha256Hasher m_hasher;
    std::mutex m_lock;
    std::condition_variable m_changed;
    QHash<QString, std::shared_ptr<Made>> m_made; // each behind a pointer, which stays put as the hash grows
    const QStringList m_toHelpWith;
    qsizetype m_helpedUpTo = 0;
};

// The working state of mapping one run of the collection's cards; runs are mapped side by side.
struct AnkiMapping {
    const QMap<std::int64_t, AnkiModel> &models;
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

// `note` is the card's note, none when the collection lacks it.
void mapAnkiCard(const AnkiCard &card, const AnkiNote *note, AnkiMapping &mapping)
{
    if (!note) {
        mapping.skipped.append(ankiCardPlace(card) + QStringLiteral(": the note is missing from the collection"));
        return;
    }
    const auto model = mapping.models.constFind(note->mid);
    if (model == mapping.models.constEnd()) {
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
        runs.push_back(std::make_unique<AnkiMapping>(AnkiMapping{collection.models, media, InterchangeImportContext(), {}, {}, {}, {}, {}}));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(runCount));
    const auto mapRun = [&](int run) {
        const qsizetype from = cards.size() * run / runCount;
        const qsizetype to = cards.size() * (run + 1) / runCount;
        try {
            for (qsizetype index = from; index < to; ++index) {
                const AnkiCard &card = cards.at(index);
                const auto note = collection.notes.constFind(card.noteId);
                mapAnkiCard(card, note == collection.notes.constEnd() ? nullptr : &*note, *runs[static_cast<std::size_t>(run)]);
            }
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

InterchangeWarning ankiSchedulingWarning()
{
    return InterchangeWarning{InterchangeSeverity::info,
                              QStringLiteral("Anki scheduling history is not imported. These decks use legacy SM-2 "
                                             "and start with fresh learning state.")};
}

InterchangeWarning ankiSchemaWarning(std::int64_t schemaVersion)
{
    return InterchangeWarning{InterchangeSeverity::info, QStringLiteral("Detected Anki package: schema ") +
                                                             QString::number(schemaVersion) +
                                                             QStringLiteral(" (Anki 2.1+ legacy format).")};
}

void addAnkiDecks(const QList<std::int64_t> &deckOrder, const QMap<std::int64_t, QString> &deckNames,
                  InterchangePackage &package);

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

namespace {

// The decks of the Anki deck ids, in that order, without cards, and the folders their "::" levels
// need, every folder after its parent.
void addAnkiDecks(const QList<std::int64_t> &deckOrder, const QMap<std::int64_t, QString> &deckNames,
                  InterchangePackage &package)
{
    AnkiFolderTree tree;
    for (const std::int64_t deckID : deckOrder) {
        const QString name = deckNames.value(deckID, QStringLiteral("Imported Deck"));
        QStringList levels = name.split(QStringLiteral("::"), Qt::KeepEmptyParts);
        const QString title = levels.takeLast();
        InterchangeDeck deck;
        deck.id = name;
        deck.folderID = ensureAnkiFolders(levels, tree);
        deck.title = title;
        deck.symbolName = QStringLiteral("square.stack.3d.up.fill");
        deck.accent = QStringLiteral("blue");
        package.decks.append(std::move(deck));
    }
    // Every folder after its parent: a parent's id is a strict prefix of its children's.
    std::stable_sort(tree.folders.begin(), tree.folders.end(),
                     [](const InterchangeFolder &lhs, const InterchangeFolder &rhs) { return lhs.id.size() < rhs.id.size(); });
    package.folders = std::move(tree.folders);
}

} // namespace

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

    addAnkiDecks(deckOrder, collection.decks, read.package);
    for (qsizetype index = 0; index < deckOrder.size(); ++index)
        read.package.decks[index].cards = cardsByDeck.take(deckOrder.at(index));
    read.package.assets = assets.values();
    read.warnings = std::move(warnings);
    read.warnings.append(ankiSchedulingWarning());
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
    read.warnings.prepend(ankiSchemaWarning(collection.schemaVersion));
    if (read.package.decks.isEmpty())
        throw noImportableCardsError(read.skipped);
    return read;
}

namespace {

// The cards a batched reading maps as one share: enough for a thread to run a while, few enough
// that the threads share the work evenly however busy the machine is.
constexpr qsizetype ankiShareCards = 512;
// How many shares the threads may map ahead of the reader, per thread: the mapped cards waiting
// (about 3.5 KB each) stay small beside the file.
constexpr qsizetype ankiSharesAheadPerRun = 3;

// A package's cards mapped anew from its kept collection at every reading. The media's assets are
// made once, by the first reading, and shared by the later ones.
class AnkiCardSource final : public ImportCardSource {
public:
    explicit AnkiCardSource(std::shared_ptr<AnkiCollectionFile> file)
        : m_file(std::move(file))
        , m_media(m_file->collection().media)
    {
    }

    [[nodiscard]] std::unique_ptr<ImportCardReading> read() const override;

    [[nodiscard]] const AnkiCollectionFile &file() const { return *m_file; }
    [[nodiscard]] AnkiSharedMedia &media() const { return m_media; }

private:
    std::shared_ptr<AnkiCollectionFile> m_file;
    mutable AnkiSharedMedia m_media;
};

// One share of the cards, mapped: what a run of the whole read would have given for those cards
// alone, each share with an import context of its own, so what it holds does not depend on which
// thread mapped it or what that thread mapped before.
struct AnkiMappedShare {
    bool done = false;
    std::exception_ptr failure;
    QList<std::pair<std::int64_t, InterchangeCard>> cards; // with each card's Anki deck
    QStringList origins;
    QStringList skipped;
    QList<InterchangeWarning> warnings;
    QHash<QString, InterchangeAsset> assets;
};

// The collection's cards cut into shares that threads map side by side, each thread taking the next
// share not yet taken as it comes free, at most a window of shares ahead of the reader, who takes
// them in order. Ending it stops the threads after the shares they are mapping.
class AnkiMappingPipeline {
public:
    explicit AnkiMappingPipeline(const AnkiCardSource &source)
        : m_source(source)
        , m_cards(source.file().collection().cards)
        , m_shareCount((m_cards.size() + ankiShareCards - 1) / ankiShareCards)
    {
        const int runCount = static_cast<int>(
            std::min<qsizetype>({m_shareCount, ankiMostRuns, std::max(1, QThread::idealThreadCount())}));
        m_window = std::max<qsizetype>(1, runCount * ankiSharesAheadPerRun);
        m_shares.resize(static_cast<std::size_t>(m_window));
        m_threads.reserve(static_cast<std::size_t>(runCount));
        for (int run = 0; run < runCount; ++run)
            m_threads.emplace_back([this] { mapShares(); });
    }
    AnkiMappingPipeline(const AnkiMappingPipeline &) = delete;
    AnkiMappingPipeline &operator=(const AnkiMappingPipeline &) = delete;
    ~AnkiMappingPipeline()
    {
        {
            const std::lock_guard guard(m_lock);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_threads.clear();
    }

    // The next share in order, none once every share was taken; a share that failed fails here.
    std::optional<AnkiMappedShare> next()
    {
        if (m_taken >= m_shareCount)
            return std::nullopt;
        std::unique_lock lock(m_lock);
        AnkiMappedShare &slot = m_shares[static_cast<std::size_t>(m_taken % m_window)];
        m_changed.wait(lock, [&] { return slot.done; });
        AnkiMappedShare share = std::move(slot);
        slot = AnkiMappedShare();
        ++m_taken;
        lock.unlock();
        m_changed.notify_all();
        if (share.failure)
            std::rethrow_exception(share.failure);
        return share;
    }

private:
    void mapShares()
    {
        std::optional<AnkiCollectionFile::Notes> notes;
        const auto hasher = std::make_shared<const Sha256Hasher>();
        for (;;) {
            qsizetype index = 0;
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [&] {
                    return m_stopping || m_claimed >= m_shareCount || m_claimed < m_taken + m_window;
                });
                if (m_stopping || m_claimed >= m_shareCount)
                    return;
                index = m_claimed++;
            }
            AnkiMappedShare share;
            try {
                if (!notes)
                    notes.emplace(m_source.file().notes());
                mapShare(index, *notes, hasher, share);
            } catch (...) {
                share.failure = std::current_exception();
            }
            share.done = true;
            {
                const std::lock_guard guard(m_lock);
                m_shares[static_cast<std::size_t>(index % m_window)] = std::move(share);
            }
            m_changed.notify_all();
        }
    }

    void mapShare(qsizetype index, AnkiCollectionFile::Notes &notes, const std::shared_ptr<const Sha256Hasher> &hasher,
                  AnkiMappedShare &share) const
    {
        AnkiMapping mapping{m_source.file().collection().models, m_source.media(), InterchangeImportContext(hasher),
                            {}, {}, {}, {}, {}};
        const qsizetype from = index * ankiShareCards;
        const qsizetype to = std::min(m_cards.size(), (index + 1) * ankiShareCards);
        // The share's notes read at once, in the table's order rather than the cards'.
        QList<std::int64_t> noteIDs;
        noteIDs.reserve(to - from);
        for (qsizetype at = from; at < to; ++at) {
            const std::int64_t noteID = m_cards.at(at).noteId;
            if (noteIDs.isEmpty() || noteIDs.constLast() != noteID) // a note's cards come one after another
                noteIDs.append(noteID);
        }
        const QHash<std::int64_t, AnkiNote> shareNotes = notes.notes(noteIDs);
        for (qsizetype at = from; at < to; ++at) {
            const AnkiCard &card = m_cards.at(at);
            const auto note = shareNotes.constFind(card.noteId);
            mapAnkiCard(card, note == shareNotes.constEnd() ? nullptr : &*note, mapping);
        }
        share.cards = std::move(mapping.cards);
        share.origins.reserve(mapping.origins.size());
        for (auto &[cardID, origin] : mapping.origins)
            share.origins.append(std::move(origin));
        share.skipped = std::move(mapping.skipped);
        share.warnings = std::move(mapping.context.warnings);
        share.assets = std::move(mapping.context.assets);
    }

    const AnkiCardSource &m_source;
    const QList<AnkiCard> &m_cards;
    const qsizetype m_shareCount;
    qsizetype m_window = 1;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<AnkiMappedShare> m_shares; // share i waits at i % m_window
    qsizetype m_claimed = 0;
    qsizetype m_taken = 0;
    bool m_stopping = false;
    std::vector<std::jthread> m_threads; // last, so they end before the rest goes
};

// One pass over the cards in the collection's order, a deck at a time. The scan (the first pass)
// also gathers what the whole read gathers: the decks in the order of their first card, the assets,
// the warnings and the cards left out, so its package is the whole read's without cards.
class AnkiCardReading final : public ForeignPackageScan {
public:
    AnkiCardReading(const AnkiCardSource &source, std::shared_ptr<const AnkiCardSource> kept, bool scanning)
        : m_source(source)
        , m_kept(std::move(kept))
        , m_scanning(scanning)
        , m_pipeline(source)
    {
    }

    std::optional<ImportCardBatch> next(qsizetype maximumCards) override
    {
        while (m_readyAt >= m_ready.cards.size()) {
            std::optional<AnkiMappedShare> share = m_pipeline.next();
            if (!share)
                return std::nullopt;
            take(std::move(*share));
        }
        const std::int64_t deckID = m_ready.cards.at(m_readyAt).first;
        auto index = m_deckIndex.constFind(deckID);
        if (index == m_deckIndex.constEnd()) {
            index = m_deckIndex.insert(deckID, m_deckOrder.size());
            m_deckOrder.append(deckID);
        }
        ImportCardBatch batch;
        batch.deckIndex = *index;
        const qsizetype most = std::max<qsizetype>(maximumCards, 1);
        while (m_readyAt < m_ready.cards.size() && m_ready.cards.at(m_readyAt).first == deckID
               && batch.cards.size() < most) {
            batch.cards.append(std::move(m_ready.cards[m_readyAt].second));
            batch.origins.append(std::move(m_ready.origins[m_readyAt]));
            ++m_readyAt;
        }
        batch.assets = std::move(m_newAssets);
        m_newAssets.clear();
        return batch;
    }

    ForeignPackageRead package() override
    {
        const AnkiCollection &collection = m_source.file().collection();
        ForeignPackageRead read;
        addAnkiDecks(m_deckOrder, collection.decks, read.package);
        read.package.assets = m_assets.values();
        read.warnings.append(ankiSchemaWarning(collection.schemaVersion));
        read.warnings.append(m_warnings);
        read.warnings.append(ankiSchedulingWarning());
        read.skipped = std::move(m_skipped);
        if (read.package.decks.isEmpty())
            throw noImportableCardsError(read.skipped);
        return read;
    }

private:
    // The share's cards made ready; for the scan, its assets, warnings and left-out cards kept,
    // each asset and warning the first time it comes.
    void take(AnkiMappedShare share)
    {
        if (m_scanning) {
            m_skipped.append(share.skipped);
            for (InterchangeWarning &warning : share.warnings) {
                const QString identity = warning.id();
                if (!m_warningIDs.contains(identity)) {
                    m_warningIDs.insert(identity);
                    m_warnings.append(std::move(warning));
                }
            }
            for (auto asset = share.assets.begin(); asset != share.assets.end(); ++asset) {
                if (!m_assets.contains(asset.key())) {
                    m_assets.insert(asset.key(), asset.value());
                    m_newAssets.append(std::move(asset.value()));
                }
            }
        }
        m_ready.cards = std::move(share.cards);
        m_ready.origins = std::move(share.origins);
        m_readyAt = 0;
    }

    const AnkiCardSource &m_source;
    std::shared_ptr<const AnkiCardSource> m_kept;
    const bool m_scanning;
    AnkiMappedShare m_ready;
    qsizetype m_readyAt = 0;
    QHash<std::int64_t, qsizetype> m_deckIndex;
    QList<std::int64_t> m_deckOrder;
    // The scan's gatherings.
    QHash<QString, InterchangeAsset> m_assets; // by id, the first of each
    QList<InterchangeAsset> m_newAssets;       // met since the last batch
    QList<InterchangeWarning> m_warnings;
    QSet<QString> m_warningIDs;
    QStringList m_skipped;
    AnkiMappingPipeline m_pipeline; // last, so its threads end first
};

std::unique_ptr<ImportCardReading> AnkiCardSource::read() const
{
    return std::make_unique<AnkiCardReading>(*this, nullptr, false);
}

} // namespace

ForeignBatchedRead readAnkiPackageInBatches(ZipArchiveView archive)
{
    auto source = std::make_shared<AnkiCardSource>(AnkiCollectionFile::open(std::move(archive)));
    ForeignBatchedRead batched;
    batched.scan = std::make_shared<AnkiCardReading>(*source, source, true);
    batched.cards = std::move(source);
    return batched;
}

} // namespace tavrel
