/*
 * Binds a repository to a store context, a scope provider and optional collaborators, and hands
 * its saves to one shared commit step. Without collaborators it still works, taking the time from
 * the system clock in UTC.
 */
#include "Repositories/LocalDeckRepositoryWriter.h"

#include "Foundation/DomainValidationError.h"
#include "LearningHistory/LearningEventPayloads.h"
#include "LearningHistory/SchedulerPolicyStaging.h"
#include "ObjectStore/ModelContainer.h"

// The repository's construction and commit step; its reads, writes and archive each have a file of
// their own.

namespace tavrel {

using namespace persistence;

LocalDeckRepository::LocalDeckRepository(store::ModelContext context, const SelectedScope &scopeProvider,
                                         Collaborators collaborators)
    : m_context(std::move(context))
    , m_scope(scopeProvider)
    , m_with(std::move(collaborators))
{
}

LocalDeckRepository::LocalDeckRepository(store::ModelContext context, const SelectedScope &scopeProvider)
    : LocalDeckRepository(std::move(context), scopeProvider, Collaborators{})
{
}

LocalDeckRepository::~LocalDeckRepository() = default;

std::unique_ptr<LocalDeckRepository> LocalDeckRepository::readOnly(store::ModelContainer &container,
                                                                   const QString &scope)
{
    auto pinned = std::make_unique<FixedSelectedScope>(scope);
    auto repository = std::unique_ptr<LocalDeckRepository>(new LocalDeckRepository(container.newContext(), *pinned));
    // The repository already refers to the scope object, and moving the unique_ptr leaves that
    // object's address unchanged. Owning it here keeps the reference valid after this function
    // returns.
    repository->m_pinnedScope = std::move(pinned);
    return repository;
}

QDateTime LocalDeckRepository::now() const
{
    // Calling an empty std::function would throw, hence the test first.
    return m_with.now ? m_with.now() : QDateTime::currentDateTimeUtc();
}

void LocalDeckRepository::commit()
{
    commitStoreWrite(m_context, {m_with.commitFaultInjector, m_with.onSyncWorthyCommit});
}

} // namespace tavrel
