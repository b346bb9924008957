/*
 * Runs the shared typed contract suite against LocalStudyNoteRepository, built on the settings
 * store fixture with its outbox and empty hooks, so the stored notes are held to the suite's
 * common expectations.
 */
#include "StudyNoteRepositoryContract.h"

#include "SettingsStoreFixture.h"
#include "Stores/LocalStudyNoteRepository.h"

namespace tavrel::contract {
namespace {

class StoredNoteContractFixture : public tavrel::testing::SettingsStoreFixture {
public:
    static constexpr bool isStored = true;
    StudyNoteRepository &repository() { return m_repository; }

private:
    LocalStudyNoteRepository m_repository{context, scope, {&outbox, {}}};
};

using StoredNoteContractTypes = ::testing::Types<StoredNoteContractFixture>;
INSTANTIATE_TYPED_TEST_SUITE_P(Stored, StudyNoteRepositoryContract, StoredNoteContractTypes);

} // namespace
} // namespace tavrel::contract
