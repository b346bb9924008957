#include "LegacyImport/LegacyImportSteps.h"

#include "CardContent/CardContentDocument.h"
#include "LegacyImportFixtures.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tavrel::legacy
