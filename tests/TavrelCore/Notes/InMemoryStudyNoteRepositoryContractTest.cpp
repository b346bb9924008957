/*
 * Runs the shared study note repository contract against the in-memory repository, through a
 * fixture that owns one repository and marks it as not stored.
 */
#include "StudyNoteRepositoryContract.h"

namespace tavrel::contract {
namespace {

class InMemoryNoteContractFixture {
public:
    static constexpr bool isStored = false;
    StudyNoteRepository &repository() { return m_repository; }

private:
    InMemoryStudyNoteRepository m_repository;
};

using InMemoryNoteContractTypes = ::testing::Types<InMemoryNoteContractFixture>;
INSTANTIATE_TYPED_TEST_SUITE_P(InMemory, StudyNoteRepositoryContract, InMemoryNoteContractTypes);

} // namespace
} // namespace tavrel::contract
