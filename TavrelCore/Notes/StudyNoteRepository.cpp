/*
 * Holds study notes in memory and supplies the queries that all repositories share, which filter
 * whatever list the subclass's noteSummaries() returns. Notes and their blocks sit in separate
 * maps under the note's id, and reads join them into a document whose title is computed afresh.
 * Each repository write first gives a set write failure the chance to throw, then checks whether
 * the note is held, changes the maps, and last tells the observers, createNote excepted. Observers
 * live in a shared registry that observations reach through weak pointers, so either side may go
 * first.
 */
#include "Notes/StudyNoteRepository.h"

#include "Foundation/SyncEditBaseline.h"
#include "Foundation/Uuid.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <string>

namespace tavrel {

namespace {

// Most recently updated first; equal instants by the id's upper-case text.
void sortStudyNoteSummaries(QList<StudyNoteSummary> &summaries)
{
    // The held notes come out of a QHash in no fixed order, so without the tie-break notes with
    // equal instants could change places between calls.
    std::sort(summaries.begin(), summaries.end(), [](const StudyNoteSummary &lhs, const StudyNoteSummary &rhs) {
        if (lhs.updatedAt != rhs.updatedAt)
            return lhs.updatedAt > rhs.updatedAt;
        return uuidUpperText(lhs.id) < uuidUpperText(rhs.id);
    });
}

} // namespace

StudyNoteStoreError::StudyNoteStoreError(Kind kind) : Error("study note store: write failed"), m_kind(kind) {}

QList<StudyNoteSummary> StudyNoteRepository::noteSummaries(const std::optional<QUuid> &folderID) const
{
    QList<StudyNoteSummary> inFolder;
    for (const StudyNoteSummary &summary : noteSummaries()) {
        // Two empty optionals compare equal and an empty one differs from any id, so asking with
        // none yields just the notes outside folders.
        if (summary.folderID == folderID)
            inFolder.append(summary);
    }
    return inFolder;
}

QList<StudyNoteSummary> StudyNoteRepository::summaries(const QUuid &linkedToDeck) const
{
    QList<StudyNoteSummary> linked;
    for (const StudyNoteSummary &summary : noteSummaries()) {
        if (summary.linkedDeckIDs.contains(linkedToDeck))
            linked.append(summary);
    }
    return linked;
}

QList<StudyNoteTag> StudyNoteRepository::allTags() const
{
    return StudyNoteTag::allTags(noteSummaries());
}

// Title and time are asked of the document, not copied from the note's fields: the title derives
// from the first block, and changes of content are dated on the blocks.
StudyNoteSummary studyNoteSummary(const StudyNoteDocument &document)
{
    const StudyNote &note = document.note();
    StudyNoteSummary summary;
    summary.id = note.id;
    summary.title = document.title();
    summary.preview = document.preview();
    summary.folderID = note.folderID;
    summary.updatedAt = document.updatedAt();
    summary.blockCount = document.blocks().size();
    summary.linkedDeckIDs = note.linkedDeckIDs;
    summary.tags = note.tags;
    summary.properties = note.properties;
    return summary;
}

// Handlers by registration number; an observation removes its own entry when released.
struct InMemoryStudyNoteRepository::Observers {
    struct Entry {
        QUuid noteID;
        std::function<void()> handler;
        bool active = true; // cleared by the release, so a post under way passes the handler over
    };
    // Ordered by number, so handlers run in the order they were registered.
    std::map<quint64, std::shared_ptr<Entry>> entries;
    // Counts up and is not reused after a release, so releasing an old observation cannot erase a
    // later registration.
    quint64 nextNumber = 0;
};

// Defined here because the header only declares SyncEditBaseline, whose full type the hash needs.
struct InMemoryStudyNoteRepository::EditBaselines {
    QHash<QUuid, SyncEditBaseline> byNote;
};

namespace {

class InMemoryStudyNoteObservation final : public StudyNoteChangeObservation {
public:
    // The release must be callable, since the destructor runs it unchecked when the last holder
    // lets the observation go.
    InMemoryStudyNoteObservation(std::function<void()> release) : m_release(std::move(release)) {}
    ~InMemoryStudyNoteObservation() override { m_release(); }

private:
    std::function<void()> m_release;
};

} // namespace

InMemoryStudyNoteRepository::InMemoryStudyNoteRepository(const QList<StudyNote> &notes)
    : m_editBaselines(std::make_unique<EditBaselines>()), m_observers(std::make_shared<Observers>())
{
    for (const StudyNote &note : notes)
        m_notes.insert(note.id, note);
}

// Defaulted here, where EditBaselines is complete; its unique_ptr could not delete it from the
// header.
InMemoryStudyNoteRepository::~InMemoryStudyNoteRepository() = default;

// Bypasses the write path: it works while a write failure is set and adds nothing to the applied
// operations.
void InMemoryStudyNoteRepository::putDocument(const StudyNoteDocument &document)
{
    const QUuid id = document.note().id;
    m_notes.insert(id, document.note());
    m_blocks.insert(id, document.blocks());
}

void InMemoryStudyNoteRepository::setEditBaseline(const QUuid &noteID, const std::optional<SyncEditBaseline> &baseline)
{
    if (baseline)
        m_editBaselines->byNote.insert(noteID, *baseline);
    else
        m_editBaselines->byNote.remove(noteID);
}

// The held note with its blocks in block order and its title computed from the first of them.
StudyNoteDocument InMemoryStudyNoteRepository::heldDocument(const StudyNote &note) const
{
    // Built twice: the first document yields the title, the second wraps a copy of the note
    // carrying it. Any title the held note was saved with is thus overridden on reading.
    StudyNoteDocument document(note, m_blocks.value(note.id));
    StudyNote titled = note;
    titled.title = document.title();
    return StudyNoteDocument(std::move(titled), document.blocks());
}

QList<StudyNoteSummary> InMemoryStudyNoteRepository::noteSummaries() const
{
    // With a set summary for note A and notes A and B held, the list is A's set row, then B's
    // computed one. Only the computed rows are sorted.
    QSet<QUuid> named;
    for (const StudyNoteSummary &summary : m_summaries)
        named.insert(summary.id);
    QList<StudyNoteSummary> held;
    held.reserve(m_notes.size());
    for (const StudyNote &note : m_notes) {
        if (!named.contains(note.id))
            held.append(studyNoteSummary(heldDocument(note)));
    }
    sortStudyNoteSummaries(held);
    return m_summaries + held;
}

std::optional<StudyNote> InMemoryStudyNoteRepository::note(const QUuid &id) const
{
    const auto found = m_notes.constFind(id);
    if (found == m_notes.cend())
        return std::nullopt;
    return heldDocument(*found).note();
}

std::optional<StudyNoteDocument> InMemoryStudyNoteRepository::document(const QUuid &noteID) const
{
    const auto found = m_notes.constFind(noteID);
    if (found == m_notes.cend())
        return std::nullopt;
    return heldDocument(*found);
}

void InMemoryStudyNoteRepository::throwIfWritesFail() const
{
    // Throws a copy, so the failure stays set and later writes fail too until it is cleared.
    if (m_writeFailure)
        throw *m_writeFailure;
}

void InMemoryStudyNoteRepository::postChange(const QUuid &noteID) const
{
    // Copied first: a handler may release an observation or register another during the post. A
    // released one is not called even when the copy still holds it.
    std::vector<std::shared_ptr<Observers::Entry>> entries;
    for (const auto &[number, entry] : m_observers->entries) {
        if (entry->noteID == noteID)
            entries.push_back(entry);
    }
    // The copied pointers keep each entry alive, so a handler may release its own observation
    // while it is running. One registered during the post is not in the copy and first hears the
    // next change.
    for (const auto &entry : entries) {
        if (entry->active)
            entry->handler();
    }
}

void InMemoryStudyNoteRepository::createNote(const StudyNote &note)
{
    // Checked before the id, so a set failure is thrown even for a note already held.
    throwIfWritesFail();
    if (m_notes.contains(note.id))
        return;
    m_notes.insert(note.id, note);
    m_blocks.insert(note.id, {});
}

void InMemoryStudyNoteRepository::saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &editBaseline)
{
    Q_UNUSED(editBaseline) // the outbox that carries it is the stored repository's
    throwIfWritesFail();
    const auto found = m_notes.find(note.id);
    if (found == m_notes.end())
        return;
    *found = note;
    // Posted after the note is replaced, so a handler that reads the store sees the new metadata.
    postChange(note.id);
}

