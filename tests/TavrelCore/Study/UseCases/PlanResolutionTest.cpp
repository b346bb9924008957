/*
 * Checks which plan governs a deck and which decks that plan covers. The use case asks the store
 * for the deck's own plan and then for those of its folders, nearest first, picks a winner among
 * the enabled ones and expands the winner's scope into deck ids. The store used here records each
 * lookup, so tests can check the order of the questions as well as the answer. A second, fixed
 * library supplies folder loops and missing folders, to show that the walk still ends.
 */
#include "Study/UseCases/StudyPlanResolution.h"

#include "ReadOnlyDeckRepository.h"

#include "Library/InMemoryDeckRepository.h"
#include "Library/LibraryFixtures.h"
#include "Study/DeckStudyPlanStore.h"
#include "TestValues.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavrel;
using namespace tavrel::testing;

using tavrel::testing::uuid;

namespace {

const QDateTime kResolutionNow = instant("2026-03-10T09:30:00.000Z");

// The exam is set relative to the fixed time, so a negative examInDays gives one already passed:
// -3 means 7 March. The id is random unless given; rows in which it decides a tie pass their own.
DeckStudyPlan resolutionPlanFor(StudyPlanScope scope, int examInDays, double retention = 0.9, bool enabled = true,
                      QUuid id = QUuid::createUuid())
{
    DeckStudyPlan plan(scope);
    plan.id = id;
    plan.examDate = kResolutionNow.addDays(examInDays);
    plan.timezoneID = QStringLiteral("UTC");
    plan.targetRetention = retention;
    plan.isEnabled = enabled;
    return plan;
}

// A store that records which scopes it was asked for.
class RecordingPlanStore final : public DeckStudyPlanStore {
public:
    InMemoryDeckStudyPlanStore inner;
    // Mutable because the const plan() fills it. Saving does not add to it, so plans can be set up
    // first, but lookups pile up over calls until a test clears the list.
    mutable QList<StudyPlanScope> asked;

    std::optional<DeckStudyPlan> plan(const StudyPlanScope &scope) const override
    {
        asked.append(scope);
        return inner.plan(scope);
    }
    QList<DeckStudyPlan> allPlans() const override { return inner.allPlans(); }
    void save(const DeckStudyPlan &plan) override { inner.save(plan); }
    void remove(const StudyPlanScope &scope) override { inner.remove(scope); }
};

class PlanResolutionTest : public ::testing::Test {
protected:
    std::shared_ptr<InMemoryDeckRepository> repository =
        std::make_shared<InMemoryDeckRepository>([] { return kResolutionNow; });
    std::shared_ptr<RecordingPlanStore> store = std::make_shared<RecordingPlanStore>();
    ResolveStudyPlanUseCase useCase{store, repository};

