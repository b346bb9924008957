/*
 * Builds small libraries in a store, runs legacy::stageLibraryForUpload over one account scope and
 * checks which outbox rows result. The fixture's helpers insert decks, notes, cards, schedules and
 * known revisions through one shared context, which staging then reads and writes; staged() reads
 * the outbox back as a map keyed by entity. The tests save the context before staging a filled
 * library, and several run staging again to show that entities already in the outbox or known to
 * the server are not staged twice. Two larger tests pass two thousand rows so that work done in
 * chunks is compared with payloads built one at a time. One test calls legacy::stagingRows
 * directly and checks the flags it reports for each row.
 */
#include "LegacyImport/LegacyImportSteps.h"
#include "LegacyImport/LegacyStagingQueries.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Study/DeckStudySettings.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"
#include "Sync/Protocol/SyncJSON.h"

#include "ScopeMoveFixtures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace tavrel::legacy_library_tests {

using namespace persistence;

namespace {

// Sets the attachment id and leaves the other image fields at their defaults, since the id is what
// ties a note to media.
ImageBlock legacyLibraryImage(const QUuid &attachment)
{
    ImageBlock image;
    image.attachmentID = attachment;
    return image;
}

// The scope being staged. Rows placed in other scopes serve as controls that must yield no outbox
// entries.
const QString libraryScope = QStringLiteral("account:library-owner");

// The outbox as staging left it: one entry per entity key.
struct StagedLibraryRow {
    QString op;
    std::optional<QUuid> parentId;
    QString position;
    // Empty for a deletion, which is staged with its key and parent but no document.
    std::optional<QByteArray> payload;
    // True when the entry is held back for media; in these tests that is a note whose document
    // holds an image.
    bool deferred = false;
    // Taken from the scope's dirty counter, so comparing two values tells which entity was staged
    // first.
    std::int64_t generation = 0;
    // Lets whole maps be compared in one step, as the disposable-copy test does; generation takes
    // part, so the order of staging has to match too.
    friend bool operator==(const StagedLibraryRow &, const StagedLibraryRow &) = default;
};

// Adds library-specific helpers to the scope store fixture. The row objects they return are
// handles on stored rows: setters called after the insert still change what staging reads.
class LegacyLibraryStagingTest : public scope_fixtures::ScopeStoreTest {
protected:
    // Reads every outbox entry of one scope, including changes not yet saved. Rows sharing an
    // entity key would collapse into one map entry, so size() counts distinct entities and not raw
    // rows.
    std::map<QString, StagedLibraryRow> staged(const QString &scope = libraryScope)
    {
        std::map<QString, StagedLibraryRow> rows;
        for (const auto &row : fetchAll<PersistedContentOutboxEntry>(
                 context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopeId, scope)))
            rows[row.scopedEntityKey()] = {row.op(),       row.parentId(),         row.position(),
                                           row.payloadData(), row.deferredForMedia(), row.dirtyGeneration()};
        return rows;
    }

    // Builds the key for libraryScope alone. The settings row needs its own call with
    // settingsEntityId(), because its id does not come from uuid(id).
    QString key(QStringView kind, int id) const { return ScopedKeys::scopedEntityKey(libraryScope, kind, uuid(id)); }

    // Encodes a forward document with either no blocks or one image block on the front. The block
    // id is random, so two calls with the same attachment give different bytes; a test that
    // compares payloads must call this once and reuse the result.
    static QByteArray documentBytes(std::optional<QUuid> image = std::nullopt)
    {
        CardContentDocument document;
        if (image)
            document.front.blocks.push_back({QUuid::createUuid(), BlockKind::image(legacyLibraryImage(*image))});
        return encodeNoteDocument(document, CardDirection::forward);
    }

    // Creates the card in its deck first and links it to a note afterwards. The type is set on the
    // card because staging derives the note's type from its cards.
    PersistedFlashcard noteCard(int id, const PersistedDeck &deck, int note, const QString &type)
    {
        auto row = card(libraryScope, id, deck);
        row.setNoteId(uuid(note));
        row.setTypeRaw(type);
        return row;
    }

    // Marks an entity as seen by the server. The tests depend on the presence of this row under
    // the entity's key, not on the revision number, so the default of 4 can stay.
    void knownRevision(QStringView kind, int id, std::int64_t revision = 4)
    {
        insert(initKnownRevision(schema, libraryScope, kind.toString(), uuid(id), revision, false));
    }

