/*
 * Checks NotesListViewModel against an in-memory note repository and a fixed clock, so that
 * expected titles, orders and timestamps are known in advance. Tests put summaries straight into
 * the repository, let the view model read them, and then compare its filtered list, choices,
 * folder groups and status message. A list built without a loader reads the repository inside the
 * call; one built with a loader goes through held reads, which finish when the test says so and in
 * the order it needs. The wrapping repository fails the second half of a two-step write, to show
 * what the first half leaves behind.
 */
#include "ViewModels/Notes/NotesListViewModel.h"

#include "Foundation/SyncEditBaseline.h"
#include "LibraryViewModelFixtures.h"
#include "Notes/StudyNoteLinkDirectory.h"
#include "Notes/StudyNoteRepository.h"
#include "Notes/StudyNoteTemplate.h"
#include "SignalCounter.h"
#include "ViewModels/Notes/StudyNoteSummaryRecord.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>

namespace tavrel {
namespace {

using library_fixtures::HeldReads;
using signal_testing::SignalCounter;

// The text ends in Z, so this is a UTC instant and the machine's time zone has no effect on it.
// Summaries and view model clocks both use it, which lets timestamps be compared for equality.
// Since listed notes all carry the same updatedAt, no expected order in these tests comes from
// differing dates.
const QDateTime notesListTestNow = QDateTime::fromString(QStringLiteral("2026-05-04T10:00:00.000Z"), Qt::ISODateWithMs);

// Builds a summary alone, with no stored note or document behind it. The id is random on each
// call, so two summaries with the same title still count as two notes, and tests identify them by
// title.
StudyNoteSummary listedNote(const QString &title, std::optional<QUuid> folderID = std::nullopt,
                            QList<QString> tagNames = {}, StudyNoteProperties properties = StudyNoteProperties::empty())
{
    StudyNoteSummary summary;
    summary.id = QUuid::createUuid();
    summary.title = title;
    summary.folderID = folderID;
    summary.updatedAt = notesListTestNow;
    for (const QString &name : tagNames)
        summary.tags.append(StudyNoteTag::make(name));
    summary.properties = std::move(properties);
    return summary;
}

// Starts from the empty properties, so whatever has no parameter here keeps its empty value. A
// nullopt course or kind means the note has none, which differs from an empty text.
StudyNoteProperties notesListProperties(std::optional<QString> course, std::optional<StudyNoteKind> kind = std::nullopt,
                                        StudyNoteStatus status = StudyNoteStatus::new_)
{
    StudyNoteProperties properties = StudyNoteProperties::empty();
    properties.course = std::move(course);
    properties.kind = kind;
    properties.status = status;
    return properties;
}

// Keeps the order of the notes, so comparing two title lists checks membership and order together
// and prints readable text on failure.
QList<QString> listedTitles(const QList<StudyNoteSummary> &notes)
{
    QList<QString> titles;
    for (const StudyNoteSummary &note : notes)
        titles.append(note.title);
    return titles;
}

// Hands back the folders exactly as given, unsorted and with repeated ids, so that sorting and the
// handling of duplicates are left to the code under test.
class FixedFolderDirectory final : public StudyNoteLinkDirectory {
public:
    explicit FixedFolderDirectory(QList<StudyNoteLinkTarget> folders) : m_folders(std::move(folders)) {}
    [[nodiscard]] QList<StudyNoteLinkTarget> folderTargets() const override { return m_folders; }
    [[nodiscard]] QList<StudyNoteLinkTarget> deckTargets() const override { return {}; }

private:
    QList<StudyNoteLinkTarget> m_folders;
};

// The in-memory store whose block edits alone can be made to fail.
class BlockEditFailingNoteRepository final : public StudyNoteRepository {
public:
    // Calls are forwarded here, so a test can still read what was stored before a later step
    // failed.
    InMemoryStudyNoteRepository inner;
    // Looked at on each block edit, so a test can switch the failure off halfway and try again on
    // the same store.
    bool failBlockEdits = false;

