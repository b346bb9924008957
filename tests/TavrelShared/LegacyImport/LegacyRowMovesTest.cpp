#include "LegacyImport/LegacyImportSteps.h"

#include "CardContent/CardContentDocument.h"
#include "LegacyImportFixtures.h"
#include "LegacyJournalFixtures.h"
#include "RowDumpDifferences.h"
#include "LibraryLocation/ScopeValues.h"
#include "LibraryLocation/Scopes/ScopedClasses.h"
#include "Persistence/Models/DeckStatisticsTable.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>

namespace tavrel::legacy {
namespace {

using namespace persistence;

const QString moveTarget = QStringLiteral("anonymous:00000000-0000-4000-8000-00000000abcd");

QByteArray legacySideJSON(const QString &text)
{
    return QByteArray::fromStdString(nlohmann::json(CardSide::withText(text)).dump());
}

CardContentDocument legacyDocument(const QString &front, const QString &back)
{
    return CardContentDocument::fromLegacySides(CardSide::withText(front), CardSide::withText(back));
}

class LegacyRowMovesTest : public legacy_fixtures::LegacyImportTest {
protected:
    PersistedFlashcard textCard(const QString &scope, int id, const PersistedDeck &deck, const QString &front,
                                const QString &back)
    {
        auto row = card(scope, id, deck);
        row.setFrontData(legacySideJSON(front));
        row.setBackData(legacySideJSON(back));
        return row;
    }
    PersistedNote targetNote(const QUuid &id)
    {
        return rowWithKey<PersistedNote>(PersistedNote::Property::scopedKey, ScopedKeys::scopedKey(moveTarget, id));
    }
};

TEST_F(LegacyRowMovesTest, PlaceholderRowsOfEveryClassMoveWithTheirKeysRebuilt)
{
    auto legacyFolder = folder(QStringLiteral("anonymous:legacy"), 1, QStringLiteral("Kept"));
    legacyFolder.setParentId(uuid(99));
    auto plan = placeholderRow(u"PersistedDeckStudyPlan", 2);
    auto folderPlan = placeholderRow(u"PersistedDeckStudyPlan", 3);
    folderPlan.set(u"scopeKindRaw", QStringLiteral("folder"));
    folderPlan.set(u"scopedKey", ScopedKeys::studyPlanKey(legacy_fixtures::placeholderScope, uuid(3), QStringLiteral("folder")));
    auto goal = placeholderRow(u"PersistedDailyGoal", 4);
    std::vector<store::Record> keyed;
    int seed = 10;
    for (const char16_t *entity : {u"PersistedReviewEventRecord", u"PersistedPracticeAttemptRecord",
                                   u"PersistedSchedulerPolicyEventRecord", u"PersistedActivityEvent",
                                   u"PersistedPersonalCalendarEvent", u"PersistedClassSchedule",
                                   u"PersistedClassScheduleException"})
        keyed.push_back(placeholderRow(entity, ++seed));
    // Not placeholders: another letter case, a trailing blank.
    auto upper = folder(QStringLiteral("Anonymous:unmigrated"), 30);
    auto blank = folder(QStringLiteral("anonymous:unmigrated "), 31);

    moveUnmigratedRows(context, moveTarget);

    EXPECT_EQ(legacyFolder.scopeId(), moveTarget);
    EXPECT_EQ(legacyFolder.scopedKey(), moveTarget + "|" + uuid(1).toString(QUuid::WithoutBraces));
    EXPECT_EQ(legacyFolder.parentId(), uuid(99));
    EXPECT_EQ(legacyFolder.name(), QStringLiteral("Kept"));
    EXPECT_EQ(plan.get<QString>(u"scopedKey"), moveTarget + "|" + uuid(2).toString(QUuid::WithoutBraces) + "|deck");
    EXPECT_EQ(folderPlan.get<QString>(u"scopedKey"), moveTarget + "|" + uuid(3).toString(QUuid::WithoutBraces) + "|folder");
    EXPECT_EQ(goal.get<QString>(u"scopeId"), moveTarget);
    EXPECT_EQ(goal.get<std::int64_t>(u"target"), 4);
    for (const auto &row : keyed) {
        SCOPED_TRACE(row.entity().name.toStdString());
        EXPECT_EQ(row.get<QString>(u"scopeId"), moveTarget);
        EXPECT_EQ(row.get<QString>(u"scopedKey"), ScopedKeys::scopedKey(moveTarget, *row.get<QUuid>(u"id")));
    }
    EXPECT_EQ(upper.scopeId(), QStringLiteral("Anonymous:unmigrated"));
    EXPECT_EQ(blank.scopeId(), QStringLiteral("anonymous:unmigrated "));
    context.save();
}

TEST_F(LegacyRowMovesTest, CardsOfTheTargetGetANoteOfTheTarget)
{
    const QString other = QStringLiteral("account:other");
    auto deckRow = deck(legacy_fixtures::placeholderScope, 1);
    auto plain = textCard(legacy_fixtures::placeholderScope, 2, deckRow, QStringLiteral("Q"), QStringLiteral("A"));
    auto sharedFirst = textCard(legacy_fixtures::placeholderScope, 3, deckRow, QStringLiteral("first"), QStringLiteral("1"));
    auto sharedSecond = textCard(legacy_fixtures::placeholderScope, 4, deckRow, QStringLiteral("second"), QStringLiteral("2"));
    sharedFirst.setNoteId(uuid(40));
    sharedSecond.setNoteId(uuid(40));
    auto reversed = textCard(legacy_fixtures::placeholderScope, 5, deckRow, QStringLiteral("x"), QStringLiteral("y"));
    reversed.setDirectionRaw(QStringLiteral("reverse"));
    reversed.setDocumentData(encodeNoteDocument(legacyDocument(QStringLiteral("A"), QStringLiteral("B")), CardDirection::forward));
    auto brokenFront = textCard(legacy_fixtures::placeholderScope, 6, deckRow, QString(), QStringLiteral("back"));
    brokenFront.setDirectionRaw(QStringLiteral("forward"));
    brokenFront.setFrontData("not json");
    auto stored = textCard(legacy_fixtures::placeholderScope, 7, deckRow, QStringLiteral("s"), QStringLiteral("t"));
    stored.setDocumentData("stored bytes, taken as they are");
    // Already in the target with its note; its review state still elsewhere.
    auto targetDeck = deck(moveTarget, 8);
    auto settled = card(moveTarget, 9, targetDeck);
    auto settledNote = note(moveTarget, 9, "settled");
    settled.setNoteId(uuid(9));
    settled.setNote(settledNote);
    settled.reviewState().setScopeId(legacy_fixtures::placeholderScope);
    // Linked to a note row that still carries a placeholder.
    auto placeholderNote = note(legacy_fixtures::placeholderScope, 10, "old");
    auto linkedToOld = textCard(legacy_fixtures::placeholderScope, 10, deckRow, QStringLiteral("n"), QStringLiteral("o"));
    linkedToOld.setNoteId(uuid(10));
    linkedToOld.setNote(placeholderNote);
    // Another real scope is left alone.
    auto otherCard = card(other, 11, deck(other, 12));

    moveUnmigratedRows(context, moveTarget);

    const auto noteOf = [&](const PersistedFlashcard &c) {
        EXPECT_EQ(c.note().scopeId(), moveTarget);
        EXPECT_EQ(c.note().id(), c.noteId());
        EXPECT_EQ(c.reviewState().scopeId(), moveTarget);
        return decodeNoteDocument(c.note().documentData());
    };
    EXPECT_EQ(plain.noteId(), uuid(2));
    EXPECT_EQ(noteOf(plain), legacyDocument(QStringLiteral("Q"), QStringLiteral("A")));
    EXPECT_EQ(sharedFirst.note(), sharedSecond.note());
    EXPECT_EQ(noteOf(sharedSecond), legacyDocument(QStringLiteral("first"), QStringLiteral("1")));
    EXPECT_EQ(noteOf(reversed), legacyDocument(QStringLiteral("A"), QStringLiteral("B")).oriented(CardDirection::reverse));
    EXPECT_EQ(noteOf(brokenFront), legacyDocument(QString(), QStringLiteral("back")));
    EXPECT_EQ(noteOf(stored), std::nullopt);
    EXPECT_EQ(stored.note().documentData(), QByteArray("stored bytes, taken as they are"));
    EXPECT_EQ(stored.note().deckId(), uuid(1));
    EXPECT_EQ(settled.note(), settledNote);
    EXPECT_EQ(settled.reviewState().scopeId(), moveTarget);
    EXPECT_EQ(linkedToOld.note(), targetNote(uuid(10)));
    EXPECT_EQ(noteOf(linkedToOld), legacyDocument(QStringLiteral("n"), QStringLiteral("o")));
    EXPECT_EQ(placeholderNote.scopeId(), legacy_fixtures::placeholderScope);
    EXPECT_EQ(otherCard.scopeId(), other);
    EXPECT_FALSE(otherCard.note());
    EXPECT_EQ(otherCard.reviewState().scopeId(), other);
    EXPECT_EQ(countIn(PersistedNote::entityName, moveTarget), 7); // six made, one kept
    context.save();

    // Again, as a resumed pass runs it: nothing left to move or make.
    moveUnmigratedRows(context, moveTarget);
    EXPECT_FALSE(context.hasChanges());
}

// A moved row whose key the target already holds: the target's row stays and the placeholder row is left
// untouched, moved children hang on the target's row, and the save succeeds.
TEST_F(LegacyRowMovesTest, KeysTheTargetHoldsLeaveThePlaceholderRowInPlace)
{
    auto targetFolder = folder(moveTarget, 1, QStringLiteral("target's"));
    auto targetDeck = deck(moveTarget, 2, targetFolder);
    auto targetGoal = insert(initDailyGoal(schema, moveTarget, 20, 0));
    auto targetEvent = reviewEvent(moveTarget, 3);

    auto twinFolder = folder(legacy_fixtures::placeholderScope, 1, QStringLiteral("placeholder's"));
    auto movedDeck = deck(legacy_fixtures::placeholderScope, 5, twinFolder);
    auto twinDeck = deck(legacy_fixtures::placeholderScope, 2, twinFolder);
    auto movedCard = card(legacy_fixtures::placeholderScope, 6, twinDeck);
    auto twinCard = card(legacy_fixtures::placeholderScope, 7, twinDeck);
    auto targetCard = card(moveTarget, 7, targetDeck);
    auto placeholderGoal = insert(initDailyGoal(schema, legacy_fixtures::placeholderScope, 5, 1));
    auto twinEvent = reviewEvent(legacy_fixtures::placeholderScope, 3);
    context.save();

    moveUnmigratedRows(context, moveTarget);
    ASSERT_NO_THROW(context.save());

    EXPECT_EQ(twinFolder.scopeId(), legacy_fixtures::placeholderScope);
    EXPECT_EQ(twinFolder.scopedKey(), ScopedKeys::scopedKey(legacy_fixtures::placeholderScope, uuid(1)));
    EXPECT_EQ(movedDeck.scopeId(), moveTarget);
    EXPECT_EQ(movedDeck.folder(), targetFolder);
    EXPECT_EQ(twinDeck.scopeId(), legacy_fixtures::placeholderScope);
    EXPECT_EQ(twinDeck.folder(), twinFolder); // stayed, so it keeps its parent
    EXPECT_EQ(movedCard.scopeId(), moveTarget);
    EXPECT_EQ(movedCard.deck(), targetDeck);
    EXPECT_EQ(twinCard.scopeId(), legacy_fixtures::placeholderScope);
    EXPECT_EQ(twinCard.reviewState().scopeId(), legacy_fixtures::placeholderScope);
    EXPECT_FALSE(twinCard.note());
    EXPECT_EQ(targetCard.note(), targetNote(uuid(7)));
    EXPECT_EQ(placeholderGoal.scopeId(), legacy_fixtures::placeholderScope);
    EXPECT_EQ(targetGoal.target(), 20);
    EXPECT_EQ(twinEvent.scopeId(), legacy_fixtures::placeholderScope);
    EXPECT_EQ(targetEvent.scopeId(), moveTarget);
    EXPECT_EQ(countIn(PersistedFolder::entityName, moveTarget), 1);

    // The next pass meets the same rows and leaves them again.
    moveUnmigratedRows(context, moveTarget);
    EXPECT_NO_THROW(context.save());
}

TEST_F(LegacyRowMovesTest, AFailedFetchEndsTheStepWithNothingSaved)
{
    folder(legacy_fixtures::placeholderScope, 1);
    context.save();
    container->failNextFetch(PersistedDeck::entityName.toString());
    EXPECT_THROW(moveUnmigratedRows(context, moveTarget), store::ObjectStoreError);
    context.rollback();
    EXPECT_EQ(countIn(PersistedFolder::entityName, legacy_fixtures::placeholderScope), 1);
}

// ---- The moves against the same moves made one row at a time

QUuid rowMoveId(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// Placeholder rows of both placeholder scopes with the cases a move must settle: rows of both scopes
// that would make the same key (the first the store returns moves), rows whose key the target holds
// (they stay), study plans with and without a kind, and the review states, review events and practice
// attempts that the derived tables count.
void fillRowMoveFixture(store::ModelContext &context)
{
    const auto &schema = context.schema();
    const QString unmigrated = legacy_fixtures::placeholderScope;
    const QString legacy = legacyPlaceholderScopeId();
    const auto placeholder = [&](QStringView entity, int seed, const QString &scope, int id = 0) {
        return legacy_fixtures::insertPlaceholderRow(context, entity, seed, rowMoveId(id ? id : seed), scope);
    };
    store::Record folder = placeholder(u"PersistedFolder", 1, unmigrated);
    folder.set(u"parentId", store::Value());
    placeholder(u"PersistedFolder", 2, moveTarget, 1); // the target's folder wins over the placeholder's
    int seed = 10;
    for (const QString &scope : {unmigrated, legacy}) {
        store::Record deck = placeholder(u"PersistedDeck", ++seed, scope);
        deck.set(u"folderId", rowMoveId(1));
        deck.setToOne(u"folder", folder);
        for (int c = 0; c < 4; ++c) {
            // Card 100 is in both placeholder scopes: the one the store returns first moves.
            store::Record card = placeholder(u"PersistedFlashcard", ++seed, scope, c == 0 ? 100 : 0);
            card.set(u"deckId", *deck.get<QUuid>(u"id"));
            card.set(u"typeRaw", QStringLiteral("basic"));
            card.set(u"frontData", QByteArray(R"({"blocks":[{"type":"text","text":"front"}]})"));
            card.set(u"optionsData", QByteArray("[]"));
            card.setToOne(u"deck", deck);
            store::Record state = store::Record::create(schema, u"PersistedReviewState");
            persistence::testing::fillRequiredAttributes(state, c);
            state.set(u"scopeId", scope);
            state.set(u"intervalDays", std::int64_t(c * 10));
            if (c > 0)
                state.set(u"lastReviewedAt", store::instantFromDateTime(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC)));
            state.setToOne(u"card", card);
        }
    }
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    for (int i = 0; i < 12; ++i) {
        // Review 200 is in both placeholder scopes, review 201 in the target already.
        const QString scope = i == 10 ? legacy : unmigrated;
        const QUuid id = rowMoveId(i == 10 ? 200 : 200 + i);
        if (i % 4 == 3)
            legacy_journal_fixtures::insertLegacyPractice(context, scope, id, start.addSecs(i * 40));
        else
            legacy_journal_fixtures::insertLegacyReview(context, scope, id, start.addSecs(i * 40));
    }
    legacy_journal_fixtures::insertLegacyReview(context, moveTarget, rowMoveId(201), start);
    placeholder(u"PersistedDeckStudyPlan", 300, unmigrated);
    store::Record folderPlan = placeholder(u"PersistedDeckStudyPlan", 301, unmigrated);
    folderPlan.set(u"deckId", rowMoveId(300));
    folderPlan.set(u"scopeKindRaw", QStringLiteral("folder"));
    folderPlan.set(u"scopedKey", ScopedKeys::studyPlanKey(unmigrated, rowMoveId(300), QStringLiteral("folder")));
    placeholder(u"PersistedDeckStudyPlan", 302, legacy, 300); // the same plan as 300 in the other scope
    for (const char16_t *entity : {u"PersistedSchedulerPolicyEventRecord", u"PersistedActivityEvent",
                                   u"PersistedPersonalCalendarEvent", u"PersistedClassSchedule",
                                   u"PersistedClassScheduleException"})
    {
        ++seed;
        placeholder(entity, seed, seed % 2 ? unmigrated : legacy);
    }
    placeholder(u"PersistedDailyGoal", 400, unmigrated);
}

// The move as it was made one row at a time, in the order the store returns the rows.
void moveRowsOneByOne(store::ModelContext &context, const QString &target)
{
    for (const scopes::ScopedClass *scopedClass : scopes::censusClasses()) {
        if (scopedClass->rule != scopes::MoveRule::key)
            continue;
        const store::Predicate placeholders =
            store::Predicate::in(QStringLiteral("scopeId"), {unmigratedScopeId(), legacyPlaceholderScopeId()});
        for (const auto &row : context.fetchValues({scopedClass->entity, placeholders, {}, {}}, scopedClass->identity)) {
            QString key = scopes::scopedKeyFor(*scopedClass, target, row.values);
            if (context.count(scopedClass->entity, store::Predicate::equals(scopedClass->keyProperty, key)) == 0)
                context.update(row, {{QStringLiteral("scopeId"), target}, {scopedClass->keyProperty, std::move(key)}});
        }
    }
}

// Every row of the moved classes (row number, scope, key, version), the review states' scopes, and
// every derived table but the deck revisions (they start at random), sorted.
std::vector<std::string> rowMoveDump(const QString &file)
{
    sqlite3 *db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> statements;
    for (const scopes::ScopedClass *scopedClass : scopes::censusClasses()) {
        const std::string table = scopedClass->entity.toStdString();
        const std::string key = scopedClass->keyProperty.isEmpty() ? "NULL" : "\"" + scopedClass->keyProperty.toStdString() + "\"";
        statements.push_back("SELECT '" + table + "', \"_pk\", \"scopeId\", " + key + ", \"_version\" FROM \"" + table + "\"");
    }
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_tavrel\\_derived\\_%' "
                           "ESCAPE '\\' AND name <> ?1 ORDER BY name", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, persistence::DeckRevisionTable::name, -1, SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        // Deck figures at zero are left behind by rows that changed deck: they say nothing.
        const std::string figures = name == persistence::DeckStatisticsTable::name
                                        ? " WHERE cardCount <> 0 OR stateCount <> 0 OR masteredCount <> 0 OR learningCount <> 0"
                                        : "";
        statements.push_back("SELECT '" + name + "', * FROM \"" + name + "\"" + figures);
    }
    sqlite3_finalize(s);
    std::vector<std::string> rows;
    for (const std::string &sql : statements) {
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(s); ++c) {
                if (sqlite3_column_type(s, c) == SQLITE_BLOB)
                    row += QByteArray(static_cast<const char *>(sqlite3_column_blob(s, c)), sqlite3_column_bytes(s, c)).toHex().toStdString();
                else if (sqlite3_column_type(s, c) != SQLITE_NULL)
                    row += reinterpret_cast<const char *>(sqlite3_column_text(s, c));
                row += "|";
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The rows move, stay or collide as they did one at a time, and the derived tables, kept by their
// triggers through the set-based statements, hold what they held after the moves one row at a time.
TEST(LegacyRowMovesSetTest, RowsMoveAsOneAtATimeAndTheDerivedTablesFollow)
{
    QTemporaryDir folder;
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    options.derivedTables = currentDerivedTables();
    const auto open = [&](const QString &file) {
        return store::ModelContainer::open(store::StoreLocation::file(file), schemaOf(currentSchemaVersion), nullptr, options);
    };
    const QString oneByOne = folder.filePath(QStringLiteral("one-by-one.store"));
    const QString together = folder.filePath(QStringLiteral("together.store"));
    for (const QString &file : {oneByOne, together}) {
        auto container = open(file);
        store::ModelContext context = container->mainContext();
        fillRowMoveFixture(context);
        context.save();
        if (file == oneByOne)
            moveRowsOneByOne(context, moveTarget);
        moveUnmigratedRows(context, moveTarget);
        context.save();
    }
    const std::vector<std::string> expected = rowMoveDump(oneByOne);
    const std::vector<std::string> moved = rowMoveDump(together);
    EXPECT_EQ(::tavrel::testing::rowDumpDifferences(expected, moved), "");
    // The fixture's collisions were met: rows stayed in both placeholder scopes, and moved.
    const auto rowsIn = [&](const std::string &scope) {
        return std::count_if(moved.begin(), moved.end(), [&](const std::string &row) {
            return row.rfind("Persisted", 0) == 0 && row.find("|" + scope + "|") != std::string::npos;
        });
    };
    // Left: the folder the target holds, one of the two cards 100 with its review state, one of the
    // two reviews 200, the review 201 the target holds, one of the two deck plans 300.
    EXPECT_EQ(rowsIn(legacy_fixtures::placeholderScope.toStdString()) + rowsIn(legacyPlaceholderScopeId().toStdString()), 6);
    EXPECT_GT(rowsIn(moveTarget.toStdString()), 30);
}

// Placeholder rows of one scope whose identities repeat behind keys that do not follow them (a key
// written otherwise) contend as rows of two scopes do: they move and stay as one at a time, while the
// rows whose keys do follow their identities, all in one scope, move in one statement.
TEST(LegacyRowMovesSetTest, RowsOfOneScopeWithARepeatedIdentityMoveAsOneAtATime)
{
    QTemporaryDir folder;
    store::ContainerOptions options;
    options.indexes = currentIndexDeclarations();
    const auto open = [&](const QString &file) {
        return store::ModelContainer::open(store::StoreLocation::file(file), schemaOf(currentSchemaVersion), nullptr, options);
    };
    const QString unmigrated = legacy_fixtures::placeholderScope;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const QString oneByOne = folder.filePath(QStringLiteral("one-by-one.store"));
    const QString together = folder.filePath(QStringLiteral("together.store"));
    for (const QString &file : {oneByOne, together}) {
        auto container = open(file);
        store::ModelContext context = container->mainContext();
        for (int i = 0; i < 3; ++i) {
            store::Record deck = legacy_fixtures::insertPlaceholderRow(context, u"PersistedDeck", 10 + i, rowMoveId(10 + i), unmigrated);
            if (i == 2) {
                // The identity of deck 10 behind another key.
                deck.set(u"id", rowMoveId(10));
                deck.set(u"scopedKey", unmigrated + QStringLiteral("|written-otherwise"));
            }
        }
        for (int i = 0; i < 5; ++i)
            legacy_journal_fixtures::insertLegacyReview(context, unmigrated, rowMoveId(200 + i), start.addSecs(i * 40));
        context.save();
        if (file == oneByOne)
            moveRowsOneByOne(context, moveTarget);
        moveUnmigratedRows(context, moveTarget);
        context.save();
    }
    const std::vector<std::string> moved = rowMoveDump(together);
    EXPECT_EQ(::tavrel::testing::rowDumpDifferences(rowMoveDump(oneByOne), moved), "");
    const auto rowsIn = [&](const std::string &table, const std::string &scope) {
        return std::count_if(moved.begin(), moved.end(), [&](const std::string &row) {
            return row.rfind(table + "|", 0) == 0 && row.find("|" + scope + "|") != std::string::npos;
        });
    };
    EXPECT_EQ(rowsIn("PersistedDeck", unmigrated.toStdString()), 1);
    EXPECT_EQ(rowsIn("PersistedDeck", moveTarget.toStdString()), 2);
    EXPECT_EQ(rowsIn("PersistedReviewEventRecord", moveTarget.toStdString()), 5);
}

} // namespace
} // namespace tavrel::legacy
