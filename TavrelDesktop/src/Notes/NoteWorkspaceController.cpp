/*
 * Turns calls from QML into changes of tabs, pages, rows and filters, and the list's signals into
 * property notifications. Tab edits go through changeTabs, which announces a set that really
 * changed and then has the page replaced if another note became active. Rows are rebuilt when the
 * list's notes, the sort order, the grouping or a collapsed folder change. Filter and search calls
 * only forward to the list, whose signals bring the result back. Ids arrive as text and are parsed
 * first; text that is no id changes nothing.
 */
#include "Notes/NoteWorkspaceController.h"

#include "Foundation/SentenceText.h"
#include "App/AppContainer.h"
#include "Foundation/Uuid.h"
#include "Notes/NoteRelativeDate.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "Notes/StudyNoteTemplate.h"
#include "Review/ReviewLaunch.h"
#include "Study/StudySession.h"
#include "ViewModels/Notes/NotesListViewModel.h"
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"

#include <QTextBoundaryFinder>
#include <QVariantMap>

namespace tavrel {

namespace {

std::optional<QUuid> workspaceNoteID(const QString &text)
{
    return parseUuidText(QStringView(text));
}

QString workspaceIdText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Scans the unfiltered notes, so a tab keeps its title while a search or filter hides its note.
// Null means the list does not hold the note, which can also be the case before a scheduled reload
// has finished.
const StudyNoteSummary *workspaceSummary(const NotesListViewModel &list, const QUuid &id)
{
    for (const StudyNoteSummary &summary : list.allNotes())
        if (summary.id == id)
            return &summary;
    return nullptr;
}

// Line feed, carriage return, line and paragraph separators, vertical tab, form feed and next line
// are spaces to QChar::isSpace but are not trimmed here, so a shortened title that ends in one
// keeps it.
bool isTabTrimmedSpace(QChar c)
{
    return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QChar(0x2028)
        && c != QChar(0x2029) && c != QChar(0x0B) && c != QChar(0x0C) && c != QChar(0x85);
}

QVariantMap workspaceChoice(const QString &title, const QString &value, bool isChecked)
{
    return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("value"), value},
                       {QStringLiteral("isChecked"), isChecked}};
}

} // namespace

QString rawValue(NoteFocusStage stage)
{
    switch (stage) {
    case NoteFocusStage::standard: return QStringLiteral("standard");
    case NoteFocusStage::document: return QStringLiteral("document");
    case NoteFocusStage::immersive: return QStringLiteral("immersive");
    }
    return {};
}

// Compares against rawValue instead of a second table of texts, so the two directions cannot drift
// apart. The match is exact, case included; a new stage must be added to this list to be found.
std::optional<NoteFocusStage> noteFocusStageFromRawValue(QStringView text)
{
    for (NoteFocusStage stage : {NoteFocusStage::standard, NoteFocusStage::document, NoteFocusStage::immersive})
        if (rawValue(stage) == text)
            return stage;
    return std::nullopt;
}

NoteFocusStage nextStage(NoteFocusStage stage)
{
    switch (stage) {
    case NoteFocusStage::standard: return NoteFocusStage::document;
    case NoteFocusStage::document: return NoteFocusStage::immersive;
    case NoteFocusStage::immersive: return NoteFocusStage::standard;
    }
    return NoteFocusStage::standard;
}