    using StudyNoteRepository::noteSummaries;
    [[nodiscard]] QList<StudyNoteSummary> noteSummaries() const override { return inner.noteSummaries(); }
    [[nodiscard]] std::optional<StudyNote> note(const QUuid &id) const override { return inner.note(id); }
    [[nodiscard]] std::optional<StudyNoteDocument> document(const QUuid &noteID) const override
    {
        return inner.document(noteID);
    }
    void createNote(const StudyNote &note) override { inner.createNote(note); }
    void saveNote(const StudyNote &note, const std::optional<SyncEditBaseline> &baseline) override
    {
        inner.saveNote(note, baseline);
    }
    void deleteNote(const QUuid &id) override { inner.deleteNote(id); }
    void applyBlockOperations(const QList<StudyNoteBlockOperation> &operations, const QUuid &noteID) override
    {
        // The throw comes before the inner store is touched: a failed edit leaves the stored
        // blocks as they were, while a note created earlier stays.
        if (failBlockEdits)
            throw StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed);
        inner.applyBlockOperations(operations, noteID);
    }
    [[nodiscard]] std::optional<SyncEditBaseline> editBaseline(const QUuid &noteID) const override
    {
        return inner.editBaseline(noteID);
    }
    [[nodiscard]] std::shared_ptr<StudyNoteChangeObservation> observeChanges(const QUuid &noteID,
                                                                            std::function<void()> handler) override
    {
        return inner.observeChanges(noteID, std::move(handler));
    }
};

class NotesListViewModelTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one starts with an empty store. It is
    // shared, so several lists made in one test see the same notes.
    std::shared_ptr<InMemoryStudyNoteRepository> repository = std::make_shared<InMemoryStudyNoteRepository>();

    // With the default empty loader, load results come from the repository itself. Pass a loader
    // to control when a read finishes and what it returns.
    [[nodiscard]] std::unique_ptr<NotesListViewModel> makeList(NotesListViewModel::Scope scope =
                                                                   NotesListViewModel::Scope::allNotes(),
                                                               NotesListViewModel::Loader loader = {})
    {
        return std::make_unique<NotesListViewModel>(repository, std::move(scope), [] { return notesListTestNow; },
                                                    std::move(loader));
    }
};