    // A card's pending row from an earlier run, told apart by its position "x".
    void pendingRow(int id)
    {
        auto row = PersistedContentOutboxEntry::create(schema);
        // Has to equal the key staging computes for the card, because that key is how an existing
        // outbox row is recognised.
        row.setScopedEntityKey(key(u"card", id));
        row.setScopeId(libraryScope);
        row.setClientMutationId(QUuid::createUuid());
        row.setKind(QStringLiteral("card"));
        row.setEntityId(uuid(id));
        row.setOp(QStringLiteral("upsert"));
        row.setPosition(QStringLiteral("x"));
        row.setUpdatedAt(now);
        row.setDeferredForMedia(false);
        row.setDirtyGeneration(1);
        insert(row);
    }

    // Inserts a Monday class and, when asked, marks it deleted by a timestamp. The row stays in
    // the store, which is what allows staging to find it and send a deletion.
    PersistedClassSchedule schedule(int id, bool deleted)
    {
        ClassSchedule value;
        value.id = uuid(id);
        value.title = QStringLiteral("Class");
        value.weekdays = {Weekday::monday};
        value.startTime = LocalTime(9, 0);
        value.endTime = LocalTime(10, 0);
        value.startDate = {2026, 1, 5};
        value.endDate = {2026, 6, 26};
        value.timeZoneIdentifier = QStringLiteral("Europe/Berlin");
        auto row = insert(initClassSchedule(schema, value, now, libraryScope));
        if (deleted)
            row.setDeletedAt(now);
        return row;
    }

    PersistedClassScheduleException exception(int id, int scheduleId, bool deleted)
    {
        ClassScheduleException value;
        value.id = uuid(id);
        value.scheduleID = uuid(scheduleId);
        // 12 January 2026 is a Monday inside the schedule's date range, so the exception falls on
        // a real occurrence of the class.
        value.originalDate = {2026, 1, 12};
        auto row = insert(initClassScheduleException(schema, value, now, libraryScope));
        if (deleted)
            row.setDeletedAt(now);
        return row;
    }
};

