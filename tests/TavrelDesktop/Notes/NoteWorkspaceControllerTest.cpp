// The notes workspace's state without a window: tabs over the list model, offsets, focus stages,
// deletion, the shell's pending note and the list column's rows.

#include "Notes/NoteWorkspaceController.h"

#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "StudyNoteFixtures.h"
#include "TestValues.h"
#include "ViewModels/Notes/NotesListViewModel.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tavrel::note_workspace_tests {

// Drives the notes workspace controller without any QML, over an in-memory repository and simple
// page objects. A test fills the repository, calls start() on the harness, then acts on the
// controller and reads back its tabs, rows and texts. The controller asks the harness for pages
// through a callback, which records each request, so tests can tell when a page was built and at
// which offset. Repository and folder directory are shared with the controller, which lets a test
// change them behind its back; a changed list of summaries shows up after reload().
class WorkspaceFolderDirectory final : public StudyNoteLinkDirectory {
public:
    QList<StudyNoteLinkTarget> folders;
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return folders; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }
};

// Builds a list entry with a new id. Dates count back from the fixed reference time, so minutesAgo
// 5 is 300 seconds earlier and a larger number means an older note. Entries left at the default 0
// share one date, which the test on equal dates depends on.
StudyNoteSummary workspaceSummary(const QString &title, int minutesAgo = 0, std::optional<QUuid> folderID = std::nullopt)
{
    StudyNoteSummary summary;
    summary.id = QUuid::createUuid();
    summary.title = title;
    summary.folderID = folderID;
    summary.updatedAt = testing::kReferenceNow.addSecs(-60 * minutesAgo);
    return summary;
}

// A workspace over the in-memory note store; pages are plain objects that remember their note and
// offset, or none for the notes marked unloadable.
struct WorkspaceHarness {
    // One request to the page callback: which note it was for, and the offset the page was to open
    // at.
    struct MadePage {
        QUuid noteID;
        double offset;
    };

    std::shared_ptr<InMemoryStudyNoteRepository> repository = std::make_shared<InMemoryStudyNoteRepository>();
    std::shared_ptr<WorkspaceFolderDirectory> directory = std::make_shared<WorkspaceFolderDirectory>();
    // In order of request, including those for unloadable notes, so its size counts attempts and
    // not live pages.
    std::vector<MadePage> madePages;
    QSet<QUuid> unloadable;
    // Declared last and therefore destroyed first, while the list of made pages and the unloadable
    // set, which the callback reaches through this, still exist.
    std::unique_ptr<NoteWorkspaceController> workspace;

    // Builds the controller and lets it appear with no pending note. Tests put their notes into
    // the repository before this call, or call reload() afterwards.
    void start()
    {
        auto list = std::make_unique<NotesListViewModel>(repository, NotesListViewModel::Scope::allNotes(),
                                                         [] { return testing::kReferenceNow; });
        // The controller takes the list model over; tests reach it later through
        // workspace->list().
        workspace = std::make_unique<NoteWorkspaceController>(
            std::move(list), directory,
            [this](const QUuid &noteID, double offset) -> std::unique_ptr<QObject> {
                // Recorded before the unloadable check, so a failed request leaves a trace as
                // well.
                madePages.push_back({noteID, offset});
                if (unloadable.contains(noteID))
                    return nullptr;
                // A bare object is enough, since the tests compare just the page's address or
                // whether there is one.
                return std::make_unique<QObject>();
            },
            [](const QDateTime &when) { return when.toString(Qt::ISODate); });
        workspace->appeared(QString());
    }

    // A stored note titled by its first block.
    QUuid storeNote(const QString &title)
    {
        const QUuid id = QUuid::createUuid();
        // Stores a whole document rather than a summary, so deletion tests can ask the repository
        // afterwards whether the note is gone.
        repository->putDocument(testing::studyNoteDocument(id, {testing::headingBlock(QUuid::createUuid(), 1, title)}));
        return id;
    }

    // The titles as the tab strip shows them, cut where they are long. The uncut text is under
    // "fullTitle".
    [[nodiscard]] QStringList tabTitles() const
    {
        QStringList titles;
        for (const QVariant &tab : workspace->tabs())
            titles.append(tab.toMap().value(QStringLiteral("title")).toString());
        return titles;
    }

