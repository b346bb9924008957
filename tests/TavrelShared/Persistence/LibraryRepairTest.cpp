/*
 * Checks backfillLegacyRows, which fills columns that older deck and card rows lack and saves the
 * result itself. A null contract version marks a row as legacy; a missing scheduler state on a
 * card is repaired separately, whatever the version. The first tests store a few rows, run the
 * repair and read the columns back, including the cases where nothing may be written. The last
 * test fills two in-memory stores alike, repairs one through backfillLegacyRows and the other
 * record by record, and compares dumps of the card columns and row versions.
 */
#include "Persistence/Models/LibraryRepair.h"
#include "Foundation/DecodingError.h"
#include "Foundation/PersistenceJSON.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistenceCoding.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/PersistenceTestStore.h"

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;

namespace {

// The row helpers insert without saving, so a test has to save before it runs the repair or arms a
// failure.
class LibraryRepairTest : public PersistenceTest {
protected:
    PersistedDeck deck(std::optional<std::int64_t> contractVersion, std::optional<QString> scheduler)
    {
        auto row = newDeckRow(schema);
        row.setDomainContractVersion(contractVersion);
        row.setSchedulerAlgorithmRaw(scheduler);
        context.insert(row.record());
        return row;
    }

    // Note id, template ordinal, direction, tags and memory unit id are not set here, since those
    // are the columns the repair has to fill.
    PersistedFlashcard card(std::optional<std::int64_t> contractVersion, std::optional<QByteArray> schedulerState)
    {
        auto row = PersistedFlashcard::create(schema);
        row.setId(QUuid::createUuid());
        row.setDeckId(QUuid::createUuid());
        row.setOrder(0);
        row.setTypeRaw(QStringLiteral("basic"));
        row.setFrontData("{}");
        row.setBackData("{}");
        row.setOptionsData("[]");
        row.setDomainContractVersion(contractVersion);
        row.setSchedulerStateData(schedulerState);
        context.insert(row.record());
        return row;
    }
};

TEST_F(LibraryRepairTest, LegacyRowsGetTheColumnsReadingAssumes)
{
    // A scheduler name without a contract version does not count: the repair replaces "fsrs" with
    // SM-2 version 1.
    const auto legacyDeck = deck(std::nullopt, QStringLiteral("fsrs"));
    // The opposite case: the version is present, so the missing scheduler must stay missing.
    const auto currentDeck = deck(1, std::nullopt);
    const auto legacyCard = card(std::nullopt, std::nullopt);
    // QByteArray() inside the optional is a present, empty value and differs from std::nullopt.
    // The repair must not take it for a missing scheduler state.
    auto undecodableTags = card(std::nullopt, QByteArray());
    undecodableTags.setTagsData(QByteArray("not json"));
    auto onlyScheduler = card(1, std::nullopt);
    context.save();

    backfillLegacyRows(context);
    // The repair has to save its own changes; the caller is left with nothing pending.
    EXPECT_FALSE(context.hasChanges());

    EXPECT_EQ(legacyDeck.domainContractVersion(), 1);
    EXPECT_EQ(schedulerConfiguration(legacyDeck), (SchedulerDescriptor{SchedulerAlgorithmID::sm2, 1}));
    EXPECT_EQ(currentDeck.schedulerAlgorithmRaw(), std::nullopt);

    EXPECT_EQ(legacyCard.domainContractVersion(), 1);
    // Without a note or memory unit of its own, a card takes its own id for both.
    EXPECT_EQ(legacyCard.noteId(), legacyCard.id());
    EXPECT_EQ(legacyCard.memoryUnitId(), legacyCard.id());
    EXPECT_EQ(legacyCard.templateOrdinal(), 0);
    EXPECT_EQ(legacyCard.directionRaw(), "forward");
    EXPECT_EQ(legacyCard.tagsData(), QByteArray("[]"));
    EXPECT_EQ(toDomain(legacyCard).schedulerState, SchedulerState::legacySM2(ReviewState::newState()));

    // Present bytes stay, whatever they hold.
    EXPECT_EQ(undecodableTags.tagsData(), QByteArray("not json"));
    EXPECT_EQ(undecodableTags.schedulerStateData(), QByteArray());
    // With contract version 1 a card gets only the scheduler state; its absent note id is not
    // filled.
    EXPECT_EQ(onlyScheduler.noteId(), std::nullopt);
    EXPECT_TRUE(onlyScheduler.schedulerStateData());
}

// The repair writes each card in one statement: what it stores, versions included, must be what the
// card's record would store column by column (one version step per column written), and the scheduler
// state must come from the review state linked to the card, a new one without.
TEST_F(LibraryRepairTest, CardsGetWhatTheirRecordsWritesWouldStore)
{
    // Reads the row version from the table with SQL, so it reflects what was stored. The result is
    // -1 unless exactly one row matches the primary key.
    const auto versionOf = [&](const PersistedFlashcard &row) {
        const auto rows = context.select("SELECT \"_version\" FROM \"PersistedFlashcard\" WHERE \"_pk\" = ?1",
                                         {store::Value(row.record().id().row)}, {store::PropertyType::int64});
        return rows.size() == 1 ? *rows[0][0].getIf<std::int64_t>() : -1;
    };
    const ReviewState reviewed{3, 5, 2.1, 1, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC),
                               QDateTime::fromMSecsSinceEpoch(1'700'432'000'000, Qt::UTC)};
    struct Case {
        const char *name;
        std::optional<std::int64_t> contractVersion;
        std::optional<QByteArray> schedulerState;
        std::optional<QByteArray> tags;
        std::optional<QUuid> noteId;
        std::optional<ReviewState> linkedState;
        // How far the row version must rise. A legacy card has five columns written in any case:
        // contract version, note id, template ordinal, direction and memory unit id. Absent tags
        // add one and an absent scheduler state adds one, so the first case rises by 7. A note id
        // that is already there still counts among the five, because it is written back with its
        // own value.
        std::int64_t versionSteps;
    };
    const QUuid noteId = QUuid::createUuid();
    const std::vector<Case> cases = {
        {"legacy, reviewed", std::nullopt, std::nullopt, std::nullopt, std::nullopt, reviewed, 5 + 1 + 1},
        {"legacy with tags and note", std::nullopt, std::nullopt, QByteArray(R"(["a"])"), noteId, std::nullopt, 5 + 1},
        {"legacy with a scheduler state", std::nullopt, QByteArray("{}"), std::nullopt, std::nullopt, reviewed, 5 + 1},
        {"current without a scheduler state", 1, std::nullopt, QByteArray("[]"), noteId, reviewed, 1},
        {"current", 1, QByteArray("{}"), QByteArray("[]"), noteId, reviewed, 0},
    };
    std::vector<PersistedFlashcard> rows;
    std::vector<std::int64_t> versionsBefore;
    for (const Case &c : cases) {
        auto row = card(c.contractVersion, c.schedulerState);
        // Null tags are written as null too, so the case table alone decides whether the column is
        // present.
        row.setTagsData(c.tags);
        row.setNoteId(c.noteId);
        if (c.linkedState) {
            auto state = initReviewState(schema, *c.linkedState, scope);
            context.insert(state.record());
            store::Record stateRecord = state.record();
            // The link is set from the review state's side. The repair has to follow it back from
            // the card to find the state to convert.
            stateRecord.setToOne(u"card", row.record());
        }
        rows.push_back(row);
    }
    // Versions are read after this save, so the steps taken by inserting and linking are not
    // counted as the repair's.
    context.save();
    for (const auto &row : rows)
        versionsBefore.push_back(versionOf(row));

