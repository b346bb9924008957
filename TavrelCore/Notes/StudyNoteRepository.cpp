#include "Notes/StudyNoteRepository.h"

#include "Foundation/SyncEditBaseline.h"
#include "Foundation/Uuid.h"

#include <QSet>

#include <algorithm>
#include <map>
#include <string>

namespace tavrel {

namespace {

std::string studyNoteStoreLogText(StudyNoteStoreError::Kind kind, const QUuid &id)
{
    const char *what = "study note store: write failed";
    switch (kind) {
    case StudyNoteStoreError::Kind::writeFailed: break;
    case StudyNoteStoreError::Kind::noteMissing: what = "study note store: no note "; break;
    case StudyNoteStoreError::Kind::blockMissing: what = "study note store: no block "; break;
    case StudyNoteStoreError::Kind::duplicateBlock: what = "study note store: block already stored "; break;
    }
    return kind == StudyNoteStoreError::Kind::writeFailed ? std::string(what)
                                                          : std::string(what) + uuidUpperText(id).toStdString();
}

// Most recently updated first; equal instants by the id's upper-case text.
void sortStudyNoteSummaries(QList<StudyNoteSummary> &summaries)
{
    std::sort(summaries.begin(), summaries.end(), [](const StudyNoteSummary &lhs, const StudyNoteSummary &rhs) {
        if (lhs.updatedAt != rhs.updatedAt)
            return lhs.updatedAt > rhs.updatedAt;
        return uuidUpperText(lhs.id) < uuidUpperText(rhs.id);
    });
}

QList<StudyNoteTag> dedupedStudyNoteTags(const QList<StudyNoteTag> &tags)
{
    QList<StudyNoteTag> kept;
    for (const StudyNoteTag &tag : tags)
        StudyNoteTag::appendUnique(tag, kept);
    return kept;
}

} // namespace

StudyNoteStoreError::StudyNoteStoreError(Kind kind, QUuid id)
    : Error(studyNoteStoreLogText(kind, id)), m_kind(kind), m_id(id)
{
}

QList<StudyNoteSummary> StudyNoteRepository::noteSummaries(const std::optional<QUuid> &folderID) const
{
    QList<StudyNoteSummary> inFolder;
    for (const StudyNoteSummary &summary : noteSummaries()) {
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
        std::shared_ptr<std::function<void()>> handler;
    };
    std::map<quint64, Entry> entries;
    quint64 nextNumber = 0;
};

struct InMemoryStudyNoteRepository::EditBaselines {
    QHash<QUuid, SyncEditBaseline> byNote;
};

namespace {

class InMemoryStudyNoteObservation final : public StudyNoteChangeObservation {
public:
    InMemoryStudyNoteObservation(std::function<void()> release) : m_release(std::move(release)) {}
    ~InMemoryStudyNoteObservation() override { m_release(); }

private:
    std::function<void()> m_release;
};

} // namespace

InMemoryStudyNoteRepository::InMemoryStudyNoteRepository(QList<StudyNoteSummary> summaries)
    : m_summaries(std::move(summaries)), m_editBaselines(std::make_unique<EditBaselines>()),
      m_observers(std::make_shared<Observers>())
{
}

InMemoryStudyNoteRepository::~InMemoryStudyNoteRepository() = default;

void InMemoryStudyNoteRepository::putDocument(StudyNoteDocument document)
{
    const QUuid id = document.note().id;
    m_notes.remove(id);
    m_documents.insert(id, std::move(document));
}

void InMemoryStudyNoteRepository::setEditBaseline(const QUuid &noteID, const std::optional<SyncEditBaseline> &baseline)
{
    if (baseline)
        m_editBaselines->byNote.insert(noteID, *baseline);
    else
        m_editBaselines->byNote.remove(noteID);
}

QList<StudyNoteSummary> InMemoryStudyNoteRepository::noteSummaries() const
{
    QSet<QUuid> named;
    for (const StudyNoteSummary &summary : m_summaries)
        named.insert(summary.id);
    QList<StudyNoteSummary> stored;
    stored.reserve(m_documents.size());
    for (const StudyNoteDocument &document : m_documents) {
        if (!named.contains(document.note().id))
            stored.append(studyNoteSummary(document));
    }
    sortStudyNoteSummaries(stored);
    return m_summaries + stored;
}

std::optional<StudyNote> InMemoryStudyNoteRepository::note(const QUuid &id) const
{
    if (const auto document = m_documents.constFind(id); document != m_documents.cend())
        return document->note();
    const auto found = m_notes.constFind(id);
    return found == m_notes.cend() ? std::nullopt : std::optional<StudyNote>(*found);
}

std::optional<StudyNoteDocument> InMemoryStudyNoteRepository::document(const QUuid &noteID) const
{
    const auto found = m_documents.constFind(noteID);
    return found == m_documents.cend() ? std::nullopt : std::optional<StudyNoteDocument>(*found);
}

void InMemoryStudyNoteRepository::throwIfWritesFail() const
{
    if (m_writeFailure)
        throw *m_writeFailure;
}

void InMemoryStudyNoteRepository::postChange(const QUuid &noteID) const
{
    // Copied first: a handler may release its own observation or register another during the post.
    std::vector<std::shared_ptr<std::function<void()>>> handlers;
    for (const auto &[number, entry] : m_observers->entries) {
        if (entry.noteID == noteID)
            handlers.push_back(entry.handler);
    }
    for (const auto &handler : handlers)
        (*handler)();
}

void InMemoryStudyNoteRepository::saveDocument(const StudyNote &note)
{
    if (m_documents.contains(note.id))
        return;
    throwIfWritesFail();
    StudyNote stored = note;
    stored.tags = dedupedStudyNoteTags(stored.tags);
    m_notes.remove(note.id);
    m_documents.insert(note.id, StudyNoteDocument(std::move(stored), {}));
}

void InMemoryStudyNoteRepository::saveNote(const StudyNote &note)
{
    saveNote(note, std::nullopt);
}

void InMemoryStudyNoteRepository::saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &editBaseline)
{
    Q_UNUSED(editBaseline) // the outbox that carries it is the stored repository's
    throwIfWritesFail();
    StudyNote stored = note;
    stored.tags = dedupedStudyNoteTags(stored.tags);
    if (auto document = m_documents.find(note.id); document != m_documents.end())
        *document = StudyNoteDocument(std::move(stored), document->blocks());
    else
        m_notes.insert(note.id, std::move(stored));
    postChange(note.id);
}

