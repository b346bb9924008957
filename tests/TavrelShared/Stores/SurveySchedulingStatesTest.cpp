// The progress survey's read of the cards' scheduling states from the card scheduling table gives what
// the deck repository decodes from each card row (tags aside), whatever text a row stores, and the table
// follows every insert, change, move and delete of the card rows and of their review state rows.
#include "DeckRepositoryContract.h"
#include "StoredDeckRepositoryFixture.h"

#include "Foundation/PersistenceJSON.h"
#include "Persistence/Models/CardSchedulingStateTable.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/PersistenceCoding.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"
#include "Stores/SurveySchedulingStates.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>

using namespace tavrel;
using namespace tavrel::contract;
using namespace tavrel::persistence;

namespace {

// Compares two reads of the same cards: surveyed() goes through the scheduling table, decoded()
// through the deck repository. A test changes rows in some way and then calls
// expectSurveyMatchesDecoding().
class SurveySchedulingStatesTest : public ::testing::Test {
protected:
    // The order of these members matters: the fixture's clock reads `now`, and the decks are
    // created through the fixture.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'773'183'000LL, QTimeZone::utc());
    tavrel::testing::StoredDeckRepositoryFixture fx{[this] { return now; }};
    Deck deck = addDeck(QStringLiteral("One"));
    Deck other = addDeck(QStringLiteral("Two"));

    Deck addDeck(const QString &title)
    {
        Deck made = contractDeck(title);
        fx.repository->createDeck(made);
        return made;
    }

    // What the deck repository reads, without tags, which the survey does not read.
    QList<CardSchedulingState> decoded(const QUuid &deckID) const
    {
        // Tags are cleared on this side because the survey leaves them empty, and the comparison
        // covers whole states.
        QList<CardSchedulingState> states = fx.repository->cardSchedulingStates(deckID);
        for (CardSchedulingState &state : states)
            state.tags.clear();
        return states;
    }

    // Holds no value when the store has no scheduling table, and an empty list when the deck has
    // no cards.
    std::optional<QList<CardSchedulingState>> surveyed(const QUuid &deckID)
    {
        return readSurveySchedulingStates(fx.context, fx.scope.selectedScopeId(), deckID);
    }

    PersistedFlashcard cardRow(const QUuid &cardID)
    {
        // Looks up by the scoped key, which joins the scope and the card id, so a row of another
        // scope is not returned.
        return fetchFirst<PersistedFlashcard>(
            fx.context, where<PersistedFlashcard>(PersistedFlashcard::Property::scopedKey,
                                                  ScopedKeys::scopedKey(fx.scope.selectedScopeId(), cardID)));
    }

    // The stored scheduler state of the card, written past the repository.
    void storeStateText(const QUuid &cardID, const std::optional<QByteArray> &text)
    {
        PersistedFlashcard row = cardRow(cardID);
        // A failed assertion here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(row);
        row.setSchedulerStateData(text);
        // The table is compared through queries, so the change has to be saved before a test looks
        // at it.
        fx.context.save();
    }

    std::int64_t canonicalFlag(const QUuid &cardID)
    {
        // Gives 1 for a canonical text and 0 for one that must be decoded. A missing row or a
        // value that is no integer gives -1, which matches neither expectation.
        const auto rows = fx.context.select(std::string("SELECT canonical FROM \"") + CardSchedulingStateTable::name
                                                + "\" WHERE id = ?1",
                                            {store::Value(cardID)}, {store::PropertyType::int64});
        return rows.size() == 1 ? rows[0][0].getIf<std::int64_t>() ? *rows[0][0].getIf<std::int64_t>() : -1 : -1;
    }