    // Flattens the rows to one text each so that a whole list fits in one comparison: a folder
    // header reads "[Biology 2]", name and count, and a note reads as its title.
    [[nodiscard]] QStringList rowTexts() const
    {
        QStringList texts;
        for (const QVariant &row : workspace->rows()) {
            const QVariantMap map = row.toMap();
            texts.append(map.value(QStringLiteral("kind")).toString() == QStringLiteral("header")
                             ? QStringLiteral("[%1 %2]").arg(map.value(QStringLiteral("name")).toString(),
                                                             map.value(QStringLiteral("count")).toString())
                             : map.value(QStringLiteral("title")).toString());
        }
        return texts;
    }
};

// Ids cross to QML as text without braces. Expected values have to use the same form to match.
QString workspaceId(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

} // namespace tavrel::note_workspace_tests

namespace tavrel {

using note_workspace_tests::WorkspaceHarness;
using note_workspace_tests::workspaceId;
using note_workspace_tests::workspaceSummary;

TEST(NoteWorkspace, TabTitlesFollowTheListAndAMissingNoteReadsUntitled)
{
    WorkspaceHarness harness;
    const StudyNoteSummary longNote = workspaceSummary(QString(25, u'x'));
    const StudyNoteSummary shortNote = workspaceSummary(QStringLiteral("Cells"));
    harness.repository->setSummaries({longNote, shortNote});
    harness.start();

    harness.workspace->openNote(longNote.id);
    harness.workspace->openNote(shortNote.id);
    // An id the list doesn't know still gets a tab, under the fallback title.
    harness.workspace->openNote(QUuid::createUuid());
    EXPECT_EQ(harness.tabTitles(),
              (QStringList{QString(23, u'x') + QChar(0x2026), QStringLiteral("Cells"), QStringLiteral("Untitled note")}));
    // The tab shows 23 letters and an ellipsis, while the whole title of 25 stays available.
    EXPECT_EQ(harness.workspace->tabs().first().toMap().value(QStringLiteral("fullTitle")).toString(), QString(25, u'x'));

    // A rename reaches the tab at the next reload.
    StudyNoteSummary renamed = shortNote;
    // The copy keeps the id, and by that the open tab finds its new title.
    renamed.title = QStringLiteral("Cell walls");
    harness.repository->setSummaries({longNote, renamed});
    harness.workspace->reload();
    EXPECT_EQ(harness.tabTitles().at(1), QStringLiteral("Cell walls"));
}

// A new workspace starts at standard, so the first step gives document and the third returns to
// the start. The navigator shows at standard alone. The leading inset is 78 while the app sidebar
// is hidden and 0 otherwise.
TEST(NoteWorkspace, FocusCyclesThroughTheStagesAndHidesTheSidebarOnlyWhileImmersive)
{
    WorkspaceHarness harness;
    harness.start();
    NoteWorkspaceController &workspace = *harness.workspace;
    const struct {
        const char *stage;
        bool showsNavigator;
        bool hidesAppSidebar;
        int inset;
    } expected[] = {
        {"document", false, false, 0},
        {"immersive", false, true, 78},
        {"standard", true, false, 0},
    };
    for (const auto &step : expected) {
        workspace.cycleFocus();
        EXPECT_EQ(workspace.focusStageText(), QString::fromLatin1(step.stage));
        EXPECT_EQ(workspace.showsNavigator(), step.showsNavigator) << step.stage;
        EXPECT_EQ(workspace.hidesAppSidebar(), step.hidesAppSidebar) << step.stage;
        EXPECT_EQ(workspace.tabLeadingInset(), step.inset) << step.stage;
    }
    // The page's own control writes the stage too; an unknown stage changes nothing.
    workspace.setFocusStageText(QStringLiteral("immersive"));
    // The stage before was set to immersive, not the default, so falling back to standard would be
    // noticed too.
    workspace.setFocusStageText(QStringLiteral("fullscreen"));
    EXPECT_EQ(workspace.focusStage(), NoteFocusStage::immersive);
}

TEST(NoteWorkspace, PagesFollowTheActiveTabAndReopenAtTheirOffset)
{
    WorkspaceHarness harness;
    const StudyNoteSummary first = workspaceSummary(QStringLiteral("First"));
    const StudyNoteSummary second = workspaceSummary(QStringLiteral("Second"));
    harness.repository->setSummaries({first, second});
    harness.start();
    NoteWorkspaceController &workspace = *harness.workspace;

    workspace.openNote(first.id);
    // Reported while the first note is active, and handed back to the callback when its page is
    // built again.
    workspace.setViewportOffset(first.id, 420.0);
    workspace.openNote(second.id);
    QObject *secondPage = workspace.activePage();
    ASSERT_NE(secondPage, nullptr);
    // Re-selecting the active tab keeps its page.
    workspace.selectTab(workspaceId(second.id));
    // The same address means the page was not rebuilt, which would have cost it its state.
    EXPECT_EQ(workspace.activePage(), secondPage);
    workspace.previousTab();
    // Three requests: first, second, and first again after previousTab(). A fourth would mean that
    // selecting the active tab had built a page.
    ASSERT_EQ(harness.madePages.size(), 3U);
    EXPECT_EQ(harness.madePages.back().noteID, first.id);
    EXPECT_EQ(harness.madePages.back().offset, 420.0);

    // A closed tab forgets its offset, even where its closing page reports once more: opened again,
    // its page starts at the top.
    workspace.closeTab(first.id);
    // The tab is closed by now, so this report must not be stored. If it were, the note would
    // reopen at 300 instead of 0.
    workspace.setViewportOffset(first.id, 300.0);
    // The first note was active when closed, so the one tab left takes over.
    EXPECT_EQ(workspace.activeIdText(), workspaceId(second.id));
    workspace.openNote(first.id);
    EXPECT_EQ(harness.madePages.back().offset, 0.0);
    // Reopening appends at the end, so the first note now stands behind the second.
    EXPECT_EQ(workspace.openIdTexts(), (QStringList{workspaceId(second.id), workspaceId(first.id)}));
}

// A null page from the callback counts as unloadable. The tab stays open and active, and the page
// area falls back to the empty text, here the wording for a list that does have notes.
TEST(NoteWorkspace, ANoteThatCannotBeLoadedKeepsItsTabOverTheEmptyState)
{
    WorkspaceHarness harness;
    const StudyNoteSummary broken = workspaceSummary(QStringLiteral("Broken"));
    harness.repository->setSummaries({broken});
    harness.unloadable.insert(broken.id);
    harness.start();

    harness.workspace->openNote(broken.id);
    EXPECT_EQ(harness.workspace->activePage(), nullptr);
    EXPECT_EQ(harness.workspace->activeIdText(), workspaceId(broken.id));
    EXPECT_EQ(harness.workspace->emptyPageText(), QStringLiteral("Open a note, or create one."));
}

TEST(NoteWorkspace, ThePendingNoteIsServedOnceAndAnOpenTabIsNotDoubled)
{
    WorkspaceHarness harness;
    const StudyNoteSummary note = workspaceSummary(QStringLiteral("Pending"));
    harness.repository->setSummaries({note});
    auto list = std::make_unique<NotesListViewModel>(harness.repository, NotesListViewModel::Scope::allNotes(),
                                                     [] { return testing::kReferenceNow; });
    // Built by hand because start() would already call appeared() with an empty id. Page callback
    // and date formatter are empty functions, so this test also shows that a tab opens without a
    // page callback.
    NoteWorkspaceController workspace(std::move(list), harness.directory, {}, {});
    workspace.appeared(workspaceId(note.id));
    EXPECT_EQ(workspace.openIdTexts(), QStringList{workspaceId(note.id)});
    EXPECT_EQ(workspace.tabs().first().toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Pending"));
    // Three calls that must leave the strip alone: an id already open, an empty one, and text that
    // is no id.
    workspace.openPendingNote(workspaceId(note.id));
    workspace.openPendingNote(QString());
    workspace.openPendingNote(QStringLiteral("not an id"));
    EXPECT_EQ(workspace.openIdTexts(), QStringList{workspaceId(note.id)});
}

TEST(NoteWorkspace, DeletingTheActiveNoteClosesItsTabAndForgetsItsOffset)
{
    WorkspaceHarness harness;
    const QUuid a = harness.storeNote(QStringLiteral("Alpha"));
    const QUuid b = harness.storeNote(QStringLiteral("Beta"));
    const QUuid c = harness.storeNote(QStringLiteral("Gamma"));
    harness.start();
    NoteWorkspaceController &workspace = *harness.workspace;
    // Opens the tabs in the order Alpha, Beta, Gamma. Beta is then selected so that the note
    // deleted is both active and in the middle.
    for (const QUuid &id : {a, b, c})
        workspace.openNote(id);
    workspace.selectTab(b);
    workspace.setViewportOffset(b, 90.0);

    // An id the list lacks asks nothing.
    workspace.requestDeletion(QUuid::createUuid());
    EXPECT_FALSE(workspace.hasPendingDeletion());

    workspace.requestDeletion(b);
    ASSERT_TRUE(workspace.hasPendingDeletion());
    // The title sits between the Unicode characters U+2068 and U+2069, which isolate its writing
    // direction, so a right-to-left title can't reorder the sentence around it.
    EXPECT_EQ(workspace.deletionMessage(), QStringLiteral("\"\u2068Beta\u2069\" and everything in it will be removed."));
    // Cancelling drops the request and leaves all three tabs open.
    workspace.cancelDeletion();
    EXPECT_FALSE(workspace.hasPendingDeletion());
    EXPECT_EQ(workspace.openIdTexts().size(), 3);

    // A new request is needed after the cancelled one, as confirmDeletion() acts on the pending
    // note.
    workspace.requestDeletion(b);
    workspace.confirmDeletion();
    EXPECT_FALSE(workspace.hasPendingDeletion());
    EXPECT_EQ(workspace.openIdTexts(), (QStringList{workspaceId(a), workspaceId(c)}));
    // The usual closing rule applies: Beta was in the middle, so its right neighbour Gamma becomes
    // active.
    EXPECT_EQ(workspace.activeIdText(), workspaceId(c));
    // Checks both ends: the controller has dropped the remembered 90, and the repository no longer
    // has the note.
    EXPECT_FALSE(workspace.viewportOffset(b).has_value());
    EXPECT_FALSE(harness.repository->note(b).has_value());
}

TEST(NoteWorkspace, DeletingPrunesEveryTabWhoseNoteIsGone)
{
    WorkspaceHarness harness;
    const QUuid kept = harness.storeNote(QStringLiteral("Kept"));
    const QUuid deleted = harness.storeNote(QStringLiteral("Deleted"));
    const QUuid vanished = harness.storeNote(QStringLiteral("Vanished"));
    harness.start();
    NoteWorkspaceController &workspace = *harness.workspace;
    // The strip is Vanished, Kept, Deleted. With Vanished selected, neither the active tab nor the
    // deleted one survives.
    for (const QUuid &id : {vanished, kept, deleted})
        workspace.openNote(id);
    workspace.selectTab(vanished);
    // Gone from the store behind the list's back, say by another window.
    harness.repository->deleteNote(vanished);

    workspace.requestDeletion(deleted);
    workspace.confirmDeletion();
    // Confirming one deletion also closes the tab of the note that went missing earlier. With the
    // active tab gone, the one left becomes active.
    EXPECT_EQ(workspace.openIdTexts(), QStringList{workspaceId(kept)});
    EXPECT_EQ(workspace.activeIdText(), workspaceId(kept));
}

TEST(NoteWorkspace, ACreatedNoteOpensAndAFailedOneOpensNoTab)
{
    WorkspaceHarness harness;
    harness.start();
    NoteWorkspaceController &workspace = *harness.workspace;
    // The wording for a workspace without notes. Once notes exist but no page is shown, the text
    // offers to open one as well.
    EXPECT_EQ(workspace.emptyPageText(), QStringLiteral("Create a note to begin."));

    // Takes the first template on offer, so the test depends on no particular template id.
    workspace.createNoteFromTemplate(workspace.templates().first().toMap().value(QStringLiteral("id")).toString());
    ASSERT_EQ(workspace.openIdTexts().size(), 1);
    EXPECT_EQ(workspace.list()->allNotes().size(), 1);
    EXPECT_EQ(workspace.activeIdText(), workspace.openIdTexts().first());

    // From here on writes fail. The next creation must add no tab, since there would be no stored
    // note behind it, and has to leave a status message instead.
    harness.repository->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    workspace.createNote();
    EXPECT_EQ(workspace.openIdTexts().size(), 1);
    EXPECT_FALSE(workspace.list()->statusMessage().value_or(QString()).isEmpty());
}

TEST(NoteWorkspace, OnlyANoteJustCreatedHereIsShownAsNewAndOnlyUntilAnotherIsShown)
{
    WorkspaceHarness harness;
    const QUuid stored = harness.storeNote(QStringLiteral("Stored"));
    harness.start();
    NoteWorkspaceController &workspace = *harness.workspace;
    workspace.openNote(stored);
    EXPECT_FALSE(workspace.activeNoteIsNew()) << "an opened note is no new one";

    workspace.createNote();
    const QString created = workspace.activeIdText();
    EXPECT_TRUE(workspace.activeNoteIsNew());
    // Showing another note ends the new state for good; returning to the created note below
    // doesn't bring it back.
    workspace.selectTab(stored);
    EXPECT_FALSE(workspace.activeNoteIsNew());
    workspace.selectTab(created);
    EXPECT_FALSE(workspace.activeNoteIsNew()) << "back on its tab, the note is one the user has seen";

    workspace.createNoteFromTemplate(workspace.templates().first().toMap().value(QStringLiteral("id")).toString());
    EXPECT_TRUE(workspace.activeNoteIsNew());
    // A failed creation shows no other note, so it must not clear the mark of the one still on
    // screen.
    harness.repository->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    workspace.createNote();
    EXPECT_TRUE(workspace.activeNoteIsNew()) << "a failed creation leaves the template's note shown and new";
}

// One set of five notes goes through the three sort orders, then grouping, then collapsing. Ages
// run from 1 to 5 minutes and differ from the order in which the notes are stored, so an unsorted
// list would fail the first check.
TEST(NoteWorkspace, RowsSortGroupWithUnfiledLastAndCollapse)
{
    WorkspaceHarness harness;
    const QUuid biology = QUuid::createUuid();
    const QUuid chemistry = QUuid::createUuid();
    // Chemistry is listed before Biology on purpose: the headers below come in name order, not in
    // the directory's.
    harness.directory->folders = {{chemistry, QStringLiteral("Chemistry")}, {biology, QStringLiteral("Biology")}};
    harness.repository->setSummaries({
        workspaceSummary(QStringLiteral("loose"), 5),
        workspaceSummary(QStringLiteral("Enzymes"), 1, biology),
        workspaceSummary(QStringLiteral("acids"), 3, chemistry),
        workspaceSummary(QStringLiteral("Cells"), 2, biology),
        workspaceSummary(QStringLiteral("  "), 4),
    });
    harness.start();
    NoteWorkspaceController &workspace = *harness.workspace;

    // Newest first without any setting: Enzymes is 1 minute old, loose 5. The title made of two
    // spaces reads as "Untitled note".
    EXPECT_EQ(harness.rowTexts(), (QStringList{"Enzymes", "Cells", "acids", "Untitled note", "loose"}));
    workspace.setSortOrderText(QStringLiteral("firstEdited"));
    // The exact reverse here, oldest first, because no two dates are equal.
    EXPECT_EQ(harness.rowTexts(), (QStringList{"loose", "Untitled note", "acids", "Cells", "Enzymes"}));
    workspace.setSortOrderText(QStringLiteral("title"));
    // Case is ignored: by character code "acids" would come after "Cells" and "Enzymes". The blank
    // title comes last, where its shown text would also put it.
    EXPECT_EQ(harness.rowTexts(), (QStringList{"acids", "Cells", "Enzymes", "loose", "Untitled note"}));

    workspace.setGroupsByFolder(true);
    // The title order chosen above still holds inside each group. Notes without a folder gather
    // under Unfiled, which comes last whatever the other names are.
    EXPECT_EQ(harness.rowTexts(), (QStringList{"[Biology 2]", "Cells", "Enzymes", "[Chemistry 1]", "acids", "[Unfiled 2]",
                                               "loose", "Untitled note"}));
    EXPECT_EQ(workspace.rows().last().toMap().value(QStringLiteral("kind")), QStringLiteral("note"));
    // Index 5 is the Unfiled header: Biology with two notes fills 0 to 2, Chemistry with one fills
    // 3 and 4.
    EXPECT_EQ(workspace.rows().at(5).toMap().value(QStringLiteral("symbol")), QStringLiteral("tray"));

    // Collapsed groups show their header alone, and stay collapsed while grouping is off.
    workspace.toggleFolderCollapsed(workspaceId(biology));
    // The empty id stands for the Unfiled group, so its two notes disappear from the rows below as
    // well.
    workspace.toggleFolderCollapsed(QString());
    // Headers keep their full count when collapsed: Biology still says 2 with no note beneath it.
    EXPECT_EQ(harness.rowTexts(), (QStringList{"[Biology 2]", "[Chemistry 1]", "acids", "[Unfiled 2]"}));
    workspace.setGroupsByFolder(false);
    workspace.setGroupsByFolder(true);
    // Switching grouping off and on again must not open the Biology group.
    EXPECT_TRUE(workspace.rows().first().toMap().value(QStringLiteral("isCollapsed")).toBool());
    workspace.toggleFolderCollapsed(workspaceId(chemistry));
    EXPECT_EQ(harness.rowTexts(), (QStringList{"[Biology 2]", "[Chemistry 1]", "[Unfiled 2]"}));
    // With all groups collapsed no note is visible, yet the headers are rows, so no empty text
    // appears.
    EXPECT_TRUE(workspace.navigatorEmptyText().isEmpty());
}

// The sort has to be stable. All four dates are equal, so both date orders must leave the list as
// it is, and the oldest-first order can't be made by simply reversing the newest-first one. By
// title, "a" and "A" tie, as do "b" and "B", and each pair keeps its list order.
TEST(NoteWorkspace, EqualDatesAndTitlesKeepTheListOrder)
{
    WorkspaceHarness harness;
    harness.repository->setSummaries({workspaceSummary(QStringLiteral("b")), workspaceSummary(QStringLiteral("B")),
                                      workspaceSummary(QStringLiteral("a")), workspaceSummary(QStringLiteral("A"))});
    harness.start();
    EXPECT_EQ(harness.rowTexts(), (QStringList{"b", "B", "a", "A"}));
    harness.workspace->setSortOrderText(QStringLiteral("firstEdited"));
    EXPECT_EQ(harness.rowTexts(), (QStringList{"b", "B", "a", "A"}));
    harness.workspace->setSortOrderText(QStringLiteral("title"));
    EXPECT_EQ(harness.rowTexts(), (QStringList{"a", "A", "b", "B"}));
}

// Walks one workspace from no notes to a single one, then narrows it by search and by kind. The "x
// of y" count and the text for an empty list have to follow each step.
TEST(NoteWorkspace, CountAndEmptyTextsFollowSearchAndFilters)
{
    WorkspaceHarness harness;
    harness.start();
    NoteWorkspaceController &workspace = *harness.workspace;
    EXPECT_EQ(workspace.countText(), QStringLiteral("0 notes"));
    EXPECT_EQ(workspace.navigatorEmptyText(), QStringLiteral("No notes yet"));

    StudyNoteSummary lecture = workspaceSummary(QStringLiteral("Lecture one"));
    lecture.properties.kind = StudyNoteKind::lecture;
    lecture.tags = {StudyNoteTag::make(QStringLiteral("a")), StudyNoteTag::make(QStringLiteral("b")),
                    StudyNoteTag::make(QStringLiteral("c"))};
    // The list was loaded empty by start(), so the new note counts once reload() has run.
    harness.repository->setSummaries({lecture});
    workspace.reload();
    EXPECT_EQ(workspace.countText(), QStringLiteral("1 note"));
    const QVariantMap row = workspace.rows().first().toMap();
    // A row shows the first two of the three tags, each with a leading "#".
    EXPECT_EQ(row.value(QStringLiteral("tags")).toStringList(), (QStringList{"#a", "#b"}));
    EXPECT_EQ(row.value(QStringLiteral("kindTitle")).toString(), title(StudyNoteKind::lecture));

    // Spaces alone narrow nothing.
    workspace.list()->setSearchTerm(QStringLiteral("   "));
    // Still the plain form without "of", so a blank search term doesn't count as narrowing.
    EXPECT_EQ(workspace.countText(), QStringLiteral("1 note"));
    workspace.list()->setSearchTerm(QStringLiteral("zzz"));
    EXPECT_EQ(workspace.countText(), QStringLiteral("0 of 1 note"));
    // Differs from "No notes yet" above: a note exists, but the search hides it.
    EXPECT_EQ(workspace.navigatorEmptyText(), QStringLiteral("Nothing matches that"));
    // The search has to go before the kinds are tried, or "zzz" would keep the count at 0 whatever
    // the kind.
    workspace.clearSearch();

    // Choosing the checked kind again clears it; "Any" clears it too.
    workspace.chooseKind(rawValue(StudyNoteKind::exercise));
    // The one note is a lecture, so filtering by exercise hides it.
    EXPECT_EQ(workspace.countText(), QStringLiteral("0 of 1 note"));
    workspace.chooseKind(rawValue(StudyNoteKind::exercise));
    EXPECT_FALSE(workspace.list()->hasActiveFilters());
    workspace.chooseKind(rawValue(StudyNoteKind::lecture));
    // Nothing is hidden, yet both numbers show, because the form depends on a filter being set and
    // not on its effect.
    EXPECT_EQ(workspace.countText(), QStringLiteral("1 of 1 note"));
    workspace.chooseKind(QString());
    EXPECT_FALSE(workspace.list()->hasActiveFilters());
}

} // namespace tavrel
