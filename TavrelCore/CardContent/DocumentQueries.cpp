// Read-only text, content and attachment questions asked of card documents.

#include "CardContent/CardContentDocument.h"
#include "CardContent/LegacyCardBlocks.h"

#include "Foundation/Uuid.h"

namespace tavrel {

namespace {

// Marks the preview of an image block, so that its alt text can be told from a paragraph with the
// same words.
const QString imagePrefix = QStringLiteral("\U0001F5BC ");

// Keeps the order and any duplicates of `ids`; callers that need distinct texts put them in a set.
std::vector<QString> upperTexts(const std::vector<QUuid> &ids)
{
    std::vector<QString> texts;
    texts.reserve(ids.size());
    for (const QUuid &id : ids)
        texts.push_back(uuidUpperText(id));
    return texts;
}

// Walks the JSON depth first and appends to `found` without clearing it, so one vector collects
// the ids of the whole tree. Recursion goes as deep as the JSON is nested.
void scanAttachmentIDs(const JSONValue &json, std::vector<QUuid> &found)
{
    if (const auto *elements = json.arrayValue()) {
        for (const JSONValue &element : *elements)
            scanAttachmentIDs(element, found);
    } else if (const auto *members = json.objectValue()) {
        for (const auto &[key, value] : *members) {
            // A value under this key that parses as a UUID is taken and the walk moves on. If it
            // does not, control falls through to the recursive call, so an object or array stored
            // under the same key is still searched.
            if (key == u"attachmentID") {
                if (const auto text = value.stringValue()) {
                    if (const auto id = parseUuidText(QStringView(*text))) {
                        found.push_back(*id);
                        continue;
                    }
                }
            }
            scanAttachmentIDs(value, found);
        }
    }
}

} // namespace

// The same id found at two places is listed twice.
std::vector<QUuid> rawAttachmentIDs(const JSONValue &json)
{
    std::vector<QUuid> found;
    scanAttachmentIDs(json, found);
    return found;
}

// Each branch yields a string, so the optional returned here is always set; a block without text
// gives an empty string, not nullopt. The branches are `if constexpr` because the alternatives
// have different members, and just the matching branch is compiled for each.
std::optional<QString> BlockKind::previewText() const
{
    return std::visit(
        [](const auto &value) -> QString {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Paragraph> || std::is_same_v<Case, Quote> || std::is_same_v<Case, Heading>) {
                return value.content.text.plainText();
            } else if constexpr (std::is_same_v<Case, List>) {
                // Items without text keep their place, so "a", "" and "b" give two bullets in a
                // row.
                QStringList items;
                for (const ListItem &item : value.list.items)
                    items.push_back(item.plainText());
                return items.join(QStringLiteral(" • "));
            } else if constexpr (std::is_same_v<Case, CodeBlock>) {
                return value.code;
            } else if constexpr (std::is_same_v<Case, Image>) {
                // An alt text that is set but empty is still used and leaves the prefix alone; the
                // id stands in when there is no alt text.
                return imagePrefix + (value.image.altText ? *value.image.altText : uuidUpperText(value.image.attachmentID));
            } else if constexpr (std::is_same_v<Case, Formula>) {
                return value.formula.latex;
            } else if constexpr (std::is_same_v<Case, Divider>) {
                return QStringLiteral("—");
            } else {
                // A kind added to the variant without a branch of its own ends up here, and
                // compiles only if it has a fitting `type` member.
                return QStringLiteral("Unsupported: ") + value.type;
            }
        },
        value);
}

bool BlockKind::hasContent() const
{
    return std::visit(
        [](const auto &value) -> bool {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Paragraph> || std::is_same_v<Case, Quote> || std::is_same_v<Case, Heading>) {
                return value.content.text.hasContent();
            } else if constexpr (std::is_same_v<Case, List>) {
                for (const ListItem &item : value.list.items) {
                    if (item.hasContent())
                        return true;
                }
                return false;
            } else if constexpr (std::is_same_v<Case, CodeBlock>) {
                // Code made up of spaces and line breaks alone counts as no content.
                return !value.code.trimmed().isEmpty();
            } else if constexpr (std::is_same_v<Case, Formula>) {
                return !value.formula.latex.trimmed().isEmpty();
            } else {
                // These count without any text, so a side holding just a divider has content.
                return true; // image, divider, unsupported
            }
        },
        value);
}

