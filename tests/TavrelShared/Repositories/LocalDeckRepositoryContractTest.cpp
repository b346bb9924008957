/*
 * Runs the shared deck repository contract against the stored repository, through a fixture that
 * exposes that repository and the scheduler policies its stager recorded.
 */
#include "DeckRepositoryContract.h"
#include "StoredDeckRepositoryFixture.h"

namespace tavrel::contract {
namespace {

class StoredContractFixture {
public:
    DeckRepository &repository() { return *m_store.repository; }
    QList<std::pair<QUuid, SchedulerDescriptor>> recordedPolicies() const
    {
        QList<std::pair<QUuid, SchedulerDescriptor>> policies;
        // Keeps the stager's order and repeats, so two events for one deck give two pairs.
        for (const auto &event : m_store.stager.events)
            policies.append({event.deckID, event.policy.descriptor()});
        return policies;
    }

private:
    tavrel::testing::StoredDeckRepositoryFixture m_store{[] { return contractNow(); }};
};

using StoredContractTypes = ::testing::Types<StoredContractFixture>;
INSTANTIATE_TYPED_TEST_SUITE_P(Stored, DeckRepositoryContract, StoredContractTypes);

} // namespace
} // namespace tavrel::contract
