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
        auto row = newDeckRow(schema);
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

// The repair writes each card in one statement: what it stores, versions included, must be what the
// card's record would store column by column (one version step per column written), and the scheduler
// state must come from the review state linked to the card, a new one without.
TEST_F(LibraryRepairTest, CardsGetWhatTheirRecordsWritesWouldStore)
{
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
        std::int64_t versionSteps;
    };
    const QUuid noteId = QUuid::createUuid();
    const std::vector<Case> cases = {
        {"legacy, reviewed", std::nullopt, std::nullopt, std::nullopt, std::nullopt, reviewed, 6 + 1 + 1},
        {"legacy with tags and note", std::nullopt, std::nullopt, QByteArray(R"(["a"])"), noteId, std::nullopt, 6 + 1},
        {"legacy with a scheduler state", std::nullopt, QByteArray("{}"), std::nullopt, std::nullopt, reviewed, 6 + 1},
        {"current without a scheduler state", 1, std::nullopt, QByteArray("[]"), noteId, reviewed, 1},
        {"current", 1, QByteArray("{}"), QByteArray("[]"), noteId, reviewed, 0},
    };
    std::vector<PersistedFlashcard> rows;
    std::vector<std::int64_t> versionsBefore;
    for (const Case &c : cases) {
        auto row = card(c.contractVersion, c.schedulerState);
        row.setTagsData(c.tags);
        row.setNoteId(c.noteId);
        if (c.linkedState) {
            auto state = initReviewState(schema, *c.linkedState, scope);
            context.insert(state.record());
            store::Record stateRecord = state.record();
            stateRecord.setToOne(u"card", row.record());
        }
        rows.push_back(row);
    }
    context.save();
    for (const auto &row : rows)
        versionsBefore.push_back(versionOf(row));

    backfillLegacyRows(context);
    EXPECT_FALSE(context.hasChanges());

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const PersistedFlashcard &row = rows[i];
        EXPECT_EQ(versionOf(row), versionsBefore[i] + c.versionSteps);
        EXPECT_EQ(row.domainContractVersion(), c.contractVersion.value_or(1));
        EXPECT_EQ(row.noteId(), c.noteId ? c.noteId : (c.contractVersion ? std::nullopt : std::optional(row.id())));
        EXPECT_EQ(row.tagsData(), c.tags ? c.tags : std::optional(QByteArray("[]")));
        if (c.schedulerState) {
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