// Blankness is judged without the surrounding white space, but the shown text is not trimmed: "
// Cells  " keeps its four spaces, while a null title and one of spaces, newline and tab both fall
// back to the placeholder.
TEST(StudyNoteDisplayTitle, BlankTitlesShowUntitledAndOthersShowUnchanged)
{
    const struct {
        QString title;
        QString shown;
    } cases[] = {
        {QString(), QStringLiteral("Untitled note")},
        {QStringLiteral("   "), QStringLiteral("Untitled note")},
        {QStringLiteral(" \n\t"), QStringLiteral("Untitled note")},
        {QStringLiteral("  Cells  "), QStringLiteral("  Cells  ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(displayTitle(listedNote(c.title)), c.shown);
    }
}

// The three notes differ in one respect per filter: Algebra has course "math" and a kind, Geometry
// has course "Math" and status reviewed, and Cells has neither course nor kind. A filter that
// ignored case or let missing values through would list the wrong titles.
TEST_F(NotesListViewModelTest, FiltersCombineSearchTagsKindStatusAndExactCourse)
{
    StudyNoteSummary algebra = listedNote(QStringLiteral("Algebra"), std::nullopt,
                                          {QStringLiteral("exam"), QStringLiteral("math")},
                                          notesListProperties(QStringLiteral("math"), StudyNoteKind::lecture));
    StudyNoteSummary geometry = listedNote(QStringLiteral("Geometry"), std::nullopt, {QStringLiteral("math")},
                                           notesListProperties(QStringLiteral("Math"), std::nullopt,
                                                               StudyNoteStatus::reviewed));
    StudyNoteSummary cells = listedNote(QStringLiteral("Cells"), std::nullopt, {QStringLiteral("exam")});
    repository->setSummaries({algebra, geometry, cells});
    auto list = makeList();
    list->reload();
    EXPECT_TRUE(list->hasLoadedNotes());

    // A search of spaces alone must behave like no search; taken literally it would match none of
    // the three titles.
    list->setSearchTerm(QStringLiteral("   "));
    EXPECT_EQ(list->notes().size(), 3);
    EXPECT_FALSE(list->hasActiveFilters());

    // Several tags must all be present. Algebra carries exam and math, Geometry just math and
    // Cells just exam, so one note remains of three.
    list->toggleTag(QStringLiteral("exam"));
    list->toggleTag(QStringLiteral("math"));
    EXPECT_EQ(listedTitles(list->notes()), QList<QString>{QStringLiteral("Algebra")});
    EXPECT_TRUE(list->hasActiveFilters());
    // Toggling a chosen tag again removes it. With math alone left, Geometry comes back and Cells
    // drops out.
    list->toggleTag(QStringLiteral("exam"));
    EXPECT_EQ(listedTitles(list->notes()), (QList<QString>{QStringLiteral("Algebra"), QStringLiteral("Geometry")}));
    list->clearFilters();

    // Each row sets one filter through its own setter, starting from an unfiltered list, so a
    // wrong result points to that filter.
    const struct {
        const char *name;
        std::function<void(NotesListViewModel &)> set;
        QList<QString> listed;
    } cases[] = {
        {"a kind hides notes without one", [](NotesListViewModel &l) { l.setKindFilter(StudyNoteKind::lecture); },
         {QStringLiteral("Algebra")}},
        {"status new lists never-changed notes",
         [](NotesListViewModel &l) { l.setStatusFilter(StudyNoteStatus::new_); },
         {QStringLiteral("Algebra"), QStringLiteral("Cells")}},
        {"a course matches case-sensitively", [](NotesListViewModel &l) { l.setCourseFilter(QStringLiteral("Math")); },
         {QStringLiteral("Geometry")}},
        {"search text looks at titles", [](NotesListViewModel &l) { l.setSearchTerm(QStringLiteral(" cell ")); },
         {QStringLiteral("Cells")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.set(*list);
        EXPECT_EQ(listedTitles(list->notes()), c.listed);
        // Two resets are needed, because clearFilters leaves the search text alone and a search
        // from one row would otherwise narrow the next.
        list->clearFilters();
        list->setSearchTerm(QString());
    }

    // Clearing the filters keeps the search text, and an unchanged list publishes nothing.
    list->setSearchTerm(QStringLiteral("geo"));
    list->setCourseFilter(QStringLiteral("Math"));
    // The counter is attached after the two setters, so their own signals are not counted. Both
    // "geo" and course "Math" select Geometry alone, so dropping the course leaves the list equal
    // and nothing should be published.
    SignalCounter published(list.get(), &NotesListViewModel::notesChanged);
    list->clearFilters();
    EXPECT_EQ(list->searchTerm(), QStringLiteral("geo"));
    EXPECT_FALSE(list->hasActiveFilters());
    EXPECT_EQ(listedTitles(list->notes()), QList<QString>{QStringLiteral("Geometry")});
    EXPECT_EQ(published.count(), 0);
}

// Four notes lie in the folder and one outside it. Course choices must come from the four, while
// tag choices must also cover the fifth.
TEST_F(NotesListViewModelTest, ChoicesComeFromTheLoadedNotesAndTheWholeDataScope)
{
    const QUuid folder = QUuid::createUuid();
    repository->setSummaries({
        listedNote(QStringLiteral("a"), folder, {QStringLiteral("Exam")}, notesListProperties(QStringLiteral("Course 10"))),
        listedNote(QStringLiteral("b"), folder, {}, notesListProperties(QStringLiteral("course 10"))),
        listedNote(QStringLiteral("c"), folder, {}, notesListProperties(QStringLiteral("Course 9"))),
        listedNote(QStringLiteral("d"), folder, {}, notesListProperties(QStringLiteral("Course 9"))),
        listedNote(QStringLiteral("e"), std::nullopt, {QStringLiteral("elsewhere"), QStringLiteral("exam")},
                   notesListProperties(QStringLiteral("Outside"))),
    });
    auto list = makeList(NotesListViewModel::Scope::folder(folder));
    list->reload();
    EXPECT_EQ(list->allNotes().size(), 4);
    const QList<QString> courses = list->availableCourses();
    // Four notes give three courses: the two equal "Course 9" entries collapse, while "Course 10"
    // and "course 10" stay apart because the course filter is case-sensitive. "Outside" belongs to
    // the note beyond the folder and is missing.
    ASSERT_EQ(courses.size(), 3);
    // Digits are compared as numbers. Plain character order would put "Course 10" first, as "1"
    // sorts before "9".
    EXPECT_EQ(courses[0], QStringLiteral("Course 9"));
    // Their relative order is left open, since the two names differ just in case.
    EXPECT_TRUE(courses.contains(QStringLiteral("Course 10")) && courses.contains(QStringLiteral("course 10")));

    const QList<StudyNoteTag> tags = list->availableTags();
    // "Exam" and "exam" count as one tag, unlike courses. "elsewhere" is used by the outside note
    // alone, so its presence shows that the folder scope does not limit the tags.
    ASSERT_EQ(tags.size(), 2);
    EXPECT_EQ(tags[0], StudyNoteTag::make(QStringLiteral("Exam")));
    EXPECT_EQ(tags[1].normalizedName, QStringLiteral("elsewhere"));

    // A snapshot cut down to a folder keeps the data scope's tags.
    const NotesListViewModel::LoadedNotes all{repository->noteSummaries(), {StudyNoteTag::make(QStringLiteral("x"))}};
    // No summary carries the tag x, so it can be in the result just by being copied over, not by
    // being collected again from the notes.
    const NotesListViewModel::LoadedNotes part = all.restricted(NotesListViewModel::Scope::folder(folder));
    EXPECT_EQ(part.summaries.size(), 4);
    EXPECT_EQ(part.tags, all.tags);
    EXPECT_EQ(all.restricted(NotesListViewModel::Scope::allNotes()), all);
}

// Groups are built from the notes that pass the filters, not from the directory, and a folder id
// the directory does not know sends its notes to the unfiled group.
TEST_F(NotesListViewModelTest, FolderGroupsFollowTheFilteredListWithUnfiledLast)
{
    const QUuid nine = QUuid::createUuid();
    const QUuid ten = QUuid::createUuid();
    const QUuid archived = QUuid::createUuid();
    // The order is deliberately wrong and one id appears twice: the groups must be sorted by name,
    // with 9 before 10, and the first name given for an id must win over the later one.
    const FixedFolderDirectory directory({{ten, QStringLiteral("Week 10")},
                                          {nine, QStringLiteral("Week 9")},
                                          {nine, QStringLiteral("Shadowed name")}});
    repository->setSummaries({
        listedNote(QStringLiteral("t1"), ten, {QStringLiteral("x")}),
        listedNote(QStringLiteral("n1"), nine),
        listedNote(QStringLiteral("gone"), archived),
        listedNote(QStringLiteral("t2"), ten),
        listedNote(QStringLiteral("loose")),
    });
    auto list = makeList();
    // Nothing has been read yet, so there is not even an empty unfiled group.
    EXPECT_TRUE(list->folderGroups(directory).isEmpty());
    list->reload();

    QList<NoteFolderGroup> groups = list->folderGroups(directory);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].name, QStringLiteral("Week 9"));
    EXPECT_EQ(groups[1].id, ten);
    EXPECT_EQ(listedTitles(groups[1].notes), (QList<QString>{QStringLiteral("t1"), QStringLiteral("t2")}));
    // The unfiled group is recognised by its missing id, not by its name, which a real folder
    // could also bear.
    EXPECT_EQ(groups[2].id, std::nullopt);
    EXPECT_EQ(groups[2].name, QStringLiteral("Unfiled"));
    // "gone" has a folder id, but the directory lacks that folder, so it is listed beside "loose",
    // which has none. No note disappears because its folder did.
    EXPECT_EQ(listedTitles(groups[2].notes), (QList<QString>{QStringLiteral("gone"), QStringLiteral("loose")}));

    // Unfiled stays last after a name that sorts later; a filter can remove a folder and the unfiled group.
    const FixedFolderDirectory zoo({{ten, QStringLiteral("Zoo")}});
    // Only t1 has the tag x, so the unfiled group has no notes left and is omitted instead of
    // being shown empty.
    list->toggleTag(QStringLiteral("x"));
    groups = list->folderGroups(zoo);
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].name, QStringLiteral("Zoo"));
    list->clearFilters();
    groups = list->folderGroups(zoo);
    // This directory knows just one folder, so n1 joins "gone" and "loose" as unfiled.
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[1].name, QStringLiteral("Unfiled"));
}

