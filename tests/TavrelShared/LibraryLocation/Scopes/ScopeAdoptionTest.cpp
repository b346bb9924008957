/*
 * Checks how adoptLibraryRows moves the rows of a source scope into a target scope. A row whose
 * identity is new to the target moves with its keys rebuilt; where both scopes hold the same
 * identity, the target's row wins and children of the source's row are attached to it. Tests seed
 * both scopes through the main context, let the provider's context do the move, and read the
 * stored result back through the main one. The adoption itself does not save, so committing or
 * rolling back is left to its caller.
 */
#include "LibraryLocation/Scopes/ScopedClasses.h"
#include "ScopeMoveFixtures.h"

namespace tavrel::scope_adoption_tests {

using namespace tavrel::persistence;

// Every test moves rows from this signed-out scope into the account below.
const QString source = QStringLiteral("anonymous:00000000-0000-4000-8000-00000000000a");
const QString target = QStringLiteral("account:ab");

class ScopeAdoptionTest : public scope_fixtures::ScopeStoreTest {
protected:
    // The first save makes the seeded rows visible to the provider's context, the last one stores
    // the moves. Leaving out either would have the test look at unmoved rows.
    void adopt()
    {
        context.save();
        LocalDataScopeProvider::adoptLibraryRows(providerContext, source, target);
        providerContext.save();
    }
};

TEST_F(ScopeAdoptionTest, RowsWithoutCommonIdentitiesAllMoveWithKeysRebuiltForTheTarget)
{
    const auto f = folder(source, 1);
    const auto d = deck(source, 2, f);
    card(source, 3, d);
    reviewEvent(source, 4);
    syncState(source);
    // This row belongs to the source by its scope id, but its key names a third scope. The move
    // has to go by the scope id and build the key anew, not replace a prefix in the old one.
    auto stale = reviewEvent(source, 5);
    stale.setScopedKey(QStringLiteral("account:other|00000000-0000-4000-8000-000000000005"));
    auto copy = initSyncRecoveryCopy(schema, QUuid::createUuid(), source, QStringLiteral("deck"), uuid(2), std::nullopt, now);
    insert(copy);
    registryRow(source, QStringLiteral("complete"), true);
    adopt();

    // Going through the census list checks each class in it for rows left behind, including
    // classes this test seeds nothing for.
    for (const auto *scoped : scopes::censusClasses()) {
        SCOPED_TRACE(scoped->entity.toStdString());
        EXPECT_EQ(countIn(scoped->entity, source), 0);
    }
    EXPECT_EQ(countIn(u"PersistedSyncState", source), 0);
    EXPECT_EQ(countIn(u"PersistedFlashcard", target), 1);
    // No review state was inserted directly: the card helper creates one along with the card, and
    // it has to follow the card.
    EXPECT_EQ(countIn(u"PersistedReviewState", target), 1);
    // The ordinary event and the one with the stale key.
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", target), 2);
    EXPECT_EQ(countIn(u"PersistedSyncRecoveryCopy", target), 1);
    EXPECT_EQ(countIn(u"PersistedSyncState", target), 1);
    // A stale key is rebuilt in the canonical form.
    EXPECT_TRUE(rowWithKey<PersistedReviewEventRecord>(PersistedReviewEventRecord::Property::scopedKey,
                                                       QStringLiteral("account:ab|00000000-0000-4000-8000-000000000005")));
    // The target's registry row is created complete and active; the source's row is left inactive
    // for the caller to delete.
    EXPECT_EQ(activeRegistry(), (std::map<QString, bool>{{source, false}, {target, true}}));
}

TEST_F(ScopeAdoptionTest, CollidedParentsHandTheirMovedChildrenToTheTargetTwin)
{
    // The folder exists in both scopes; the source folder's deck 2 is new to the target, deck 3 is
    // in both. Deck 3's card 4 is new to the target, card 5 is in both.
    const auto targetFolder = folder(target, 1, QStringLiteral("target's"));
    // Deck 3 and its card 5 exist on both sides and carry different card text, so the surviving
    // row can be told from the dropped one.
    const auto targetDeck3 = deck(target, 3, targetFolder);
    card(target, 5, targetDeck3, "target's card");
    const auto sourceFolder = folder(source, 1, QStringLiteral("source's"));
    deck(source, 2, sourceFolder);
    const auto sourceDeck3 = deck(source, 3, sourceFolder);
    card(source, 4, sourceDeck3);
    card(source, 5, sourceDeck3, "source's card");
    adopt();

    EXPECT_EQ(countIn(u"PersistedFolder", source) + countIn(u"PersistedDeck", source) + countIn(u"PersistedFlashcard", source)
                  + countIn(u"PersistedReviewState", source),
              0);
    const auto folders = fetchAll<PersistedFolder>(context);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().name(), "target's");
    std::vector<QUuid> deckIds;
    // Walks the relationship from the target's folder. Deck 2 must hang on this folder, since the
    // source folder it came with no longer exists.
    for (const auto &d : folders.front().decks())
        deckIds.push_back(d.id());
    std::sort(deckIds.begin(), deckIds.end());
    EXPECT_EQ(deckIds, (std::vector<QUuid>{uuid(2), uuid(3)}));