    // The state rebuilt from the card's row of the table alone, without the stored text.
    std::optional<SchedulerState> rebuilt(const QUuid &cardID)
    {
        // Stays empty when the card has no row in the table, and also when
        // canonicalSchedulerState() declines the figures it finds there.
        std::optional<SchedulerState> state;
        fx.context.selectEach("SELECT " + cardSchedulingStateColumns("d") + " FROM \"" + CardSchedulingStateTable::name
                                  + "\" d WHERE d.id = ?1",
                              {store::Value(cardID)}, CardSchedulingStateTable::stateColumnCount,
                              [&](const store::SelectedRow &row) { state = canonicalSchedulerState(row, 0); });
        return state;
    }

    std::int64_t tableRowCount()
    {
        // Counts over all decks and scopes. An aggregate without grouping returns exactly one row,
        // so indexing it needs no check.
        const auto rows = fx.context.select(std::string("SELECT count(*) FROM \"") + CardSchedulingStateTable::name + "\"",
                                            {}, {store::PropertyType::int64});
        return *rows[0][0].getIf<std::int64_t>();
    }

    void expectSurveyMatchesDecoding()
    {
        // Both decks are compared each time, so a moved card must leave one and show up in the
        // other. The lists are compared in order, which also covers the place of each card.
        for (const Deck &each : {deck, other}) {
            SCOPED_TRACE(each.title.toStdString());
            const auto states = surveyed(each.id);
            ASSERT_TRUE(states);
            EXPECT_EQ(*states, decoded(each.id));
        }
        // A row left behind by a deleted card might belong to no surveyed deck and go unnoticed
        // above; the totals would still differ.
        EXPECT_EQ(tableRowCount(), fx.context.count(PersistedFlashcard::entityName.toString()));
    }
};

// Without a stability both memory figures, stability and difficulty, are stored as null while the
// other members stay.
SchedulerState surveyFsrsState(const QDateTime &last, std::optional<double> stability)
{
    SchedulerState state;
    state.scheduler = SchedulerDescriptor::fsrs6();
    state.lastReviewedAt = last;
    // Three days and 123 milliseconds later: the odd milliseconds would expose a read that rounds
    // instants to whole seconds.
    state.dueAt = last.addMSecs(3 * 86'400'000LL + 123);
    state.payload = JSONValue::object({
        {QStringLiteral("stability"), stability ? JSONValue::number(*stability) : JSONValue::null()},
        {QStringLiteral("difficulty"), stability ? JSONValue::number(5.125) : JSONValue::null()},
        {QStringLiteral("repetitions"), JSONValue::integer(4)},
        {QStringLiteral("lapses"), JSONValue::integer(1)},
        {QStringLiteral("desiredRetention"), JSONValue::number(0.9)},
    });
    return state;
}

TEST_F(SurveySchedulingStatesTest, EveryStoredTextReadsAsTheDeckRepositoryDecodesIt)
{
    // A stored text, whether the survey takes it from the table's columns (canonical) or decodes it.
    struct Case {
        const char *name;
        // No value means that the column is null, which is a separate case from an empty text.
        std::optional<QByteArray> text;
        // The flag expected in the table; false means that the survey has to fall back on decoding
        // the text.
        bool canonical;
        bool rebuilt = true; // of a canonical text: from the table's figures, not from the stored text
    };
    // Uses the app's own encoder, so these cases hold the form that the library really writes.
    const auto encoded = [](const SchedulerState &state) {
        return QByteArray::fromStdString(PersistenceJSON::encoder().encode(state));
    };
    // An unfinished object: each case that uses it has to add the remaining members and the
    // closing brace.
    const QByteArray sm2 = R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},)";
    // Canonical does not mean byte for byte what the encoder writes. Spaces, nulls, exponents and
    // long decimals still qualify, while a repeated or unknown member, an escaped key or a value
    // of the wrong type does not. The number cases sit at limits: 9223372036854775807 is the
    // largest signed 64-bit integer and is rebuilt, and one more is still canonical but has to be
    // read from the text.
    const Case cases[] = {
        {"library's FSRS form", encoded(surveyFsrsState(now.addSecs(-86'400), 2.75)), true},
        {"FSRS without a memory state", encoded(surveyFsrsState(now.addSecs(-3600), std::nullopt)), true},
        {"library's SM-2 form", encoded(SchedulerState::legacySM2(contractReviewed(30, now))), true},
        {"never reviewed SM-2", encoded(SchedulerState::legacySM2(ReviewState())), true},
        {"whitespace, null instants, exponents",
         sm2 + R"( "dueAt" : null , "lastReviewedAt" : -1.5e3, "payload" : { "lapses" : -0, "easeFactor" : 25E-1 } })",
         true},
        {"more digits than a double holds",
         sm2 + R"("lastReviewedAt":795000000.1234567890123456789,"payload":{"stability":0.1000000000000000055511151231257827}})",
         true},
        {"largest 64-bit integer", sm2 + R"("payload":{"repetitions":9223372036854775807}})", true},
        {"decimals around the exact digits",
         sm2 + R"("dueAt":796379959.125,"lastReviewedAt":-0.0,"payload":{"desiredRetention":0.30000000000000004,)"
               R"("difficulty":123456.7890123456,"easeFactor":9007199254740993.5,"stability":0.0000000000000000000001,)"
               R"("intervalDays":0.00000000000000000000001,"lapses":-12.5,"repetitions":4503599627370497.0}})",
         true},
        {"whole part beyond 64 bits with a fraction", sm2 + R"("payload":{"stability":92233720368547758080.5}})", true},
        {"every member, some null",
         sm2 + R"("dueAt":796379959,"lastReviewedAt":null,"payload":{"desiredRetention":0.9,"difficulty":null,)"
               R"("easeFactor":2.5,"intervalDays":3,"lapses":0,"repetitions":2,"stability":-1E+2}})",
         true},
        // Canonical to SQLite, but past what the rebuild takes: read from the stored text.
        {"integer beyond 64 bits", sm2 + R"("payload":{"repetitions":9223372036854775808}})", true, false},
        {"number too large for a double", sm2 + R"("payload":{"stability":1e999}})", true, false},
        {"instant past year 9999", sm2 + R"("dueAt":1e12,"payload":{}})", true, false},
        {"instant beyond the milliseconds", sm2 + R"("dueAt":9.5e12,"payload":{}})", true, false},
        // Not canonical: the stored text is decoded.
        {"member twice", sm2 + R"("payload":{"lapses":1,"lapses":2}})", false},
        {"unknown top-level member", sm2 + R"("payload":{},"note":"x"})", false},
        {"unknown payload member", sm2 + R"("payload":{"custom":[1,2]}})", false},
        {"escaped key", R"({"schemaVersion":1,"sch\u0065duler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}})",
         false},
        {"text where a number goes", sm2 + R"("payload":{"lapses":"1"}})", false},
        {"instant as text", sm2 + R"("dueAt":"2026-01-01T00:00:00Z","payload":{}})", false},
        {"schema version 2", R"({"schemaVersion":2,"scheduler":{"algorithmID":"sm2","algorithmVersion":1},"payload":{}})",
         false},
        {"unknown algorithm", R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm3","algorithmVersion":1},"payload":{}})",
         false},
        {"payload missing", R"({"schemaVersion":1,"scheduler":{"algorithmID":"sm2","algorithmVersion":1}})", false},
        {"not JSON", QByteArray("{\"schemaVersion\":1,"), false},
        {"NUL after the object", sm2 + QByteArray(R"("payload":{}})") + QByteArray(1, '\0'), false},
        {"empty", QByteArray(), false},
        {"none", std::nullopt, false},
    };
    QList<Flashcard> cards;
    // Spreads the cases over both decks and over reviewed and new cards. Case 0 is a reviewed card
    // in the first deck, 1 a new card in the second, 2 a new card in the first and 3 a reviewed
    // card in the second.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        cards.append(contractCard(i % 2 == 0 ? deck.id : other.id, i % 3 == 0 ? contractReviewed(5, now) : ReviewState()));
    fx.repository->createCards(cards);
    // The cards exist before their texts are replaced, so each row of the table has to follow an
    // update and not just an insert.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        storeStateText(cards[qsizetype(i)].id, cases[i].text);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(canonicalFlag(cards[qsizetype(i)].id), cases[i].canonical ? 1 : 0);
        const std::optional<SchedulerState> fromFigures = rebuilt(cards[qsizetype(i)].id);
        // The rebuild needs both: a canonical text, and figures within its limits. For 1e999 the
        // flag is 1 and still nothing is rebuilt.
        EXPECT_EQ(fromFigures.has_value(), cases[i].canonical && cases[i].rebuilt);
        // The card may be in either deck, so both lists are searched.
        const QList<CardSchedulingState> all = decoded(deck.id) + decoded(other.id);
        const auto card = std::find_if(all.cbegin(), all.cend(),
                                       [&](const auto &state) { return state.id == cards[qsizetype(i)].id; });
        ASSERT_NE(card, all.cend());
        // Where nothing is rebuilt there is nothing to compare here; the comparison after the loop
        // covers those cards through the fallback.
        if (fromFigures) {
            EXPECT_EQ(fromFigures, card->schedulerState);
        }
    }
    expectSurveyMatchesDecoding();
    // The fixture reaches both outcomes of decoding.
    const QList<CardSchedulingState> states = decoded(deck.id) + decoded(other.id);
    // Two reads that both returned no state would agree as well, so a failed decode and a
    // successful one must each occur.
    EXPECT_TRUE(std::any_of(states.cbegin(), states.cend(), [](const auto &s) { return !s.schedulerState; }));
    EXPECT_TRUE(std::any_of(states.cbegin(), states.cend(), [](const auto &s) {
        return s.schedulerState && s.schedulerState->scheduler.algorithmID == SchedulerAlgorithmID::fsrs;
    }));
}

