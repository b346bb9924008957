// Storing a confirmed import on a pool thread in a context pinned to the selected data scope: the
// main context sees what the worker committed, progress comes back on the awaiting thread, and a
// cancel or a moved selection before the save stores nothing.

#include "DeckRepositoryContract.h"
#include "StoredDeckRepositoryFixture.h"

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"
#include "LibraryLocation/Scopes/PinnedScope.h"
#include "ViewModels/Library/ImportFileReading.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <optional>

using namespace tavrel;
using namespace tavrel::contract;

namespace {

const LocalDataScope kApplierScope = LocalDataScope::anonymous(QUuid("{2b4e6f0b-3c2d-4e5f-8a9b-0c1d2e3f4a5b}"));
const LocalDataScope kApplierOtherScope = LocalDataScope::account(QStringLiteral("elsewhere"));

// QCoro's waitFor never returns when the awaited task throws, so the failure is caught inside.
QCoro::Task<void> applierCapture(QCoro::Task<ImportSummary> task, std::optional<ImportSummary> &summary,
                                 std::exception_ptr &failure)
{
    try {
        ImportSummary got = co_await std::move(task);
        summary.emplace(std::move(got));
    } catch (...) {
        failure = std::current_exception();
    }
}

class PinnedImportApplierTest : public ::testing::Test {
protected:
    PinnedImportApplierTest() { fx.scope.select(kApplierScope.rawValue()); }

    // A deck of two cards, stored by the worker through a repository on its pinned context once the
    // observer lets it, with progress reported on the way; `during` runs on the worker before the check
    // of the cancel, or between that check and the save's claim.
    PinnedImportApply applyDeck(const Deck &deck, std::function<void()> during = {}, bool atTheClaim = false)
    {
        return [this, deck, during, atTheClaim](PinnedScope &scope, const ImportSession &,
                                                const ImportApplyObserver &observer) {
            ranOffMain = QThread::currentThread() != QCoreApplication::instance()->thread();
            for (const double fraction : {0.2, 0.1, 0.5})
                observer.progress(fraction);
            if (during && !atTheClaim)
                during();
            if (observer.isCancelled())
                throw OperationCancelled();
            if (during && atTheClaim)
                during();
            if (!observer.claimSave())
                throw OperationCancelled();
            LocalDeckRepository repository(scope.context, scope.provider);
            repository.createContent({}, {deck}, {contractCard(deck.id), contractCard(deck.id)});
            observer.progress(1.0);
            return ImportSummary{deck.title, 1, 2, {}, {}};
        };
    }

    struct Outcome {
        std::optional<ImportSummary> summary;
        std::exception_ptr failure;
        QList<double> progress;
        bool progressOnMain = true;
    };
    Outcome run(PinnedImportApply apply, ImportSaveGate gate = {})
    {
        Outcome outcome;
        const ImportApplier applier = pinnedImportApplier(runner, std::move(apply));
        std::function<void(double)> progress = [&outcome](double fraction) {
            outcome.progress.append(fraction);
            outcome.progressOnMain &= QThread::currentThread() == QCoreApplication::instance()->thread();
        };
        QCoro::waitFor(applierCapture(applier(ImportSession{}, progress, gate), outcome.summary, outcome.failure));
        QCoreApplication::processEvents(); // reports queued behind the result are dropped, never delivered late
        return outcome;
    }

    tavrel::testing::StoredDeckRepositoryFixture fx{[] { return contractNow(); }};
    LocalDataScopeProvider selection{kApplierScope};
    QThreadPool pool;
    PinnedScopeRunner runner{fx.container, selection, pool};
    std::atomic_bool ranOffMain = false;
};

TEST_F(PinnedImportApplierTest, StoresOnAWorkerAndTheMainContextSeesTheCommit)
{
    const Deck kept = contractDeck(QStringLiteral("Kept"));
    fx.repository->createDeck(kept);
    EXPECT_EQ(fx.repository->fetchDecks().size(), 1); // read on the main context before the worker writes

    const Deck imported = contractDeck(QStringLiteral("Imported"));
    const Outcome outcome = run(applyDeck(imported));
    ASSERT_FALSE(outcome.failure);
    ASSERT_TRUE(outcome.summary);
    EXPECT_EQ(outcome.summary->importedName, QStringLiteral("Imported"));
    EXPECT_TRUE(ranOffMain);

    EXPECT_EQ(contractIDs(fx.repository->fetchDecks()), (QList<QUuid>{kept.id, imported.id}));
    EXPECT_EQ(fx.repository->fetchDeck(imported.id)->cards.size(), 2);
    // Coalesced, but rising, on the awaiting thread, and ending at the last report.
    EXPECT_TRUE(outcome.progressOnMain);
    ASSERT_FALSE(outcome.progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(outcome.progress.cbegin(), outcome.progress.cend()));
    EXPECT_LT(outcome.progress.size(), 5);
}

// The observer turns cancelled, and refuses the save's claim, for a caller's cancel and for any move of
// the selection (another scope, a fresh epoch); the apply stops before its save and nothing is stored
// in either scope.
TEST_F(PinnedImportApplierTest, ACancelOrAMovedSelectionBeforeTheSaveStoresNothing)
{
    ImportSaveGate cancelled;
    const struct {
        const char *name;
        std::function<void()> during;
        bool atTheClaim;
    } cases[] = {
        {"the caller cancels", [&] { EXPECT_TRUE(cancelled.cancel()); }, false},
        {"another scope is selected", [&] { selection.setSelected(kApplierOtherScope); }, false},
        {"the epoch is renewed", [&] { selection.renewEpoch(); }, false},
        {"the caller cancels at the claim", [&] { EXPECT_TRUE(cancelled.cancel()); }, true},
        {"the epoch is renewed at the claim", [&] { selection.renewEpoch(); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        selection.setSelected(kApplierScope);
        cancelled = ImportSaveGate();
        const Outcome outcome =
            run(applyDeck(contractDeck(QStringLiteral("Stopped")), c.during, c.atTheClaim), cancelled);
        EXPECT_FALSE(outcome.summary);
        ASSERT_TRUE(outcome.failure);
        EXPECT_THROW(std::rethrow_exception(outcome.failure), OperationCancelled);
    }
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedDeck")), 0);
    EXPECT_EQ(fx.context.count(QStringLiteral("PersistedFlashcard")), 0);
}

// A save the cancel came too late for is reported, since it stands, and the cancel is told so; a
// failure of the apply comes back as it was thrown.
TEST_F(PinnedImportApplierTest, ASaveBeforeTheCancelIsReportedAndAFailureComesBack)
{
    ImportSaveGate gate;
    PinnedImportApply saveThenCancel = [&, apply = applyDeck(contractDeck(QStringLiteral("Late")))](
                                           PinnedScope &scope, const ImportSession &session,
                                           const ImportApplyObserver &observer) {
        ImportSummary summary = apply(scope, session, observer);
        EXPECT_FALSE(gate.cancel()) << "too late: the save had begun";
        return summary;
    };
    const Outcome late = run(saveThenCancel, gate);
    ASSERT_TRUE(late.summary);
    EXPECT_EQ(fx.repository->fetchDecks().size(), 1);

    const Outcome failed = run([](PinnedScope &, const ImportSession &, const ImportApplyObserver &) -> ImportSummary {
        throw std::runtime_error("the save failed");
    });
    ASSERT_TRUE(failed.failure);
    EXPECT_THROW(std::rethrow_exception(failed.failure), std::runtime_error);
}

} // namespace
