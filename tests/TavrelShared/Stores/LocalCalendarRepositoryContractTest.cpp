/*
 * Runs the shared calendar contract suite against the stored repository, through a small wrapper
 * that owns the store fixture and hands out its repository by reference.
 */
#include "CalendarRepositoryContract.h"
#include "StoredCalendarFixture.h"

namespace tavrel::contract {
namespace {

class StoredCalendarContractFixture {
public:
    CalendarRepository &repository() { return m_store.repository; }

private:
    tavrel::testing::StoredCalendarFixture m_store;
};

using StoredCalendarContractTypes = ::testing::Types<StoredCalendarContractFixture>;
INSTANTIATE_TYPED_TEST_SUITE_P(Stored, CalendarRepositoryContract, StoredCalendarContractTypes);

} // namespace
} // namespace tavrel::contract