void InMemoryStudyNoteRepository::saveNote(const StudyNote &note)
{
    saveNote(note, std::nullopt);
}

void InMemoryStudyNoteRepository::deleteNote(const QUuid &id)
{
    throwIfWritesFail();
    if (!m_notes.remove(id))
        return;
    // Blocks and baseline go with the note; otherwise a note created later under the same id could
    // inherit the baseline. Observers stay registered and, when called, find no such note.
    m_blocks.remove(id);
    m_editBaselines->byNote.remove(id);
    postChange(id);
}

void InMemoryStudyNoteRepository::applyBlockOperations(const QList<StudyNoteBlockOperation> &operations,
                                                       const QUuid &noteID)
{
    // An empty batch returns before the failure check, so it neither throws, is recorded nor is
    // reported.
    if (operations.isEmpty())
        return;
    throwIfWritesFail();
    if (!m_notes.contains(noteID))
        return;
    // Edits go to a local map and reach the store in one step at the end. Each operation sees the
    // ones before it: an update after the insert of the same block applies, one after its delete
    // is passed over.
    QHash<QUuid, StudyNoteBlock> byID;
    for (const StudyNoteBlock &block : m_blocks.value(noteID))
        byID.insert(block.id(), block);
    for (const StudyNoteBlockOperation &operation : operations) {
        if (const auto *insert = std::get_if<StudyNoteBlockOperation::Insert>(&operation.value)) {
            byID.insert(insert->block.id(), insert->block);
        } else if (const auto *update = std::get_if<StudyNoteBlockOperation::Update>(&operation.value)) {
            // An update replaces content and date but keeps the order key, so the block stays in
            // its place.
            if (const auto found = byID.find(update->id); found != byID.end())
                *found = StudyNoteBlock{found->noteID, found->orderKey, update->block, update->updatedAt};
        } else if (const auto *move = std::get_if<StudyNoteBlockOperation::Move>(&operation.value)) {
            if (const auto found = byID.find(move->id); found != byID.end()) {
                // A move changes just the key and date; the sort below puts the block in its new
                // position.
                found->orderKey = move->orderKey;
                found->updatedAt = move->updatedAt;
            }
        } else if (const auto *remove = std::get_if<StudyNoteBlockOperation::Delete>(&operation.value)) {
            byID.remove(remove->id);
        }
    }
    QList<StudyNoteBlock> blocks = byID.values();
    // The hash returns its values in no fixed order, so this sort is what restores block order
    // after every batch.
    std::sort(blocks.begin(), blocks.end(), &StudyNoteBlock::orderPrecedes);
    m_blocks.insert(noteID, std::move(blocks));
    // Recorded and posted even when every operation in the batch was passed over.
    m_appliedOperations.append({noteID, operations});
    postChange(noteID);
}

