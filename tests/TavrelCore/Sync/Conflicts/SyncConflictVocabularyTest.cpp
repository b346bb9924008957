/*
 * Checks the rules for what a person may do with a sync conflict and the in-memory repository that
 * follows those rules. The first tests cover the vocabulary alone: which resolutions are offered,
 * how stored text is read back, and which sentence each error shows. The later ones put small
 * folder conflicts into the repository, resolve them, and look at the error, the conflicts left
 * over and the list of performed resolutions. Resolving is a coroutine, so a helper runs it to its
 * end and hands back its exception as a value, except in the test that keeps one open on purpose.
 */
#include "Sync/Conflicts/InMemorySyncConflictRepository.h"
#include "Sync/Conflicts/SyncConflictVocabulary.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tavrel;

namespace {

using VocabularyResolutions = QList<ConflictResolution>;
// The three are named in the order in which a summary is expected to offer them: keep, take, copy.
constexpr auto kVocabularyKeep = ConflictResolution::keepLocal;
constexpr auto kVocabularyTake = ConflictResolution::takeServer;
constexpr auto kVocabularyCopy = ConflictResolution::saveCopy;

// An offer is the enabled set cut down by the state, so both inputs vary here.
TEST(SyncConflictVocabulary, OfferedResolutionsFollowTheStateAndTheEnabledSet)
{
    // The enabled resolutions are a set and have no order, while the offer is a list and its order
    // is part of the check.
    struct OfferCase {
        const char *name;
        SyncConflictResolutionState state;
        QSet<ConflictResolution> enabled;
        VocabularyResolutions offered;
    };
    // Waiting for the remote side leaves only keeping the local version, since the other two need
    // that side. With just take enabled in this state the offer is therefore empty. The third row
    // names take before keep and still expects keep first, so the order cannot come from how the
    // set was written.
    const std::vector<OfferCase> cases{
        {"unresolved, all enabled", SyncConflictResolutionState::unresolved, SyncConflictRollout::enabledResolutions(),
         {kVocabularyKeep, kVocabularyTake, kVocabularyCopy}},
        {"waiting for the cloud side", SyncConflictResolutionState::needsRemoteSnapshot,
         SyncConflictRollout::enabledResolutions(), {kVocabularyKeep}},
        {"enabled out of order", SyncConflictResolutionState::unresolved, {kVocabularyTake, kVocabularyKeep}, {kVocabularyKeep, kVocabularyTake}},
        {"nothing left", SyncConflictResolutionState::needsRemoteSnapshot, {kVocabularyTake}, {}},
        {"none enabled", SyncConflictResolutionState::unresolved, {}, {}},
    };
    for (const OfferCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Only the state and the enabled set are filled in, which shows that the offer needs
        // nothing else from the summary.
        SyncConflictSummary summary;
        summary.resolutionState = c.state;
        summary.enabledResolutions = c.enabled;
        EXPECT_EQ(summary.availableResolutions(), c.offered);
    }
}

// Reading has a fallback in place of an error. Case matters: a capital B makes the origin unknown
// and it reads as a push conflict, and a null string reads as an unresolved state.
TEST(SyncConflictVocabulary, StoredTextsReadLeniently)
{
    EXPECT_EQ(readConflictOrigin(QStringLiteral("bootstrapMissing")), SyncConflictOrigin::bootstrapMissing);
    EXPECT_EQ(readConflictOrigin(QStringLiteral("BootstrapMissing")), SyncConflictOrigin::pushConflict);
    EXPECT_EQ(readResolutionState(QString()), SyncConflictResolutionState::unresolved);
    EXPECT_EQ(readResolutionState(QStringLiteral("needsRemoteSnapshot")), SyncConflictResolutionState::needsRemoteSnapshot);
    // Walks the enumeration itself, so a resolution added later is checked for a full round trip
    // without touching this test.
    for (ConflictResolution resolution : allCases<ConflictResolution>())
        EXPECT_EQ(fromRawValue<ConflictResolution>(rawValue(resolution)), resolution);
}

// The expected texts use the curly apostrophe, so a straight one in a message would fail the
// comparison. The copy message names the kind by its label: studyNoteBlock becomes "Note
// paragraph", and the unknown widget stays as it is.
TEST(SyncConflictVocabulary, EveryErrorHasItsSentence)
{
    const std::vector<std::pair<SyncConflictError, QString>> cases{
        {SyncConflictError::resolutionUnavailable(kVocabularyCopy),
         QStringLiteral("That option isn’t available in this version of the app yet.")},
        {SyncConflictError::copyUnsupported(QStringLiteral("widget")), QStringLiteral("widget can’t be kept as a copy.")},
        {SyncConflictError::copyUnsupported(QStringLiteral("studyNoteBlock")),
         QStringLiteral("Note paragraph can’t be kept as a copy.")},
        {SyncConflictError::mediaUnavailable(),
         QStringLiteral("An image for the cloud version couldn’t be downloaded. Try again when you’re online.")},
        {SyncConflictError::notFound(), QStringLiteral("This conflict has already been resolved.")},
        {SyncConflictError::remoteSnapshotUnavailable(),
         QStringLiteral("The cloud version isn’t downloaded yet. Sync again, then choose.")},
        {SyncConflictError::localSnapshotUnavailable(), QStringLiteral("This device’s version is no longer available.")},
    };
    for (const auto &[error, message] : cases)
        EXPECT_EQ(error.userMessage(), message);
    // Equality looks beyond the code: two errors of the same code are equal only if they also name
    // the same resolution.
    EXPECT_EQ(SyncConflictError::resolutionUnavailable(kVocabularyCopy), SyncConflictError::resolutionUnavailable(kVocabularyCopy));
    EXPECT_FALSE(SyncConflictError::resolutionUnavailable(kVocabularyCopy) == SyncConflictError::resolutionUnavailable(kVocabularyTake));
}

// Builds a folder conflict whose id depends on n alone, so calling it again with the same n is how
// the tests get the id of a conflict they added earlier. Leaving out a side gives a conflict that
// cannot be resolved towards that side.
SyncConflictDetail twinConflict(int n, bool withLocal, bool withRemote)
{
    SyncConflictDetail detail;
    // The number is padded to two digits, so 1 ends the id in 01. Values from 0 to 99 keep the
    // last group at twelve digits.
    detail.summary.id = QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-0000000000%1").arg(n, 2, 10, QLatin1Char('0')));
    detail.summary.kind = QStringLiteral("folder");
    // The snapshot shares its entity id and kind with the summary, so both describe the same
    // folder.
    if (withLocal) {
        SyncLocalMutationSnapshot local;
        local.op = QStringLiteral("upsert");
        local.kind = QStringLiteral("folder");
        local.entityID = detail.summary.id;
        detail.local = local;
    }
    if (withRemote) {
        SyncRemoteSnapshot remote;
        remote.kind = QStringLiteral("folder");
        remote.entityID = detail.summary.id;
        detail.remote = remote;
    }
    return detail;
}

// Runs the resolution to its end and returns the error it ended with, if any.
std::exception_ptr twinResolve(SyncConflictRepository &repository, const QUuid &id, ConflictResolution resolution)
{
    // Stays null when the coroutine ends normally, so a null result means success. The exception
    // is caught inside the coroutine, and the wait ends the same way in either case. The temporary
    // lambda lives until the waiting expression is done, which keeps its references valid across
    // the suspension.
    std::exception_ptr failure;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await repository.resolve(id, resolution);
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    return failure;
}

// Yields no code both for a success and for an exception of another type. Comparing the result
// with an expected code therefore fails in both cases.
std::optional<SyncConflictError::Code> twinErrorCode(const std::exception_ptr &failure)
{
    // Rethrowing a null exception pointer is undefined, so success has to leave before that.
    if (!failure)
        return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const SyncConflictError &error) {
        return error.code();
    } catch (...) {
        return std::nullopt;
    }
}