    backfillLegacyRows(context);
    EXPECT_FALSE(context.hasChanges());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const PersistedFlashcard &row = rows[i];
        // Comparing versions catches a column written needlessly or left out of the count, even
        // where the final values look right.
        EXPECT_EQ(versionOf(row), versionsBefore[i] + c.versionSteps);
        EXPECT_EQ(row.domainContractVersion(), c.contractVersion.value_or(1));
        // A given note id is kept. Without one, a legacy card gets its own id and a current card
        // stays without.
        EXPECT_EQ(row.noteId(), c.noteId ? c.noteId : (c.contractVersion ? std::nullopt : std::optional(row.id())));
        EXPECT_EQ(row.tagsData(), c.tags ? c.tags : std::optional(QByteArray("[]")));
        if (c.schedulerState) {
            // Existing bytes win over the linked review state: the "legacy with a scheduler state"
            // case keeps "{}" although a reviewed state is attached.
            EXPECT_EQ(row.schedulerStateData(), c.schedulerState);
        } else {
            EXPECT_EQ(toDomain(row).schedulerState,
                      SchedulerState::legacySM2(c.linkedState.value_or(ReviewState::newState())));
        }
    }
}

TEST_F(LibraryRepairTest, ASchedulerWrittenThroughTheDeckWriterSurvivesTheRepair)
{
    auto legacy = deck(std::nullopt, std::nullopt);
    // Setting only the raw name on a legacy deck ends in SM-2, as the first test shows. Going
    // through writeDeckScheduler must be enough for the choice to outlast the repair.
    writeDeckScheduler(legacy, SchedulerDescriptor::fsrs6());
    context.save();
    backfillLegacyRows(context);
    EXPECT_EQ(schedulerConfiguration(legacy), SchedulerDescriptor::fsrs6());
    EXPECT_EQ(legacy.domainContractVersion(), 1);
}

