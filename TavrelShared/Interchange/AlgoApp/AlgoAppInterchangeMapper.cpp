/*
 * Turns AlgoApp deck XML into an interchange package that holds one deck. The text is rewritten
 * first and then parsed into a node tree; field declarations and deck tags are read once, before
 * the cards. For each card the declarations choose the field names of the front and the back, and
 * the elements of those fields are built into blocks. One import context runs through the whole
 * mapping and gathers warnings, attachments and assets. Elements are passed around as pointers
 * into the node tree, so the tree must outlive them.
 */
#include "Interchange/AlgoApp/AlgoAppInterchangeMapper.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"
#include "Interchange/AlgoApp/AlgoAppMarkup.h"
#include "Interchange/HTMLDocumentBuilder.h"

#include <QSet>
#include <QUuid>

#include <algorithm>

namespace tavrel::AlgoAppInterchangeMapper {

namespace {

using InterchangeHTML::Element;
using InterchangeHTML::Node;

// Keeps a missing attribute (nullopt) apart from one that is present but empty.
std::optional<QString> algoAttribute(const Element &element, const QString &name)
{
    const auto found = element.attributes.constFind(name);
    if (found == element.attributes.constEnd())
        return std::nullopt;
    return *found;
}

// Appends matches in document order. A matching element is not searched further, so a card nested
// in another card is not listed on its own.
void collectAllElements(const std::vector<Node> &nodes, const QString &name, std::vector<const Element *> &found)
{
    for (const Node &node : nodes) {
        const Element *element = node.asElement();
        if (!element)
            continue;
        if (element->name == name)
            found.push_back(element);
        else
            collectAllElements(element->children, name, found);
    }
}

// The blocks of the named fields, each field its own run of blocks.
QList<CardBlock> algoSideBlocks(const QStringList &fieldNames, const CardFields &fields,
                                const InterchangeMediaMap &media, InterchangeImportContext &context)
{
    QList<CardBlock> blocks;
    for (const QString &name : fieldNames) {
        const auto elements = fields.elementsByName.constFind(name);
        // A declared field that this card does not have adds nothing to the side.
        if (elements == fields.elementsByName.constEnd())
            continue;
        // A new builder for each field keeps its content out of the next field's blocks, while
        // several elements with the same field name share one builder.
        HTMLDocumentBuilder builder(media, context, false);
        for (const Element *element : *elements)
            builder.visit(element->children, {});
        builder.flushRuns();
        blocks.append(builder.blocks());
    }
    return blocks;
}

QString algoNewID()
{
    return uuidUpperText(QUuid::createUuid());
}

} // namespace

// Searches depth first: an element is tested before its children, and its whole subtree before its
// next sibling. The result points into the given nodes and is null when nothing matches.
const Element *findFirstElement(const std::vector<Node> &nodes, const QString &name)
{
    for (const Node &node : nodes) {
        const Element *element = node.asElement();
        if (!element)
            continue;
        if (element->name == name)
            return element;
        if (const Element *inner = findFirstElement(element->children, name))
            return inner;
    }
    return nullptr;
}

std::vector<const Element *> findAllElements(const std::vector<Node> &nodes, const QString &name)
{
    std::vector<const Element *> found;
    collectAllElements(nodes, name, found);
    return found;
}

QList<FieldDeclaration> algoAppFieldDeclarations(const std::vector<Node> &deckChildren)
{
    QList<FieldDeclaration> declarations;
    for (const Node &node : deckChildren) {
        const Element *fields = node.asElement();
        if (!fields || fields->name != u"fields")
            continue;
        for (const Node &child : fields->children) {
            const Element *declaration = child.asElement();
            if (!declaration)
                continue;
            // A declaration without a name is skipped, since cards refer to fields by name.
            // Missing sides become an empty string, which marks neither front nor back.
            if (const std::optional<QString> name = algoAttribute(*declaration, QStringLiteral("name")))
                declarations.append(
                    FieldDeclaration{*name, algoAttribute(*declaration, QStringLiteral("sides")).value_or(QString())});
        }
        // Only the first "fields" element among the deck's direct children counts.
        break;
    }
    return declarations;
}

// Groups the card's direct children by their name attribute, whatever the element itself is
// called. Each name is listed once, in order of first appearance, and repeated names collect their
// elements under it.
CardFields algoAppFieldsByName(const std::vector<Node> &cardChildren)
{
    CardFields fields;
    for (const Node &node : cardChildren) {
        const Element *element = node.asElement();
        if (!element)
            continue;
        const std::optional<QString> name = algoAttribute(*element, QStringLiteral("name"));
        if (!name)
            continue;
        auto list = fields.elementsByName.find(*name);
        if (list == fields.elementsByName.end()) {
            fields.names.append(*name);
            list = fields.elementsByName.insert(*name, {});
        }
        list->push_back(element);
    }
    return fields;
}

// Reads sides as one character per side, "1" meaning shown. Fields A "10", B "01" and C "00" give
// front A and back B, with C on neither side; a field with "11" goes to the front only.
std::pair<QStringList, QStringList> algoAppFrontBackFields(const QList<FieldDeclaration> &declarations,
                                                           const QStringList &cardFieldNames)
{
    // Without declarations the card's own order decides: fields Q, A and Hint give front Q and
    // back A, Hint. A single field leaves the back empty.
    if (declarations.isEmpty()) {
        if (cardFieldNames.isEmpty())
            return {};
        return {QStringList{cardFieldNames.first()}, cardFieldNames.sliced(1)};
    }
    QStringList front;
    QList<bool> onFront(declarations.size(), false);
    for (qsizetype i = 0; i < declarations.size(); ++i) {
        if (declarations.at(i).sides.startsWith(u'1')) {
            front.append(declarations.at(i).name);
            onFront[i] = true;
        }
    }
    // A card needs a front, so the first declared field stands in when none is marked for it.
    if (front.isEmpty()) {
        front.append(declarations.first().name);
        onFront[0] = true;
    }
    QStringList back;
    for (const FieldDeclaration &declaration : declarations) {
        const QString &sides = declaration.sides;
        // The size test comes first because it guards the access to the second character.
        if (sides.size() >= 2 && sides[1] == u'1' && sides[0] != u'1')
            back.append(declaration.name);
    }
    // With no field marked for the back, all those not on the front go there: A "10" and B "" give
    // front A and back B.
    if (back.isEmpty()) {
        for (qsizetype i = 0; i < declarations.size(); ++i) {
            if (!onFront.at(i))
                back.append(declarations.at(i).name);
        }
    }
    return {front, back};
}

// Commas and "::" both separate tags, so a nested tag becomes several flat ones: "lang::es,
// verbs,LANG" gives lang, es and verbs. Blank parts are dropped.
QStringList parseAlgoAppTags(const std::optional<QString> &text)
{
    if (!text)
        return {};
    QStringList parts;
    for (const QString &piece : text->split(u','))
        for (const QString &part : piece.split(QStringLiteral("::"))) {
            const QString trimmed = part.trimmed();
            if (!trimmed.isEmpty())
                parts.append(trimmed);
        }
    return uniqueTagsIgnoringCase(parts);
}

// Keeps the order and the first spelling of each tag; later ones that differ only in case are
// dropped.
QStringList uniqueTagsIgnoringCase(const QStringList &tags)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString &tag : tags) {
        const QString folded = tag.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        unique.append(tag);
    }
    return unique;
}

