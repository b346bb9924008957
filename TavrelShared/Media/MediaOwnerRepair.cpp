#include "Media/LocalMediaStore.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/JsonText.h"
#include "Foundation/Uuid.h"
#include "ObjectStore/ModelContext.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"

#include <QByteArrayMatcher>
#include <QHash>

#include <array>
#include <utility>

namespace tavrel {

namespace {

using persistence::PersistedFlashcard;
using persistence::PersistedNote;
using persistence::PersistedStudyNoteBlock;

// Whether stored JSON may refer to an attachment. Every reference is written under one of these
// names (an image block or inline image, an earlier side's image placeholder, an earlier image
// reference); a text with an escape sequence might spell one in escapes, so it is decoded too.
// Rows without any are skipped before decoding, which keeps the repair at every open cheap.
bool mayReferToMedia(const QByteArray &json)
{
    static const std::array<QByteArrayMatcher, 4> markers = {
        QByteArrayMatcher(QByteArrayLiteral("attachmentID")),
        QByteArrayMatcher(QByteArrayLiteral("imagePlaceholder")),
        QByteArrayMatcher(QByteArrayLiteral("legacyImageReference")),
        QByteArrayMatcher(QByteArrayLiteral("\\u")),
    };
    for (const QByteArrayMatcher &marker : markers) {
        if (marker.indexIn(json) >= 0)
            return true;
    }
    return false;
}

// Only the columns the repair needs, without loading rows as records: a pass at every open reads no
// scheduling, tag or option bytes.
std::vector<store::RowValues> fetchOwnerRepairValues(store::ModelContext &context, QStringView entity,
                                                     std::vector<QString> properties)
{
    try {
        return context.fetchValues({entity.toString(), {}, {}, {}}, properties);
    } catch (const store::ObjectStoreError &) {
        return {};
    }
}

template <typename T>
std::optional<T> ownerRepairValue(const store::RowValues &row, std::size_t column)
{
    if (const T *value = row.values[column].getIf<T>())
        return *value;
    return std::nullopt;
}

// Card notes by scope and id. A card's note link always names the note of its own scope with its
// note id, so the documents are matched that way rather than through the link.
using OwnerRepairNoteKey = std::pair<QString, QUuid>;

QHash<OwnerRepairNoteKey, QByteArray> ownerRepairNoteDocuments(store::ModelContext &context)
{
    QHash<OwnerRepairNoteKey, QByteArray> documents;
    for (const store::RowValues &row : fetchOwnerRepairValues(
             context, PersistedNote::entityName, {QStringLiteral("scopeId"), QStringLiteral("id"), QStringLiteral("documentData")})) {
        auto scope = ownerRepairValue<QString>(row, 0);
        auto id = ownerRepairValue<QUuid>(row, 1);
        auto document = ownerRepairValue<QByteArray>(row, 2);
        if (scope && id && document)
            documents.insert({std::move(*scope), *id}, std::move(*document));
    }
    return documents;
}

std::optional<CardBlock> decodeNoteBlockPayload(const QByteArray &payload)
{
    try {
        return decodeJSONText<CardBlock>(std::string_view(payload.constData(), std::size_t(payload.size())));
    } catch (const Error &) {
        return std::nullopt;
    } catch (const nlohmann::json::exception &) {
        return std::nullopt;
    }
}

} // namespace

void LocalMediaStore::attachReferenced(const QUuid &attachmentID, const MediaOwner &owner,
                                       ReferencedMediaCounts &counts)
{
    bool recorded = false;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_index.records.constFind(uuidUpperText(attachmentID));
        // Already owned: the common case at every open, answered with one lookup.
        if (found != m_index.records.cend() && found->owners.contains(owner.key()))
            return;
        recorded = found != m_index.records.cend();
    }
    if (!recorded && !synthesizeAttachment(attachmentID)) {
        ++counts.missing;
        return;
    }
    try {
        if (attachIfNeeded(attachmentID, owner))
            ++counts.attached;
    } catch (const Error &) {
        // One attachment's failure does not stop the repair.
    }
}

LocalMediaStore::ReferencedMediaCounts LocalMediaStore::attachReferencedMedia(store::ModelContext &context)
{
    ReferencedMediaCounts counts;
    const auto noteDocuments = ownerRepairNoteDocuments(context);
    enum CardColumn : std::size_t { scopeColumn, idColumn, noteIdColumn, frontColumn, backColumn, documentColumn };
    const auto cards = fetchOwnerRepairValues(context, PersistedFlashcard::entityName,
                                              {QStringLiteral("scopeId"), QStringLiteral("id"), QStringLiteral("noteId"),
                                               QStringLiteral("frontData"), QStringLiteral("backData"),
                                               QStringLiteral("documentData")});
    for (const store::RowValues &row : cards) {
        const auto id = ownerRepairValue<QUuid>(row, idColumn);
        if (!id)
            continue;
        const auto noteID = ownerRepairValue<QUuid>(row, noteIdColumn);
        std::optional<QByteArray> noteDocument;
        if (noteID) {
            if (const auto scope = ownerRepairValue<QString>(row, scopeColumn)) {
                const auto found = noteDocuments.constFind({*scope, *noteID});
                if (found != noteDocuments.cend())
                    noteDocument = *found;
            }
        }
        const QByteArray front = ownerRepairValue<QByteArray>(row, frontColumn).value_or(QByteArray());
        const QByteArray back = ownerRepairValue<QByteArray>(row, backColumn).value_or(QByteArray());
        const auto document = ownerRepairValue<QByteArray>(row, documentColumn);
        if (!mayReferToMedia(front) && !mayReferToMedia(back) && !(document && mayReferToMedia(*document))
            && !(noteDocument && mayReferToMedia(*noteDocument)))
            continue;
        // A card without a note is its own note, as the card value reads it. The direction only
        // exchanges the sides, which leaves the set of referenced images as it is.
        const MediaOwner owner = MediaOwner::card(noteID.value_or(*id));
        const CardContentDocument content =
            persistence::cardDocument(noteDocument, document, front, back, CardDirection::forward);
        for (const QUuid &attachmentID : content.referencedMediaIDs())
            attachReferenced(attachmentID, owner, counts);
    }
    enum BlockColumn : std::size_t { blockNoteColumn, payloadColumn };
    const auto blocks = fetchOwnerRepairValues(context, PersistedStudyNoteBlock::entityName,
                                               {QStringLiteral("noteId"), QStringLiteral("payloadData")});
    for (const store::RowValues &row : blocks) {
        const auto noteID = ownerRepairValue<QUuid>(row, blockNoteColumn);
        const auto payload = ownerRepairValue<QByteArray>(row, payloadColumn);
        if (!noteID || !payload || !mayReferToMedia(*payload))
            continue;
        const auto block = decodeNoteBlockPayload(*payload);
        if (!block)
            continue;
        const MediaOwner owner = MediaOwner::studyNote(*noteID);
        for (const QUuid &attachmentID : block->kind.referencedMediaIDs())
            attachReferenced(attachmentID, owner, counts);
    }
    return counts;
}

} // namespace tavrel