TEST_F(LibraryRepairTest, ACurrentStoreIsNotWritten)
{
    (void)deck(1, QStringLiteral("fsrs"));
    (void)card(1, QByteArray("{}"));
    // Has to come before the failure is armed, or this save would be the one that fails.
    context.save();
    // A save would fail; the pass must not need one.
    container->failNextSave();
    backfillLegacyRows(context);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(LibraryRepairTest, AFailedFetchSavesNothing)
{
    // A legacy deck gives the repair something to change besides the cards, whose fetch is the one
    // that fails.
    const auto legacyDeck = deck(std::nullopt, std::nullopt);
    context.save();
    container->failNextFetch(QStringLiteral("PersistedFlashcard"));
    EXPECT_EQ(storeErrorOf([&] { backfillLegacyRows(context); }), store::ObjectStoreError::Code::fetchFailed);
    // Drops whatever the interrupted repair left unsaved in the context, so the check below sees
    // the stored value.
    context.rollback();
    EXPECT_EQ(legacyDeck.domainContractVersion(), std::nullopt);
}

} // namespace

// ---- The repair of the cards against the same repair made card by card through each record

namespace {

// The cards' repair as it was: every card lacking either column read as a record and written
// column by column.
void repairCardsOneRecordAtATime(store::ModelContext &context)
{
    using Card = PersistedFlashcard::Property;
    // Either null column selects a card, and the loop below then tests each column on its own. A
    // card lacking both goes through both blocks.
    const auto cards = fetchAll<PersistedFlashcard>(
        context, store::Predicate::anyOf({store::Predicate::isNull(PersistedFlashcard::propertyName(Card::domainContractVersion)),
                                          store::Predicate::isNull(PersistedFlashcard::propertyName(Card::schedulerStateData))}));
    // A value that cannot be encoded becomes present, empty bytes and not null. The column then
    // counts as filled, so the card is not selected again on a later run. An infinite ease factor
    // ends up here.
    const auto encoded = [](auto &&encode) {
        try {
            return QByteArray::fromStdString(encode());
        } catch (const EncodingError &) {
            return QByteArray();
        }
    };
    for (PersistedFlashcard card : cards) {
        if (!card.domainContractVersion()) {
            card.setDomainContractVersion(1);
            // Note id, ordinal, direction and memory unit id are written even when they already
            // hold a value. Each write raises the row version, and a value of another type is
            // stored back in the form the record reads it as.
            card.setNoteId(card.noteId().value_or(card.id()));
            card.setTemplateOrdinal(card.templateOrdinal().value_or(0));
            card.setDirectionRaw(card.directionRaw().value_or(QStringLiteral("forward")));
            if (!card.tagsData())
                card.setTagsData(encoded([] { return PersistenceJSON::encoder().encode(nlohmann::json::array()); }));
            // A memory unit id that does not read as a UUID falls back to the card's id only if
            // the record reports it as absent.
            card.setMemoryUnitId(card.memoryUnitId().value_or(card.id()));
        }
        // Independent of the contract version: a current card can lack its scheduler state as
        // well.
        if (!card.schedulerStateData()) {
            // A card without a linked review state counts as new.
            const auto reviewRow = card.reviewState();
            const ReviewState review = reviewRow ? toDomain(reviewRow) : ReviewState::newState();
            card.setSchedulerStateData(encoded([&] { return PersistenceJSON::encoder().encode(SchedulerState::legacySM2(review)); }));
        }
    }
    // One save for all cards, after the loop.
    context.save();
}

// Cards with the cases the repair must settle as their records would, each written as stored (the
// SQL assignments: what the application never writes but an earlier or damaged store may hold).
void fillCardRepairFixture(store::ModelContext &context)
{
    // Run once for each store, so whatever the dump shows must come out the same on both runs. The
    // random identifiers are evened out by the test afterwards.
    const auto &schema = context.schema();
    struct Case {
        std::optional<std::int64_t> contractVersion;
        std::optional<QByteArray> schedulerState;
        // How many review states to link: 0 for none, 2 to check which of them is taken.
        int reviewStates;
        // Column names stand in braces and are resolved by execute. An empty string means no
        // assignment.
        const char *storedCard;  // assignments to the card's columns
        const char *storedState; // assignments to its first review state's columns
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0, "", ""}, // never reviewed
        {std::nullopt, std::nullopt, 1, "", ""},
        {std::nullopt, std::nullopt, 2, "", ""}, // the first review state counts
        {std::nullopt, std::nullopt, 1, "{tagsData} = x'5b2261225d', {noteId} = randomblob(16), {memoryUnitId} = randomblob(16)", ""},
        {std::nullopt, std::nullopt, 1, "{tagsData} = x''", ""}, // present empty tags stay
        {std::nullopt, QByteArray("{}"), 1, "", ""},
        {1, std::nullopt, 1, "", ""},
        {1, std::nullopt, 0, "{noteId} = NULL", ""}, // a current card keeps its absent note
        {1, QByteArray("{}"), 1, "", ""},
        // Identifiers that do not read as UUIDs, or read as one from 16 characters of text.
        {std::nullopt, std::nullopt, 0, "{noteId} = x'0102', {memoryUnitId} = 'not a uuid'", ""},
        {std::nullopt, std::nullopt, 0, "{noteId} = '0123456789abcdef', {memoryUnitId} = 1234567890123456", ""},
        {std::nullopt, std::nullopt, 1, "{id} = x'01'", ""},
        // Values of another type than the column's (past its affinity), which the record converts.
        {std::nullopt, std::nullopt, 0, "{templateOrdinal} = '7th'", ""},
        {std::nullopt, std::nullopt, 0, "{templateOrdinal} = 2.5", ""},
        {std::nullopt, std::nullopt, 0, "{directionRaw} = x'72657665727365'", ""},
        // Review states: without dates, with an ease that has no JSON form, with text for numbers.
        {std::nullopt, std::nullopt, 1, "", "{lastReviewedAt} = NULL, {dueDate} = NULL"},
        {std::nullopt, std::nullopt, 1, "", "{easeFactor} = 1e999"},
        {1, std::nullopt, 1, "", "{repetitions} = '4 times', {easeFactor} = 'easy'"},
    };
    int seed = 0;
    for (const Case &c : cases) {
        auto card = PersistedFlashcard::create(schema);
        // The seed gives each card a fixed id: the first ends in 000000000001, the second in
        // 000000000002. Equal ids in both stores are needed because the repair copies them into
        // other columns.
        card.setId(QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(++seed, 12, 10, QLatin1Char('0'))));
        // Random, and so different between the stores; the dump leaves this column out.
        card.setDeckId(QUuid::createUuid());
        card.setOrder(seed);
        card.setTypeRaw(QStringLiteral("basic"));
        card.setFrontData("{}");
        card.setBackData("{}");
        card.setOptionsData("[]");
        card.setDomainContractVersion(c.contractVersion);
        card.setSchedulerStateData(c.schedulerState);
        // Current cards start with a note and tags, since the repair does not supply them. One
        // case takes the note away again through SQL.
        if (c.contractVersion) {
            card.setNoteId(card.id());
            card.setTagsData(QByteArray("[]"));
        }
        context.insert(card.record());
        std::vector<PersistedReviewState> states;
        for (int s = 0; s < c.reviewStates; ++s) {
            // The values change with s: the first state begins 3, 5, 2.1 and the second 4, 10,
            // 3.1. Taking the wrong one of two would therefore change the scheduler state.
            const ReviewState review{3 + s, 5 * (s + 1), 2.1 + s, s, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + s, Qt::UTC),
                                     QDateTime::fromMSecsSinceEpoch(1'700'432'000'000 + s, Qt::UTC)};
            states.push_back(initReviewState(schema, review, QStringLiteral("anonymous:unmigrated")));
            context.insert(states.back().record());
            store::Record link = states.back().record();
            link.setToOne(u"card", card.record());
        }
        // The SQL below updates stored rows, so the card and its states have to be in the table
        // first.
        context.save();
        // Finds the row by its row id and not by the id column, because one case overwrites that
        // column.
        const auto assign = [&](const QString &entity, const char *assignments, std::int64_t row) {
            if (*assignments)
                (void)context.execute({entity, QStringLiteral("UPDATE {@table} SET %1 WHERE {@row} = ?1").arg(QLatin1String(assignments)),
                                       {store::Value(row)}});
        };
        assign(PersistedFlashcard::entityName.toString(), c.storedCard, card.record().id().row);
        if (!states.empty())
            assign(PersistedReviewState::entityName.toString(), c.storedState, states.front().record().id().row);
        context.save();
    }
}

