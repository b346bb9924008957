#include "Media/LocalMediaStore.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/JsonText.h"
#include "Foundation/Uuid.h"
#include "ObjectStore/ObjectStoreError.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordLookup.h"

#include <QByteArrayMatcher>

#include <array>

namespace tavrel {

namespace {

using persistence::PersistedFlashcard;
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

bool cardMayReferToMedia(const PersistedFlashcard &row)
{
    if (mayReferToMedia(row.frontData()) || mayReferToMedia(row.backData()))
        return true;
    if (const auto document = row.documentData(); document && mayReferToMedia(*document))
        return true;
    const auto note = row.note();
    return note && mayReferToMedia(note.documentData());
}

template <typename Row>
std::vector<Row> fetchEveryReferringRow(store::ModelContext &context)
{
    try {
        return persistence::fetchAll<Row>(context);
    } catch (const store::ObjectStoreError &) {
        return {};
    }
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
    for (const PersistedFlashcard &row : fetchEveryReferringRow<PersistedFlashcard>(context)) {
        if (!cardMayReferToMedia(row))
            continue;
        // A card without a note is its own note, as the card value reads it.
        const MediaOwner owner = MediaOwner::card(row.noteId().value_or(row.id()));
        for (const QUuid &id : persistence::cardDocument(row).referencedMediaIDs())
            attachReferenced(id, owner, counts);
    }
    for (const PersistedStudyNoteBlock &row : fetchEveryReferringRow<PersistedStudyNoteBlock>(context)) {
        const QByteArray payload = row.payloadData();
        if (!mayReferToMedia(payload))
            continue;
        const auto block = decodeNoteBlockPayload(payload);
        if (!block)
            continue;
        const MediaOwner owner = MediaOwner::studyNote(row.noteId());
        for (const QUuid &id : block->kind.referencedMediaIDs())
            attachReferenced(id, owner, counts);
    }
    return counts;
}

} // namespace tavrel
