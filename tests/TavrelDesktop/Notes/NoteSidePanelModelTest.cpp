// What the note inspector reads, over the real editor session and cards view model on the in-memory
// stores: study figures, property rows, tags and suggestions, the outline, links and backlinks, and
// when the link graph is read again.

#include "Notes/NoteSidePanelModel.h"

#include "Foundation/Uuid.h"

#include "NoteSidePanelFixture.h"
#include "SignalCounter.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::headingBlock;
using testing::NoteSidePanelCardState;
using testing::paragraphBlock;

// Reads one key from each row as text, so numbers and flags compare as "10" or "true" and a
// missing key gives an empty string. The resulting list checks the count and the order of the rows
// in one comparison.
QStringList inspectorField(const QVariantList &items, const char *key)
{
    QStringList values;
    for (const QVariant &item : items)
        values.append(item.toMap().value(QString::fromLatin1(key)).toString());
    return values;
}

class NoteSidePanelModelTest : public ::testing::Test, public testing::NoteSidePanelFixture {
protected:
    // Runs after the test's own models and sessions are gone but while the fixture's stores still
    // exist.
    void TearDown() override { settle(); }

    // The note open in an inspector that has come on screen.
    struct Shown {
        // Declared before the model so that it is destroyed after it: the model is built on raw
        // pointers to this note's session and cards.
        OpenNote note;
        std::unique_ptr<NoteSidePanelModel> model;
    };
    // Opens the note and refreshes once, which stands for the inspector coming on screen.
    // Returning the pair moves only the owning pointers; the session and the cards stay at their
    // addresses, so the model's pointers remain good.
    Shown show(const QUuid &noteID)
    {
        Shown shown{open(noteID), nullptr};
        shown.model = std::make_unique<NoteSidePanelModel>(shown.note.session.get(), shown.note.cards.get());
        shown.model->refresh();
        return shown;
    }
};

TEST(NoteSidePanelFigures, TheMasteredPercentageIsAWholeNumberOfMasteredTimes100OverCards)
{
    // The quotient is cut, not rounded: 2 of 3 is 200 / 3 = 66. Without cards the text is empty,
    // not "0%", which is kept for a note that has cards and none mastered.
    struct Case {
        std::int64_t mastered;
        std::int64_t cards;
        const char *shown;
    };
    // 29 of 100 and 57 of 100 are the cases a floating-point quotient gets wrong (28%, 56%).
    const Case cases[] = {{0, 0, ""},      {0, 3, "0%"},     {1, 3, "33%"},     {2, 3, "66%"},
                          {3, 3, "100%"}, {29, 100, "29%"}, {57, 100, "57%"}, {1, 7, "14%"}};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.shown);
        StudyNoteStudyState state;
        state.cardCount = testCase.cards;
        state.masteredCount = testCase.mastered;
        EXPECT_EQ(NoteSidePanelModel::masteredPercentText(state), QString::fromLatin1(testCase.shown));
    }
}

TEST(NoteSidePanelFigures, HeadingsMoveInTenPointsPerLevelBelowTheFirst)
{
    // The indent is (level - 1) * 10, so level 3 gives 20 and the deepest heading, level 6, gives
    // 50.
    EXPECT_EQ(NoteSidePanelModel::outlineIndent(1), 0);
    EXPECT_EQ(NoteSidePanelModel::outlineIndent(3), 20);
    EXPECT_EQ(NoteSidePanelModel::outlineIndent(6), 50);
}

TEST_F(NoteSidePanelModelTest, StudyFiguresCountTheNotesCardsByState)
{
    const QUuid body = QUuid::createUuid();
    const QUuid noteID = storeNote(QStringLiteral("Cells"), {paragraphBlock(body, QStringLiteral("Cells divide."))});
    Shown empty = show(noteID);
    EXPECT_EQ(empty.model->cardCount(), 0);
    EXPECT_EQ(empty.model->masteredPercentText(), QString()) << "no percentage without cards";

    addCard(noteID, body, NoteSidePanelCardState::mastered);
    addCard(noteID, body, NoteSidePanelCardState::due);
    addCard(noteID, body, NoteSidePanelCardState::weak);
    // Connected after the first refresh and after the cards were added, so it counts the second
    // refresh alone.
    signal_testing::SignalCounter studyChanges(empty.model.get(), &NoteSidePanelModel::studyChanged);
    // Coming on screen again reloads the cards.
    empty.model->refresh();
    // One reload gives one signal, however many of the figures moved.
    EXPECT_EQ(studyChanges.count(), 1);
    EXPECT_EQ(empty.model->cardCount(), 3);
    EXPECT_EQ(empty.model->masteredCount(), 1);
    // The figures overlap: the weak card counts here and in weakCount, so they do not add up to
    // the card count.
    EXPECT_EQ(empty.model->dueCount(), 2) << "the weak card is due too";
    EXPECT_EQ(empty.model->weakCount(), 1);
    EXPECT_EQ(empty.model->masteredPercentText(), QStringLiteral("33%"));
}