// Without a deck element the result is an empty package with the warnings gathered so far, not an
// error.
ForeignPackageRead map(const QString &xml, const InterchangeMediaMap &media)
{
    InterchangeImportContext context;
    context.warnings.append(
        InterchangeWarning{InterchangeSeverity::info, QStringLiteral("Detected an AlgoApp deck export.")});
    // Both rewrites work on plain text, so they must run before tokenizing, and media references
    // are replaced in markup that is already normalised.
    const QString text = replaceAlgoAppMediaReferences(normaliseAlgoAppFieldMarkup(xml), media, context);
    const std::vector<Node> nodes = InterchangeHTML::parse(InterchangeHTML::tokenize(text));
    const Element *deckElement = findFirstElement(nodes, QStringLiteral("deck"));
    if (!deckElement)
        return ForeignPackageRead{{}, context.warnings, {}, {}};

    const QList<FieldDeclaration> declarations = algoAppFieldDeclarations(deckElement->children);
    const QStringList deckTags = parseAlgoAppTags(algoAttribute(*deckElement, QStringLiteral("tags")));
    if (!deckTags.isEmpty()) {
        context.warnings.append(
            InterchangeWarning{InterchangeSeverity::info,
                               QStringLiteral("The deck's AlgoApp tags (") + deckTags.join(QStringLiteral(", ")) +
                                   QStringLiteral(") were applied to every card, because tags here belong to "
                                                  "cards rather than to decks.")});
    }

    InterchangeDeck deck;
    deck.id = algoNewID();
    deck.title = algoAttribute(*deckElement, QStringLiteral("name")).value_or(QString()).trimmed();
    // The title is trimmed before this test, so a name of nothing but spaces also gets the
    // default.
    if (deck.title.isEmpty())
        deck.title = QStringLiteral("Imported Deck");
    deck.symbolName = QStringLiteral("square.stack.3d.up.fill");
    deck.accent = QStringLiteral("blue");

    // Cards are found at any depth below the deck, so an element wrapped around them does not
    // matter.
    for (const Element *cardElement : findAllElements(deckElement->children, QStringLiteral("card"))) {
        // The context is shared by all cards, so each one is started before its blocks are built,
        // and its attachments are read after both sides are done.
        context.startCard();
        const CardFields fields = algoAppFieldsByName(cardElement->children);
        const auto [frontNames, backNames] = algoAppFrontBackFields(declarations, fields.names);
        const QList<CardBlock> front = algoSideBlocks(frontNames, fields, media, context);
        // A card with nothing on its front is left out before its back is built.
        if (!CardSideDocument{front}.hasContent())
            continue;
        QList<CardBlock> back = algoSideBlocks(backNames, fields, media, context);
        // An empty back does not drop the card: it gets one empty paragraph instead.
        if (!CardSideDocument{back}.hasContent())
            back = {CardBlock{QUuid::createUuid(), BlockKind::paragraph(ParagraphContent::plain(QString()))}};

        InterchangeCard card;
        card.id = algoNewID();
        card.kind = InterchangeCardKind::basic;
        // Each side is stored twice, as content blocks made by the context and, below, unchanged
        // in the card's document.
        card.front.blocks = context.contentBlocks(front);
        card.back.blocks = context.contentBlocks(back);
        // Deck tags go first, so their spelling wins: deck "Verbs" with card "verbs, food" gives
        // Verbs, food.
        card.tags =
            uniqueTagsIgnoringCase(deckTags + parseAlgoAppTags(algoAttribute(*cardElement, QStringLiteral("tags"))));
        card.document = CardContentDocument{CardContentDocument::currentSchemaVersion, CardSideDocument{front},
                                            CardSideDocument{back}};
        card.attachments = context.attachments();
        deck.cards.append(std::move(card));
    }

    context.warnings.append(InterchangeWarning{
        InterchangeSeverity::info, QStringLiteral("AlgoApp exports carry no review history, so these cards start with "
                                                  "fresh learning state.")});
    // The deck is added even when no card was kept.
    InterchangePackage package;
    package.decks.append(std::move(deck));
    QList<InterchangeAsset> assets = context.assets.values();
    // Sorting by id gives the package a fixed asset order, whatever order the context's container
    // returns.
    std::sort(assets.begin(), assets.end(),
              [](const InterchangeAsset &lhs, const InterchangeAsset &rhs) { return lhs.id < rhs.id; });
    package.assets = std::move(assets);
    return ForeignPackageRead{std::move(package), context.warnings, {}, {}};
}

} // namespace tavrel::AlgoAppInterchangeMapper
