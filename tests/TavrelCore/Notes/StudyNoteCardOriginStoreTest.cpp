/*
 * Checks how stores link a card to the note, and optionally the block, it was made from. The
 * in-memory store is filled through recordOrigins and read back by note, by card and by a set of
 * cards. A second form of recordOrigins also takes a callable, and the checks here follow which of
 * the two, callable or origins, takes effect when either one fails. The store that keeps nothing
 * must still run the callable and hand back its result.
 */
#include "Notes/StudyNoteCardOriginStore.h"

#include "StudyNoteCardOriginFixtures.h"
#include "TestValues.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

using testing::idOf;
using testing::uuid;

const QDateTime kOriginEarlier = QDateTime::fromString(QStringLiteral("2026-03-01T08:00:00.000Z"), Qt::ISODateWithMs);
// Derived from the constant above it, so it must stay below it: globals in one file are
// initialised from top to bottom.
const QDateTime kOriginLater = kOriginEarlier.addSecs(60);

StudyNoteCardOrigin originOf(const QUuid &card, const QUuid &note, std::optional<QUuid> block, const QDateTime &at)
{
    return StudyNoteCardOrigin{card, note, block, at};
}

TEST(InMemoryStudyNoteCardOriginStoreTest, ReadsOrderANotesOriginsNewestFirstThenByCardText)
{
    InMemoryStudyNoteCardOriginStore store;
    // The same instant: by the card's upper-case text. These two ids sort the other way under QUuid's own
    // order, which compares the variant first.
    const QUuid textFirst = uuid("00000001-0000-0000-c000-000000000000");
    // The byte after the third dash holds the variant: c0 here ranks above 00, so QUuid's
    // operator< would put textSecond first, while the text order puts textFirst first.
    const QUuid textSecond = uuid("00000002-0000-0000-0000-000000000000");
    const QUuid newest = idOf(9);
    // Recorded in an order that matches neither the expected result nor its reverse, so a store
    // that returned insertion order would fail. The last origin belongs to another note and must
    // not show up under idOf(100).
    store.recordOrigins({originOf(textSecond, idOf(100), idOf(50), kOriginEarlier),
                         originOf(newest, idOf(100), std::nullopt, kOriginLater),
                         originOf(textFirst, idOf(100), idOf(50), kOriginEarlier),
                         originOf(idOf(7), idOf(200), std::nullopt, kOriginLater)});

    QList<QUuid> order;
    for (const StudyNoteCardOrigin &origin : store.originsOfNote(idOf(100)))
        order.append(origin.cardID);
    EXPECT_EQ(order, (QList<QUuid>{newest, textFirst, textSecond}));
    EXPECT_TRUE(store.originsOfNote(idOf(300)).isEmpty());

    EXPECT_EQ(store.origin(idOf(7)), originOf(idOf(7), idOf(200), std::nullopt, kOriginLater));
    EXPECT_FALSE(store.origin(idOf(8))); // a card made outside notes

    // Three cards are asked for and two are known. The unknown one must be absent from the hash,
    // not present with a default origin.
    const QHash<QUuid, StudyNoteCardOrigin> byCard = store.originsOfCards({idOf(7), idOf(8), newest});
    EXPECT_EQ(byCard.keys().size(), 2);
    EXPECT_EQ(byCard.value(newest).noteID, idOf(100));
    EXPECT_FALSE(byCard.contains(idOf(8)));
    EXPECT_TRUE(store.originsOfCards({}).isEmpty());
}

TEST(InMemoryStudyNoteCardOriginStoreTest, RecordingACardAgainReplacesItsOriginAndDeletingSkipsUnknownCards)
{
    InMemoryStudyNoteCardOriginStore store;
    store.recordOrigins({originOf(idOf(1), idOf(100), idOf(50), kOriginEarlier)});
    store.recordOrigins({originOf(idOf(1), idOf(200), std::nullopt, kOriginLater)});
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(store.origin(idOf(1)), originOf(idOf(1), idOf(200), std::nullopt, kOriginLater));
    // Replacing an origin also moves the card between notes: the earlier note must no longer list
    // it.
    EXPECT_TRUE(store.originsOfNote(idOf(100)).isEmpty());

    store.recordOrigins({});
    // idOf(2) was never recorded, and its presence in the list must not stop idOf(1) from being
    // removed.
    store.deleteOrigins({idOf(1), idOf(2)});
    EXPECT_EQ(store.count(), 0);
}

TEST(StudyNoteCardOriginStoreTest, RecordingAlongWithWorkKeepsTheWorksOutcomeApartFromTheOrigins)
{
    const StudyNoteCardOrigin origin = originOf(idOf(1), idOf(100), idOf(50), kOriginEarlier);
    int runs = 0;

    InMemoryStudyNoteCardOriginStore store;
    // No origins: only the work runs, its value comes back.
    EXPECT_EQ(store.recordOrigins({}, [&runs] { return ++runs; }), 1);
    EXPECT_EQ(store.count(), 0);
    // A failing work surfaces its own error and stores none of the origins.
    EXPECT_THROW(store.recordOrigins({origin},
                                     [&runs]() -> int {
                                         ++runs;
                                         throw std::logic_error("work failed");
                                     }),
                 std::logic_error);
    // One run from the call without origins and one from the failing call, so a failing work is
    // not retried.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(store.count(), 0);
    EXPECT_EQ(store.recordOrigins({origin}, [] { return QStringLiteral("done"); }), QStringLiteral("done"));
    EXPECT_EQ(store.origin(idOf(1)), origin);

    // The default way: origins that cannot be stored after a successful work are reported apart, carrying
    // the store's error, and the work stays done.
    testing::FailingWriteOriginStore failing;
    // Calling through the base reference makes name lookup start in StudyNoteCardOriginStore, so
    // its form that takes a work is the one chosen.
    StudyNoteCardOriginStore &failingStore = failing;
    bool workDone = false;
    try {
        failingStore.recordOrigins({origin}, [&workDone] { workDone = true; });
        // Reached only if nothing was thrown. ADD_FAILURE records the failure without leaving the
        // test, so the checks below still run.
        ADD_FAILURE() << "the origins were taken as recorded";
    } catch (const StudyNoteCardOriginsNotRecorded &error) {
        // The store's error travels as an exception pointer, so it has to be rethrown before its
        // type can be checked.
        EXPECT_THROW(std::rethrow_exception(error.underlying), testing::OriginStoreFailure);
    }
    EXPECT_TRUE(workDone);
    EXPECT_EQ(failing.count(), 0);
    // With nothing to record the failing store is never asked.
    EXPECT_NO_THROW(failingStore.recordOrigins({}, [] {}));
}

TEST(EmptyStudyNoteCardOriginStoreTest, RunsTheWorkAndKeepsNothing)
{
    EmptyStudyNoteCardOriginStore store;
    const StudyNoteCardOrigin origin = originOf(idOf(1), idOf(100), std::nullopt, kOriginEarlier);
    EXPECT_EQ(store.recordOrigins({origin}, [] { return 42; }), 42);
    store.recordOrigins({origin});
    EXPECT_NO_THROW(store.deleteOrigins({idOf(1)}));
    EXPECT_TRUE(store.originsOfNote(idOf(100)).isEmpty());
    EXPECT_FALSE(store.origin(idOf(1)));
    EXPECT_TRUE(store.originsOfCards({idOf(1)}).isEmpty());
}

} // namespace
} // namespace tavrel