    Folder addFolder(const char *name, std::optional<QUuid> parent = std::nullopt)
    {
        Folder f = folder(QString::fromLatin1(name), parent);
        repository->createFolder(f);
        return f;
    }
    Deck addDeck(const char *title, std::optional<QUuid> folderID, QUuid id = QUuid::createUuid())
    {
        Deck d = deck(QString::fromLatin1(title), folderID, {basicCard({})});
        d.id = id;
        // The cards have to follow the replaced deck id, or they would not point to this deck.
        for (Flashcard &c : d.cards)
            c.deckId = id;
        repository->createDeck(d);
        for (const Flashcard &c : d.cards)
            repository->createFlashcard(c);
        return d;
    }
};

// The folder's exam in 10 days beats the deck's in 30, although that folder is two levels up. Its
// plan then covers the whole subtree, without the archived deck and the one outside. By id text
// the order is 0A, 5F, C0: sibling, nested, target.
TEST_F(PlanResolutionTest, AnEarlierFolderExamGovernsAndListsTheSubtreeInIdTextOrder)
{
    const Folder outer = addFolder("Outer");
    const Folder inner = addFolder("Inner", outer.id);
    // Created out of identifier order; the list comes out sorted by upper-case id text.
    const Deck target = addDeck("Target", inner.id, uuid("{c0000000-0000-4000-8000-000000000001}"));
    const Deck sibling = addDeck("Sibling", outer.id, uuid("{0a000000-0000-4000-8000-000000000002}"));
    const Deck nested = addDeck("Nested", inner.id, uuid("{5f000000-0000-4000-8000-000000000003}"));
    addDeck("Elsewhere", std::nullopt);
    const Deck archived = addDeck("Archived", outer.id);
    repository->archiveDeck(archived.id, kResolutionNow);

    store->save(resolutionPlanFor(StudyPlanScope::deck(target.id), 30));
    const DeckStudyPlan folderPlan = resolutionPlanFor(StudyPlanScope::folder(outer.id), 10);
    store->save(folderPlan);

    const auto governing = useCase.execute(target.id);
    ASSERT_TRUE(governing);
    EXPECT_EQ(governing->plan, folderPlan);
    EXPECT_TRUE(governing->isFolderPlan());
    EXPECT_EQ(governing->deckIDs, (QList<QUuid>{sibling.id, nested.id, target.id}));
    // Deck, nearest folder, outer folder: one question each, in that order.
    EXPECT_EQ(store->asked, (QList<StudyPlanScope>{StudyPlanScope::deck(target.id), StudyPlanScope::folder(inner.id),
                                                   StudyPlanScope::folder(outer.id)}));
}

// The earlier exam wins, then the higher retention, then the smaller id text, and last the nearer
// plan. In the first row 0.95 beats 0.85 although the folder's id sorts last; in the third
// everything is equal, so the deck keeps its own. An exam three days ago is earlier than one in
// five days and wins, but a disabled plan loses however early its exam.
TEST_F(PlanResolutionTest, TiesGoToRetentionThenIdTextThenTheNearerCandidate)
{
    const Folder parent = addFolder("Parent");
    const Deck target = addDeck("Target", parent.id);
    struct Case {
        const char *name;
        DeckStudyPlan deckPlan;
        DeckStudyPlan folderPlan;
        bool folderWins;
    };
    const QUuid low = uuid("{00000000-0000-4000-8000-000000000001}");
    const QUuid high = uuid("{ffffffff-0000-4000-8000-000000000001}");
    const Case cases[] = {
        {"higher retention", resolutionPlanFor(StudyPlanScope::deck(target.id), 10, 0.85, true, low),
         resolutionPlanFor(StudyPlanScope::folder(parent.id), 10, 0.95, true, high), true},
        {"smaller id text", resolutionPlanFor(StudyPlanScope::deck(target.id), 10, 0.9, true, high),
         resolutionPlanFor(StudyPlanScope::folder(parent.id), 10, 0.9, true, low), true},
        {"complete tie keeps the deck's own", resolutionPlanFor(StudyPlanScope::deck(target.id), 10, 0.9, true, low),
         resolutionPlanFor(StudyPlanScope::folder(parent.id), 10, 0.9, true, low), false},
        {"a passed exam still competes", resolutionPlanFor(StudyPlanScope::deck(target.id), 5),
         resolutionPlanFor(StudyPlanScope::folder(parent.id), -3), true},
        {"a disabled plan never governs", resolutionPlanFor(StudyPlanScope::deck(target.id), 40),
         resolutionPlanFor(StudyPlanScope::folder(parent.id), 1, 0.9, false), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both scopes stay the same from row to row, so these saves replace the plans of the row
        // before.
        store->save(c.deckPlan);
        store->save(c.folderPlan);
        const auto governing = useCase.execute(target.id);
        ASSERT_TRUE(governing);
        EXPECT_EQ(governing->plan, c.folderWins ? c.folderPlan : c.deckPlan);
        EXPECT_EQ(governing->deckIDs, QList<QUuid>{target.id});
    }
}

TEST_F(PlanResolutionTest, NoResultWithoutAnActiveDeckOrAnEnabledPlan)
{
    const Folder parent = addFolder("Parent");
    const Deck target = addDeck("Target", parent.id);
    store->save(resolutionPlanFor(StudyPlanScope::deck(target.id), 10, 0.9, false));
    EXPECT_FALSE(useCase.execute(target.id));

    EXPECT_FALSE(useCase.execute(QUuid::createUuid()));

    store->save(resolutionPlanFor(StudyPlanScope::deck(target.id), 10));
    // Establishes that the plan does govern, so the empty result below can only come from
    // archiving the parent folder. The deck itself is not archived directly.
    ASSERT_TRUE(useCase.execute(target.id));
    repository->archiveFolder(parent.id, kResolutionNow);
    EXPECT_FALSE(useCase.execute(target.id));
}

// Without a folder the walk has nowhere to go, so a single lookup is made even when it finds
// nothing.
TEST_F(PlanResolutionTest, AnUnfiledDeckAsksOnlyForItsOwnPlan)
{
    const Deck loose = addDeck("Loose", std::nullopt);
    EXPECT_FALSE(useCase.execute(loose.id));
    EXPECT_EQ(store->asked, QList<StudyPlanScope>{StudyPlanScope::deck(loose.id)});
}

// An empty parent in the map marks a top folder. An id missing from the map is still listed before
// the walk ends, as in c, unknown. In the loop, b leads back to a, which is already in the chain,
// so the result is a, b.
TEST(FolderChain, WalksUpNearestFirstAndStopsAtLoopsAndUnknownIds)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    const QUuid unknown = QUuid::createUuid();
    FolderParentMap loop{{a, b}, {b, a}};
    EXPECT_EQ(folderChain(a, loop), (QList<QUuid>{a, b}));
    FolderParentMap tree{{a, b}, {b, std::nullopt}, {c, unknown}};
    EXPECT_EQ(folderChain(a, tree), (QList<QUuid>{a, b}));
    EXPECT_EQ(folderChain(c, tree), (QList<QUuid>{c, unknown}));
    EXPECT_EQ(folderChain(unknown, tree), QList<QUuid>{unknown});
    EXPECT_TRUE(folderChain(std::nullopt, tree).isEmpty());

    // The first of two folders sharing an id supplies the parent.
    Folder first{a, b, QStringLiteral("A"), {}, DeckAccent::blue, std::nullopt, {}};
    Folder second{a, c, QStringLiteral("A again"), {}, DeckAccent::blue, std::nullopt, {}};
    // Inserting with overwrite would leave c here, the parent named by the second folder.
    EXPECT_EQ(folderParentMap({first, second}).value(a), std::optional<QUuid>(b));
}

// A library read as given, loops and dangling folder ids included.
class FixedLibrary final : public tavrel::testing::ReadOnlyDeckRepository {
public:
    FixedLibrary(QList<Folder> folders, QList<Deck> decks) : m_folders(std::move(folders)), m_decks(std::move(decks))
    {
    }
    QList<Folder> fetchFolders() const override { return m_folders; }
    // Answers with nothing even when folders exist, as does fetchDecksInFolder(). Code that is to
    // find a subtree in this library has to work from the complete lists of fetchFolders() and
    // fetchDecks().
    QList<Folder> fetchFoldersInParent(const std::optional<QUuid> &) const override { return {}; }
    QList<Deck> fetchDecks() const override { return m_decks; }
    QList<Deck> fetchDecksInFolder(const std::optional<QUuid> &) const override { return {}; }
    std::optional<Deck> fetchDeck(const QUuid &id) const override
    {
        for (const Deck &d : m_decks) {
            if (d.id == id)
                return d;
        }
        return std::nullopt;
    }
    QList<Deck> fetchRecentDecks(qsizetype) const override { return m_decks; }

private:
    QList<Folder> m_folders;
    QList<Deck> m_decks;
};

// A and B are each other's parent, so the walk from the deck in A asks for the deck, A and B, and
// stops. B's plan covers both decks, because A also lies below B. A folder id that no folder has
// is still asked for, and the walk ends there.
TEST_F(PlanResolutionTest, LoopingParentsAndMissingFoldersEndTheWalk)
{
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid gone = QUuid::createUuid();
    const Deck inA = deck(QStringLiteral("In A"), a);
    const Deck inB = deck(QStringLiteral("In B"), b);
    const Deck inGone = deck(QStringLiteral("In gone"), gone);
    const QList<Folder> folders{{a, b, QStringLiteral("A"), {}, DeckAccent::blue, std::nullopt, {}},
                                {b, a, QStringLiteral("B"), {}, DeckAccent::blue, std::nullopt, {}}};
    const auto library = std::make_shared<FixedLibrary>(folders, QList<Deck>{inA, inB, inGone});
    ResolveStudyPlanUseCase looping{store, library};

    const DeckStudyPlan planB = resolutionPlanFor(StudyPlanScope::folder(b), 7);
    store->save(planB);
    const auto governing = looping.execute(inA.id);
    ASSERT_TRUE(governing);
    EXPECT_EQ(governing->plan, planB);
    QList<QUuid> both{inA.id, inB.id};
    // The ids are random, so the expected order has to be worked out at run time, by the same
    // upper-case text that orders the result.
    std::sort(both.begin(), both.end(), [](const QUuid &x, const QUuid &y) {
        return x.toString(QUuid::WithoutBraces).toUpper() < y.toString(QUuid::WithoutBraces).toUpper();
    });
    EXPECT_EQ(governing->deckIDs, both);
    EXPECT_EQ(store->asked, (QList<StudyPlanScope>{StudyPlanScope::deck(inA.id), StudyPlanScope::folder(a),
                                                   StudyPlanScope::folder(b)}));

    store->asked.clear();
    EXPECT_FALSE(looping.execute(inGone.id));
    EXPECT_EQ(store->asked,
              (QList<StudyPlanScope>{StudyPlanScope::deck(inGone.id), StudyPlanScope::folder(gone)}));

    // Expanding a looping folder ends too, and lists each of the two decks once.
    const auto expanded = GoverningStudyPlan::expand(StudyPlanScope::folder(a), *library);
    ASSERT_TRUE(expanded);
    EXPECT_EQ(expanded->size(), 2);
}

// expand() needs a scope and a repository but no stored plan. It tells an empty folder from an
// unknown one: the first gives an empty list, the second no list at all, so the result must be
// checked before it is read. A deleted deck also gives no list.
TEST_F(PlanResolutionTest, ExpandingScopes)
{
    const Folder outer = addFolder("Outer");
    const Folder empty = addFolder("Empty");
    const Folder inner = addFolder("Inner", outer.id);
    const Deck second = addDeck("Z second", inner.id, uuid("{00000000-0000-4000-8000-000000000009}"));
    const Deck first = addDeck("A first", outer.id, uuid("{ff000000-0000-4000-8000-000000000001}"));

    // Repository order, not sorted; cards included.
    const auto subtree = GoverningStudyPlan::expand(StudyPlanScope::folder(outer.id), *repository);
    ASSERT_TRUE(subtree);
    ASSERT_EQ(subtree->size(), 2);
    // "Z second" comes before "A first", so the titles do not set the order.
    EXPECT_EQ((*subtree)[0].id, second.id);
    EXPECT_EQ((*subtree)[1].id, first.id);
    EXPECT_EQ((*subtree)[0].cards.size(), 1);

    const auto none = GoverningStudyPlan::expand(StudyPlanScope::folder(empty.id), *repository);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());
    EXPECT_FALSE(GoverningStudyPlan::expand(StudyPlanScope::folder(QUuid::createUuid()), *repository));

    const auto single = GoverningStudyPlan::expand(StudyPlanScope::deck(first.id), *repository);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->size(), 1);
    repository->deleteDeck(first.id);
    EXPECT_FALSE(GoverningStudyPlan::expand(StudyPlanScope::deck(first.id), *repository));
}

// Deck order is part of the value: the same two ids swapped make it unequal. b is set back to a
// before the retention changes, so that difference is tested alone.
TEST(GoverningStudyPlanValue, EqualityAndHashCoverPlanAndDeckOrder)
{
    DeckStudyPlan plan(StudyPlanScope::folder(QUuid::createUuid()));
    const QUuid x = QUuid::createUuid();
    const QUuid y = QUuid::createUuid();
    const GoverningStudyPlan a{plan, {x, y}};
    GoverningStudyPlan b{plan, {x, y}};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.deckIDs = {y, x};
    EXPECT_NE(a, b);
    b = a;
    b.plan.targetRetention = 0.95;
    EXPECT_NE(a, b);
}

} // namespace