TEST_F(SurveySchedulingStatesTest, TheTableFollowsInsertsStateChangesMovesAndDeletes)
{
    QList<Flashcard> cards;
    // Cards 0, 2 and 4 are reviewed, with intervals of 3, 5 and 7 days; the others are new.
    for (int i = 0; i < 6; ++i)
        cards.append(contractCard(deck.id, i % 2 == 0 ? contractReviewed(3 + i, now) : ReviewState()));
    fx.repository->createCards(cards);
    expectSurveyMatchesDecoding();

    // A review stores a new scheduler state with its review state.
    fx.repository->updateSchedulerState(surveyFsrsState(now, 12.5), contractReviewed(12, now.addDays(12)), cards[1].id,
                                        deck.id);
    // Index 1 is the second card because the survey lists cards in deck order.
    ASSERT_EQ(surveyed(deck.id)->at(1).schedulerState, surveyFsrsState(now, 12.5));
    expectSurveyMatchesDecoding();

    // A move to another deck and a new place, written past the repository.
    PersistedFlashcard moved = cardRow(cards[2].id);
    moved.setDeckId(other.id);
    // The place changes together with the deck, so the table has to follow both in a single save.
    moved.setOrder(-1);
    fx.context.save();
    // One of the six cards has left; the deleted card further down is a different one.
    EXPECT_EQ(surveyed(deck.id)->size(), 5);
    expectSurveyMatchesDecoding();

    // A content edit leaves the row as it was; a text that is no longer canonical is decoded.
    Flashcard edited = cards[3];
    edited.document = contractDocument(QStringLiteral("Edited"), QStringLiteral("A"));
    fx.repository->updateFlashcard(edited);
    storeStateText(cards[4].id, QByteArray("{broken"));
    // Shows that the flag is withdrawn when a canonical text is replaced, and not only set on
    // insert.
    EXPECT_EQ(canonicalFlag(cards[4].id), 0);
    expectSurveyMatchesDecoding();

    // A card deleted alone, then a deck with its cards.
    fx.repository->deleteFlashcard(cards[0].id);
    expectSurveyMatchesDecoding();
    fx.repository->deleteDeck(other.id);
    // A deleted deck still gives a list, an empty one, and not a missing value.
    EXPECT_TRUE(surveyed(other.id)->isEmpty());
    expectSurveyMatchesDecoding();
    // Six cards less the one deleted alone and the one that had moved to the deleted deck.
    EXPECT_EQ(tableRowCount(), 4);
}