TEST_F(LegacyLibraryStagingTest, EveryUnannouncedEntityIsStagedOnceInKindOrder)
{
    auto topFolder = folder(libraryScope, 1);
    // Folder, deck and card orders are given distinct values, one of them negative, so that the
    // position texts checked below cannot be mixed up: 7, -3 and 12.
    topFolder.setOrder(7);
    auto looseDeck = deck(libraryScope, 2);
    looseDeck.setOrder(-3);
    auto filedDeck = deck(libraryScope, 3, topFolder);
    note(libraryScope, 10, documentBytes(uuid(77))).setDeckId(uuid(2)); // references an image
    note(libraryScope, 11, documentBytes()).setDeckId(uuid(2));          // has no cards
    // Inserted before the basic card 21 of the same note. This order matters, as the first card
    // read decides the type of note 10.
    noteCard(20, looseDeck, 10, QStringLiteral("cloze")).setOrder(12);
    noteCard(21, looseDeck, 10, QStringLiteral("basic"));
    card(libraryScope, 22, filedDeck); // no note
    PersonalCalendarEvent event;
    event.id = uuid(30);
    event.title = QStringLiteral("Exam");
    event.date = {2026, 2, 1};
    insert(initPersonalCalendarEvent(schema, event, now, libraryScope));
    schedule(31, true);
    // Without this revision the deleted schedule would be skipped like schedule 32; with it the
    // server has something to delete, so a delete entry is due.
    knownRevision(u"classSchedule", 31);
    schedule(32, true); // deleted before the server saw it
    exception(33, 31, true);
    knownRevision(u"classScheduleException", 33);
    insert(initDailyGoal(schema, libraryScope, 25, 0));
    // Rows of the placeholder scopes and of other scopes stay where they are.
    folder(QStringLiteral("anonymous:unmigrated"), 40);
    deck(QStringLiteral("anonymous:legacy"), 41);
    card(QStringLiteral("account:other"), 42, deck(QStringLiteral("account:other"), 43));
    context.save();

    legacy::stageLibraryForUpload(context, libraryScope);
    const auto rows = staged();
    // One folder, two decks, two notes, three cards, one calendar event, one schedule, one
    // exception and the settings make 12. Schedule 32 and the rows of other scopes add nothing.
    ASSERT_EQ(rows.size(), 12u);

    const auto &folderRow = rows.at(key(u"folder", 1));
    EXPECT_EQ(folderRow.op, QStringLiteral("upsert"));
    EXPECT_FALSE(folderRow.parentId);
    EXPECT_EQ(folderRow.position, QStringLiteral("7"));
    EXPECT_FALSE(rows.at(key(u"deck", 2)).parentId);
    EXPECT_EQ(rows.at(key(u"deck", 2)).position, QStringLiteral("-3"));
    EXPECT_EQ(rows.at(key(u"deck", 3)).parentId, uuid(1));

    // Reads the type from the encoded payload, since the outbox row has no column for it among
    // those collected.
    const auto noteType = [&](int id) {
        return nlohmann::json::parse(rows.at(key(u"note", id)).payload->toStdString())["noteType"].get<std::string>();
    };
    EXPECT_EQ(noteType(10), "cloze"); // its first card in read order
    // With no card to take a type from, the note falls back to basic.
    EXPECT_EQ(noteType(11), "basic");
    EXPECT_TRUE(rows.at(key(u"note", 10)).deferred);
    EXPECT_FALSE(rows.at(key(u"note", 11)).deferred);
    EXPECT_EQ(rows.at(key(u"note", 10)).parentId, uuid(2));
    EXPECT_EQ(rows.at(key(u"note", 10)).position, QString());
    EXPECT_EQ(rows.at(key(u"card", 20)).position, QStringLiteral("12"));
    EXPECT_EQ(rows.at(key(u"card", 20)).parentId, uuid(2));
    // Card 20 belongs to note 10, which waits for its image, yet the card itself is not deferred:
    // the flag stays with the entity that refers to the media.
    for (int id : {20, 21, 22})
        EXPECT_FALSE(rows.at(key(u"card", id)).deferred);

    EXPECT_EQ(rows.at(key(u"calendarEvent", 30)).op, QStringLiteral("upsert"));
    const auto eventPayload = nlohmann::json::parse(rows.at(key(u"calendarEvent", 30)).payload->toStdString());
    EXPECT_EQ(eventPayload["date"], "2026-02-01");
    // Ids inside a payload are written in upper case, which is why the expected text is built with
    // uuidUpperText.
    EXPECT_EQ(eventPayload["id"], uuidUpperText(uuid(30)).toStdString());
    EXPECT_EQ(rows.at(key(u"classSchedule", 31)).op, QStringLiteral("delete"));
    EXPECT_FALSE(rows.at(key(u"classSchedule", 31)).payload);
    EXPECT_FALSE(rows.contains(key(u"classSchedule", 32)));
    EXPECT_EQ(rows.at(key(u"classScheduleException", 33)).op, QStringLiteral("delete"));
    // A deletion keeps its parent id even though it has no payload, so the exception can still be
    // tied to schedule 31.
    EXPECT_EQ(rows.at(key(u"classScheduleException", 33)).parentId, uuid(31));

    const auto &settings = rows.at(ScopedKeys::scopedEntityKey(libraryScope, u"settings", settingsEntityId()));
    // Parsing both sides makes the comparison independent of key order and spacing. The studyPlans
    // array is present even when no plan is stored.
    EXPECT_EQ(nlohmann::json::parse(settings.payload->toStdString()),
              nlohmann::json::parse(R"({"dailyGoal": 25, "studyPlans": []})"));

    // Generations follow the kinds: folders, decks, notes, cards, calendar, settings last.
    const auto generation = [&](QStringView kind, int id) { return rows.at(key(kind, id)).generation; };
    // The pairs take a later member of one kind and an earlier member of the next, for example
    // deck 3 against note 10, so kinds that were interleaved would fail here.
    EXPECT_LT(generation(u"folder", 1), generation(u"deck", 2));
    EXPECT_LT(generation(u"deck", 3), generation(u"note", 10));
    EXPECT_LT(generation(u"note", 11), generation(u"card", 20));
    EXPECT_LT(generation(u"card", 22), generation(u"calendarEvent", 30));
    EXPECT_LT(generation(u"classSchedule", 31), generation(u"classScheduleException", 33));
    EXPECT_LT(generation(u"classScheduleException", 33), settings.generation);

    EXPECT_TRUE(scopeRow<PersistedSyncState>(context, libraryScope).jsonMigrationComplete());
    EXPECT_TRUE(staged(QStringLiteral("anonymous:unmigrated")).empty());
    EXPECT_TRUE(staged(QStringLiteral("anonymous:legacy")).empty());
    EXPECT_TRUE(staged(QStringLiteral("account:other")).empty());

    // A second run over the saved data stages nothing.
    context.save();
    // Saved before the second run: an unchanged counter shows that no generation was used up,
    // which a comparison of row counts alone would miss.
    const auto counter = scopeRow<PersistedSyncState>(context, libraryScope).dirtyGeneration();
    legacy::stageLibraryForUpload(context, libraryScope);
    EXPECT_EQ(staged().size(), rows.size());
    EXPECT_EQ(scopeRow<PersistedSyncState>(context, libraryScope).dirtyGeneration(), counter);
    // Staging must not touch a row even with equal values, or a run with nothing to do would still
    // cause a write.
    EXPECT_FALSE(context.hasChanges());
}