QString noteTabTitle(const QString &fullTitle)
{
    // Counted in user-perceived characters, so an emoji or a letter with its accents counts once.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, fullTitle);
    qsizetype count = 0;
    qsizetype prefixEnd = 0;
    while (graphemes.toNextBoundary() >= 0) {
        ++count;
        // Positions are UTF-16 offsets while count is in characters, so the end of the 23rd
        // character has to be recorded as the walk passes it.
        if (count == 23)
            prefixEnd = graphemes.position();
        if (count >= 25)
            break;
    }
    // A title of 24 characters comes back whole; one of 25 becomes at most 23 plus the ellipsis,
    // 24 in all.
    if (count < 25)
        return fullTitle;
    qsizetype start = 0;
    qsizetype end = prefixEnd;
    // Trimming touches the kept part alone; a title short enough has already been returned with
    // its spaces. Should the first 23 characters all be trimmable, start meets end and just the
    // ellipsis remains.
    while (start < end && isTabTrimmedSpace(fullTitle.at(start)))
        ++start;
    while (end > start && isTabTrimmedSpace(fullTitle.at(end - 1)))
        --end;
    return fullTitle.mid(start, end - start) + QChar(0x2026);
}

// The list must not be null: it is connected to and read right away. A missing directory becomes
// an empty one because rebuildRows dereferences it when grouping. The row model is a child, freed
// by QObject's destructor.
NoteWorkspaceController::NoteWorkspaceController(std::unique_ptr<NotesListViewModel> list,
                                                 std::shared_ptr<StudyNoteLinkDirectory> directory, PageMaker makePage,
                                                 NoteRowDateText dateText, QObject *parent)
    : QObject(parent)
    , m_list(std::move(list))
    , m_directory(directory ? std::move(directory) : std::make_shared<EmptyStudyNoteLinkDirectory>())
    , m_makePage(std::move(makePage))
    , m_rowModel(new NoteNavigatorRowModel(std::move(dateText), this))
{
    // Titles, rows and the empty texts follow the list as it reloads or re-filters; the search text
    // and the filters change the count line and the menus even where the listed notes stay the same.
    connect(m_list.get(), &NotesListViewModel::notesChanged, this, [this] {
        rebuildRows();
        // Titles are looked up in the list, so the tabs are announced although none was opened or
        // closed. A note that vanished in a reload keeps its tab here.
        emit tabsChanged();
        emit notesChanged();
    });
    connect(m_list.get(), &NotesListViewModel::filtersChanged, this, &NoteWorkspaceController::listStateChanged);
    connect(m_list.get(), &NotesListViewModel::searchTermChanged, this, &NoteWorkspaceController::listStateChanged);
    rebuildRows();
}

// Defined here, where NotesListViewModel is complete: the header only declares it, and unique_ptr
// needs the full type to destroy it.
NoteWorkspaceController::~NoteWorkspaceController() = default;

std::unique_ptr<NoteWorkspaceController> NoteWorkspaceController::make(const AppContainer &container)
{
    // The page itself makes its editor through the page services and restores the offset: here only
    // whether its note is stored, so that a missing note shows the empty state under its tab.
    const std::shared_ptr<StudyNoteRepository> notes = container.studyNoteRepository();
    // The lambda holds a share of the repository, keeping it alive as long as the controller that
    // owns the maker. It asks the repository and not the list, which may not have reloaded yet
    // when a tab opens.
    PageMaker makePage = [notes](const QUuid &noteID, double) -> std::unique_ptr<QObject> {
        if (!notes->note(noteID))
            return nullptr;
        return std::make_unique<QObject>();
    };
    NoteRowDateText dateText = [](const QDateTime &when) { return noteRelativeDate(when, true); };
    return std::make_unique<NoteWorkspaceController>(container.makeNotesListViewModel(std::nullopt, true),
                                                     container.studyNoteLinkDirectory(), std::move(makePage),
                                                     std::move(dateText));
}

QVariantList NoteWorkspaceController::tabs() const
{
    QVariantList tabs;
    tabs.reserve(m_tabs.openIDs.size());
    for (const QUuid &id : m_tabs.openIDs) {
        const StudyNoteSummary *summary = workspaceSummary(*m_list, id);
        // A note the list does not hold yet, as when a reload is still under way, shows the
        // fallback until notesChanged has the titles read again.
        const QString fullTitle = summary ? displayTitle(*summary) : QStringLiteral("Untitled note");
        tabs.append(QVariantMap{{QStringLiteral("id"), workspaceIdText(id)},
                                {QStringLiteral("title"), noteTabTitle(fullTitle)},
                                {QStringLiteral("fullTitle"), fullTitle}});
    }
    return tabs;
}