// The scope decides where a new note is filed: a folder scope passes on its folder, the scope of
// all notes leaves the folder unset.
TEST_F(NotesListViewModelTest, CreatedNotesAreFiledByScopeAndFailuresKeepTheList)
{
    const QUuid folder = QUuid::createUuid();
    auto inFolder = makeList(NotesListViewModel::Scope::folder(folder));
    const std::optional<QUuid> filed = inFolder->createNote();
    ASSERT_TRUE(filed);
    EXPECT_EQ(repository->note(*filed)->folderID, folder);
    EXPECT_EQ(repository->note(*filed)->createdAt, notesListTestNow);
    EXPECT_EQ(inFolder->notes().size(), 1); // reloaded at once without a loader

    auto everything = makeList();
    const std::optional<QUuid> loose = everything->createNote();
    ASSERT_TRUE(loose);
    EXPECT_EQ(repository->note(*loose)->folderID, std::nullopt);
    EXPECT_EQ(repository->note(*loose)->properties, StudyNoteProperties::empty());

    // The failure stays in force until it is reset to nullopt, so it covers the two creations and
    // the deletion that follow.
    repository->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    // Attached after the successful creation, whose reload would otherwise be counted. A count of
    // zero then means that no failed action republished the list.
    SignalCounter published(everything.get(), &NotesListViewModel::notesChanged);
    EXPECT_EQ(everything->createNote(), std::nullopt);
    EXPECT_EQ(everything->statusMessage(), QStringLiteral("The note could not be created."));
    EXPECT_EQ(everything->createNoteFromTemplate(StudyNoteTemplate::lecture()), std::nullopt);
    everything->deleteNote(*loose);
    EXPECT_EQ(everything->statusMessage(), QStringLiteral("The note could not be deleted."));
    EXPECT_EQ(published.count(), 0);

    repository->setWriteFailure(std::nullopt);
    everything->deleteNote(*loose);
    // A successful action also clears the message of the failure before it.
    EXPECT_EQ(everything->statusMessage(), std::nullopt);
    EXPECT_FALSE(repository->note(*loose));
    // Two notes had been created, one by each list, and one is now deleted. The list in the scope
    // of all notes also shows the note filed in the folder.
    EXPECT_EQ(everything->notes().size(), 1);
}