// Every card's stored columns as SQL literals (type and bytes), and its row version, a line each.
std::string cardRepairDump(store::ModelContext &context)
{
    // quote() keeps types apart, so null, text and blob with similar content give different lines.
    // It also turns null into the word NULL; a bare null would make the whole concatenated line
    // null. Ordering by primary key lines up the rows of two stores.
    std::string rows;
    for (const auto &row : context.select(
             R"(SELECT "_pk" || ' ' || "_version" || ' ' || quote("id") || ' ' || quote("domainContractVersion") || ' ' ||
                quote("noteId") || ' ' || quote("templateOrdinal") || ' ' || quote("directionRaw") || ' ' ||
                quote("tagsData") || ' ' || quote("memoryUnitId") || ' ' || quote("schedulerStateData")
                FROM "PersistedFlashcard" ORDER BY "_pk")",
             {}, {store::PropertyType::text}))
        rows += row[0].getIf<QString>()->toStdString() + "\n";
    return rows;
}

TEST(LibraryRepairSetTest, CardsEndAsTheirRecordsWouldHaveWrittenThem)
{
    const auto schema = currentSchema();
    // The two stores share a schema but no data, so neither repair can see the other's writes.
    const auto oneByOne = store::ModelContainer::open(store::StoreLocation::inMemory(), schema);
    const auto together = store::ModelContainer::open(store::StoreLocation::inMemory(), schema);
    store::ModelContext expected = oneByOne->mainContext();
    store::ModelContext repaired = together->mainContext();
    fillCardRepairFixture(expected);
    fillCardRepairFixture(repaired);
    // The identifiers assigned at random differ between the two stores: the same everywhere instead.
    for (store::ModelContext *context : {&expected, &repaired}) {
        (void)context->execute({PersistedFlashcard::entityName.toString(),
                                QStringLiteral("UPDATE {@table} SET {noteId} = x'00112233445566778899aabbccddeeff', "
                                               "{memoryUnitId} = x'ffeeddccbbaa99887766554433221100' "
                                               "WHERE length({noteId}) = 16 AND typeof({noteId}) = 'blob' AND {noteId} <> {id}"),
                                {}});
        // The update above touches only 16-byte blobs that differ from the card's own id, which
        // are the random ones. Short blobs, text and notes equal to the card's id stay as the
        // fixture stored them.
        context->save();
    }
    const std::string before = cardRepairDump(repaired);
    // Both stores must start out equal, row versions included, or equal results would prove
    // nothing.
    ASSERT_EQ(cardRepairDump(expected), before);

    repairCardsOneRecordAtATime(expected);
    backfillLegacyRows(repaired);
    EXPECT_FALSE(repaired.hasChanges());

    const std::string after = cardRepairDump(repaired);
    // Equal lines mean the same values, the same stored types and the same number of version steps
    // for each card.
    EXPECT_EQ(cardRepairDump(expected), after);
    // Rules out that the two agree only because neither changed anything.
    EXPECT_NE(before, after);

    // Once repaired, nothing is left to write.
    backfillLegacyRows(repaired);
    // The dump holds the row versions, so even writing the same values a second time would show.
    EXPECT_EQ(cardRepairDump(repaired), after);
}

} // namespace