QString NoteWorkspaceController::activeIdText() const
{
    return m_tabs.activeID ? workspaceIdText(*m_tabs.activeID) : QString();
}

QStringList NoteWorkspaceController::openIdTexts() const
{
    QStringList ids;
    for (const QUuid &id : m_tabs.openIDs)
        ids.append(workspaceIdText(id));
    return ids;
}

void NoteWorkspaceController::setFocusStage(NoteFocusStage stage)
{
    if (stage == m_focus)
        return;
    m_focus = stage;
    emit focusStageChanged();
}

void NoteWorkspaceController::setFocusStageText(const QString &text)
{
    if (const std::optional<NoteFocusStage> stage = noteFocusStageFromRawValue(text))
        setFocusStage(*stage);
}

QString NoteWorkspaceController::deletionMessage() const
{
    if (!m_pendingDeletion)
        return {};
    return QLatin1Char('"') + isolatedUserText(displayTitle(*m_pendingDeletion))
           + QStringLiteral("\" and everything in it will be removed.");
}

QString NoteWorkspaceController::emptyPageText() const
{
    return m_list->allNotes().isEmpty() ? QStringLiteral("Create a note to begin.")
                                        : QStringLiteral("Open a note, or create one.");
}

std::optional<double> NoteWorkspaceController::viewportOffset(const QUuid &noteID) const
{
    const auto it = m_viewportOffsets.constFind(noteID);
    if (it == m_viewportOffsets.constEnd())
        return std::nullopt;
    return *it;
}

void NoteWorkspaceController::setSortOrder(NoteSortOrder order)
{
    if (order == m_sortOrder)
        return;
    m_sortOrder = order;
    // rebuildRows emits rowsChanged, which is also the notification of the sort order and of the
    // grouping, so neither setter emits a signal itself.
    rebuildRows();
}

void NoteWorkspaceController::setSortOrderText(const QString &text)
{
    if (const std::optional<NoteSortOrder> order = noteSortOrderFromRawValue(text))
        setSortOrder(*order);
}

QVariantList NoteWorkspaceController::sortOrders() const
{
    QVariantList orders;
    for (NoteSortOrder order : allNoteSortOrders())
        orders.append(QVariantMap{{QStringLiteral("id"), rawValue(order)}, {QStringLiteral("title"), menuTitle(order)}});
    return orders;
}

void NoteWorkspaceController::setGroupsByFolder(bool grouped)
{
    if (grouped == m_groupsByFolder)
        return;
    m_groupsByFolder = grouped;
    rebuildRows();
}

QString NoteWorkspaceController::countText() const
{
    const bool isNarrowed = !m_list->searchTerm().trimmed().isEmpty() || m_list->hasActiveFilters();
    return noteNavigatorCountText(m_list->notes().size(), m_list->allNotes().size(), isNarrowed);
}

QString NoteWorkspaceController::navigatorEmptyText() const
{
    if (!m_list->notes().isEmpty())
        return {};
    return m_list->allNotes().isEmpty() ? QStringLiteral("No notes yet") : QStringLiteral("Nothing matches that");
}

QVariantList NoteWorkspaceController::templates() const
{
    QVariantList templates;
    for (const StudyNoteTemplate &noteTemplate : StudyNoteTemplate::builtIns())
        templates.append(QVariantMap{{QStringLiteral("id"), noteTemplate.id},
                                     {QStringLiteral("name"), noteTemplate.name},
                                     {QStringLiteral("symbolName"), noteTemplate.symbolName},
                                     {QStringLiteral("summary"), noteTemplate.summary}});
    return templates;
}