// A template note is stored in two writes, first the note and then its blocks. The second half of
// the test fails the later write alone.
TEST_F(NotesListViewModelTest, TemplatesWriteTheirOutlineAndAFailedBlockWriteLeavesAnEmptyNote)
{
    const StudyNoteTemplate &lecture = StudyNoteTemplate::lecture();
    auto list = makeList();
    const std::optional<QUuid> created = list->createNoteFromTemplate(lecture);
    ASSERT_TRUE(created);
    const std::optional<StudyNoteDocument> document = repository->document(*created);
    ASSERT_TRUE(document);
    // The outline yields one block per entry, and the blocks are stamped with the injected clock,
    // not with the system time.
    EXPECT_EQ(document->blocks().size(), lecture.outline.size());
    EXPECT_EQ(document->note().properties, lecture.initialProperties());
    for (const StudyNoteBlock &block : document->blocks())
        EXPECT_EQ(block.updatedAt, notesListTestNow);

    auto failing = std::make_shared<BlockEditFailingNoteRepository>();
    failing->failBlockEdits = true;
    // Built by hand because makeList is tied to the fixture's own repository.
    NotesListViewModel failingList(failing, NotesListViewModel::Scope::allNotes(), [] { return notesListTestNow; });
    EXPECT_EQ(failingList.createNoteFromTemplate(lecture), std::nullopt);
    EXPECT_EQ(failingList.statusMessage(), QStringLiteral("The note could not be created."));
    EXPECT_TRUE(failingList.notes().isEmpty()); // no reload after a failure
    const QList<StudyNoteSummary> stored = failing->noteSummaries();
    // The note had been created before the block edit threw and is not taken back, so the store
    // holds one note without blocks although the caller got nullopt.
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].blockCount, 0);

    failing->failBlockEdits = false;
    EXPECT_TRUE(failingList.createNoteFromTemplate(lecture));
    EXPECT_EQ(failingList.statusMessage(), std::nullopt);
}

