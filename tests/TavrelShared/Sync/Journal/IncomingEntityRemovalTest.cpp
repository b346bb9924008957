/*
 * Tests what removing one entity by kind and id does to the local library. Each test builds a
 * small library with the fixture's insert helpers or by applying upserts, sends removals through
 * the fixture's appliers, which are saved one by one, and then looks the rows up again. They pin
 * which rows go along with a removed one, which stay, and which side records are left behind:
 * broken folder links, changed study note ids and retired memory units. Order matters inside a
 * test, as later removals work on what earlier ones left.
 */
#include "IncomingJournalFixture.h"
#include "TestValues.h"

#include "Calendar/CalendarRecords.h"
#include "Notes/FractionalOrderKey.h"
#include "Notes/StudyNoteRecords.h"
#include "Sync/Protocol/ContentRecordPayloads.h"

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::testing;

namespace {

// Gives the records fixed, distinct times a few seconds apart, so nothing here depends on the wall
// clock.
QDateTime removalTestAt(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(1'772'000'000 + seconds, Qt::UTC);
}

// Holds just what a study note needs to be encoded as an upsert; its blocks come as entities of
// their own and name it as their parent.
StudyNote removalTestStudyNote(const QUuid &id)
{
    StudyNote note;
    note.id = id;
    note.properties = StudyNoteProperties::empty();
    note.createdAt = removalTestAt(1);
    note.metadataUpdatedAt = removalTestAt(2);
    return note;
}

// Goes through the same mapper that encodes sync payloads, so the block arrives in the wire form
// instead of being inserted as a row. The order key must be one that FractionalOrderKey::validated
// accepts, such as "a0".
JSONValue removalTestBlockPayload(const QUuid &block, const QUuid &note, const char *orderKey)
{
    const StudyNoteBlock value{note, FractionalOrderKey::validated(QString::fromLatin1(orderKey)),
                               CardBlock{block, BlockKind::heading(2, ParagraphContent::plain(QStringLiteral("Cells")))},
                               removalTestAt(3)};
    return ContentSyncMapper::studyNoteBlockPayload(value);
}

PersonalCalendarEvent removalTestCalendarEvent(const QUuid &id)
{
    PersonalCalendarEvent event;
    event.id = id;
    event.title = QStringLiteral("Exam");
    event.date = LocalDate{2026, 3, 14};
    event.type = PersonalCalendarEventType::deadline;
    event.colorToken = CalendarColorToken::red;
    return event;
}

} // namespace

// Adds to the journal fixture a removal that is saved at once and a row total over the library,
// which is enough to show that a call changed nothing.
class IncomingEntityRemovalTest : public IncomingJournalFixture {
protected:
    // The save belongs to the step: an error raised only on saving also surfaces here, so
    // EXPECT_NO_THROW around this call covers both the removal and its save.
    void remove(const char *kind, const QUuid &id)
    {
        appliers().removeLocalEntity(QString::fromLatin1(kind), id);
        context.save();
    }

