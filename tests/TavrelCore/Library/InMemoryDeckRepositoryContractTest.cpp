/*
 * Runs the shared deck repository contract against the in-memory repository, with the contract's
 * own time as its clock.
 */
#include "DeckRepositoryContract.h"

#include "Library/InMemoryDeckRepository.h"

namespace tavrel::contract {
namespace {

class InMemoryContractFixture {
public:
    DeckRepository &repository() { return m_repository; }
    QList<std::pair<QUuid, SchedulerDescriptor>> recordedPolicies() const
    {
        // Converts the repository's own record type into plain pairs, in recorded order, so that
        // the contract can compare them without knowing that type.
        QList<std::pair<QUuid, SchedulerDescriptor>> policies;
        for (const auto &policy : m_repository.recordedSchedulerPolicies())
            policies.append({policy.deckID, policy.scheduler});
        return policies;
    }

private:
    InMemoryDeckRepository m_repository{[] { return contractNow(); }};
};

using InMemoryContractTypes = ::testing::Types<InMemoryContractFixture>;
INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, DeckRepositoryContract, InMemoryContractTypes);

} // namespace
} // namespace tavrel::contract
