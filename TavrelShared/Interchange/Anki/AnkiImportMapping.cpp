#include "Interchange/Anki/AnkiImportMapping.h"

#include "CardContent/ClozeSyntax.h"
#include "Foundation/Uuid.h"
#include "Interchange/Anki/AnkiCardText.h"
#include "Interchange/Anki/AnkiPackageReader.h"
#include "Interchange/HTMLDocumentBuilder.h"
#include "Interchange/InterchangeAssets.h"
#include "Interchange/InterchangeHTML.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace tavrel {

namespace {

// The working state of one mapping.
struct AnkiMapping {
    AnkiCollection &collection;
    InterchangeImportContext context;
    // The media the cards named so far, by name; grows card by card.
    InterchangeMediaMap media;
    QHash<std::int64_t, QList<InterchangeCard>> cardsByDeck;
    QList<std::int64_t> deckOrder;
    QSet<QString> warnedNoteTypes;
};

// Inflates the images this markup names before the builder looks them up.
void loadAnkiImagesNamed(const std::vector<InterchangeHTML::Token> &tokens, AnkiMapping &mapping)
{
    for (const InterchangeHTML::Token &token : tokens) {
        if (token.kind != InterchangeHTML::Token::Kind::open || token.text != u"img")
            continue;
        const auto source = token.attributes.constFind(QStringLiteral("src"));
        if (source == token.attributes.constEnd() || source->isEmpty())
            continue;
        const QString name = HTMLDocumentBuilder::imageFileName(*source);
        if (mapping.media.contains(name))
            continue;
        if (std::optional<QByteArray> bytes = mapping.collection.media.bytes(name))
            mapping.media.insert(name, std::move(*bytes));
    }
}

QList<CardBlock> ankiSideBlocks(const QString &html, AnkiMapping &mapping)
{
    const QString text = replaceAnkiAudioReferences(html, mapping.context);
    const std::vector<InterchangeHTML::Token> tokens = InterchangeHTML::tokenize(text);
    loadAnkiImagesNamed(tokens, mapping);
    HTMLDocumentBuilder builder(mapping.media, mapping.context, false);
    builder.visit(InterchangeHTML::parse(tokens), {});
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
    if (note == mapping.collection.notes.constEnd())
        return;
    const auto model = mapping.collection.models.constFind(note->mid);
    if (model == mapping.collection.models.constEnd())
        return;

    std::pair<QString, QString> sides;
    InterchangeCardKind kind = InterchangeCardKind::basic;
    const bool cloze = model->type == 1;
    if (cloze) {
        if (!isAnkiClozeType(*model)) {
            if (!mapping.warnedNoteTypes.contains(model->name)) {
                mapping.warnedNoteTypes.insert(model->name);
                mapping.context.warnings.append(InterchangeWarning{
                    InterchangeSeverity::warning, QStringLiteral("Notes of type \u201C") + model->name +
                                                      QStringLiteral("\u201D aren\u2019t supported and were skipped.")});
            }
            return;
        }
        sides = ankiClozeSides(note->fields);
        kind = InterchangeCardKind::cloze;
    } else {
        sides = renderAnkiCardSides(note->fields, model->fieldNames, model->templates, card.ord);
        kind = ankiCardKind(note->tags);
    }

    mapping.context.startCard();
    QList<CardBlock> question = ankiSideBlocks(sides.first, mapping);
    QList<CardBlock> answer = ankiSideBlocks(sides.second, mapping);
    if (cloze) {
        question = revealingOtherDeletions(question, card.ord);
        answer = revealingOtherDeletions(answer, card.ord);
    }
    if (!CardSideDocument{question}.hasContent())
        return;
    if (!CardSideDocument{answer}.hasContent())
        answer = {CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(QString()))}};

    InterchangeCard result;
    result.id = uuidUpperText(QUuid::createUuid());
    result.kind = kind;
    result.front = InterchangeCardSide{mapping.context.contentBlocks(question)};
    result.back = InterchangeCardSide{mapping.context.contentBlocks(answer)};
    result.tags = note->tags;
    result.document = CardContentDocument{2, CardSideDocument{std::move(question)}, CardSideDocument{std::move(answer)}};
    result.attachments = mapping.context.attachments();

    auto deck = mapping.cardsByDeck.find(card.deckId);
    if (deck == mapping.cardsByDeck.end()) {
        mapping.deckOrder.append(card.deckId);
        deck = mapping.cardsByDeck.insert(card.deckId, {});
    }
    deck->append(std::move(result));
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
    AnkiMapping mapping{collection, InterchangeImportContext(), {}, {}, {}, {}};
    for (const AnkiCard &card : collection.cards)
        mapAnkiCard(card, mapping);

    ForeignPackageRead read;
    AnkiFolderTree tree;
    for (const std::int64_t deckID : mapping.deckOrder) {
        const QString name = collection.decks.value(deckID, QStringLiteral("Imported Deck"));
        QStringList levels = name.split(QStringLiteral("::"), Qt::KeepEmptyParts);
        const QString title = levels.takeLast();
        InterchangeDeck deck;
        deck.id = name;
        deck.folderID = ensureAnkiFolders(levels, tree);
        deck.title = title;
        deck.symbolName = QStringLiteral("square.stack.3d.up.fill");
        deck.accent = QStringLiteral("blue");
        deck.cards = mapping.cardsByDeck.take(deckID);
        read.package.decks.append(std::move(deck));
    }
    // Every folder after its parent: a parent's id is a strict prefix of its children's.
    std::stable_sort(tree.folders.begin(), tree.folders.end(),
                     [](const InterchangeFolder &lhs, const InterchangeFolder &rhs) { return lhs.id.size() < rhs.id.size(); });
    read.package.folders = std::move(tree.folders);
    read.package.assets = mapping.context.assets.values();
    read.warnings = std::move(mapping.context.warnings);
    read.warnings.append(InterchangeWarning{
        InterchangeSeverity::info, QStringLiteral("Anki scheduling history is not imported. These decks use legacy SM-2 "
                                                  "and start with fresh learning state.")});
    return read;
}

ForeignPackageRead readAnkiPackage(const QByteArray &data)
{
    AnkiCollection collection = loadAnkiCollection(data);
    ForeignPackageRead read = mapAnkiCollection(collection);
    read.warnings.prepend(InterchangeWarning{InterchangeSeverity::info,
                                             QStringLiteral("Detected Anki package: schema ") +
                                                 QString::number(collection.schemaVersion) +
                                                 QStringLiteral(" (Anki 2.1+ legacy format).")});
    if (read.package.decks.isEmpty())
        throw InterchangeError::emptyPackage();
    return read;
}

} // namespace tavrel