QVariantList NoteWorkspaceController::tagChoices() const
{
    QVariantList choices;
    for (const StudyNoteTag &tag : m_list->availableTags())
        choices.append(workspaceChoice(QLatin1Char('#') + tag.name, tag.normalizedName,
                                       m_list->selectedTags().contains(tag.normalizedName)));
    return choices;
}

QVariantList NoteWorkspaceController::kindChoices() const
{
    QVariantList choices;
    for (StudyNoteKind kind : allCases<StudyNoteKind>())
        choices.append(workspaceChoice(title(kind), rawValue(kind), m_list->kindFilter() == kind));
    return choices;
}

QVariantList NoteWorkspaceController::statusChoices() const
{
    QVariantList choices;
    for (StudyNoteStatus status : allCases<StudyNoteStatus>())
        choices.append(workspaceChoice(title(status), rawValue(status), m_list->statusFilter() == status));
    return choices;
}

QVariantList NoteWorkspaceController::courseChoices() const
{
    QVariantList choices;
    for (const QString &course : m_list->availableCourses())
        choices.append(workspaceChoice(course, course, m_list->courseFilter() == course));
    return choices;
}

void NoteWorkspaceController::appeared(const QString &pendingNoteId)
{
    reload();
    openPendingNote(pendingNoteId);
}

void NoteWorkspaceController::openPendingNote(const QString &noteId)
{
    const std::optional<QUuid> id = workspaceNoteID(noteId);
    if (!id)
        return;
    reloadAndOpen(*id);
}

void NoteWorkspaceController::reload()
{
    // Off the main thread where the list can; creating and deleting reload on the spot themselves.
    m_list->scheduleReload();
}

void NoteWorkspaceController::openNote(const QUuid &noteID)
{
    changeTabs([&noteID](NoteTabSet &tabs) { tabs.open(noteID); });
}

void NoteWorkspaceController::selectTab(const QUuid &noteID)
{
    changeTabs([&noteID](NoteTabSet &tabs) {
        if (tabs.openIDs.contains(noteID))
            tabs.activeID = noteID;
        else
            tabs.open(noteID);
    });
}

void NoteWorkspaceController::closeTab(const QUuid &noteID)
{
    // The tab goes first: from then on setViewportOffset refuses this id, so a last report from
    // the closing page cannot put the offset back after its removal.
    changeTabs([&noteID](NoteTabSet &tabs) { tabs.close(noteID); });
    m_viewportOffsets.remove(noteID);
}

void NoteWorkspaceController::reloadAndOpen(const QUuid &noteID)
{
    // The tab opens without waiting for the reload or checking that the note exists, since a note
    // made elsewhere may be absent from the list until the reload has finished.
    reload();
    openNote(noteID);
}

void NoteWorkspaceController::requestDeletion(const QUuid &noteID)
{
    // The summary is copied, so the confirmation keeps its title when the list reloads. An id the
    // list does not hold clears a deletion already waiting.
    const StudyNoteSummary *summary = workspaceSummary(*m_list, noteID);
    setPendingDeletion(summary ? std::optional<StudyNoteSummary>(*summary) : std::nullopt);
}

void NoteWorkspaceController::setViewportOffset(const QUuid &noteID, double offset)
{
    if (m_tabs.openIDs.contains(noteID))
        m_viewportOffsets.insert(noteID, offset);
}

void NoteWorkspaceController::openNote(const QString &noteId)
{
    if (const std::optional<QUuid> id = workspaceNoteID(noteId))
        openNote(*id);
}

void NoteWorkspaceController::selectTab(const QString &noteId)
{
    if (const std::optional<QUuid> id = workspaceNoteID(noteId))
        selectTab(*id);
}

void NoteWorkspaceController::closeTab(const QString &noteId)
{
    if (const std::optional<QUuid> id = workspaceNoteID(noteId))
        closeTab(*id);
}

void NoteWorkspaceController::reloadAndOpen(const QString &noteId)
{
    if (const std::optional<QUuid> id = workspaceNoteID(noteId))
        reloadAndOpen(*id);
}

