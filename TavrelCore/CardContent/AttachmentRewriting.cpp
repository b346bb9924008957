// Rewriting the attachment references of card documents for import and export.

#include "CardContent/CardContentDocument.h"

#include "Foundation/Uuid.h"

namespace tavrel {

namespace {

// Both operations build new values and leave the source as it was. A call on a card goes to its
// front and back, from there to each block, and then to the text runs, list items, image or raw
// payload that hold identifiers. Replacing swaps an identifier that is a key of the mapping, keeps
// one that is not, and leaves the number of blocks alone. Removing cuts inline images out of text,
// but drops a whole block when it is an image or unsupported block that refers to a listed
// identifier.
QUuid mapped(const QHash<QUuid, QUuid> &mapping, const QUuid &id)
{
    return mapping.value(id, id);
}

RichText replacing(const RichText &text, const QHash<QUuid, QUuid> &mapping)
{
    RichText result = text;
    for (InlineRun &run : result.runs) {
        // Each image is looked up once and the result is not looked up again: with A to B and B to
        // C in the mapping, an image A becomes B, not C.
        if (auto *image = std::get_if<InlineRun::InlineImage>(&run.value))
            image->attachmentID = mapped(mapping, image->attachmentID);
    }
    return result;
}

RichText removing(const RichText &text, const QSet<QUuid> &ids)
{
    // Text whose only run was a removed image ends with no runs; the block or list item around it
    // stays.
    RichText result;
    for (const InlineRun &run : text.runs) {
        const auto *image = run.asInlineImage();
        if (!image || !ids.contains(image->attachmentID))
            result.runs.push_back(run);
    }
    return result;
}

ListItem replacing(const ListItem &item, const QHash<QUuid, QUuid> &mapping)
{
    ListItem result{replacing(item.content, mapping), {}};
    result.children.reserve(item.children.size());
    for (const ListItem &child : item.children)
        result.children.push_back(replacing(child, mapping));
    return result;
}

// An item stays even when its content is emptied, so its children keep their parent and later
// items of an ordered list keep their numbers.
ListItem removing(const ListItem &item, const QSet<QUuid> &ids)
{
    ListItem result{removing(item.content, ids), {}};
    result.children.reserve(item.children.size());
    for (const ListItem &child : item.children)
        result.children.push_back(removing(child, ids));
    return result;
}

// Walks the whole payload at any depth and copies what it does not change, since the layout of an
// unsupported block is not known here.
JSONValue replacingRaw(const JSONValue &json, const QHash<QUuid, QUuid> &mapping)
{
    if (const auto *elements = json.arrayValue()) {
        JSONValue::Array result;
        result.reserve(elements->size());
        for (const JSONValue &element : *elements)
            result.push_back(replacingRaw(element, mapping));
        return JSONValue::array(std::move(result));
    }
    if (const auto *members = json.objectValue()) {
        JSONValue::Object result;
        for (const auto &[key, value] : *members) {
            if (key == u"attachmentID") {
                if (const auto text = value.stringValue()) {
                    // Only a mapped identifier is written anew, in upper case. Text that is no
                    // UUID, or is not in the mapping, falls through to the plain copy below and
                    // keeps its exact spelling.
                    if (const auto id = parseUuidText(QStringView(*text)); id && mapping.contains(*id)) {
                        result.emplace(key, JSONValue::string(uuidUpperText(mapping.value(*id))));
                        continue;
                    }
                }
            }
            result.emplace(key, replacingRaw(value, mapping));
        }
        return JSONValue::object(std::move(result));
    }
    return json;
}

// Whether a block survives removal; if it does, `kind` is its rewritten kind.
bool removing(const BlockKind &kind, const QSet<QUuid> &ids, BlockKind &result)
{
    // The copy comes first so that the branches can edit it in place, and a kind with no branch
    // survives unchanged. On a false return the result is still filled and must be ignored.
    result = kind;
    if (auto *paragraph = result.as<BlockKind::Paragraph>()) {
        paragraph->content.text = removing(paragraph->content.text, ids);
    } else if (auto *quote = result.as<BlockKind::Quote>()) {
        quote->content.text = removing(quote->content.text, ids);
    } else if (auto *heading = result.as<BlockKind::Heading>()) {
        heading->content.text = removing(heading->content.text, ids);
    } else if (auto *list = result.as<BlockKind::List>()) {
        for (ListItem &item : list->list.items)
            item = removing(item, ids);
    } else if (const auto *image = result.as<BlockKind::Image>()) {
        return !ids.contains(image->image.attachmentID);
    } else if (const auto *unsupported = result.as<BlockKind::Unsupported>()) {
        // One listed identifier is enough to drop the block, however many others the payload
        // names; nothing is cut out of the raw JSON itself.
        for (const QUuid &id : rawAttachmentIDs(unsupported->rawPayload)) {
            if (ids.contains(id))
                return false;
        }
    }
    return true;
}

} // namespace

BlockKind BlockKind::replacingAttachmentIDs(const QHash<QUuid, QUuid> &mapping) const
{
    BlockKind result = *this;
    // With nothing to map, the plain copy is returned and a raw payload is not rebuilt.
    if (mapping.isEmpty())
        return result;
    if (auto *paragraph = result.as<Paragraph>()) {
        paragraph->content.text = replacing(paragraph->content.text, mapping);
    } else if (auto *quote = result.as<Quote>()) {
        quote->content.text = replacing(quote->content.text, mapping);
    } else if (auto *heading = result.as<Heading>()) {
        heading->content.text = replacing(heading->content.text, mapping);
    } else if (auto *list = result.as<List>()) {
        for (ListItem &item : list->list.items)
            item = replacing(item, mapping);
    } else if (auto *image = result.as<Image>()) {
        image->image.attachmentID = mapped(mapping, image->image.attachmentID);
    } else if (auto *unsupported = result.as<Unsupported>()) {
        unsupported->rawPayload = replacingRaw(unsupported->rawPayload, mapping);
    }
    return result;
}

CardSideDocument CardSideDocument::replacingAttachmentIDs(const QHash<QUuid, QUuid> &mapping) const
{
    CardSideDocument result;
    result.blocks.reserve(blocks.size());
    // Blocks keep their identifiers and order; only their kinds are rewritten.
    for (const CardBlock &block : blocks)
        result.blocks.push_back(CardBlock{block.id, block.kind.replacingAttachmentIDs(mapping)});
    return result;
}

CardSideDocument CardSideDocument::removingAttachmentIDs(const QSet<QUuid> &ids) const
{
    if (ids.isEmpty())
        return *this;
    CardSideDocument result;
    for (const CardBlock &block : blocks) {
        BlockKind kind;
        // The kind is moved into the result only when the block survives, so a side can end up
        // with no blocks at all.
        if (removing(block.kind, ids, kind))
            result.blocks.push_back(CardBlock{block.id, std::move(kind)});
    }
    return result;
}

CardContentDocument CardContentDocument::replacingAttachmentIDs(const QHash<QUuid, QUuid> &mapping) const
{
    // Both sides use the same mapping, so an attachment shown on front and back still has one
    // identifier afterwards.
    return CardContentDocument{schemaVersion, front.replacingAttachmentIDs(mapping), back.replacingAttachmentIDs(mapping)};
}

CardContentDocument CardContentDocument::removingAttachmentIDs(const QSet<QUuid> &ids) const
{
    if (ids.isEmpty())
        return *this;
    return CardContentDocument{schemaVersion, front.removingAttachmentIDs(ids), back.removingAttachmentIDs(ids)};
}

} // namespace tavrel