    const auto decks = fetchAll<PersistedDeck>(context, where<PersistedDeck>(PersistedDeck::Property::id, uuid(3)));
    ASSERT_EQ(decks.size(), 1u);
    std::map<QUuid, QByteArray> cards;
    for (const auto &c : decks.front().cards())
        cards[c.id()] = c.frontData();
    // Card 4 keeps the helper's default text and joins the target's deck 3; card 5 keeps the
    // target's text, so the source's version was dropped and not merged.
    EXPECT_EQ(cards, (std::map<QUuid, QByteArray>{{uuid(4), "front"}, {uuid(5), "target's card"}}));
    // The collided card went with its review state; the moved card kept its own.
    EXPECT_EQ(countIn(u"PersistedReviewState", target), 2);
}

TEST_F(ScopeAdoptionTest, MovedCardsAndBlocksHangOnTheTargetsNotesWhenTheirNotesCollide)
{
    const auto targetNote = note(target, 1, "target's document");
    const auto sourceNote = note(source, 1, "source's document");
    const auto d = deck(source, 2);
    auto moved = card(source, 3, d);
    // The note id is the same in both scopes and stays right after the move, but the relationship
    // points at the source's note. It has to be redirected, or the card would hang on a note that
    // goes away.
    moved.setNoteId(uuid(1));
    moved.setNote(sourceNote);

    const auto targetStudyNote = studyNote(target, 10);
    // The study notes collide on id 10 while block 11 exists only in the source, so the block
    // moves and its note does not.
    const auto sourceStudyNote = studyNote(source, 10);
    block(source, 11, sourceStudyNote);
    adopt();

    const auto card = rowWithKey<PersistedFlashcard>(PersistedFlashcard::Property::scopedKey,
                                                     ScopedKeys::scopedKey(target, uuid(3)));
    ASSERT_TRUE(card);
    ASSERT_TRUE(card.note());
    EXPECT_EQ(card.note().documentData(), "target's document");
    EXPECT_EQ(countIn(u"PersistedNote", target), 1);

    const auto moved11 = rowWithKey<PersistedStudyNoteBlock>(PersistedStudyNoteBlock::Property::scopedKey,
                                                             ScopedKeys::scopedKey(target, uuid(11)));
    ASSERT_TRUE(moved11);
    EXPECT_EQ(moved11.note(), targetStudyNote);
    // Read from the other side as well: the target's note lists the block that was handed over.
    EXPECT_EQ(targetStudyNote.blocks().size(), 1u);
    EXPECT_EQ(countIn(u"PersistedStudyNote", source), 0);
}

