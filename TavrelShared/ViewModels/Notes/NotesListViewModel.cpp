#include "ViewModels/Notes/NotesListViewModel.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/Error.h"
#include "Foundation/PublishedValue.h"
#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteDocument.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteNameOrder.h"
#include "Notes/StudyNoteRecords.h"
#include "Notes/StudyNoteRepository.h"
#include "Notes/StudyNoteTemplate.h"
#include "ViewModels/LatestRead.h"
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"

#include <QCoro/QCoroSignal>
#include <QHash>
#include <QPointer>

#include <algorithm>
#include <utility>

namespace tavrel {

namespace {

const QString &notesListCreateFailureText()
{
    static const QString text = QStringLiteral("The note could not be created.");
    return text;
}

} // namespace

std::optional<QUuid> NotesListViewModel::Scope::folderID() const
{
    if (const auto *folder = std::get_if<Folder>(&value))
        return folder->id;
    return std::nullopt;
}

NotesListViewModel::LoadedNotes NotesListViewModel::LoadedNotes::restricted(const Scope &scope) const
{
    const std::optional<QUuid> folder = scope.folderID();
    if (!folder)
        return *this;
    LoadedNotes part{{}, tags};
    for (const StudyNoteSummary &summary : summaries) {
        if (summary.folderID == folder)
            part.summaries.append(summary);
    }
    return part;
}

NotesListViewModel::NotesListViewModel(std::shared_ptr<StudyNoteRepository> repository, Scope scope,
                                       std::function<QDateTime()> now, Loader loadNotesOffMain, QObject *parent)
    : QObject(parent)
    , m_scope(std::move(scope))
    , m_repository(std::move(repository))
    , m_now(std::move(now))
    , m_loadNotesOffMain(std::move(loadNotesOffMain))
{
}

void NotesListViewModel::setSearchTerm(const QString &term)
{
    publishValue(this, m_searchTerm, term, &NotesListViewModel::searchTermChanged);
    applyFilters();
}

void NotesListViewModel::setSelectedTags(QSet<QString> tags)
{
    publishValue(this, m_selectedTags, std::move(tags), &NotesListViewModel::filtersChanged);
    applyFilters();
}

void NotesListViewModel::setKindFilter(std::optional<StudyNoteKind> kind)
{
    publishValue(this, m_kindFilter, kind, &NotesListViewModel::filtersChanged);
    applyFilters();
}

void NotesListViewModel::setStatusFilter(std::optional<StudyNoteStatus> status)
{
    publishValue(this, m_statusFilter, status, &NotesListViewModel::filtersChanged);
    applyFilters();
}

void NotesListViewModel::setCourseFilter(std::optional<QString> course)
{
    publishValue(this, m_courseFilter, std::move(course), &NotesListViewModel::filtersChanged);
    applyFilters();
}

void NotesListViewModel::reload()
{
    m_reloadID.reset(); // a pending off-main result is stale now
    const std::optional<QUuid> folder = m_scope.folderID();
    m_allNotes = folder ? m_repository->noteSummaries(folder) : m_repository->noteSummaries();
    applyFilters();
    markLoaded();
}

QCoro::Task<void> NotesListViewModel::refresh()
{
    if (!m_loadNotesOffMain) {
        reload();
        co_return;
    }
    const std::optional<std::optional<LoadedNotes>> result =
        co_await readWhileLatest(this, &NotesListViewModel::m_reloadID, m_loadNotesOffMain);
    if (!result || !*result)
        co_return;
    applyLoadedNotes(**result);
}

QCoro::Task<void> NotesListViewModel::loadIfNeeded()
{
    if (m_hasLoadedNotes)
        co_return;
    if (m_initialLoadStarted) {
        if (m_initialLoadRunning)
            co_await qCoro(this, &NotesListViewModel::initialLoadFinished);
        co_return;
    }
    m_initialLoadStarted = true;
    co_await runInitialLoad();
}

QCoro::Task<void> NotesListViewModel::runInitialLoad()
{
    QPointer<NotesListViewModel> self(this);
    m_initialLoadRunning = true;
    co_await refresh();
    if (!self)
        co_return;
    self->m_initialLoadRunning = false;
    emit self->initialLoadFinished();
}

QCoro::Task<void> NotesListViewModel::load()
{
    if (m_hasLoadedNotes)
        co_await refresh();
    else
        co_await loadIfNeeded();
}

void NotesListViewModel::scheduleReload()
{
    if (!m_loadNotesOffMain) {
        reload();
        return;
    }
    m_reloadID.reset();
    QCoro::connect(refresh(), this, [] {});
}

void NotesListViewModel::applyLoadedNotes(const LoadedNotes &loaded)
{
    m_allNotes = loaded.summaries;
    m_loadedTags = loaded.tags;
    applyFilters();
    markLoaded();
}

void NotesListViewModel::markLoaded()
{
    publishValue(this, m_hasLoadedNotes, true, &NotesListViewModel::hasLoadedNotesChanged);
}

void NotesListViewModel::applyFilters()
{
    const QString term = m_searchTerm.trimmed();
    QList<StudyNoteSummary> listed;
    for (const StudyNoteSummary &summary : std::as_const(m_allNotes)) {
        if (!term.isEmpty() && !summary.matches(term))
            continue;
        const bool carriesEverySelectedTag = std::all_of(
            m_selectedTags.cbegin(), m_selectedTags.cend(),
            [&](const QString &name) { return StudyNoteTag::contains(name, summary.tags); });
        if (!carriesEverySelectedTag)
            continue;
        if (m_kindFilter && summary.properties.kind != m_kindFilter)
            continue;
        if (m_statusFilter && summary.properties.status != *m_statusFilter)
            continue;
        if (m_courseFilter && summary.properties.course != m_courseFilter)
            continue;
        listed.append(summary);
    }
    publishValue(this, m_notes, std::move(listed), &NotesListViewModel::notesChanged);
}

bool NotesListViewModel::hasActiveFilters() const
{
    return !m_selectedTags.isEmpty() || m_kindFilter || m_statusFilter || m_courseFilter;
}

void NotesListViewModel::clearFilters()
{
    setSelectedTags({});
    setKindFilter(std::nullopt);
    setStatusFilter(std::nullopt);
    setCourseFilter(std::nullopt);
}

void NotesListViewModel::toggleTag(const QString &normalizedName)
{
    QSet<QString> tags = m_selectedTags;
    if (!tags.remove(normalizedName))
        tags.insert(normalizedName);
    setSelectedTags(std::move(tags));
}

QList<StudyNoteTag> NotesListViewModel::availableTags() const
{
    if (m_loadNotesOffMain)
        return m_loadedTags;
    return m_repository->allTags();
}

QList<QString> NotesListViewModel::availableCourses() const
{
    QList<QString> courses;
    for (const StudyNoteSummary &summary : m_allNotes) {
        const std::optional<QString> &course = summary.properties.course;
        if (course && !courses.contains(*course))
            courses.append(*course);
    }
    const QCollator collator = studyNoteNameCollator();
    std::stable_sort(courses.begin(), courses.end(),
                     [&](const QString &lhs, const QString &rhs) { return collator.compare(lhs, rhs) < 0; });
    return courses;
}

QList<NoteFolderGroup> NotesListViewModel::folderGroups(const StudyNoteLinkDirectory &directory) const
{
    QHash<QUuid, QString> names;
    for (const StudyNoteLinkTarget &folder : directory.folderTargets()) {
        if (!names.contains(folder.id))
            names.insert(folder.id, folder.name);
    }
    QList<NoteFolderGroup> groups;
    std::optional<NoteFolderGroup> unfiled;
    for (const StudyNoteSummary &summary : m_notes) {
        // A folder the directory does not list (archived or deleted) counts as none.
        const bool isFiled = summary.folderID && names.contains(*summary.folderID);
        if (!isFiled) {
            if (!unfiled)
                unfiled = NoteFolderGroup{std::nullopt, QStringLiteral("Unfiled"), {}};
            unfiled->notes.append(summary);
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const NoteFolderGroup &candidate) { return candidate.id == summary.folderID; });
        if (group == groups.end())
            group = groups.insert(groups.end(), NoteFolderGroup{summary.folderID, names.value(*summary.folderID), {}});
        group->notes.append(summary);
    }
    // Equal names keep the order their first notes are listed in.
    const QCollator collator = studyNoteNameCollator();
    std::stable_sort(groups.begin(), groups.end(), [&](const NoteFolderGroup &lhs, const NoteFolderGroup &rhs) {
        return collator.compare(lhs.name, rhs.name) < 0;
    });
    if (unfiled)
        groups.append(std::move(*unfiled));
    return groups;
}