void NoteWorkspaceController::requestDeletion(const QString &noteId)
{
    if (const std::optional<QUuid> id = workspaceNoteID(noteId))
        requestDeletion(*id);
}

void NoteWorkspaceController::setViewportOffset(const QString &noteId, double offset)
{
    if (const std::optional<QUuid> id = workspaceNoteID(noteId))
        setViewportOffset(*id, offset);
}

double NoteWorkspaceController::viewportOffsetOf(const QString &noteId) const
{
    const std::optional<QUuid> id = workspaceNoteID(noteId);
    return id ? viewportOffset(*id).value_or(0.0) : 0.0;
}

QVariant NoteWorkspaceController::reviewLaunchFor(const QVariant &session) const
{
    // Without this test, value() would turn an unrelated variant into a default-constructed
    // session and a launch would be made from it.
    if (!session.canConvert<StudySession>())
        return {};
    return QVariant::fromValue(ReviewLaunch::forSession(session.value<StudySession>()));
}

void NoteWorkspaceController::createNote()
{
    openCreated(m_list->createNote());
}

void NoteWorkspaceController::createNoteFromTemplate(const QString &templateId)
{
    for (const StudyNoteTemplate &noteTemplate : StudyNoteTemplate::builtIns()) {
        if (noteTemplate.id == templateId) {
            openCreated(m_list->createNoteFromTemplate(noteTemplate));
            return;
        }
    }
}

void NoteWorkspaceController::cancelDeletion()
{
    setPendingDeletion(std::nullopt);
}

void NoteWorkspaceController::confirmDeletion()
{
    if (!m_pendingDeletion)
        return;
    // Copied, because a slot run by the signals below may clear the pending deletion, and the
    // original id with it.
    const QUuid id = m_pendingDeletion->id;
    // Closing before deleting makes the right-hand neighbour active: with A, B, C, D open and B
    // active, C follows. Left to keepOnly below, the last tab, D, would become active.
    changeTabs([&id](NoteTabSet &tabs) { tabs.close(id); });
    m_viewportOffsets.remove(id);
    m_list->deleteNote(id);
    // The list has reloaded by now: tabs of notes it no longer holds close too.
    QSet<QUuid> existing;
    for (const StudyNoteSummary &summary : m_list->allNotes())
        existing.insert(summary.id);
    changeTabs([&existing](NoteTabSet &tabs) { tabs.keepOnly(existing); });
    setPendingDeletion(std::nullopt);
}

void NoteWorkspaceController::setPendingComposition(const QVariant &composition)
{
    m_pendingComposition = composition;
    emit pendingCompositionChanged();
}

void NoteWorkspaceController::clearPendingComposition()
{
    if (!m_pendingComposition.isValid())
        return;
    m_pendingComposition = QVariant();
    emit pendingCompositionChanged();
}

void NoteWorkspaceController::toggleFolderCollapsed(const QString &key)
{
    // remove reports whether the key was present, so one call both tests and expands; an absent
    // key is inserted as collapsed. Keys stay in the set while grouping is off and apply again
    // once it is on.
    if (!m_collapsedFolders.remove(key))
        m_collapsedFolders.insert(key);
    rebuildRows();
}

// This call and the ones below rebuild no rows themselves: the list's signals, connected in the
// constructor, do that when its notes change.
void NoteWorkspaceController::clearSearch()
{
    m_list->setSearchTerm(QString());
}

void NoteWorkspaceController::clearFilters()
{
    m_list->clearFilters();
}

void NoteWorkspaceController::toggleTag(const QString &normalizedName)
{
    m_list->toggleTag(normalizedName);
}