TEST_F(ScopeAdoptionTest, TheTargetsOneRowPerScopeWinsAndOnlyASourceRowMovesIntoAGap)
{
    // Both scopes have a daily goal, so the target's 30 stays and the source's 50 is dropped. Only
    // the source has settings, so that row moves.
    insert(initDailyGoal(schema, target, 30, 1));
    insert(initDailyGoal(schema, source, 50, 2));
    insert(initUserSettings(schema, source, QByteArray("{}"), std::nullopt));
    adopt();

    const auto goals = fetchAll<PersistedDailyGoal>(context);
    ASSERT_EQ(goals.size(), 1u);
    EXPECT_EQ(goals.front().target(), 30);
    EXPECT_EQ(scopeRow<PersistedUserSettings>(context, target).studySessionData(), QByteArray("{}"));
}

TEST_F(ScopeAdoptionTest, CollisionsAreDecidedByRebuiltKeysAndTheTargetRowIsUnchanged)
{
    // Two conflicts of one entity collide although their conflict ids differ; a plan without a kind
    // collides with the target's "deck" plan.
    insert(initSyncConflict(schema, target, QStringLiteral("deck"), uuid(7), 3, QStringLiteral("t"), now));
    insert(initSyncConflict(schema, source, QStringLiteral("deck"), uuid(7), 9, QStringLiteral("s"), now));
    insert(initDeckStudyPlan(schema, uuid(8), target, QStringLiteral("deck"), "target's plan"));
    auto plan = initDeckStudyPlan(schema, uuid(8), source, std::nullopt, "source's plan");
    insert(plan);
    // The target's registry row exists beforehand, inactive and unfinished. The adoption may
    // change the active flag but not the state.
    registryRow(target, QStringLiteral("migrating"), false);
    adopt();

    const auto conflicts = fetchAll<PersistedSyncConflict>(context);
    ASSERT_EQ(conflicts.size(), 1u);
    // The source's conflict carries 9 against the target's 3, and the target's row still wins: the
    // values are not compared.
    EXPECT_EQ(conflicts.front().message(), "t");
    const auto plans = fetchAll<PersistedDeckStudyPlan>(context);
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans.front().payloadData(), "target's plan");
    // An existing target registry row keeps its state when it becomes active.
    EXPECT_EQ(fetchAll<PersistedLocalDataScope>(context).front().migrationStateRaw(), "migrating");
    EXPECT_TRUE(fetchAll<PersistedLocalDataScope>(context).front().isActive());
}

TEST_F(ScopeAdoptionTest, RowsOfAThirdScopeAreNeitherMovedNorCountedAndARollbackMovesNothing)
{
    // This raw value begins with the target's "account:ab", so matching scopes by prefix would
    // sweep it in. Its event also shares id 1 with one of the source's, which must not count as a
    // collision.
    const QString third = QStringLiteral("account:abc");
    reviewEvent(third, 1);
    reviewEvent(source, 1);
    reviewEvent(source, 2);
    context.save();

    // Called directly because adopt() would save, and the moves must still be pending for the
    // rollback.
    LocalDataScopeProvider::adoptLibraryRows(providerContext, source, target);
    // Counted in the provider's context, which sees its own pending moves: the two source events
    // and not the third scope's.
    EXPECT_EQ(providerContext.count(QStringLiteral("PersistedReviewEventRecord"),
                                    store::Predicate::equals(QStringLiteral("scopeId"), target)),
              2);
    // After this the main context finds the stored rows as they were seeded: two, one and none.
    providerContext.rollback();
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", source), 2);
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", third), 1);
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", target), 0);

    // A failed fetch halfway leaves the earlier moves pending only.
    container->failNextFetch(QStringLiteral("PersistedPersonalCalendarEvent"));
    // The exception reaches the caller with the earlier moves still pending. The rollback that
    // follows is what drops them; a save in its place would store half an adoption.
    EXPECT_THROW(LocalDataScopeProvider::adoptLibraryRows(providerContext, source, target), store::ObjectStoreError);
    providerContext.rollback();
    EXPECT_EQ(countIn(u"PersistedReviewEventRecord", source), 2);
}

} // namespace tavrel::scope_adoption_tests