// The failing calls come first and must change nothing. The one success follows, and the same call
// is then repeated on the id that is gone.
TEST(InMemorySyncConflictRepository, KeepsTheStoresRulesAndRemovesOnSuccess)
{
    // Copy is left out of the enabled set, so the first refusal below is due to that set and not
    // to the conflict, which has both sides.
    InMemorySyncConflictRepository twin({kVocabularyKeep, kVocabularyTake});
    twin.addConflict(twinConflict(1, true, true));
    twin.addConflict(twinConflict(2, true, false));
    twin.addConflict(twinConflict(3, false, true));
    ASSERT_EQ(twin.conflictSummaries().size(), 3);
    EXPECT_EQ(twin.conflictSummaries().front().enabledResolutions, (QSet<ConflictResolution>{kVocabularyKeep, kVocabularyTake}));

    const QUuid first = twinConflict(1, true, true).id();
    EXPECT_EQ(twinErrorCode(twinResolve(twin, first, kVocabularyCopy)), SyncConflictError::Code::resolutionUnavailable);
    EXPECT_EQ(twinErrorCode(twinResolve(twin, twinConflict(2, true, false).id(), kVocabularyTake)),
              SyncConflictError::Code::remoteSnapshotUnavailable);
    EXPECT_EQ(twinErrorCode(twinResolve(twin, twinConflict(3, false, true).id(), kVocabularyKeep)),
              SyncConflictError::Code::localSnapshotUnavailable);
    // Three refusals, and all three conflicts are still there.
    EXPECT_EQ(twin.conflictSummaries().size(), 3);

    EXPECT_FALSE(twinResolve(twin, first, kVocabularyTake));
    EXPECT_FALSE(twin.conflictDetail(first));
    EXPECT_EQ(twin.conflictSummaries().size(), 2);
    // The same request that has just succeeded now fails, because success removed the conflict and
    // its id is no longer known.
    EXPECT_EQ(twinErrorCode(twinResolve(twin, first, kVocabularyTake)), SyncConflictError::Code::notFound);
    // Holds the one resolution that succeeded. None of the refused attempts is recorded.
    EXPECT_EQ(twin.performed(), (QList<std::pair<QUuid, ConflictResolution>>{{first, kVocabularyTake}}));
}