void InMemoryStudyNoteRepository::deleteNote(const QUuid &id)
{
    throwIfWritesFail();
    m_documents.remove(id);
    m_notes.remove(id);
    m_editBaselines->byNote.remove(id);
}

void InMemoryStudyNoteRepository::applyBlockOperations(const QList<StudyNoteBlockOperation> &operations,
                                                       const QUuid &noteID)
{
    throwIfWritesFail();
    const auto stored = m_documents.constFind(noteID);
    if (stored == m_documents.cend())
        throw StudyNoteStoreError(StudyNoteStoreError::Kind::noteMissing, noteID);
    // Worked on a copy, so that a refused edit leaves the stored note as it was.
    QList<StudyNoteBlock> blocks = stored->blocks();
    const auto indexOf = [&blocks](const QUuid &id) -> qsizetype {
        for (qsizetype index = 0; index < blocks.size(); ++index) {
            if (blocks[index].id() == id)
                return index;
        }
        return -1;
    };
    const auto existing = [&](const QUuid &id) {
        const qsizetype index = indexOf(id);
        if (index < 0)
            throw StudyNoteStoreError(StudyNoteStoreError::Kind::blockMissing, id);
        return index;
    };
    for (const StudyNoteBlockOperation &operation : operations) {
        if (const auto *insert = std::get_if<StudyNoteBlockOperation::Insert>(&operation.value)) {
            if (indexOf(insert->block.id()) >= 0)
                throw StudyNoteStoreError(StudyNoteStoreError::Kind::duplicateBlock, insert->block.id());
            StudyNoteBlock block = insert->block;
            block.noteID = noteID;
            blocks.append(std::move(block));
        } else if (const auto *update = std::get_if<StudyNoteBlockOperation::Update>(&operation.value)) {
            StudyNoteBlock &block = blocks[existing(update->id)];
            block.block = update->block;
            block.block.id = update->id;
            block.updatedAt = update->updatedAt;
        } else if (const auto *move = std::get_if<StudyNoteBlockOperation::Move>(&operation.value)) {
            StudyNoteBlock &block = blocks[existing(move->id)];
            block.orderKey = move->orderKey;
            block.updatedAt = move->updatedAt;
        } else if (const auto *remove = std::get_if<StudyNoteBlockOperation::Delete>(&operation.value)) {
            // Deleting a block that is already gone leaves the note as asked.
            if (const qsizetype index = indexOf(remove->id); index >= 0)
                blocks.removeAt(index);
        }
    }
    m_documents.insert(noteID, StudyNoteDocument(stored->note(), std::move(blocks)));
    m_appliedOperations.append({noteID, operations});
    postChange(noteID);
}

std::optional<SyncEditBaseline> InMemoryStudyNoteRepository::editBaseline(const QUuid &noteID) const
{
    if (!m_documents.contains(noteID) && !m_notes.contains(noteID))
        return std::nullopt;
    const auto found = m_editBaselines->byNote.constFind(noteID);
    return found == m_editBaselines->byNote.cend() ? std::nullopt : std::optional<SyncEditBaseline>(*found);
}

std::shared_ptr<StudyNoteChangeObservation> InMemoryStudyNoteRepository::observeChanges(const QUuid &noteID,
                                                                                       std::function<void()> handler)
{
    const quint64 number = m_observers->nextNumber++;
    m_observers->entries.emplace(number, Observers::Entry{noteID, std::make_shared<std::function<void()>>(std::move(handler))});
    std::weak_ptr<Observers> observers = m_observers;
    return std::make_shared<InMemoryStudyNoteObservation>([observers, number] {
        if (const auto alive = observers.lock())
            alive->entries.erase(number);
    });
}

} // namespace tavrel