// On a disposable copy the outbox's declared indexes are set aside while the library is staged and
// built once after it: the staged rows are those a run in place stages, and every index is back.
TEST_F(LegacyLibraryStagingTest, ADisposableCopyStagesWhatARunInPlaceStagesWithEveryIndexBack)
{
    const QByteArray document = documentBytes(uuid(77)); // its block ids are new each time
    // Fills whichever store the context currently points to and stages it. Running the same lambda
    // twice gives both stores the same input, so any difference comes from the way the store was
    // opened.
    const auto library = [&] {
        auto topFolder = folder(libraryScope, 1);
        auto looseDeck = deck(libraryScope, 2);
        auto filedDeck = deck(libraryScope, 3, topFolder);
        note(libraryScope, 10, document).setDeckId(uuid(2));
        noteCard(20, looseDeck, 10, QStringLiteral("cloze")).setOrder(12);
        noteCard(21, looseDeck, 10, QStringLiteral("basic"));
        card(libraryScope, 22, filedDeck);
        card(libraryScope, 23, filedDeck);
        knownRevision(u"card", 23);
        schedule(31, true);
        knownRevision(u"classSchedule", 31);
        insert(initDailyGoal(schema, libraryScope, 25, 0));
        context.save();
        legacy::stageLibraryForUpload(context, libraryScope);
        context.save();
    };
    // Lists the indexes that SQLite itself records for the outbox table, sorted by name so that
    // the order in which they were created does not matter.
    const auto indexes = [&] {
        std::vector<QString> names;
        for (const auto &row : context.select("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                              "tbl_name = 'PersistedContentOutboxEntry' ORDER BY name",
                                              {}, {store::PropertyType::text}))
            names.push_back(row[0].getIf<QString>() ? *row[0].getIf<QString>() : QString());
        return names;
    };
    library();
    const auto inPlace = staged();
    const auto inPlaceIndexes = indexes();
    // One folder, two decks, one note, cards 20 to 22, the deleted schedule and the settings make
    // 9; card 23 is left out because the server knows it.
    ASSERT_EQ(inPlace.size(), 9u);
    // Guards the later comparison: two empty lists would be equal and prove nothing about indexes
    // being rebuilt.
    ASSERT_GT(inPlaceIndexes.size(), 1u);

    store::ContainerOptions options;
    // The copy has to declare the same indexes as the current schema, or there would be none to
    // set aside and restore.
    options.indexes = currentIndexDeclarations();
    options.durability = store::ContainerOptions::Durability::disposable;
    const auto copy = store::ModelContainer::open(store::StoreLocation::inMemory(), schema, nullptr, options);
    // The fixture's helpers all go through this member, so replacing it redirects both the inserts
    // and staged() to the copy.
    context = copy->mainContext();
    library();
    EXPECT_EQ(staged(), inPlace);
    EXPECT_EQ(indexes(), inPlaceIndexes);
    // The copy is a local object that ends with this test, so the shared context must go back to
    // the fixture's own container first. The checks after the switch are EXPECTs, which do not
    // return early and so cannot skip this line.
    context = container->mainContext();
}