TEST(InMemorySyncConflictRepository, CanFailOrHoldAResolutionOpen)
{
    InMemorySyncConflictRepository twin;
    twin.addConflict(twinConflict(1, true, true));
    const QUuid id = twinConflict(1, true, true).id();

    // An error that is not a SyncConflictError, so the test looks at whether there was a failure
    // and not at a code.
    twin.failResolutions(std::make_exception_ptr(std::runtime_error("disk full")));
    EXPECT_TRUE(twinResolve(twin, id, kVocabularyKeep));
    // A failed resolution keeps the conflict, so that it can be tried again once the failure is
    // switched off.
    EXPECT_TRUE(twin.conflictDetail(id));
    twin.failResolutions(nullptr);

    // From here a resolution stops before it has any effect, which lets a test look at the state
    // in between.
    twin.holdResolutions(true);
    bool finished = false;
    // The coroutine's captures live in the lambda, which must outlive it.
    const auto resolving = [&]() -> QCoro::Task<void> {
        co_await twin.resolve(id, kVocabularyKeep);
        finished = true;
    };
    // The coroutine starts running as soon as it is called and goes on until it is held, so it is
    // already under way when the events are processed.
    auto task = resolving();
    // Gives a resolution that was not held the chance to finish. Without this step the check for
    // an unfinished one would say little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
    EXPECT_EQ(twin.heldResolutions(), 1);
    EXPECT_TRUE(twin.conflictDetail(id));
    twin.releaseHeldResolutions();
    // Waits for the coroutine to finish, since the release need not run it to its end before
    // returning.
    QCoro::waitFor(std::move(task));
    EXPECT_TRUE(finished);
    EXPECT_FALSE(twin.conflictDetail(id));
}

} // namespace
