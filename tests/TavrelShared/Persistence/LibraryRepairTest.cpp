#include "Persistence/Models/LibraryRepair.h"
#include "Persistence/Models/LibraryRowMapping.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/PersistenceTestStore.h"

using namespace tavrel;
using namespace tavrel::persistence;
using namespace tavrel::persistence::testing;

namespace {

class LibraryRepairTest : public PersistenceTest {
protected:
    PersistedDeck deck(std::optional<std::int64_t> contractVersion, std::optional<QString> scheduler)
    {
        auto row = PersistedDeck::create(schema);
        row.setId(QUuid::createUuid());
        row.setOrder(0);
        row.setTitle(QStringLiteral("D"));
        row.setSubtitle(QString());
        row.setSymbolName(QStringLiteral("s"));
        row.setAccentRaw(QStringLiteral("blue"));
        row.setDomainContractVersion(contractVersion);
        row.setSchedulerAlgorithmRaw(scheduler);
        context.insert(row.record());
        return row;
    }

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
    const auto legacyDeck = deck(std::nullopt, QStringLiteral("fsrs"));
    const auto currentDeck = deck(1, std::nullopt);
    const auto legacyCard = card(std::nullopt, std::nullopt);
    auto undecodableTags = card(std::nullopt, QByteArray());
    undecodableTags.setTagsData(QByteArray("not json"));
    auto onlyScheduler = card(1, std::nullopt);
    context.save();

    backfillLegacyRows(context);
    EXPECT_FALSE(context.hasChanges());

    EXPECT_EQ(legacyDeck.domainContractVersion(), 1);
    EXPECT_EQ(schedulerConfiguration(legacyDeck), (SchedulerDescriptor{SchedulerAlgorithmID::sm2, 1}));
    EXPECT_EQ(currentDeck.schedulerAlgorithmRaw(), std::nullopt);

    EXPECT_EQ(legacyCard.domainContractVersion(), 1);
    EXPECT_EQ(legacyCard.noteId(), legacyCard.id());
    EXPECT_EQ(legacyCard.memoryUnitId(), legacyCard.id());
    EXPECT_EQ(legacyCard.templateOrdinal(), 0);
    EXPECT_EQ(legacyCard.directionRaw(), "forward");
    EXPECT_EQ(legacyCard.tagsData(), QByteArray("[]"));
    EXPECT_EQ(toDomain(legacyCard).schedulerState, SchedulerState::legacySM2(ReviewState::newState()));

    // Present bytes stay, whatever they hold.
    EXPECT_EQ(undecodableTags.tagsData(), QByteArray("not json"));
    EXPECT_EQ(undecodableTags.schedulerStateData(), QByteArray());
    EXPECT_EQ(onlyScheduler.noteId(), std::nullopt);
    EXPECT_TRUE(onlyScheduler.schedulerStateData());
}

TEST_F(LibraryRepairTest, ACurrentStoreIsNotWritten)
{
    (void)deck(1, QStringLiteral("fsrs"));
    (void)card(1, QByteArray("{}"));
    context.save();
    // A save would fail; the pass must not need one.
    container->failNextSave();
    backfillLegacyRows(context);
    EXPECT_FALSE(context.hasChanges());
}

TEST_F(LibraryRepairTest, AFailedFetchSavesNothing)
{
    const auto legacyDeck = deck(std::nullopt, std::nullopt);
    context.save();
    container->failNextFetch(QStringLiteral("PersistedFlashcard"));
    EXPECT_EQ(storeErrorOf([&] { backfillLegacyRows(context); }), store::ObjectStoreError::Code::fetchFailed);
    context.rollback();
    EXPECT_EQ(legacyDeck.domainContractVersion(), std::nullopt);
}

} // namespace