    // Retired memory units are not part of the sum, so a test that expects them counts them
    // itself.
    std::int64_t libraryRows()
    {
        return countOf<PersistedFolder>() + countOf<PersistedDeck>() + countOf<PersistedFlashcard>()
             + countOf<PersistedReviewState>() + countOf<PersistedNote>() + countOf<PersistedStudyNote>()
             + countOf<PersistedStudyNoteBlock>() + countOf<PersistedPersonalCalendarEvent>();
    }
};

// Its decks are removed by removals of their own, as the snapshot leaves them out.
TEST_F(IncomingEntityRemovalTest, AFolderTakesItselfAloneAndUnlinksItsDecks)
{
    const auto folder = insertFolder(idOf(1));
    // A child folder, to show that removal does not descend the folder tree.
    insertFolder(idOf(2), idOf(1));
    const auto linked = insertDeck(idOf(10), folder);
    // This deck names the folder by id alone, without the object link that the first deck has.
    // Both forms must come out the same.
    auto naming = insertDeck(idOf(11));
    naming.setFolderId(idOf(1));
    context.save();
    const auto note = insertNote(idOf(20), linked.id());
    insertCard(idOf(30), linked, note);
    insertCard(idOf(31), naming, note);

    remove("folder", idOf(1));
    EXPECT_FALSE(appliers().folderRow(idOf(1)));
    EXPECT_TRUE(appliers().folderRow(idOf(2)));
    // The link is cleared but the folder id stays, so each deck still names the folder it was in.
    // A check of the id alone would miss a link left pointing at a removed row.
    for (const QUuid &deckID : {idOf(10), idOf(11)}) {
        const auto deck = appliers().deckRow(deckID);
        ASSERT_TRUE(deck);
        EXPECT_FALSE(deck.folder());
        EXPECT_EQ(deck.folderId(), idOf(1));
    }
    EXPECT_TRUE(appliers().flashcardRow(idOf(30)));
    EXPECT_TRUE(appliers().flashcardRow(idOf(31)));
    // Each inserted card brings its own review state, so two cards still here mean two states.
    EXPECT_EQ(countOf<PersistedReviewState>(), 2);
    EXPECT_TRUE(appliers().noteRow(idOf(20)));
    // Memory units are retired through the removal of cards, and no card went.
    EXPECT_EQ(countOf<PersistedRetiredMemoryUnit>(), 0);
}

TEST_F(IncomingEntityRemovalTest, ADeckTakesItsCardsAndACardNoteTakesItsCardsInEveryDeck)
{
    const auto first = insertDeck(idOf(10));
    const auto second = insertDeck(idOf(11));
    // Cards and notes are crossed over on purpose: each deck holds one card of each note, so that
    // the deck's reach and the note's reach can be told apart.
    const auto kept = insertNote(idOf(20), first.id());
    const auto removed = insertNote(idOf(21), second.id());
    insertCard(idOf(30), first, kept);
    insertCard(idOf(31), first, removed);
    insertCard(idOf(32), second, removed);
    insertCard(idOf(33), second, kept);

    // Takes cards 30 and 31 although they belong to different notes. Both notes stay, also note
    // 20, which was made for this very deck.
    remove("deck", idOf(10));
    EXPECT_FALSE(appliers().deckRow(idOf(10)));
    EXPECT_FALSE(appliers().flashcardRow(idOf(30)));
    EXPECT_FALSE(appliers().flashcardRow(idOf(31)));
    EXPECT_TRUE(appliers().noteRow(idOf(20)));
    EXPECT_TRUE(appliers().noteRow(idOf(21)));

    // Card 32 goes although its deck stays, and card 33 in the same deck stays because it belongs
    // to the other note.
    remove("note", idOf(21));
    EXPECT_FALSE(appliers().noteRow(idOf(21)));
    EXPECT_FALSE(appliers().flashcardRow(idOf(32)));
    EXPECT_TRUE(appliers().flashcardRow(idOf(33)));
    // Four cards were inserted, two went with the deck and one with the note: one review state is
    // left.
    EXPECT_EQ(countOf<PersistedReviewState>(), 1);
}

TEST_F(IncomingEntityRemovalTest, StudyNotesBlocksAndCalendarEntriesGoAndTheirNotesAreMarkedChanged)
{
    const QUuid noteA = idOf(40), noteB = idOf(41), blockA = idOf(50), blockB = idOf(51), event = idOf(60);
    apply(upsert(QStringLiteral("studyNote"), noteA, ContentSyncMapper::studyNotePayload(removalTestStudyNote(noteA))));
    apply(upsert(QStringLiteral("studyNote"), noteB, ContentSyncMapper::studyNotePayload(removalTestStudyNote(noteB))));
    apply(upsert(QStringLiteral("studyNoteBlock"), blockA, removalTestBlockPayload(blockA, noteA, "a0"), noteA));
    apply(upsert(QStringLiteral("studyNoteBlock"), blockB, removalTestBlockPayload(blockB, noteB, "a0"), noteB));
    apply(upsert(QStringLiteral("calendarEvent"), event,
                 ContentSyncMapper::calendarEventPayload(removalTestCalendarEvent(event))));
    ASSERT_EQ(countOf<PersistedStudyNoteBlock>(), 2);
    ASSERT_EQ(countOf<PersistedPersonalCalendarEvent>(), 1);
    // The upserts above marked notes as changed too. Without this the first take would return
    // their ids along with the removal's.
    appliers().clearChangedStudyNoteIDs();

    remove("studyNoteBlock", blockB);
    EXPECT_FALSE(appliers().studyNoteBlockRow(blockB));
    EXPECT_TRUE(appliers().studyNoteRow(noteB));
    // The parent is reported, not the block, since it is the note whose content changed. Taking
    // also empties the set, which is why the next take can expect noteA alone.
    EXPECT_EQ(appliers().takeChangedStudyNoteIDs(), (QSet<QUuid>{noteB}));

    // A removed note takes its blocks along and is itself reported as changed, although its row is
    // gone.
    remove("studyNote", noteA);
    EXPECT_FALSE(appliers().studyNoteRow(noteA));
    EXPECT_FALSE(appliers().studyNoteBlockRow(blockA));
    EXPECT_EQ(appliers().takeChangedStudyNoteIDs(), (QSet<QUuid>{noteA}));

    remove("calendarEvent", event);
    EXPECT_EQ(countOf<PersistedPersonalCalendarEvent>(), 0);
}

TEST_F(IncomingEntityRemovalTest, UnknownKindsAndEntitiesThatAreNotHereChangeNothing)
{
    const auto deck = insertDeck(idOf(10));
    const auto note = insertNote(idOf(20), deck.id());
    insertCard(idOf(30), deck, note);
    insertFolder(idOf(1));
    const std::int64_t before = libraryRows();

    // The first round sends known kinds with an id no row has. A removal may well name something
    // this device never held, so that must pass without an error.
    const char *kinds[] = {"folder", "deck", "card", "note", "studyNote", "studyNoteBlock", "studyNoteCardOrigin",
                           "activityEvent", "calendarEvent", "classSchedule", "classScheduleException",
                           "deckInstallation"};
    for (const char *kind : kinds) {
        SCOPED_TRACE(kind);
        EXPECT_NO_THROW(remove(kind, idOf(99)));
    }
    // Known ids under kinds that are not in the table, or differ in letter case.
    for (const char *kind : {"Folder", "DECK", "flashcard", "", "reviewState"}) {
        SCOPED_TRACE(kind);
        EXPECT_NO_THROW(remove(kind, idOf(1)));
        EXPECT_NO_THROW(remove(kind, idOf(10)));
    }
    // Equal totals after both rounds show that neither took a row, nor anything that goes along
    // with one.
    EXPECT_EQ(libraryRows(), before);
}

TEST_F(IncomingEntityRemovalTest, RemovedCardsLeaveTheirMemoryUnitsRetired)
{
    // The cards leave in three ways, by their deck, by a removal of their own, and by a deck that
    // also holds a card of another note, and each way must retire the unit.
    const auto folder = insertFolder(idOf(1));
    const auto inFolder = insertDeck(idOf(10), folder);
    const auto alone = insertDeck(idOf(11));
    const auto note = insertNote(idOf(20), inFolder.id());
    insertCard(idOf(30), inFolder, note, idOf(40));
    insertCard(idOf(31), inFolder, note); // no unit: nothing to retire
    insertCard(idOf(32), alone, note, idOf(42));
    insertCard(idOf(33), alone, note, idOf(43));
    insertCard(idOf(34), alone, insertNote(idOf(21), alone.id()), idOf(44));

    remove("folder", idOf(1));
    remove("deck", idOf(10)); // the folder leaves its deck, which goes by a removal of its own
    remove("card", idOf(32));
    // Takes cards 33 and 34; card 32 is gone by now and must not be retired a second time.
    remove("deck", idOf(11));
    remove("note", idOf(21)); // its card went with the deck already

    // Pairs of memory unit and card. Card 31 had no unit and so has no pair here.
    const std::pair<QUuid, QUuid> retired[] = {{idOf(40), idOf(30)}, {idOf(42), idOf(32)}, {idOf(43), idOf(33)},
                                               {idOf(44), idOf(34)}};
    for (const auto &[unit, card] : retired) {
        // The retired row is found by its unit and keeps the id of the card, which no longer
        // exists to be asked.
        const auto row = appliers().retiredMemoryUnitRow(unit);
        ASSERT_TRUE(row);
        EXPECT_EQ(row.cardId(), card);
    }
    // Five cards went and one had no unit, so four rows: the later removal of note 21 added none.
    EXPECT_EQ(countOf<PersistedRetiredMemoryUnit>(), 4);
    EXPECT_EQ(countOf<PersistedFlashcard>(), 0);
    EXPECT_EQ(countOf<PersistedReviewState>(), 0);
}