std::optional<SyncEditBaseline> InMemoryStudyNoteRepository::editBaseline(const QUuid &noteID) const
{
    // A baseline may be set for a note that is not held; it reads as none until the note exists.
    if (!m_notes.contains(noteID))
        return std::nullopt;
    const auto found = m_editBaselines->byNote.constFind(noteID);
    return found == m_editBaselines->byNote.cend() ? std::nullopt : std::optional<SyncEditBaseline>(*found);
}

std::shared_ptr<StudyNoteChangeObservation> InMemoryStudyNoteRepository::observeChanges(const QUuid &noteID,
                                                                                       std::function<void()> handler)
{
    const quint64 number = m_observers->nextNumber++;
    auto entry = std::make_shared<Observers::Entry>(Observers::Entry{noteID, std::move(handler)});
    m_observers->entries.emplace(number, entry);
    // Weak, so that an observation outliving the store does not keep the registry and its handlers
    // alive.
    std::weak_ptr<Observers> observers = m_observers;
    return std::make_shared<InMemoryStudyNoteObservation>([observers, number, weakEntry = std::weak_ptr(entry)] {
        // Deactivated before it is erased: a post under way may hold its own copy of the entry,
        // which the erase does not reach.
        if (const auto held = weakEntry.lock())
            held->active = false;
        if (const auto alive = observers.lock())
            alive->entries.erase(number);
    });
}

} // namespace tavrel
