/*
 * Converts study notes, their blocks and card origins between domain values and stored rows, with
 * the structured parts held as JSON columns. Writers encode first and then hand the encoded
 * columns to the make, update or apply functions, so one encoding can serve several rows. Reading
 * is lenient by degree: an unreadable note column falls back to an empty value, while an
 * unreadable block gives no block at all. New rows take their key from ScopedKeys; the update
 * functions leave key, scope and identifiers alone.
 */
#include "Persistence/Models/StudyNoteRows.h"

#include "Foundation/PersistenceJSON.h"
#include "Foundation/QtJson.h"
#include "Persistence/Models/ScopedKeys.h"

#include <exception>

namespace tavrel::persistence {

namespace {

// The column's value, none when absent or not JSON of the type: reading a note never fails.
template <typename T>
std::optional<T> decodedStudyNoteColumn(QByteArrayView data)
{
    // The try covers both steps, the parse and the conversion to T, so malformed text and
    // well-formed JSON of another shape end the same way.
    try {
        return PersistenceJSON::decoder().decode(std::string_view(data.data(), std::size_t(data.size()))).get<T>();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Nothing is caught here, unlike in decoding: a failure to convert or encode reaches the caller
// before any row is touched.
template <typename T>
QByteArray encodedStudyNoteColumn(const T &value)
{
    const nlohmann::json tree = value;
    return QByteArray::fromStdString(PersistenceJSON::encoder().encode(tree));
}

} // namespace

// An absent column and an unreadable one both come back as an empty list, so a caller cannot tell
// them apart from a note without linked decks. The tags and properties below follow the same rule.
QList<QUuid> decodeLinkedDeckIds(const std::optional<QByteArray> &data)
{
    return data ? decodedStudyNoteColumn<QList<QUuid>>(*data).value_or(QList<QUuid>()) : QList<QUuid>();
}

QList<StudyNoteTag> decodeStudyNoteTags(const std::optional<QByteArray> &data)
{
    return data ? decodedStudyNoteColumn<QList<StudyNoteTag>>(*data).value_or(QList<StudyNoteTag>())
                : QList<StudyNoteTag>();
}

StudyNoteProperties decodeStudyNoteProperties(const std::optional<QByteArray> &data)
{
    return data ? decodedStudyNoteColumn<StudyNoteProperties>(*data).value_or(StudyNoteProperties::empty())
                : StudyNoteProperties::empty();
}

QByteArray encodeLinkedDeckIds(const QList<QUuid> &deckIDs) { return encodedStudyNoteColumn(deckIDs); }
QByteArray encodeStudyNoteTags(const QList<StudyNoteTag> &tags) { return encodedStudyNoteColumn(tags); }
QByteArray encodeStudyNoteProperties(const StudyNoteProperties &properties)
{
    return encodedStudyNoteColumn(properties);
}

StudyNoteMetadataColumns StudyNoteMetadataColumns::encode(const StudyNote &note)
{
    // The values are matched to the members by position, and all three encoders return QByteArray,
    // so a swapped pair would still compile and put one column's JSON into another.
    return {encodeLinkedDeckIds(note.linkedDeckIDs), encodeStudyNoteTags(note.tags),
            encodeStudyNoteProperties(note.properties)};
}

void StudyNoteMetadataColumns::writeTo(PersistedStudyNote &row) const
{
    row.setLinkedDeckIdsData(linkedDeckIdsData);
    row.setTagsData(tagsData);
    row.setPropertiesData(propertiesData);
}

// The columns must have been encoded from the same note; nothing here compares them. The creation
// time is left as it was, and the title is not written.
void updateStudyNoteRow(PersistedStudyNote &row, const StudyNote &note, const StudyNoteMetadataColumns &columns)
{
    row.setFolderId(note.folderID);
    columns.writeTo(row);
    row.setMetadataUpdatedAt(note.metadataUpdatedAt);
}

PersistedStudyNote makeStudyNoteRow(const std::shared_ptr<const store::Schema> &schema, const QString &scope,
                                    const StudyNote &note, const StudyNoteMetadataColumns &columns)
{
    auto row = PersistedStudyNote::create(schema);
    // The key repeats the scope and id stored in the next two columns, so the three must be set
    // from the same values.
    row.setScopedKey(ScopedKeys::scopedKey(scope, note.id));
    row.setScopeId(scope);
    row.setId(note.id);
    row.setFolderId(note.folderID);
    columns.writeTo(row);
    row.setCreatedAt(note.createdAt);
    row.setMetadataUpdatedAt(note.metadataUpdatedAt);
    return row;
}

// The title comes from the caller because the row is not asked for one. The initializer is
// positional and must follow the order of StudyNote's members.
StudyNote toDomain(const PersistedStudyNote &row, const QString &title)
{
    return StudyNote{row.id(),
                     title,
                     row.folderId(),
                     decodeLinkedDeckIds(row.linkedDeckIdsData()),
                     decodeStudyNoteTags(row.tagsData()),
                     decodeStudyNoteProperties(row.propertiesData()),
                     row.createdAt(),
                     row.metadataUpdatedAt()};
}

// Unlike the note columns, a failure stays visible as an empty result, since no default block is
// put in its place.
std::optional<CardBlock> decodeStudyNoteBlockPayload(QByteArrayView payloadData)
{
    return decodedStudyNoteColumn<CardBlock>(payloadData);
}

// Needs both a readable payload and an order key that passes validation; if either fails the
// caller gets nothing and has to handle the gap. The row's own id column is not passed on.
std::optional<StudyNoteBlock> toDomain(const PersistedStudyNoteBlock &row)
{
    std::optional<CardBlock> block = decodeStudyNoteBlockPayload(row.payloadData());
    if (!block)
        return std::nullopt;
    std::optional<FractionalOrderKey> key = FractionalOrderKey::validating(row.orderKey());
    if (!key)
        return std::nullopt;
    return StudyNoteBlock{row.noteId(), std::move(*key), std::move(*block), row.updatedAt()};
}

StudyNoteCardOrigin toDomain(const PersistedStudyNoteCardOrigin &row)
{
    return StudyNoteCardOrigin{row.cardId(), row.noteId(), row.blockId(), row.createdAt()};
}

EncodedStudyNoteBlock EncodedStudyNoteBlock::encode(const CardBlock &block)
{
    // The parentheses matter: with braces, nlohmann::json may wrap the value in a one-element
    // array, which would change the stored payload.
    return encode(nlohmann::json(block));
}

EncodedStudyNoteBlock EncodedStudyNoteBlock::encode(const nlohmann::json &blockJSON)
{
    // The payload is encoded whole whatever its shape, and the type starts as "unknown" until a
    // usable one is found.
    EncodedStudyNoteBlock encoded{QByteArray::fromStdString(PersistenceJSON::encoder().encode(blockJSON)),
                                  QStringLiteral("unknown")};
    // Testing is_string before get avoids a type error being thrown. An object with "type":"text"
    // gives "text"; one with "type":3, one without the member, or an array keeps "unknown". On a
    // value that is not an object, find returns end().
    if (const auto type = blockJSON.find("type"); blockJSON.is_object() && type != blockJSON.end() && type->is_string())
        encoded.blockType = QString::fromStdString(type->get<std::string>());
    return encoded;
}

void applyContent(PersistedStudyNoteBlock &row, const CardBlock &block, const QDateTime &updatedAt)
{
    applyContent(row, EncodedStudyNoteBlock::encode(block), updatedAt);
}

// Payload and type come from one encoding, so the type column keeps matching the JSON beside it.
// Note, order key and identifiers stay, so a content edit does not move the block.
void applyContent(PersistedStudyNoteBlock &row, const EncodedStudyNoteBlock &encoded, const QDateTime &updatedAt)
{
    // The group is opened on the row's record before the setters and written after the last one; a
    // further content column belongs between the two.
    store::RecordWriteGroup writes(row.record());
    row.setPayloadData(encoded.payloadData);
    row.setBlockType(encoded.blockType);
    row.setUpdatedAt(updatedAt);
    writes.write();
}

PersistedStudyNoteBlock makeStudyNoteBlockRow(const std::shared_ptr<const store::Schema> &schema, const QString &scope,
                                              const QUuid &blockID, const QUuid &noteID, const QString &orderKey,
                                              const EncodedStudyNoteBlock &encoded, const QDateTime &updatedAt)
{
    auto row = PersistedStudyNoteBlock::create(schema);
    row.setScopedKey(ScopedKeys::scopedKey(scope, blockID));
    row.setScopeId(scope);
    row.setId(blockID);
    row.setNoteId(noteID);
    row.setOrderKey(orderKey);
    row.setBlockType(encoded.blockType);
    row.setPayloadData(encoded.payloadData);
    row.setUpdatedAt(updatedAt);
    return row;
}

PersistedStudyNoteCardOrigin makeStudyNoteCardOriginRow(const std::shared_ptr<const store::Schema> &schema,
                                                        const QString &scope, const StudyNoteCardOrigin &origin)
{
    auto row = PersistedStudyNoteCardOrigin::create(schema);
    // Keyed by the card, not by the note or block, so a card has one origin key within a scope.
    row.setScopedKey(ScopedKeys::scopedKey(scope, origin.cardID));
    row.setScopeId(scope);
    row.setCardId(origin.cardID);
    updateStudyNoteCardOriginRow(row, origin);
    return row;
}

// Also fills new rows, so a column added here reaches both paths. The creation time is overwritten
// on update too, unlike in updateStudyNoteRow. The card id is not compared, so the caller must
// pass the origin of the row's own card.
void updateStudyNoteCardOriginRow(PersistedStudyNoteCardOrigin &row, const StudyNoteCardOrigin &origin)
{
    row.setNoteId(origin.noteID);
    row.setBlockId(origin.blockID);
    row.setCreatedAt(origin.createdAt);
}

} // namespace tavrel::persistence