TEST_F(NoteSidePanelModelTest, PropertiesShowAsRowsOnlyWhenAnyIsSet)
{
    const QUuid noteID = storeNote(QStringLiteral("Cells"));
    Shown shown = show(noteID);
    EXPECT_TRUE(shown.model->propertiesEmpty());

    StudyNoteProperties topicOnly;
    topicOnly.topic = QStringLiteral("Mitosis");
    signal_testing::SignalCounter noteChanges(shown.model.get(), &NoteSidePanelModel::noteChanged);
    shown.note.session->setProperties(topicOnly);
    // At least one, since the number of signals for one change is not part of what is checked.
    EXPECT_GE(noteChanges.count(), 1);
    EXPECT_FALSE(shown.model->propertiesEmpty());
    // Once any property is set, the rows are the set ones and the status, which has a value even
    // when nobody chose one. Unset properties get no row.
    EXPECT_EQ(inspectorField(shown.model->propertyRows(), "label"), (QStringList{"Topic", "Status"}));
    EXPECT_EQ(inspectorField(shown.model->propertyRows(), "value"), (QStringList{"Mitosis", "New"}));
}

TEST_F(NoteSidePanelModelTest, TheTagFieldAddsItsTrimmedTextAndIsEmptiedEvenWhenTheTagIsRefused)
{
    // The button's state and the emptying of the field are separate answers. A duplicate or a name
    // with :: adds no chip and still empties the field, while a text that trims to nothing leaves
    // it alone.
    struct Case {
        const char *name;
        QString field;
        bool addable;  // the add button is enabled
        bool emptied;  // the field is emptied after Return
        QStringList chips; // the chips afterwards
    };
    // The note starts with the tag Biology.
    const Case cases[] = {
        {"a new tag, # and spaces dropped", QStringLiteral("  #Genetics  "), true, true, {"#Biology", "#Genetics"}},
        {"the same tag in lower case", QStringLiteral("biology"), true, true, {"#Biology"}},
        {"a name with ::", QStringLiteral("cells::division"), true, true, {"#Biology"}},
        {"only spaces", QStringLiteral("   "), false, false, {"#Biology"}},
        {"spaces and tabs", QStringLiteral(" \t "), false, false, {"#Biology"}},
        // Line breaks count for the button, but the commit trims them away and adds nothing.
        {"a line break", QStringLiteral(" \n "), true, false, {"#Biology"}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // A new note for each case, so a tag added in one does not show among the chips of the
        // next.
        const QUuid noteID = storeNote(QStringLiteral("Cells"), {}, {StudyNoteTag::make(QStringLiteral("Biology"))});
        Shown shown = show(noteID);
        EXPECT_EQ(shown.model->canAddTag(testCase.field), testCase.addable);
        EXPECT_EQ(shown.model->commitNewTag(testCase.field), testCase.emptied);
        EXPECT_EQ(inspectorField(shown.model->tags(), "text"), testCase.chips);
        // Compares with the stored note as well, so a chip that is shown but was not written would
        // be noticed.
        EXPECT_EQ(shown.note.viewModel->repository()->note(noteID)->tags.size(), testCase.chips.size());
    }
}

TEST_F(NoteSidePanelModelTest, SixOfNineSuggestionsShowAndAnAddedOneMakesRoomForTheSeventh)
{
    // Tag n is carried by 10 - n other notes, so the suggestions come in the order 1 to 9.
    for (int tag = 1; tag <= 9; ++tag)
        for (int carrier = 0; carrier < 10 - tag; ++carrier)
            storeNote(QStringLiteral("Other %1.%2").arg(tag).arg(carrier), {},
                      {StudyNoteTag::make(QStringLiteral("topic%1").arg(tag))});
    // Written with a capital while the other notes carry topic2: the suggestion is still left out,
    // so tags are matched without regard to case.
    const QUuid noteID = storeNote(QStringLiteral("Cells"), {}, {StudyNoteTag::make(QStringLiteral("Topic2"))});
    Shown shown = show(noteID);
    // Nine tags less the note's own leave eight candidates; the first six show, and topic8 and
    // topic9 fall past the limit.
    EXPECT_EQ(inspectorField(shown.model->suggestions(), "text"),
              (QStringList{"#topic1", "#topic3", "#topic4", "#topic5", "#topic6", "#topic7"}))
        << "the note's own tag is never suggested";

    // The added tag leaves the suggestions, and topic8 moves up into the sixth place.
    shown.model->addSuggestedTag(QStringLiteral("topic3"));
    EXPECT_EQ(inspectorField(shown.model->tags(), "text"), (QStringList{"#Topic2", "#topic3"}));
    EXPECT_EQ(inspectorField(shown.model->suggestions(), "text"),
              (QStringList{"#topic1", "#topic4", "#topic5", "#topic6", "#topic7", "#topic8"}));

    // The lower-case name removes the tag stored as Topic2.
    shown.model->removeTag(QStringLiteral("topic2"));
    EXPECT_EQ(inspectorField(shown.model->tags(), "text"), (QStringList{"#topic3"}));
}

TEST_F(NoteSidePanelModelTest, TheOutlineListsHeadingsIndentedWithTheCardsOfTheirSectionsAndDeeperOnes)
{
    const QUuid groups = QUuid::createUuid();
    const QUuid groupsBody = QUuid::createUuid();
    const QUuid subgroups = QUuid::createUuid();
    const QUuid subgroupsBody = QUuid::createUuid();
    const QUuid untitled = QUuid::createUuid();
    const QUuid rings = QUuid::createUuid();
    const QUuid noteID = storeNote(QStringLiteral("Algebra"),
                                   {headingBlock(groups, 2, QStringLiteral("Groups")),
                                    paragraphBlock(groupsBody, QStringLiteral("A set with an operation.")),
                                    headingBlock(subgroups, 3, QStringLiteral("Subgroups")),
                                    paragraphBlock(subgroupsBody, QStringLiteral("Closed under it.")),
                                    headingBlock(untitled, 2, QString()), headingBlock(rings, 2, QStringLiteral("Rings"))});
    // This card hangs on the paragraph under Groups and the next on the one under Subgroups, so
    // the two counts can be told apart.
    addCard(noteID, groupsBody, NoteSidePanelCardState::fresh);
    addCard(noteID, subgroupsBody, NoteSidePanelCardState::mastered);
    addCard(noteID, std::nullopt, NoteSidePanelCardState::fresh); // from no block: in no section
    Shown shown = show(noteID);

    const QVariantList &rows = shown.model->outlineRows();
    EXPECT_EQ(inspectorField(rows, "title"),
              (QStringList{"Algebra", "Groups", "Subgroups", "Untitled section", "Rings"}));
    EXPECT_EQ(inspectorField(rows, "indent"), (QStringList{"0", "10", "20", "10", "10"}));
    // Subgroups has its own card, Groups has its own and that one, and the title's section spans
    // the whole note and so has both. The third card belongs to no block and is missing even from
    // the title's count.
    EXPECT_EQ(inspectorField(rows, "cardCount"), (QStringList{"2", "2", "1", "0", "0"}))
        << "a section counts its sub-sections' cards";
    EXPECT_EQ(rows[1].toMap().value("id").toString(), uuidUpperText(groups));
    // A section starts with its heading and runs to the next heading of the same or a higher
    // level: the level 3 heading stays inside Groups, and the untitled level 2 heading ends it.
    EXPECT_EQ(shown.model->sectionBlockIds(uuidUpperText(groups)),
              (QStringList{uuidUpperText(groups), uuidUpperText(groupsBody), uuidUpperText(subgroups),
                           uuidUpperText(subgroupsBody)}));
    // An id that is no heading of the note gives an empty list.
    EXPECT_TRUE(shown.model->sectionBlockIds(uuidUpperText(QUuid::createUuid())).isEmpty());

    // A note without headings has no outline.
    const QUuid flat = QUuid::createUuid();
    // Put in as a bare document, because a note made by storeNote gets its title as a heading, and
    // that would be an outline row.
    StudyNoteDocument plain = testing::studyNoteDocument(flat, {paragraphBlock(QUuid::createUuid(), "Just text.")});
    notes->putDocument(plain);
    EXPECT_TRUE(show(flat).model->outlineRows().isEmpty());
}

TEST_F(NoteSidePanelModelTest, ASectionIsRevealedByItsHeadingsUpperCaseIdOnceTheEditorIsReady)
{
    const QUuid heading = QUuid::createUuid();
    const QUuid noteID = storeNote(QStringLiteral("Algebra"), {headingBlock(heading, 2, QStringLiteral("Groups"))});
    Shown shown = show(noteID);
    // Before the page has reported ready, the request ends in a status message for the reader.
    shown.model->revealSection(uuidUpperText(heading));
    EXPECT_EQ(shown.note.session->statusMessage(), QStringLiteral("The editor is still loading."));

    shown.note.bridge->reportReady();
    // Emptied after the ready report, so that the one command counted below is the reveal and not
    // something sent while the editor started.
    shown.note.bridge->commands.clear();
    shown.model->revealSection(uuidUpperText(heading));
    ASSERT_EQ(shown.note.bridge->commands.size(), 1U);
    EXPECT_EQ(shown.note.bridge->commands[0].command, EditorCommandName::revealBlock);
    EXPECT_EQ(shown.note.bridge->commands[0].value, JSONValue::string(uuidUpperText(heading)));
}

TEST_F(NoteSidePanelModelTest, LinksOpenTheirNoteAndABrokenOneMakesItsNoteFirst)
{
    // Stored first so that its links find a note; nothing is called Rings, which makes that link
    // the broken one.
    const QUuid geometry = storeNote(QStringLiteral("Geometry"));
    const QUuid noteID = storeNote(
        QStringLiteral("Algebra"),
        {paragraphBlock(QUuid::createUuid(), QStringLiteral("See [[Geometry#Angles|angles]] and [[Rings]].")),
         paragraphBlock(QUuid::createUuid(), QStringLiteral("Also [[Geometry]]."))});
    Shown shown = show(noteID);
    // A copy, since opening the broken link below makes the model read its links again.
    const QVariantList links = shown.model->links();
    ASSERT_EQ(links.size(), 3);
    // One row per link in the order of the text, so the two links to Geometry stay apart. The
    // label is the part after the bar where there is one, and the part after # goes into section.
    EXPECT_EQ(inspectorField(links, "label"), (QStringList{"angles", "Rings", "Geometry"}));
    EXPECT_EQ(inspectorField(links, "section"), (QStringList{"Angles", "", ""}));
    EXPECT_EQ(inspectorField(links, "isBroken"), (QStringList{"false", "true", "false"}));
    // The title in the help text stands between the Unicode isolates U+2068 and U+2069, which keep
    // a right-to-left title from disturbing the words around it. They are part of the string and
    // have to be matched.
    EXPECT_EQ(inspectorField(links, "help"), (QStringList{"Open note", "Create “\u2068Rings\u2069”", "Open note"}));

    QSignalSpy opened(shown.model.get(), &NoteSidePanelModel::openNoteRequested);
    shown.model->openLink(links[0].toMap().value("id").toString());
    ASSERT_EQ(opened.size(), 1);
    // Note ids go out in lower case without braces, unlike the upper-case block ids of the
    // outline. Taking the signal out of the spy lets the next check count from zero.
    EXPECT_EQ(opened.takeFirst().at(0).toString(), geometry.toString(QUuid::WithoutBraces));

    shown.model->openLink(links[1].toMap().value("id").toString());
    ASSERT_EQ(opened.size(), 1);
    const QString created = opened.takeFirst().at(0).toString();
    // The signal's id already leads to a stored document, so the note is made before anyone is
    // asked to open it.
    EXPECT_EQ(notes->document(QUuid(created))->title(), QStringLiteral("Rings"));
    EXPECT_EQ(inspectorField(shown.model->links(), "isBroken"), (QStringList{"false", "false", "false"}))
        << "the graph is read again";
}

TEST_F(NoteSidePanelModelTest, AFailedCreationOfALinkedNoteOpensNothingAndKeepsTheGraph)
{
    const QUuid noteID = storeNote(QStringLiteral("Algebra"), {paragraphBlock(QUuid::createUuid(), "[[Rings]]")});
    Shown shown = show(noteID);
    // Set after the inspector has been shown, so that storing and reading the note succeed and
    // only the creation fails.
    notes->setWriteFailure(StudyNoteStoreError(StudyNoteStoreError::Kind::writeFailed));
    QSignalSpy opened(shown.model.get(), &NoteSidePanelModel::openNoteRequested);
    QSignalSpy graphChanges(shown.model.get(), &NoteSidePanelModel::graphChanged);
    shown.model->openLink(shown.model->links()[0].toMap().value("id").toString());
    EXPECT_EQ(opened.size(), 0);
    // Nothing was written, so there is no reason to read the graph again, and the link stays
    // broken.
    EXPECT_EQ(graphChanges.size(), 0);
    EXPECT_EQ(shown.note.viewModel->statusMessage(), QStringLiteral("That note could not be created."));
}

TEST_F(NoteSidePanelModelTest, ReferencedByListsBacklinksOrInvitesToWriteOne)
{
    const QUuid algebra = storeNote(QStringLiteral("Algebra"));
    EXPECT_EQ(show(algebra).model->backlinksHint(),
              QStringLiteral("Nothing links here yet. Write [[\u2068Algebra\u2069]] in another note to make a link."));
    // The static form takes the title. An empty one is replaced by the words "this note", without
    // the isolates that surround a real title.
    EXPECT_EQ(NoteSidePanelModel::backlinksHint(QString()),
              QStringLiteral("Nothing links here yet. Write [[this note]] in another note to make a link."));

    // A note without a title links here.
    const QUuid untitled = QUuid::createUuid();
    notes->putDocument(testing::studyNoteDocument(
        untitled, {paragraphBlock(QUuid::createUuid(), QString()),
                   paragraphBlock(QUuid::createUuid(), QStringLiteral("Rings build on [[Algebra]]."))}));
    Shown shown = show(algebra);
    const QVariantList backlinks = shown.model->backlinks();
    ASSERT_EQ(backlinks.size(), 1);
    EXPECT_EQ(backlinks[0].toMap().value("title").toString(), QStringLiteral("Untitled note"));
    EXPECT_EQ(backlinks[0].toMap().value("sourceNoteId").toString(), untitled.toString(QUuid::WithoutBraces));
    // The context is text from the linking note and still has the link in its written form.
    EXPECT_TRUE(backlinks[0].toMap().value("context").toString().contains(QStringLiteral("[[Algebra]]")));
}

TEST_F(NoteSidePanelModelTest, TheGraphIsReadAgainOnlyWhenTheTitleChanges)
{
    // The title block's id is kept because the retitling below is an update of this very block.
    const QUuid title = QUuid::createUuid();
    const QUuid noteID = QUuid::createUuid();
    notes->putDocument(testing::studyNoteDocument(noteID, {headingBlock(title, 1, QStringLiteral("Algebra"))}));
    Shown shown = show(noteID);
    // Another note starts linking here under the new title.
    notes->putDocument(testing::studyNoteDocument(
        QUuid::createUuid(), {paragraphBlock(QUuid::createUuid(), QStringLiteral("Notes")),
                              paragraphBlock(QUuid::createUuid(), QStringLiteral("See [[Linear algebra]]."))}));

    shown.model->commitNewTag(QStringLiteral("maths")); // a change of the note that keeps its title
    EXPECT_TRUE(shown.model->backlinks().isEmpty());

    // Another writer retitles the note; the session follows the store.
    notes->applyBlockOperations(
        {StudyNoteBlockOperation::update(title, headingBlock(title, 1, QStringLiteral("Linear algebra")), clock->now())},
        noteID);
    settle();
    // An assertion, because the backlink check means nothing unless the new title has reached the
    // model.
    ASSERT_EQ(shown.model->title(), QStringLiteral("Linear algebra"));
    EXPECT_EQ(shown.model->backlinks().size(), 1);
}

// The inspector holds the links back while they stand out of sight: a refresh then reads no graph,
// a retitling meanwhile none either, and the graph is read once, under the title of that moment,
// when the links are wanted.
TEST_F(NoteSidePanelModelTest, HeldBackLinksAreReadOnceWhenWanted)
{
    const QUuid title = QUuid::createUuid();
    const QUuid noteID = QUuid::createUuid();
    notes->putDocument(testing::studyNoteDocument(
        noteID, {headingBlock(title, 1, QStringLiteral("Algebra")),
                 paragraphBlock(QUuid::createUuid(), QStringLiteral("See [[Rings]]."))}));
    // This note links to a title that the open note gets only later, so the backlink found at the
    // end shows which title was used for the reading.
    storeNote(QStringLiteral("Vectors"), {paragraphBlock(QUuid::createUuid(), QStringLiteral("On [[Linear algebra]]."))});
    OpenNote note = open(noteID);
    // Built by hand and not through show(), which would refresh before the links could be held
    // back.
    NoteSidePanelModel model(note.session.get(), note.cards.get());
    QSignalSpy graphChanges(&model, &NoteSidePanelModel::graphChanged);
    // Must come before the refresh, which reads the graph at once while the links are wanted.
    model.setLinksWanted(false);
    model.refresh();
    // Empty even though the text has a link to Rings: the graph has not been read, and that looks
    // the same as a note without links.
    EXPECT_TRUE(model.links().isEmpty());
    EXPECT_EQ(graphChanges.size(), 0);

    notes->applyBlockOperations(
        {StudyNoteBlockOperation::update(title, headingBlock(title, 1, QStringLiteral("Linear algebra")), clock->now())},
        noteID);
    settle();
    ASSERT_EQ(model.title(), QStringLiteral("Linear algebra"));
    EXPECT_EQ(graphChanges.size(), 0) << "a retitling reads no graph while the links are held back";

    // The refresh and the retitling both went without a reading, yet only one is owed, and it
    // happens within this call.
    model.setLinksWanted(true);
    EXPECT_EQ(graphChanges.size(), 1);
    EXPECT_EQ(inspectorField(model.links(), "label"), (QStringList{"Rings"}));
    EXPECT_EQ(model.backlinks().size(), 1) << "read under the new title";
    // Holding the links back and wanting them again is no reason to read by itself; a refresh or a
    // new title has to come in between.
    model.setLinksWanted(false);
    model.setLinksWanted(true);
    EXPECT_EQ(graphChanges.size(), 1) << "nothing owed, nothing read again";
}

TEST_F(NoteSidePanelModelTest, AnotherWritersTagsAndPropertiesShowWithoutOpeningTheInspectorAgain)
{
    const QUuid noteID = storeNote(QStringLiteral("Cells"), {}, {StudyNoteTag::make(QStringLiteral("Biology"))});
    Shown shown = show(noteID);
    signal_testing::SignalCounter noteChanges(shown.model.get(), &NoteSidePanelModel::noteChanged);
    // Sync brings a tag and a course; the blocks stay as they were.
    StudyNote note = notes->note(noteID).value();
    // The change goes straight to the store and past the session, as another writer's would.
    note.tags.append(StudyNoteTag::make(QStringLiteral("Exam")));
    note.properties.course = QStringLiteral("Biology 101");
    notes->saveNote(note, std::nullopt);
    settle();
    EXPECT_GE(noteChanges.count(), 1);
    // The name is the bare tag, while the text used in the other tests has the # in front.
    EXPECT_EQ(inspectorField(shown.model->tags(), "name"), (QStringList{"Biology", "Exam"}));
    EXPECT_FALSE(shown.model->propertiesEmpty());
    // The course comes first among the rows, ahead of the status.
    EXPECT_EQ(inspectorField(shown.model->propertyRows(), "value").first(), QStringLiteral("Biology 101"));
}

TEST_F(NoteSidePanelModelTest, TheOutlineFollowsTypingWhileTheRestStaysAsItWas)
{
    const QUuid body = QUuid::createUuid();
    const QUuid noteID = storeNote(QStringLiteral("Cells"), {paragraphBlock(body, QStringLiteral("Membranes"))});
    Shown shown = show(noteID);
    shown.note.bridge->reportReady();
    signal_testing::SignalCounter noteChanges(shown.model.get(), &NoteSidePanelModel::noteChanged);
    // The report replaces the whole document, so it repeats the stored title block unchanged and
    // only the body differs.
    const CardBlock title = shown.note.viewModel->persisted().blocks().front().block;
    // The paragraph becomes a heading on the page.
    shown.note.bridge->reportDocument(CardSideDocument{{title, headingBlock(body, 2, QStringLiteral("Membranes"))}});
    // Read without settling first: the outline follows the page's report at once and does not wait
    // for the store.
    EXPECT_EQ(inspectorField(shown.model->outlineRows(), "title"), (QStringList{"Cells", "Membranes"}));
    EXPECT_EQ(noteChanges.count(), 0) << "tags, suggestions and properties are not read again for typing";
}

} // namespace
} // namespace tavrel