TEST_F(LegacyLibraryStagingTest, AnnouncedEntitiesAreLeftAlone)
{
    legacy::stageLibraryForUpload(context, libraryScope); // an empty scope
    EXPECT_TRUE(staged().empty());
    // The migration is marked complete even when nothing was staged. The mark does not block later
    // runs: the folder added next is still picked up.
    EXPECT_TRUE(scopeRow<PersistedSyncState>(context, libraryScope).jsonMigrationComplete());

    folder(libraryScope, 1);
    deck(libraryScope, 2);
    knownRevision(u"deck", 2);
    schedule(3, true);
    knownRevision(u"classSchedule", 3);
    context.save();
    legacy::stageLibraryForUpload(context, libraryScope);
    auto parked = fetchFirst<PersistedContentOutboxEntry>(
        context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopedEntityKey,
                                                    key(u"folder", 1)));
    ASSERT_TRUE(parked);
    // An entry with a terminal code still counts as an outbox row for its entity, so the next run
    // must neither replace it nor clear the code.
    parked.setTerminalCode(QStringLiteral("rejected"));
    auto pendingDelete = fetchFirst<PersistedContentOutboxEntry>(
        context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopedEntityKey,
                                                    key(u"classSchedule", 3)));
    ASSERT_TRUE(pendingDelete);
    context.save();
    // Snapshots of all column values, taken after the save, so that any rewrite by the next run
    // shows up.
    const auto before = parked.values();
    const auto deleteBefore = pendingDelete.values();

    legacy::stageLibraryForUpload(context, libraryScope);
    // The schedule has a known revision too, but its deletion was still pending and so was staged
    // once; a known deck that is not deleted has nothing to send.
    EXPECT_EQ(staged().size(), 2u); // the folder and the schedule's deletion; the known deck never
    EXPECT_EQ(parked.values(), before);
    EXPECT_EQ(pendingDelete.values(), deleteBefore);
}

// The flags of the rows staging reads: an entity is announced by its own key alone, not by a key of
// another kind, another scope or an id written otherwise; rows come in store order either way.
TEST_F(LegacyLibraryStagingTest, StagingRowsTellAnnouncedEntitiesByTheirOwnKeyOnly)
{
    const auto inScope = deck(libraryScope, 100);
    // Inserted in ascending id order, which makes the expected list also the store order.
    for (const int id : {1, 2, 3, 4, 5, 6})
        card(libraryScope, id, inScope);
    // Lies outside the requested scope, so it must be missing from both selections whatever its
    // revision row says.
    card(QStringLiteral("account:someone-else"), 7, deck(QStringLiteral("account:someone-else"), 101));
    pendingRow(2);
    knownRevision(u"card", 3);
    pendingRow(4);
    knownRevision(u"card", 4);
    knownRevision(u"deck", 5); // another kind with the card's id
    // Shares id 1 with a card of the library but under another scope, so card 1 must still be
    // reported as unknown.
    insert(initKnownRevision(schema, QStringLiteral("account:someone-else"), QStringLiteral("card"), uuid(1), 4, false));
    insert(initKnownRevision(schema, QStringLiteral("account:someone-else"), QStringLiteral("card"), uuid(7), 4, false));
    // The id in braces is no key of the card.
    insert(initKnownRevision(schema, libraryScope, QStringLiteral("card"), uuid(6), 4, false))
        .setScopedEntityKey(libraryScope + QStringLiteral("|card|{") + uuidLowerText(uuid(6)) + QLatin1Char('}'));
    context.save();

    struct Expected {
        int id;
        bool outbox;
        bool known;
    };
    const std::vector<Expected> all = {{1, false, false}, {2, true, false}, {3, false, true},
                                       {4, true, true},   {5, false, false}, {6, false, false}};
    // The first selection returns all six cards with their flags; the second returns those with
    // neither flag set, which are 1, 5 and 6.
    for (const auto selection : {legacy::StagingRowSelection::all, legacy::StagingRowSelection::unannounced}) {
        const auto rows = legacy::stagingRows(context, PersistedFlashcard::entityName, u"id", libraryScope, u"card",
                                              selection);
        std::vector<Expected> wanted;
        for (const Expected &e : all)
            if (selection == legacy::StagingRowSelection::all || (!e.outbox && !e.known))
                wanted.push_back(e);
        ASSERT_EQ(rows.size(), wanted.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(wanted[i].id);
            EXPECT_EQ(rows[i].id, uuid(wanted[i].id));
            EXPECT_EQ(rows[i].entityKey, key(u"card", wanted[i].id));
            EXPECT_EQ(rows[i].hasOutboxRow, wanted[i].outbox);
            EXPECT_EQ(rows[i].hasKnownRevision, wanted[i].known);
            if (i > 0) {
                // Strictly rising row numbers prove store order and also rule out the same row
                // being returned twice.
                EXPECT_LT(rows[i - 1].row, rows[i].row);
            }
        }
    }
}