// Tells the two sources apart by title: "stored" comes from the repository, "from the loader" from
// a held read. The title in the list thus shows which result was applied last.
TEST_F(NotesListViewModelTest, OnlyTheNewestOffMainLoadApplies)
{
    repository->setSummaries({listedNote(QStringLiteral("stored"))});
    const NotesListViewModel::LoadedNotes snapshot{{listedNote(QStringLiteral("from the loader"))},
                                                   {StudyNoteTag::make(QStringLiteral("loaded"))}};
    // The lambda refers to the snapshot, which is declared first and so outlives the reads.
    HeldReads<NotesListViewModel::LoadedNotes> reads([&] { return snapshot; });
    auto list = makeList(NotesListViewModel::Scope::allNotes(), reads.reader());

    int finished = 0;
    QCoro::connect(list->loadIfNeeded(), list.get(), [&] { ++finished; });
    QCoro::connect(list->loadIfNeeded(), list.get(), [&] { ++finished; });
    // The second call joins the load under way. One read serves both callers, and both are resumed
    // when it finishes.
    EXPECT_EQ(reads.started, 1);
    reads.finishOldest();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(listedTitles(list->notes()), QList<QString>{QStringLiteral("from the loader")});
    EXPECT_EQ(list->availableTags(), snapshot.tags);

    // A refresh overtaken by a reload, or by a scheduled reload, is dropped.
    QCoro::connect(list->refresh(), list.get(), [] {});
    // reload reads the repository directly even though a loader is set, so it completes here while
    // the refresh is still held.
    list->reload();
    reads.finishOldest();
    EXPECT_EQ(listedTitles(list->notes()), QList<QString>{QStringLiteral("stored")});

    QCoro::connect(list->refresh(), list.get(), [] {});
    list->scheduleReload();
    // One first load, two refreshes and one scheduled reload make four reads. Unlike reload,
    // scheduleReload goes through the loader.
    EXPECT_EQ(reads.started, 4);
    // This finishes the third read, the refresh that was overtaken. Its result must be thrown
    // away, or old data could replace newer data. The next call finishes the fourth, which is the
    // newest and is applied.
    reads.finishOldest();
    EXPECT_EQ(listedTitles(list->notes()), QList<QString>{QStringLiteral("stored")});
    reads.finishOldest();
    EXPECT_EQ(listedTitles(list->notes()), QList<QString>{QStringLiteral("from the loader")});
}

// A read that answers nullopt leaves the list unloaded, yet it counts as the first load.
// loadIfNeeded therefore cannot decide by hasLoadedNotes alone, or it would start a second read
// here.
TEST_F(NotesListViewModelTest, ADroppedFirstLoadIsNotRetried)
{
    HeldReads<NotesListViewModel::LoadedNotes> reads([] { return std::nullopt; });
    auto list = makeList(NotesListViewModel::Scope::allNotes(), reads.reader());
    QCoro::connect(list->load(), list.get(), [] {});
    reads.finishOldest();
    EXPECT_FALSE(list->hasLoadedNotes());
    QCoro::connect(list->loadIfNeeded(), list.get(), [] {});
    EXPECT_EQ(reads.started, 1);
}

TEST_F(NotesListViewModelTest, RowsShowTheDisplayTitle)
{
    repository->setSummaries({listedNote(QStringLiteral(" "))});
    auto list = makeList();
    list->reload();
    // The property is looked up by its name at run time, so a renamed property still compiles and
    // gives an empty list; the size check then stops the test before the first row is read.
    const QVariantList rows = list->property("notes").toList();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].value<StudyNoteSummaryRecord>().displayTitleText(), QStringLiteral("Untitled note"));
}

} // namespace
} // namespace tavrel