StudyNote NotesListViewModel::newNote(const QDateTime &createdAt) const
{
    StudyNote note;
    note.id = QUuid::createUuid();
    note.folderID = m_scope.folderID();
    note.properties = StudyNoteProperties::empty();
    note.createdAt = createdAt;
    note.metadataUpdatedAt = createdAt;
    return note;
}

std::optional<QUuid> NotesListViewModel::createNote()
{
    return storeNewNote(newNote(m_now()), {});
}

std::optional<QUuid> NotesListViewModel::createNoteFromTemplate(const StudyNoteTemplate &noteTemplate)
{
    const QDateTime createdAt = m_now();
    StudyNote note = newNote(createdAt);
    note.properties = noteTemplate.initialProperties();
    const QList<FractionalOrderKey> keys = FractionalOrderKey::keys(noteTemplate.outline.size());
    const QList<CardBlock> blocks = noteTemplate.makeBlocks();
    QList<StudyNoteBlockOperation> operations;
    const qsizetype count = std::min(keys.size(), blocks.size());
    for (qsizetype index = 0; index < count; ++index)
        operations.append(
            StudyNoteBlockOperation::insert(StudyNoteBlock{note.id, keys[index], blocks[index], createdAt}));
    return storeNewNote(note, operations);
}

std::optional<QUuid> NotesListViewModel::storeNewNote(const StudyNote &note,
                                                      const QList<StudyNoteBlockOperation> &blocks)
{
    try {
        m_repository->createNote(note);
        // A failure here leaves the stored note without blocks, as an empty note.
        if (!blocks.isEmpty())
            m_repository->applyBlockOperations(blocks, note.id);
    } catch (const Error &) {
        setStatusMessage(notesListCreateFailureText());
        return std::nullopt;
    }
    scheduleReload();
    setStatusMessage(std::nullopt);
    return note.id;
}

void NotesListViewModel::deleteNote(const QUuid &id)
{
    try {
        m_repository->deleteNote(id);
    } catch (const Error &) {
        setStatusMessage(QStringLiteral("The note could not be deleted."));
        return;
    }
    scheduleReload();
    setStatusMessage(std::nullopt);
}

void NotesListViewModel::setStatusMessage(std::optional<QString> message)
{
    publishValue(this, m_statusMessage, std::move(message), &NotesListViewModel::statusMessageChanged);
}

QVariantList NotesListViewModel::noteRecords() const
{
    return studyNoteSummaryRecords(m_notes);
}

} // namespace tavrel