// A note whose document does not read is not sent, and neither are its cards; the rest is.
TEST_F(LegacyLibraryStagingTest, ANoteThatDoesNotReadIsWithheldWithItsCards)
{
    auto home = deck(libraryScope, 2);
    // Bytes that do not decode as a document, so no payload can be built. Card 20 depends on this
    // note, while card 21 has a readable note and card 22 has none.
    note(libraryScope, 10, "not a document").setDeckId(uuid(2));
    note(libraryScope, 11, documentBytes()).setDeckId(uuid(2));
    noteCard(20, home, 10, QStringLiteral("basic"));
    noteCard(21, home, 11, QStringLiteral("basic"));
    card(libraryScope, 22, home);
    context.save();

    legacy::stageLibraryForUpload(context, libraryScope);
    const auto rows = staged();
    EXPECT_FALSE(rows.contains(key(u"note", 10)));
    EXPECT_FALSE(rows.contains(key(u"card", 20)));
    EXPECT_TRUE(rows.contains(key(u"note", 11)));
    EXPECT_TRUE(rows.contains(key(u"card", 21)));
    EXPECT_TRUE(rows.contains(key(u"card", 22)));

    // Once the note reads, the next run stages it with its card.
    auto broken = fetchFirst<PersistedNote>(
        context, where<PersistedNote>(PersistedNote::Property::scopedKey, ScopedKeys::scopedKey(libraryScope, uuid(10))));
    // The earlier run left no outbox entry for the note or its card, so after the repair both
    // still count as unannounced and need no special handling.
    broken.setDocumentData(documentBytes());
    context.save();
    legacy::stageLibraryForUpload(context, libraryScope);
    EXPECT_TRUE(staged().contains(key(u"note", 10)));
    EXPECT_TRUE(staged().contains(key(u"card", 20)));
}

