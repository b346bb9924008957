#pragma once

// Where a confirmed import writes its rows a bounded step at a time before they show. Each step is a
// save of its own, so the store's write lock is never held for a whole import and the learner's
// writes made meanwhile commit between steps; yet nothing of the import is seen until its last save,
// and a failed, cancelled or killed import leaves nothing behind.
//
// The stored form writes every step into a data scope of its own ("importing:", a fresh id, ":" and
// the library's scope) that no reader, screen or sync ever selects: every read of the library is
// confined to the selected scope. Its publish moves those rows into the library's scope in bounded
// steps too: first the cards with their notes, which show nowhere while their decks are staged, then
// in one save the folders and decks, which show the import whole, then the cards' sync rows. A failure
// or cancel removes what was staged in bounded steps, and the next open removes what a killed process
// left, or moves on what a publish killed after the import showed had not moved yet.

#include "Library/DeckRepository.h"
#include "ObjectStore/ModelContext.h"
#include "Persistence/Models/SelectedScope.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace tavrel {

class SchedulerPolicyStaging;

class ImportStaging {
public:
    virtual ~ImportStaging() = default;
    // Writes through it stay out of sight until publish; each write is one save.
    [[nodiscard]] virtual DeckRepository &repository() = 0;
    // Shows everything written through repository(). `claim`, when given, is asked first: false
    // throws OperationCancelled with nothing moved, the staged rows left for discard. Throws the
    // store's error while nothing shows yet (discard then removes what it moved too); once the import
    // shows it no longer fails.
    virtual void publish(const std::function<bool()> &claim) = 0;
    // Removes what was staged, a bounded step at a time; never fails (what a failure leaves, the
    // next open removes).
    virtual void discard() noexcept = 0;
};

// The scope text every staged import's rows carry, followed by a fresh id.
[[nodiscard]] const QString &stagedImportScopePrefix();
[[nodiscard]] bool isStagedImportScope(const QString &scopeId);

class StoredImportStaging final : public ImportStaging {
public:
    using RepositoryMaker = std::function<std::shared_ptr<DeckRepository>(const persistence::SelectedScope &staging)>;

    // Over a context of its own (a pinned one off the main thread) and the scope the import goes to.
    // `makeRepository` builds the repository over the staging scope it is given (with an outbox over
    // that scope too, so the sync rows stay hidden with the rows they stage, and no policy stager);
    // `policies`, when given, records each published deck's scheduler policy in the library's scope
    // at the publish, at `now`.
    StoredImportStaging(store::ModelContext context, QString targetScope, const RepositoryMaker &makeRepository,
                        SchedulerPolicyStaging *policies = nullptr, std::function<QDateTime()> now = {});

    [[nodiscard]] const QString &stagingScope() const { return m_stagingScope; }
    DeckRepository &repository() override { return *m_repository; }
    void publish(const std::function<bool()> &claim) override;
    void discard() noexcept override;

    // What processes killed during an import left, a bounded step at a time, each saved: an import
    // that did not show yet goes, one that showed gets the rows its publish had not moved. Answers
    // how many rows went, and one for each import moved on. Throws the store's error.
    static std::int64_t discardLeftovers(store::ModelContext &context);

private:
    store::ModelContext m_context;
    QString m_target;
    QString m_stagingScope;
    persistence::FixedSelectedScope m_staging;
    std::shared_ptr<DeckRepository> m_repository;
    SchedulerPolicyStaging *m_policies;
    std::function<QDateTime()> m_now;
};

} // namespace tavrel