void NoteWorkspaceController::chooseKind(const QString &rawValue)
{
    std::optional<StudyNoteKind> chosen;
    // The parameter hides the function of the same name, hence the qualified call. Empty or
    // unknown text matches no kind and leaves chosen empty.
    for (StudyNoteKind kind : allCases<StudyNoteKind>())
        if (tavrel::rawValue(kind) == rawValue)
            chosen = kind;
    // The filter is cleared in two cases: the text matched no kind, or the matched kind is the
    // filter already. Otherwise the matched kind replaces the current one.
    m_list->setKindFilter(chosen && m_list->kindFilter() != chosen ? chosen : std::nullopt);
}

void NoteWorkspaceController::chooseStatus(const QString &rawValue)
{
    std::optional<StudyNoteStatus> chosen;
    for (StudyNoteStatus status : allCases<StudyNoteStatus>())
        if (tavrel::rawValue(status) == rawValue)
            chosen = status;
    m_list->setStatusFilter(chosen && m_list->statusFilter() != chosen ? chosen : std::nullopt);
}

void NoteWorkspaceController::chooseCourse(const QString &course)
{
    const bool isAny = course.isEmpty() || m_list->courseFilter() == course;
    m_list->setCourseFilter(isAny ? std::nullopt : std::optional<QString>(course));
}

void NoteWorkspaceController::changeTabs(const std::function<void(NoteTabSet &)> &change)
{
    // The change runs on a copy so that the comparison can tell whether anything happened;
    // stepping with a single tab open, for instance, ends equal and emits nothing.
    NoteTabSet changed = m_tabs;
    change(changed);
    if (changed == m_tabs)
        return;
    // Replaced before the signal so that slots read the new tabs. While tabsChanged runs,
    // activePage still belongs to the former note; updateActivePage follows with the new one.
    m_tabs = std::move(changed);
    emit tabsChanged();
    updateActivePage();
}

void NoteWorkspaceController::moveActive(int offset)
{
    changeTabs([offset](NoteTabSet &tabs) { tabs.moveActive(offset); });
}

void NoteWorkspaceController::rebuildRows()
{
    m_rowModel->setRows(m_groupsByFolder
                            ? noteNavigatorGroupedRows(m_list->folderGroups(*m_directory), m_sortOrder, m_collapsedFolders)
                            : noteNavigatorFlatRows(m_list->notes(), m_sortOrder));
    emit rowsChanged();
    emit listStateChanged();
}

QVariantList NoteWorkspaceController::rows() const
{
    return m_rowModel->records();
}

void NoteWorkspaceController::updateActivePage()
{
    // Closing or opening a tab in the background leaves the active id alone, so the current page
    // object stays and its state is not lost.
    if (m_activePageNote == m_tabs.activeID)
        return;
    // Recorded even when the maker then returns null, so a note without a page is not tried again
    // until the active note has changed in between.
    m_activePageNote = m_tabs.activeID;
    // A note loses its mark as new once another becomes active, and returning to it does not bring
    // the mark back.
    if (m_newNote != m_tabs.activeID)
        m_newNote.reset();
    // The old object is deleted later: the page over it is still on screen until the signal.
    std::unique_ptr<QObject> page;
    if (m_tabs.activeID && m_makePage)
        page = m_makePage(*m_tabs.activeID, viewportOffset(*m_tabs.activeID).value_or(0.0));
    m_activePage.reset();
    m_activePage.reset(page.release());
    emit activePageChanged();
}

void NoteWorkspaceController::setPendingDeletion(std::optional<StudyNoteSummary> note)
{
    // Silent only when there was none and there is none now; asking again for the waiting note
    // still emits.
    if (!note && !m_pendingDeletion)
        return;
    m_pendingDeletion = std::move(note);
    emit pendingDeletionChanged();
}

void NoteWorkspaceController::openCreated(const std::optional<QUuid> &noteID)
{
    if (!noteID)
        return;
    // Set before the tab opens: updateActivePage keeps the mark only if it equals the active id,
    // and activePageChanged, emitted there, is also what announces activeNoteIsNew.
    m_newNote = noteID;
    openNote(*noteID);
}

} // namespace tavrel