// The review state rows are written apart from their cards here, past the repository, as a sync apply or
// a scope move may write them.
TEST_F(SurveySchedulingStatesTest, TheTableFollowsReviewStatesWrittenApartFromTheirCards)
{
    // A reviewed, a new and another reviewed card, so that each step below has a card in the state
    // it needs.
    const QList<Flashcard> cards{contractCard(deck.id, contractReviewed(3, now)), contractCard(deck.id),
                                 contractCard(deck.id, contractReviewed(8, now))};
    fx.repository->createCards(cards);

    // A deleted state leaves its card new; a new state for it is read.
    fx.context.remove(cardRow(cards[1].id).reviewState().record());
    fx.context.save();
    // The card itself is untouched, so its row must stay in the table and fall back to the values
    // of a new card.
    EXPECT_TRUE(surveyed(deck.id)->at(1).reviewState.isNew());
    expectSurveyMatchesDecoding();
    // The state is made without a card and linked after the insert, but before the save, so one
    // commit carries both.
    PersistedReviewState added = initReviewState(fx.context.schema(), contractReviewed(21, now), fx.scope.selectedScopeId());
    fx.context.insert(added.record());
    added.setCard(cardRow(cards[1].id));
    fx.context.save();
    EXPECT_EQ(surveyed(deck.id)->at(1).reviewState.intervalDays, 21);
    expectSurveyMatchesDecoding();

    // A changed state, then one moved over to another card.
    PersistedReviewState changed = cardRow(cards[0].id).reviewState();
    changed.setIntervalDays(77);
    // The due date is removed in the same save, so the table has to take over a null as well as a
    // new number.
    changed.setDueDate(std::nullopt);
    fx.context.save();
    EXPECT_EQ(surveyed(deck.id)->at(0).reviewState.intervalDays, 77);
    expectSurveyMatchesDecoding();
    PersistedReviewState moved = cardRow(cards[2].id).reviewState();
    // The first card already has a state of its own, so it is now the target of two. The test does
    // not fix which one it shows, only that the survey and the repository agree, and that the
    // third card reads as new.
    moved.setCard(cardRow(cards[0].id));
    fx.context.save();
    EXPECT_TRUE(surveyed(deck.id)->at(2).reviewState.isNew());
    expectSurveyMatchesDecoding();

    // A deleted card takes its states along.
    fx.repository->deleteFlashcard(cards[0].id);
    expectSurveyMatchesDecoding();
    // Three cards less the deleted one; states written apart from their cards must not add rows.
    EXPECT_EQ(tableRowCount(), 2);
}