// Notes are built a few thousand at a time: across those chunks each note keeps its own payload and
// media flag, and the one that does not read is withheld, wherever it falls.
TEST_F(LegacyLibraryStagingTest, ManyNotesEachStageTheirOwnPayload)
{
    constexpr int noteCount = 2'005;
    const QUuid attachment = uuid(9'999);
    deck(libraryScope, 2);
    // Kept in a variable because the expected payload is later decoded from these same bytes; a
    // second call would give another block id and a false mismatch.
    const QByteArray imageDocument = documentBytes(attachment); // its block id is made afresh per call
    const QByteArray plainDocument = documentBytes();
    const auto documentOf = [&](int n) { return n == 2'002 ? imageDocument : plainDocument; };
    // Ids run from 1000 to 3004. The image note is 3002 and the unreadable one 3003, next to each
    // other near the end, so a result shifted by one place would put the flag or the gap on the
    // wrong note.
    for (int n = 0; n < noteCount; ++n)
        note(libraryScope, 1'000 + n, n == 2'003 ? QByteArray("not a document") : documentOf(n)).setDeckId(uuid(2));
    context.save();

    legacy::stageLibraryForUpload(context, libraryScope);
    const auto rows = staged();
    for (int n = 0; n < noteCount; ++n) {
        SCOPED_TRACE(n);
        const auto found = rows.find(key(u"note", 1'000 + n));
        // The unreadable note must have no entry at all, and the loop goes on so that note 3004
        // behind it is still checked.
        if (n == 2'003) {
            EXPECT_EQ(found, rows.end());
            continue;
        }
        ASSERT_NE(found, rows.end());
        const auto document = decodeNoteDocument(documentOf(n));
        ASSERT_TRUE(document);
        const auto payload = ContentSyncMapper::notePayload(uuid(1'000 + n), uuid(2), QStringLiteral("basic"), *document);
        // Compares encoded bytes and not parsed JSON, so staging in chunks has to match the
        // ordinary sync encoding exactly.
        EXPECT_EQ(found->second.payload.value_or(QByteArray()), QByteArray::fromStdString(SyncJSON::encoder().encode(payload.toJSON())));
        EXPECT_EQ(found->second.parentId.value_or(QUuid()), uuid(2));
        EXPECT_EQ(found->second.deferred, n == 2'002);
    }
}

// Cards are read by their payload's columns alone and built a few thousand at a time: across those
// chunks each card is staged in store order with the payload the rest of sync builds from its whole
// row, and cards that take the outbox's other way (an open conflict, a sync issue) keep their place
// in that order among the rows held back for the batch.
TEST_F(LegacyLibraryStagingTest, CardsAcrossChunksAreStagedInStoreOrderWithTheirWholeRowsPayload)
{
    constexpr int cardCount = 2'004;
    auto home = deck(libraryScope, 2);
    note(libraryScope, 10, "not a document").setDeckId(uuid(2));
    note(libraryScope, 11, documentBytes()).setDeckId(uuid(2));
    std::vector<int> expectedOrder;
    for (int n = 0; n < cardCount; ++n) {
        const int id = 1'000 + n;
        auto row = card(libraryScope, id, home);
        // Cycles through -3 to 3, so neighbouring cards have different positions: card 1000 gets
        // -3, card 1003 gets 0 and card 1006 gets 3.
        row.setOrder(n % 7 - 3);
        // Inside this switch, continue moves on to the next card and leaves it out of
        // expectedOrder, while break lets it be added. Cards 1001, 1004 and 1005 are skipped,
        // which leaves 2001 of the 2004.
        switch (n) {
        case 1: // a card of the note that does not read
            row.setNoteId(uuid(10));
            continue;
        // Sets several optional columns away from their defaults, so a column left out of the
        // narrow read would show as a payload difference.
        case 2:
            row.setNoteId(uuid(11));
            row.setTemplateOrdinal(2);
            row.setDirectionRaw(QStringLiteral("reverse"));
            row.setTypeRaw(QStringLiteral("cloze"));
            break;
        case 3:
            row.setTagsData(R"([{"name":"Bio","normalizedName":"bio"}])");
            row.setMemoryUnitId(uuid(9'000));
            break;
        case 7: // its answer options travel with it
            row.setTypeRaw(QStringLiteral("multipleChoice"));
            row.setOptionsData(encodeCardOptions({AnswerOption{uuid(9'001), QStringLiteral("Mitosis"), true},
                                                  AnswerOption{uuid(9'002), QStringLiteral("Meiosis"), false}}));
            break;
        case 4: // staged already
            pendingRow(id);
            continue;
        case 5: // seen by the server
            knownRevision(u"card", id);
            continue;
        // One conflict lies near the start and one near the end, so the row-by-row path is met
        // both early and late in the run.
        case 6:
        case 2'001:
            insert(initSyncConflict(schema, libraryScope, QStringLiteral("card"), uuid(id), 3, QStringLiteral("m"), now));
            break;
        case 1'999:
            insert(initSyncIssue(schema, libraryScope, QUuid::createUuid(), QStringLiteral("card"), uuid(id),
                                 QStringLiteral("rejected"), QStringLiteral("m"), now));
            break;
        default:
            break;
        }
        expectedOrder.push_back(id);
    }
    card(QStringLiteral("account:other"), 50, deck(QStringLiteral("account:other"), 51));
    context.save();

    legacy::stageLibraryForUpload(context, libraryScope);
    context.save();
    // Ordering by primary key gives the order of insertion. The filter on position drops the row
    // that pendingRow made for card 1004, since staged positions are numbers.
    const auto rows = context.select(
        "SELECT \"entityId\", \"parentId\", \"position\", \"payloadData\", \"dirtyGeneration\", \"terminalCode\" FROM "
        "\"PersistedContentOutboxEntry\" WHERE \"kind\" = 'card' AND \"position\" <> 'x' ORDER BY \"_pk\"",
        {}, {store::PropertyType::uuid, store::PropertyType::uuid, store::PropertyType::text, store::PropertyType::bytes,
             store::PropertyType::int64, store::PropertyType::text});
    ASSERT_EQ(rows.size(), expectedOrder.size());
    std::int64_t lastGeneration = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int id = expectedOrder[i];
        SCOPED_TRACE(id);
        const auto &row = rows[i];
        ASSERT_EQ(*row[0].getIf<QUuid>(), uuid(id));
        const auto stored = fetchFirst<PersistedFlashcard>(
            context, where<PersistedFlashcard>(PersistedFlashcard::Property::scopedKey,
                                               ScopedKeys::scopedKey(libraryScope, uuid(id))));
        ASSERT_TRUE(stored);
        EXPECT_EQ(*row[1].getIf<QUuid>(), uuid(2));
        EXPECT_EQ(*row[2].getIf<QString>(), QString::number(stored.order()));
        EXPECT_EQ(*row[3].getIf<QByteArray>(), QByteArray::fromStdString(SyncJSON::encoder().encode(
                                                   ContentSyncMapper::cardPayload(toDomain(stored)).toJSON())));
        // Generations must rise along with insertion order, so a batch written later cannot carry
        // numbers lower than the rows before it.
        EXPECT_GT(*row[4].getIf<std::int64_t>(), lastGeneration);
        lastGeneration = *row[4].getIf<std::int64_t>();
        // These are the cards from cases 6 and 2001. Their rows carry a terminal code while the
        // conflict is open; card 2999, which had a sync issue, must not have one.
        const bool conflicted = id == 1'006 || id == 3'001;
        EXPECT_EQ(row[5].getIf<QString>() != nullptr, conflicted);
    }
    // Staging card 2999 afresh clears its earlier sync issue, the only one in the store.
    EXPECT_EQ(context.count(PersistedSyncIssue::entityName.toString()), 0);
    const auto conflict = fetchFirst<PersistedSyncConflict>(
        context, where<PersistedSyncConflict>(PersistedSyncConflict::Property::scopedEntityKey, key(u"card", 1'006)));
    // The open conflict must also receive the local change, so that it shows the same content as
    // the staged row.
    ASSERT_TRUE(conflict && conflict.localMutationData());
    const auto shown = decodeLocalMutationSnapshot(*conflict.localMutationData());
    ASSERT_TRUE(shown.payload);
    // Finds the outbox row by the card's place in expectedOrder: after 1000, 1002 and 1003, card
    // 1006 has index 3. Column 3 of that row is its payload.
    EXPECT_EQ(QByteArray::fromStdString(SyncJSON::encoder().encode(shown.payload->toJSON())),
              *rows[std::size_t(std::find(expectedOrder.begin(), expectedOrder.end(), 1'006) - expectedOrder.begin())][3]
                   .getIf<QByteArray>());
}

// The settings entity carries the whole document built from the scope's rows.
TEST_F(LegacyLibraryStagingTest, TheSettingsDocumentHoldsEveryStoredSetting)
{
    const nlohmann::json deckSettings = DeckStudySettings::defaultValue();
    // Deck settings are stored as a flat array in which a deck id is followed by its settings. The
    // id is in upper case here, while the staged document must use it in lower case as an object
    // key.
    const nlohmann::json stored = nlohmann::json::array({uuidUpperText(uuid(2)).toStdString(), deckSettings});
    insert(initUserSettings(schema, libraryScope, QByteArray(R"({"cardsPerSession":20})"),
                            QByteArray::fromStdString(stored.dump())));
    insert(initDeckStudyPlan(schema, uuid(2), libraryScope, std::nullopt, R"({"deckID":"x"})"));
    // A plan that does not parse is dropped on its own; the settings document is still staged with
    // the readable plan.
    insert(initDeckStudyPlan(schema, uuid(3), libraryScope, std::nullopt, "not json"));
    context.save();

    legacy::stageLibraryForUpload(context, libraryScope);
    const auto stagedRows = staged();
    const auto &settings = stagedRows.at(ScopedKeys::scopedEntityKey(libraryScope, u"settings", settingsEntityId()));
    // No daily goal was stored, so the expected document has no dailyGoal key at all, not a null
    // or zero value.
    nlohmann::json expected = {{"studySessionSettings", {{"cardsPerSession", 20}}},
                               {"deckStudySettings", {{uuidLowerText(uuid(2)).toStdString(), deckSettings}}},
                               {"studyPlans", nlohmann::json::array({{{"deckID", "x"}}})}};
    EXPECT_EQ(nlohmann::json::parse(settings.payload->toStdString()), expected);
}

} // namespace

} // namespace tavrel::legacy_library_tests
