// The properties editor's form: what each commit hands on, the menus' titles and entries, the
// commits as it leaves the screen, and a change from elsewhere arriving while it is open.

#include "Notes/NotePropertiesForm.h"

#include "NoteSidePanelFixture.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavrel {
namespace {

using TextField = NotePropertiesForm::TextField;

// Semester, topic and exam relevance stay unset. Each call builds a fresh value, so the tests use
// it both as the form's input and as the base of what they expect.
StudyNoteProperties propertiesFormStart()
{
    StudyNoteProperties start;
    start.course = QStringLiteral("Biology");
    start.kind = StudyNoteKind::lecture;
    start.status = StudyNoteStatus::inProgress;
    return start;
}

// A form over the given properties that records every value it hands on.
struct RecordedPropertiesForm {
    // Declared before the form because the form's callback writes into it.
    std::vector<StudyNoteProperties> committed;
    std::unique_ptr<NotePropertiesForm> form;

    // The callback keeps a pointer to this object, so the record must stay where it was built. The
    // unique_ptr member and the declared destructor leave it neither copyable nor movable.
    explicit RecordedPropertiesForm(const StudyNoteProperties &properties)
        : form(std::make_unique<NotePropertiesForm>(
              properties, [this](const StudyNoteProperties &value) { committed.push_back(value); }))
    {
    }
    ~RecordedPropertiesForm() { form.reset(); } // its leave commits land while `committed` exists
};

TEST(NotePropertiesForm, EachCommitHandsOnTheTrimmedTextsAndAtMostOneChangedChoice)
{
    // expectedChange works on a fresh copy of the starting properties and the whole value is
    // compared, so a commit that disturbs another property fails too. courseShown is the raw text
    // left in the course field, which may differ from the value committed.
    struct Case {
        const char *name;
        std::function<void(NotePropertiesForm &)> act;
        std::function<void(StudyNoteProperties &)> expectedChange; // applied to the starting properties
        QString courseShown;
    };
    const std::vector<Case> cases{
        {"Return without an edit hands on the properties unchanged",
         [](NotePropertiesForm &form) { form.submit(); }, [](StudyNoteProperties &) {}, QStringLiteral("Biology")},
        {"a course of only spaces and line breaks is none, and the field keeps them",
         [](NotePropertiesForm &form) {
             // Trimming leaves nothing, so the course becomes an unset optional and not an empty
             // string, while the field keeps the four characters as typed.
             form.setCourse(QStringLiteral("  \n "));
             form.submit();
         },
         [](StudyNoteProperties &value) { value.course.reset(); }, QStringLiteral("  \n ")},
        {"spaces around a word are trimmed from the value only",
         [](NotePropertiesForm &form) {
             form.setTopic(QStringLiteral("  Mitosis  "));
             form.submit();
         },
         [](StudyNoteProperties &value) { value.topic = QStringLiteral("Mitosis"); }, QStringLiteral("Biology")},
        {"a cleared field is none",
         [](NotePropertiesForm &form) {
             form.setCourse(QString());
             form.submit();
         },
         [](StudyNoteProperties &value) { value.course.reset(); }, QString()},
        {"choosing the current kind still commits",
         [](NotePropertiesForm &form) { form.chooseKind(QStringLiteral("lecture")); }, [](StudyNoteProperties &) {},
         QStringLiteral("Biology")},
        {"a status goes up with an unsubmitted course",
         [](NotePropertiesForm &form) {
             // Setting the text commits nothing by itself. The status choice then makes the single
             // commit, which carries both the new course and the new status.
             form.setCourse(QStringLiteral("Chemistry"));
             form.chooseStatus(QStringLiteral("completed"));
         },
         [](StudyNoteProperties &value) {
             value.course = QStringLiteral("Chemistry");
             value.status = StudyNoteStatus::completed;
         },
         QStringLiteral("Chemistry")},
        {"— clears the kind", [](NotePropertiesForm &form) { form.chooseKind(QString()); },
         [](StudyNoteProperties &value) { value.kind.reset(); }, QStringLiteral("Biology")},
        {"an exam relevance is set", [](NotePropertiesForm &form) { form.chooseExamRelevance(QStringLiteral("high")); },
         [](StudyNoteProperties &value) { value.examRelevance = StudyNoteExamRelevance::high; },
         QStringLiteral("Biology")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new form for each case. Its leave commits come when it is destroyed at the end of the
        // round, after the checks, so they do not disturb the count of one.
        RecordedPropertiesForm recorded(propertiesFormStart());
        testCase.act(*recorded.form);
        StudyNoteProperties expected = propertiesFormStart();
        testCase.expectedChange(expected);
        // An assertion and not an expectation, because the next line reads the first element.
        ASSERT_EQ(recorded.committed.size(), 1U);
        EXPECT_EQ(recorded.committed[0], expected);
        EXPECT_EQ(recorded.form->course(), testCase.courseShown);
    }
}

TEST(NotePropertiesForm, UnknownMenuValuesAndAStatusOfNoneCommitNothing)
{
    RecordedPropertiesForm recorded(propertiesFormStart());
    // An empty choice means none for the kind, but a status has no such state, so here it is
    // dropped.
    recorded.form->chooseStatus(QString());
    // A word that names no kind is ignored; it does not clear the kind as the empty string would.
    recorded.form->chooseKind(QStringLiteral("poem"));
    EXPECT_TRUE(recorded.committed.empty());
}

TEST(NotePropertiesForm, EmptyPropertiesShowEmptyFieldsAndDashesAndStatusHasNoDash)
{
    NotePropertiesForm form(StudyNoteProperties::empty(), [](const StudyNoteProperties &) {});
    EXPECT_EQ(form.course(), QString());
    EXPECT_EQ(form.semester(), QString());
    EXPECT_EQ(form.topic(), QString());
    EXPECT_EQ(form.kindTitle(), QStringLiteral("—"));
    // The status is not optional: empty properties still have one, and its title is New where the
    // other two menus show a dash.
    EXPECT_EQ(form.statusTitle(), QStringLiteral("New"));
    EXPECT_EQ(form.examRelevanceTitle(), QStringLiteral("—"));

    // Turns a menu into a plain list with a bar for each divider, so one comparison checks the
    // titles, their order and where the divider stands.
    const auto titles = [](const QVariantList &entries) {
        QStringList shown;
        for (const QVariant &entry : entries)
            shown.append(entry.toMap().value("isDivider").toBool() ? QStringLiteral("|")
                                                                   : entry.toMap().value("title").toString());
        return shown;
    };
    EXPECT_EQ(titles(NotePropertiesForm::kindChoices()),
              (QStringList{"—", "|", "Lecture", "Exercise", "Summary", "Formula", "Definition", "Research", "Exam"}));
    EXPECT_EQ(titles(NotePropertiesForm::statusChoices()), (QStringList{"New", "In progress", "Reviewed", "Completed"}));
    EXPECT_EQ(titles(NotePropertiesForm::examRelevanceChoices()), (QStringList{"—", "|", "Low", "Medium", "High"}));
}

TEST(NotePropertiesForm, LeavingTheScreenCommitsOncePerTextRow)
{
    // The vector is declared outside the inner block so that it outlives the form, whose
    // destructor makes the commits.
    std::vector<StudyNoteProperties> untouched;
    {
        NotePropertiesForm form(propertiesFormStart(),
                                [&untouched](const StudyNoteProperties &value) { untouched.push_back(value); });
    }
    // Course, semester and topic each commit on leaving, edited or not, which gives three equal
    // values here.
    EXPECT_EQ(untouched, std::vector<StudyNoteProperties>(3, propertiesFormStart()));

    std::vector<StudyNoteProperties> edited;
    {
        NotePropertiesForm form(propertiesFormStart(),
                                [&edited](const StudyNoteProperties &value) { edited.push_back(value); });
        // The trailing space is typed on purpose: the leave commits trim as a submit does.
        form.setSemester(QStringLiteral("Spring 2026 "));
    }
    StudyNoteProperties expected = propertiesFormStart();
    expected.semester = QStringLiteral("Spring 2026");
    // Each of the three commits carries all the texts, so the new semester is in every one and not
    // just in the one from its own row.
    EXPECT_EQ(edited, std::vector<StudyNoteProperties>(3, expected));
}

TEST(NotePropertiesForm, AChoiceTakesTheOtherChoicesFromThePropertiesAsHandedIn)
{
    RecordedPropertiesForm recorded(propertiesFormStart());
    // This commits exam with the status still in progress, but the form's own base stays at
    // lecture until setProperties brings a new one.
    recorded.form->chooseKind(QStringLiteral("exam"));
    // Not handed back in: the status choice still carries the old kind.
    recorded.form->chooseStatus(QStringLiteral("reviewed"));
    ASSERT_EQ(recorded.committed.size(), 2U);
    // Lecture, not exam: a choice changes one property of the base and does not build on the
    // commit before it. A caller that wants both changes has to hand the first result back in.
    EXPECT_EQ(recorded.committed[1].kind, StudyNoteKind::lecture);
    EXPECT_EQ(recorded.committed[1].status, StudyNoteStatus::reviewed);
}

TEST(NotePropertiesForm, NewPropertiesMoveTheMenusAndTheUntouchedTextsButNotTheEditedOnes)
{
    RecordedPropertiesForm recorded(propertiesFormStart());
    // Typing marks the topic as edited, and that decides below which texts follow the arriving
    // properties.
    recorded.form->setTopic(QStringLiteral("Cells"));

    // The arriving value changes the course, the topic and the kind, so it meets one untouched
    // text, one edited text and one menu.
    StudyNoteProperties arrived = propertiesFormStart();
    arrived.course = QStringLiteral("Genetics");
    arrived.topic = QStringLiteral("Meiosis");
    arrived.kind = StudyNoteKind::summary;
    recorded.form->setProperties(arrived);
    EXPECT_EQ(recorded.form->kindTitle(), QStringLiteral("Summary"));
    EXPECT_EQ(recorded.form->course(), QStringLiteral("Genetics")) << "left alone, so it follows";
    EXPECT_EQ(recorded.form->topic(), QStringLiteral("Cells")) << "typed, so it stays";

    recorded.form->submit();
    // The submit starts from the arrived properties and lays the texts over them: Genetics and
    // summary come through, while the typed Cells replaces Meiosis.
    StudyNoteProperties expected = arrived;
    expected.topic = QStringLiteral("Cells");
    ASSERT_EQ(recorded.committed.size(), 1U);
    EXPECT_EQ(recorded.committed[0], expected);
}

// Over the real session: another device's course arrives while the editor is open and untouched;
// closing the editor (three commits) keeps it, where committing the seeded texts would put the old
// course back.
class NotePropertiesFormSessionTest : public ::testing::Test, public testing::NoteSidePanelFixture {};

TEST_F(NotePropertiesFormSessionTest, AnotherDevicesChangeSurvivesClosingTheEditor)
{
    const QUuid noteID = storeNote(QStringLiteral("Cells"), {}, {}, propertiesFormStart());
    OpenNote note = open(noteID);
    // Created after the opened note, so on an early exit from the test the form is destroyed first
    // and its leave commits still find the session.
    auto form = std::make_unique<NotePropertiesForm>();
    form->setSession(note.session.get());
    EXPECT_EQ(form->course(), QStringLiteral("Biology"));
    // Typed but not submitted, so only the commits on closing can bring it to the store.
    form->setTopic(QStringLiteral("Division"));

    // Another device's edit arrives: the properties and a paragraph (the session follows the store
    // when the note's blocks moved).
    StudyNote elsewhere = notes->note(noteID).value();
    elsewhere.properties.course = QStringLiteral("Genetics");
    elsewhere.properties.status = StudyNoteStatus::reviewed;
    notes->saveNote(elsewhere);
    // A key between the last block's key and no upper bound sorts after every block there is, so
    // the new paragraph is appended.
    const FractionalOrderKey last = notes->document(noteID)->blocks().last().orderKey;
    notes->applyBlockOperations(
        {StudyNoteBlockOperation::insert(StudyNoteBlock{noteID, FractionalOrderKey::between(last, std::nullopt),
                                                        testing::paragraphBlock(QUuid::createUuid(), "Added elsewhere."),
                                                        clock->now()})},
        noteID);
    settle();
    // Checked before the form, so that a failure tells whether the session or the form missed the
    // change.
    ASSERT_EQ(note.session->properties().course, QStringLiteral("Genetics")) << "the session follows the store";
    EXPECT_EQ(form->course(), QStringLiteral("Genetics"));
    EXPECT_EQ(form->statusTitle(), QStringLiteral("Reviewed"));

    // Destroying the form makes its three commits. The untouched course now holds Genetics, so
    // they write that back along with the typed topic, and the arrived status stays.
    form.reset();
    const StudyNoteProperties stored = notes->note(noteID)->properties;
    EXPECT_EQ(stored.course, QStringLiteral("Genetics"));
    EXPECT_EQ(stored.status, StudyNoteStatus::reviewed);
    EXPECT_EQ(stored.topic, QStringLiteral("Division"));
    settle();
}

} // namespace
} // namespace tavrel