TEST_F(SurveySchedulingStatesTest, CardsOfAnotherScopeInTheSameDeckStayApart)
{
    const Flashcard card = contractCard(deck.id, contractReviewed(4, now));
    fx.repository->createFlashcard(card);
    // The repository writes under the selected scope, so the row of the other scope is built and
    // inserted by hand, with the same deck id.
    PersistedFlashcard foreign =
        initFlashcard(fx.context.schema(), contractCard(deck.id), 0, QStringLiteral("account:someone-else"));
    fx.context.insert(foreign.record());
    fx.context.save();

    const auto states = surveyed(deck.id);
    ASSERT_TRUE(states);
    ASSERT_EQ(states->size(), 1);
    EXPECT_EQ(states->front().id, card.id);
    EXPECT_EQ(states->front().reviewState.intervalDays, 4);
    // The total in this check counts the foreign card too: the table holds a row for it, and the
    // survey leaves it out by scope.
    expectSurveyMatchesDecoding();
}

// Card rows stay writable by any SQLite connection (the sqlite3 shell, a backup tool), one that
// registers none of the app's functions: a card it inserts, gives a new scheduler state and moves to
// another deck is read by the survey as the deck repository decodes it, at once while a container is
// open and after the next open, and the app's next save leaves no row of the table behind its card.
TEST(SurveySchedulingStatesOfPlainWriters, APlainSqliteWritersCardsAreWhatTheSurveyReads)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'773'183'000LL, QTimeZone::utc());
    const SchedulerState fsrs = surveyFsrsState(now.addSecs(-86'400), 4.5);
    const QByteArray fsrsText = QByteArray::fromStdString(PersistenceJSON::encoder().encode(fsrs));
    // With a container open, the rows must be right without a new open; with none open, the next
    // open has to cope with what was written meanwhile. Each pass starts from a fresh folder.
    for (const bool appOpen : {true, false}) {
        SCOPED_TRACE(appOpen ? "while a container is open" : "while none is");
        QTemporaryDir dir;
        // A file and not an in-memory store, because a second connection has to open the same
        // data.
        const auto location = store::StoreLocation::file(dir.filePath(QStringLiteral("Tavrel.store")));
        FixedSelectedScope scope(QStringLiteral("anonymous:plain-states"));
        const Deck deck = contractDeck(QStringLiteral("D"));
        const Deck other = contractDeck(QStringLiteral("Other"));
        const Flashcard card = contractCard(deck.id, contractReviewed(6, now));
        // Both opens have to declare the derived tables, since a store opened without them has no
        // survey read.
        const auto open = [&] {
            store::ContainerOptions options;
            options.indexes = currentIndexDeclarations();
            options.derivedTables = currentDerivedTables();
            return store::ModelContainer::open(location, tavrel::testing::StoredDeckRepositoryFixture::schema(), nullptr,
                                               options);
        };
        auto container = open();
        {
            // The block ends the repository before the container it works on may be closed.
            LocalDeckRepository repository(container->mainContext(), scope);
            repository.createDeck(deck);
            repository.createDeck(other);
            repository.createCards({card});
        }
        if (!appOpen)
            container.reset();

        const QUuid added = QUuid::createUuid();
        sqlite3 *db = nullptr;
        // Opened without the create flag, so a wrong path fails here and does not quietly produce
        // an empty database.
        ASSERT_EQ(sqlite3_open_v2(location.path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // In the first pass the container holds the file open as well; a lock is waited for up to
        // five seconds before a statement fails.
        sqlite3_busy_timeout(db, 5000);
        // Runs `sql` with its parameters bound to `values` as blobs.
        const auto run = [&](const char *sql, const QList<QByteArray> &values = {}) {
            // An assertion in this lambda ends only the lambda. SQLite numbers parameters from 1,
            // hence the i + 1. The bound bytes are not copied, which works because `values`
            // outlives the step. Success means SQLITE_DONE, so the helper suits only statements
            // that return no rows.
            sqlite3_stmt *statement = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
            for (int i = 0; i < values.size(); ++i)
                sqlite3_bind_blob(statement, i + 1, values[i].constData(), int(values[i].size()), SQLITE_STATIC);
            EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sql << ": " << sqlite3_errmsg(db);
            sqlite3_finalize(statement);
        };
        // A copy of the card's row under a new id and key, inserted without a review state.
        run(R"(CREATE TEMP TABLE copied AS SELECT * FROM "PersistedFlashcard" WHERE "id" = ?1)", {card.id.toRfc4122()});
        // The copy is changed in the temporary table first, because inserting it as it is would
        // repeat the original's key and id. The key is one above the highest in use, and the place
        // is one after the original. The scoped key arrives as a blob and is cast, since SQLite
        // never treats a blob as equal to a text.
        run(R"(UPDATE temp.copied SET "_pk" = (SELECT max("_pk") + 1 FROM main."PersistedFlashcard"), "id" = ?1,
               "memoryUnitId" = ?1, "scopedKey" = CAST(?2 AS TEXT), "order" = "order" + 1)",
            {added.toRfc4122(), ScopedKeys::scopedKey(scope.selectedScopeId(), added).toUtf8()});
        // SELECT * fits because the temporary table was made from the same columns in the same
        // order.
        run(R"(INSERT INTO main."PersistedFlashcard" SELECT * FROM temp.copied)");
        // Insert, new state and move are separate statements, so the table has to follow each kind
        // of change by itself.
        run(R"(UPDATE "PersistedFlashcard" SET "schedulerStateData" = ?2 WHERE "id" = ?1)", {added.toRfc4122(), fsrsText});
        run(R"(UPDATE "PersistedFlashcard" SET "deckId" = ?2 WHERE "id" = ?1)", {added.toRfc4122(), other.id.toRfc4122()});
        // Closed before the second pass opens its container, which then finds the finished changes
        // in the file.
        sqlite3_close(db);

        if (!container)
            container = open();
        // Takes new contexts on each call, so both reads come from the store and not from objects
        // loaded earlier.
        const auto expectRead = [&](const char *step) {
            SCOPED_TRACE(step);
            store::ModelContext context = container->newReadOnlyContext();
            LocalDeckRepository repository(container->newContext(), scope);
            for (const Deck &each : {deck, other}) {
                const auto states = readSurveySchedulingStates(context, scope.selectedScopeId(), each.id);
                ASSERT_TRUE(states);
                QList<CardSchedulingState> decoded = repository.cardSchedulingStates(each.id);
                for (CardSchedulingState &state : decoded)
                    state.tags.clear();
                EXPECT_EQ(*states, decoded);
            }
            const auto moved = readSurveySchedulingStates(context, scope.selectedScopeId(), other.id);
            ASSERT_TRUE(moved);
            // The second deck started empty, so its one card is the inserted copy; the original
            // stays alone in the first deck.
            ASSERT_EQ(moved->size(), 1);
            EXPECT_EQ(moved->front().id, added);
            EXPECT_EQ(moved->front().schedulerState, fsrs);
            // The copy was taken from a reviewed card, but the review state lives in a row of its
            // own that was not copied.
            EXPECT_TRUE(moved->front().reviewState.isNew());
            EXPECT_EQ(readSurveySchedulingStates(context, scope.selectedScopeId(), deck.id)->size(), 1);
            // The decks' counts follow the card too.
            for (const Deck &each : {deck, other}) {
                const std::optional<Deck> summary = repository.deckSummary(each.id);
                ASSERT_TRUE(summary);
                EXPECT_EQ(summary->stats().cardCount, 1);
            }
        };
        expectRead("read at once");
        // The new deck has nothing to do with the cards; it only makes the app save once, after
        // which the same reads must still hold.
        LocalDeckRepository(container->mainContext(), scope).createDeck(contractDeck(QStringLiteral("Third")));
        expectRead("after a save");
    }
}

TEST_F(SurveySchedulingStatesTest, AStoreWithoutTheTableHasNoSurveyRead)
{
    // The same schema as the fixture's, but with empty options, so the scheduling table is not
    // declared.
    auto container = store::ModelContainer::open(store::StoreLocation::inMemory(),
                                                 tavrel::testing::StoredDeckRepositoryFixture::schema(), nullptr, {});
    store::ModelContext context = container->mainContext();
    // A deck without cards would give an empty list, so a missing value tells the caller that this
    // way of reading is not available.
    EXPECT_FALSE(readSurveySchedulingStates(context, fx.scope.selectedScopeId(), deck.id));
}

} // namespace