// Gives ids in reading order with duplicates kept; the side's method of the same name turns them
// into a set.
std::vector<QUuid> BlockKind::attachmentIDs() const
{
    return std::visit(
        [](const auto &value) -> std::vector<QUuid> {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Paragraph> || std::is_same_v<Case, Quote> || std::is_same_v<Case, Heading>) {
                return value.content.text.attachmentIDs();
            } else if constexpr (std::is_same_v<Case, List>) {
                std::vector<QUuid> ids;
                for (const ListItem &item : value.list.items) {
                    const auto itemIDs = item.attachmentIDs();
                    ids.insert(ids.end(), itemIDs.begin(), itemIDs.end());
                }
                return ids;
            } else if constexpr (std::is_same_v<Case, Image>) {
                return {value.image.attachmentID};
            } else if constexpr (std::is_same_v<Case, Unsupported>) {
                // The payload is kept as raw JSON, so its ids are searched for by key at any
                // depth.
                return rawAttachmentIDs(value.rawPayload);
            } else {
                return {};
            }
        },
        value);
}

// Follows rawPayload, "payload", "reference" and gives up with nullopt at the first missing step.
// For example, {"payload":{"reference":"x"}} in a block of the legacy type gives "x".
std::optional<QString> BlockKind::legacyImageReference() const
{
    const auto *unsupportedBlock = as<Unsupported>();
    if (!unsupportedBlock || unsupportedBlock->type != legacyImageReferenceType())
        return std::nullopt;
    const JSONValue *payload = unsupportedBlock->rawPayload.member(QStringLiteral("payload"));
    if (!payload)
        return std::nullopt;
    const JSONValue *reference = payload->member(QStringLiteral("reference"));
    if (!reference)
        return std::nullopt;
    return reference->stringValue();
}

std::vector<QString> BlockKind::imageReferences() const
{
    // Ids that attachmentIDs() finds in an unsupported payload are left out here: such a block
    // contributes its legacy reference or nothing.
    if (as<Unsupported>()) {
        if (auto reference = legacyImageReference())
            return {std::move(*reference)};
        return {};
    }
    return upperTexts(attachmentIDs());
}

// Needs both sources: attachmentIDs() finds ids under their key in unsupported payloads, while a
// legacy image may carry its id just as reference text. For the other kinds the second loop meets
// the same ids again, which the set absorbs.
QSet<QUuid> BlockKind::referencedMediaIDs() const
{
    QSet<QUuid> ids;
    for (const QUuid &id : attachmentIDs())
        ids.insert(id);
    for (const QString &reference : imageReferences()) {
        // A legacy reference need not be a UUID; one that does not parse names no media id and is
        // skipped.
        if (const auto id = parseUuidText(QStringView(reference)))
            ids.insert(*id);
    }
    return ids;
}

// Concerns the block itself being an image; ids held by text or list items are not considered. The
// id is spelled as in imageReferences(), so the two results can be compared.
std::optional<QString> BlockKind::blockImageReference() const
{
    if (const auto *imageBlock = as<Image>())
        return uuidUpperText(imageBlock->image.attachmentID);
    return legacyImageReference();
}

QString CardSideDocument::previewText() const
{
    QStringList previews;
    // Blocks with empty previews still take a place between separators, unlike in plainText():
    // "a", "" and "b" give "a ·  · b" here and "a · b" there.
    for (const CardBlock &block : blocks)
        previews.push_back(block.kind.previewText().value_or(QString()));
    return previews.join(QStringLiteral(" · "));
}

QString CardSideDocument::plainText() const
{
    QStringList texts;
    for (const CardBlock &block : blocks) {
        QString text = block.kind.previewText().value_or(QString());
        // The test does not trim, so a text of spaces stays in the result.
        if (!text.isEmpty())
            texts.push_back(std::move(text));
    }
    return texts.join(QStringLiteral(" · "));
}

bool CardSideDocument::hasContent() const
{
    for (const CardBlock &block : blocks) {
        if (block.kind.hasContent())
            return true;
    }
    return false;
}

QSet<QUuid> CardSideDocument::attachmentIDs() const
{
    QSet<QUuid> ids;
    for (const CardBlock &block : blocks) {
        for (const QUuid &id : block.kind.attachmentIDs())
            ids.insert(id);
    }
    return ids;
}

// Compares references as strings, so a legacy reference that spells a UUID in lower case and an
// image block with that same UUID make two entries.
QSet<QString> CardSideDocument::imageReferences() const
{
    QSet<QString> references;
    for (const CardBlock &block : blocks) {
        for (const QString &reference : block.kind.imageReferences())
            references.insert(reference);
    }
    return references;
}

// Follows imageReferences(), so an unsupported block whose payload merely holds an attachment id
// does not count as an image.
bool CardSideDocument::hasImage() const
{
    return !imageReferences().isEmpty();
}

QSet<QUuid> CardSideDocument::referencedMediaIDs() const
{
    QSet<QUuid> ids;
    for (const CardBlock &block : blocks)
        ids.unite(block.kind.referencedMediaIDs());
    return ids;
}

// Media used on both sides appears once.
QSet<QUuid> CardContentDocument::referencedMediaIDs() const
{
    QSet<QUuid> ids = front.referencedMediaIDs();
    ids.unite(back.referencedMediaIDs());
    return ids;
}

} // namespace tavrel
