/*
 * Converts notes, blocks, card origins and activity events to their sync payloads and back. The
 * constructors copy outwards, the make functions rebuild the local records, and the macros at the
 * end supply the JSON. The way back is not always exact: a note loses its title, an unknown
 * activity kind is replaced, and a block may be refused.
 */
#include "Sync/Protocol/StudyContentSyncPayloads.h"

#include "Foundation/FieldCoding.h"
#include "Foundation/QtJson.h"
#include "Library/LibraryRecords.h"
#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteRecords.h"

namespace tavrel {

StudyNoteSyncPayload::StudyNoteSyncPayload(const StudyNote &note)
    : id(note.id), folderID(note.folderID), linkedDeckIDs(note.linkedDeckIDs), tags(note.tags),
      properties(note.properties), createdAt(note.createdAt), metadataUpdatedAt(note.metadataUpdatedAt)
{
}

StudyNote StudyNoteSyncPayload::makeNote() const
{
    // The values are positional, with the empty title second. The two instants at the end would
    // still compile if swapped.
    return StudyNote{id, QString(), folderID, linkedDeckIDs, tags, properties, createdAt, metadataUpdatedAt};
}

// The id is taken from the nested block, so the two copies of it agree in every payload built
// here; one that was read may disagree.
StudyNoteBlockSyncPayload::StudyNoteBlockSyncPayload(const StudyNoteBlock &block)
    : id(block.block.id), noteID(block.noteID), orderKey(block.orderKey.rawValue()), block(block.block),
      updatedAt(block.updatedAt)
{
}

std::optional<StudyNoteBlock> StudyNoteBlockSyncPayload::makeBlock() const
{
    std::optional<FractionalOrderKey> key = FractionalOrderKey::validating(orderKey);
    // Tests the key before it is dereferenced below, and refuses a record whose own id differs
    // from its block's.
    if (!key || block.id != id)
        return std::nullopt;
    return StudyNoteBlock{noteID, std::move(*key), block, updatedAt};
}

StudyNoteCardOriginSyncPayload::StudyNoteCardOriginSyncPayload(const StudyNoteCardOrigin &origin)
    : cardID(origin.cardID), noteID(origin.noteID), blockID(origin.blockID), createdAt(origin.createdAt)
{
}

StudyNoteCardOrigin StudyNoteCardOriginSyncPayload::makeOrigin() const
{
    return StudyNoteCardOrigin{cardID, noteID, blockID, createdAt};
}

ActivityEventSyncPayload::ActivityEventSyncPayload(const ActivityEvent &event)
    : id(event.id), kind(rawValue(event.kind)), title(event.title), detail(event.detail), date(event.date),
      count(event.count)
{
}

ActivityEvent ActivityEventSyncPayload::makeEvent() const
{
    ActivityEvent event;
    event.id = id;
    // An unknown kind text is lost here: a payload built again from this event carries the text of
    // the reviewed kind.
    event.kind = activityKindFromRawValue(kind).value_or(ActivityEvent::Kind::reviewed);
    event.title = title;
    event.detail = detail;
    event.date = date;
    event.count = count;
    return event;
}

TAVREL_CODED_RECORD_JSON(StudyNoteSyncPayload, "studyNote")
TAVREL_CODED_RECORD_JSON(StudyNoteBlockSyncPayload, "studyNoteBlock")
TAVREL_CODED_RECORD_JSON(StudyNoteCardOriginSyncPayload, "studyNoteCardOrigin")
TAVREL_CODED_RECORD_JSON(ActivityEventSyncPayload, "activityEvent")

} // namespace tavrel
