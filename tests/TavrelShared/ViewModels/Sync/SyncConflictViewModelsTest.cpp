// The conflicts sheet's list and detail view models over the conflict store's in-memory twin.

#include "Sync/Conflicts/InMemorySyncConflictRepository.h"
#include "ViewModels/Sync/SyncConflictListViewModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimeZone>

#include <stdexcept>

using namespace tavrel;

namespace {

constexpr auto kConflictKeep = ConflictResolution::keepLocal;
constexpr auto kConflictTake = ConflictResolution::takeServer;
constexpr auto kConflictCopy = ConflictResolution::saveCopy;

// Pads n with zeros to the 12 decimal digits of the last UUID group, so 1 ends in 000000000001.
// Equal numbers give equal ids, which lets a test name a conflict again without keeping its id.
QUuid conflictVmId(int n) { return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0'))); }

// A folder conflict; a payload text of nullptr leaves that side without payload.
SyncConflictDetail conflictVmFolder(int n, const char *localPayload, const char *remotePayload,
                                    bool localDeletes = false, bool remoteDeleted = false)
{
    // The payloads and the two deletion flags are set independently, so a test can build a side
    // that is neither deleted nor has content.
    SyncConflictDetail detail;
    detail.summary.id = conflictVmId(n);
    detail.summary.kind = QStringLiteral("folder");
    // The offset of 100 keeps the entity's id apart from the conflict's own: conflict 1 concerns
    // entity 101.
    detail.summary.entityID = conflictVmId(100 + n);
    detail.summary.isLocalDeletion = localDeletes;
    detail.summary.isRemoteTombstone = remoteDeleted;
    SyncLocalMutationSnapshot local;
    // The operation follows the same flag as the summary, so the two cannot disagree about a local
    // deletion.
    local.op = localDeletes ? QStringLiteral("delete") : QStringLiteral("upsert");
    local.kind = QStringLiteral("folder");
    local.entityID = detail.summary.entityID;
    if (localPayload)
        local.payload = JSONValue::fromJSONText(localPayload);
    // Both snapshots are present even when their payloads are empty. A test that needs a side to
    // be absent altogether has to reset it afterwards.
    detail.local = local;
    SyncRemoteSnapshot remote;
    remote.kind = QStringLiteral("folder");
    remote.entityID = detail.summary.entityID;
    remote.serverRevision = 4;
    if (remotePayload)
        remote.payload = JSONValue::fromJSONText(remotePayload);
    // A fixed time marks the remote side as deleted, in step with isRemoteTombstone in the
    // summary.
    if (remoteDeleted)
        remote.deletedAt = QDateTime::fromSecsSinceEpoch(1'770'000'000, QTimeZone::utc());
    detail.remote = remote;
    return detail;
}

// Owns the store and counts how often the container's action runs. The list's callback captures
// this fixture, so a test must declare the fixture before the list and let it outlive the list.
struct ConflictVmFixture {
    // Shared with the view models, so a test can add conflicts or change the store's behaviour
    // after they have been built.
    std::shared_ptr<InMemorySyncConflictRepository> twin = std::make_shared<InMemorySyncConflictRepository>();
    int resolvedCalls = 0;

    [[nodiscard]] std::unique_ptr<SyncConflictListViewModel> makeList()
    {
        return std::make_unique<SyncConflictListViewModel>(twin, [this] { ++resolvedCalls; });
    }
};

TEST(SyncConflictListViewModel, WithoutARepositoryEverythingIsEmpty)
{
    // A null repository is a valid state: both collections are empty and asking for a detail view
    // model gives null.
    SyncConflictListViewModel list(nullptr, [] {});
    EXPECT_TRUE(list.items().isEmpty());
    EXPECT_TRUE(list.issues().isEmpty());
    EXPECT_TRUE(list.isEmpty());
    EXPECT_FALSE(list.makeDetailViewModel(conflictVmId(1)));
}

TEST(SyncConflictListViewModel, RowsTakeTheirTitleSubtitleAndIssueCodes)
{
    // Each conflict varies one thing that decides a row's title or subtitle, and the expected rows
    // below follow the order in which they are added.
    ConflictVmFixture f;
    f.twin->addConflict(conflictVmFolder(1, R"({"name":"Biology"})", R"({"name":"Bio"})"));
    f.twin->addConflict(conflictVmFolder(2, nullptr, R"({"name":"From the cloud"})", true));
    f.twin->addConflict(conflictVmFolder(3, nullptr, nullptr, true, true));
    // The remote side is flagged as deleted too, yet the row must say that the cloud version is
    // not downloaded: the needsRemoteSnapshot state wins over the deletion.
    SyncConflictDetail waiting = conflictVmFolder(4, R"({"name":"Waiting"})", nullptr, false, true);
    waiting.summary.resolutionState = SyncConflictResolutionState::needsRemoteSnapshot;
    f.twin->addConflict(waiting);
    // Conflicts 5 and 6 have the same shape, with a local name and no remote payload, so only the
    // origin can tell their subtitles apart.
    SyncConflictDetail missing = conflictVmFolder(5, R"({"name":"Gone"})", nullptr);
    missing.summary.origin = SyncConflictOrigin::bootstrapMissing;
    f.twin->addConflict(missing);
    SyncConflictDetail colliding = conflictVmFolder(6, R"({"name":"Both"})", nullptr);
    colliding.summary.origin = SyncConflictOrigin::incomingCollision;
    f.twin->addConflict(colliding);
    f.twin->addIssue(SyncIssueSummary{conflictVmId(50), QStringLiteral("card"), conflictVmId(51),
                                      QStringLiteral("payload_too_large"), QStringLiteral("Too big."), {}});

    const auto list = f.makeList();
    // The title is the local name, then the remote one, as in row 2 where the local side has no
    // payload, and finally the kind, as in row 3 where neither side has one. Row 3 is deleted on
    // both sides and reports the remote deletion. The last value is true only for the row still
    // waiting for its cloud version.
    const QList<SyncConflictListItem> expected{
        {conflictVmId(1), QStringLiteral("Biology"), QStringLiteral("Folder"),
         QStringLiteral("Changed on this device and in the cloud"), false},
        {conflictVmId(2), QStringLiteral("From the cloud"), QStringLiteral("Folder"),
         QStringLiteral("You deleted it here; it changed in the cloud"), false},
        {conflictVmId(3), QStringLiteral("Folder"), QStringLiteral("Folder"), QStringLiteral("Deleted on another device"), false},
        {conflictVmId(4), QStringLiteral("Waiting"), QStringLiteral("Folder"),
         QStringLiteral("The cloud version isn’t downloaded yet — you can still keep this device’s version."), true},
        {conflictVmId(5), QStringLiteral("Gone"), QStringLiteral("Folder"), QStringLiteral("Missing from the cloud library"), false},
        {conflictVmId(6), QStringLiteral("Both"), QStringLiteral("Folder"),
         QStringLiteral("Changed on this device and in the cloud"), false},
    };
    EXPECT_EQ(list->items(), expected);
    // Stops the test if the issue is absent, because front() on an empty list is undefined.
    ASSERT_EQ(list->issues().size(), 1);
    // The code payload_too_large is shown with its underscores turned into spaces, while the
    // message is passed on as it is.
    EXPECT_EQ(list->issues().front(), (SyncIssueListItem{conflictVmId(50), QStringLiteral("Card"),
                                                         QStringLiteral("payload too large"), QStringLiteral("Too big.")}));
    // Checked with both conflicts and an issue present, so it does not show which of the two makes
    // the list non-empty.
    EXPECT_FALSE(list->isEmpty());
}

TEST(SyncConflictDetailViewModel, ALocalDeletionIsConfirmedAndTitledAsSuch)
{
    ConflictVmFixture f;
    f.twin->addConflict(conflictVmFolder(1, nullptr, R"({"name":"Biology","symbolName":"folder.fill"})", true));
    const auto list = f.makeList();
    const auto detail = list->makeDetailViewModel(conflictVmId(1));
    // The lookup may give null, so the test stops here before dereferencing it.
    ASSERT_TRUE(detail);
    // The locally deleted side has no payload, so the name has to come from the cloud version.
    EXPECT_EQ(detail->title(), QStringLiteral("Biology"));
    EXPECT_EQ(detail->subtitle(), QStringLiteral("Folder"));
    EXPECT_TRUE(detail->localSide().isDeleted);
    // Three rows come from a payload with two keys, so a side is more than a copy of the JSON keys
    // that are present.
    EXPECT_EQ(detail->remoteSide().fields.size(), 3);
    EXPECT_EQ(detail->offeredResolutions(), (QList<ConflictResolution>{kConflictKeep, kConflictTake, kConflictCopy}));
    EXPECT_EQ(detail->actionTitle(kConflictKeep), QStringLiteral("Keep Deletion"));
    EXPECT_EQ(detail->actionTitle(kConflictTake), QStringLiteral("Use the Cloud’s"));
    EXPECT_EQ(detail->actionTitle(kConflictCopy), QStringLiteral("Keep Both"));
    // Confirmation is asked only for the choice that carries out a deletion. Here that is keeping
    // the local side; with a remote deletion, further down, it is taking the cloud's.
    EXPECT_TRUE(detail->requiresConfirmation(kConflictKeep));
    EXPECT_FALSE(detail->requiresConfirmation(kConflictTake));
    EXPECT_FALSE(detail->requiresConfirmation(kConflictCopy));
    // Takes the resolution by its name as a string, unlike the calls above, which take the enum
    // value.
    EXPECT_EQ(detail->confirmationMessage(QStringLiteral("keepLocal")),
              QStringLiteral("You deleted this item on this device. Keeping your version deletes it in the cloud and on "
                             "your other devices."));

    // Added after the list was built, and still available as a detail view model without an
    // explicit reload by the test.
    f.twin->addConflict(conflictVmFolder(2, R"({"name":"A"})", nullptr, false, true));
    const auto remoteGone = list->makeDetailViewModel(conflictVmId(2));
    EXPECT_EQ(remoteGone->actionTitle(kConflictTake), QStringLiteral("Accept Deletion"));
    EXPECT_TRUE(remoteGone->requiresConfirmation(kConflictTake));
    EXPECT_EQ(remoteGone->actionTitle(kConflictKeep), QStringLiteral("Keep This Device’s"));
    EXPECT_FALSE(remoteGone->requiresConfirmation(kConflictKeep));
    EXPECT_TRUE(remoteGone->remoteSide().isDeleted);

    // An id the store does not hold gives null rather than an empty detail view model.
    EXPECT_FALSE(list->makeDetailViewModel(conflictVmId(9)));
}

TEST(SyncConflictDetailViewModel, SettingsConflictsShowOnlyWhatDiffers)
{
    ConflictVmFixture f;
    // Reuses the folder builder and changes only the summary's kind. The two snapshots still say
    // folder, so the detail has to recognise a settings conflict from the summary.
    auto settings = [](int n, const char *local, const char *remote, bool remoteDeleted) {
        SyncConflictDetail detail = conflictVmFolder(n, local, remote, false, remoteDeleted);
        detail.summary.kind = QStringLiteral("settings");
        return detail;
    };
    f.twin->addConflict(settings(1, R"({"dailyGoal":20})", R"({"dailyGoal":20})", false));
    f.twin->addConflict(settings(2, R"({"dailyGoal":20,"studySessionSettings":{"shuffle":true}})", R"({"dailyGoal":30})", false));
    f.twin->addConflict(settings(3, R"({"dailyGoal":20,"studySessionSettings":{"shuffle":true}})", nullptr, true));
    const auto list = f.makeList();

    // Equal values on both sides leave nothing to choose between, so both sides come out empty
    // even though each has a payload.
    const auto same = list->makeDetailViewModel(conflictVmId(1));
    EXPECT_TRUE(same->isSettingsConflict());
    EXPECT_EQ(same->localSide(), SyncConflictPresenter::Side{});
    EXPECT_EQ(same->remoteSide(), SyncConflictPresenter::Side{});
    // The goals differ, 20 against 30, so both sides list theirs. Shuffle exists only locally, so
    // it appears on the local side and leaves no placeholder on the remote one.
    const auto differing = list->makeDetailViewModel(conflictVmId(2));
    EXPECT_EQ(differing->localSide().fields,
              (QList<SyncConflictPresenter::Field>{{QStringLiteral("Daily goal"), QStringLiteral("20 cards")},
                                                   {QStringLiteral("Shuffle"), QStringLiteral("On")}}));
    EXPECT_EQ(differing->remoteSide().fields,
              (QList<SyncConflictPresenter::Field>{{QStringLiteral("Daily goal"), QStringLiteral("30 cards")}}));
    // With the cloud version deleted there is nothing to compare against, so both local settings
    // are listed.
    EXPECT_EQ(list->makeDetailViewModel(conflictVmId(3))->localSide().fields.size(), 2);
}

// Runs one resolution of the detail view model to its end.
void conflictVmResolve(SyncConflictDetailViewModel &detail, ConflictResolution resolution)
{
    // Runs an event loop until the coroutine finishes, so a caller can check the final state on
    // the next line.
    QCoro::waitFor(detail.resolve(resolution));
}

TEST(SyncConflictDetailViewModel, ASuccessReloadsTheListThenRunsTheContainersActionOnce)
{
    ConflictVmFixture f;
    f.twin->addConflict(conflictVmFolder(1, R"({"name":"A"})", R"({"name":"B"})"));
    f.twin->addConflict(conflictVmFolder(2, R"({"name":"C"})", R"({"name":"D"})"));
    const auto list = f.makeList();
    // Starts at -1 so that a list which never announces a change can be told from one that
    // announces it before the container's action, which leaves 0.
    int itemsAtResolved = -1;
    // Records the number of completed container actions at the moment the items change. If the
    // action ran before the reload, this would be 1.
    QObject::connect(list.get(), &SyncConflictListViewModel::itemsChanged, [&] { itemsAtResolved = f.resolvedCalls; });
    const auto detail = list->makeDetailViewModel(conflictVmId(1));
    conflictVmResolve(*detail, kConflictTake);
    EXPECT_TRUE(detail->isResolved());
    EXPECT_FALSE(detail->isResolving());
    EXPECT_FALSE(detail->errorMessage());
    // Conflict 2 must survive, which shows that only the resolved row leaves the list.
    ASSERT_EQ(list->items().size(), 1);
    EXPECT_EQ(list->items().front().id, conflictVmId(2));
    EXPECT_EQ(f.resolvedCalls, 1);
    EXPECT_EQ(itemsAtResolved, 0) << "the list reloads before the container's action runs";
}

TEST(SyncConflictDetailViewModel, TwoQuickResolutionsPerformOne)
{
    ConflictVmFixture f;
    f.twin->addConflict(conflictVmFolder(1, R"({"name":"A"})", R"({"name":"B"})"));
    const auto list = f.makeList();
    const auto detail = list->makeDetailViewModel(conflictVmId(1));
    // Holding the store keeps the first resolution unfinished, which gives the second call
    // something to overlap with.
    f.twin->holdResolutions(true);
    // The coroutine starts running at the call and stops at the held store, so isResolving is
    // already true on the next line. The task is kept so that it can be awaited later.
    auto first = detail->resolve(kConflictKeep);
    EXPECT_TRUE(detail->isResolving());
    // The signals are connected after the first call has started, so its own change to isResolving
    // is not counted and anything recorded comes from the second call.
    int changes = 0;
    QObject::connect(detail.get(), &SyncConflictDetailViewModel::isResolvingChanged, [&] { ++changes; });
    QObject::connect(detail.get(), &SyncConflictDetailViewModel::errorMessageChanged, [&] { ++changes; });
    // Finishes at once although the store is still held, because a call made during a resolution
    // returns without reaching the store.
    QCoro::waitFor(detail->resolve(kConflictTake));
    EXPECT_EQ(changes, 0) << "the second call touches no state";
    EXPECT_EQ(f.twin->resolveCalls(), 1);
    // Must come before waiting for the first task, which could not finish while the store is held.
    f.twin->releaseHeldResolutions();
    QCoro::waitFor(std::move(first));
    // The first choice is the one carried out; the later one is dropped, not queued.
    EXPECT_EQ(f.twin->performed(), (QList<std::pair<QUuid, ConflictResolution>>{{conflictVmId(1), kConflictKeep}}));
    EXPECT_EQ(f.resolvedCalls, 1);
}

TEST(SyncConflictDetailViewModel, FailuresBecomeTheirSentenceAndKeepTheConflict)
{
    struct FailureCase {
        const char *name;
        std::exception_ptr error;
        QString message;
    };
    // An unknown exception gets a general sentence and its own text, "disk full", is not shown. A
    // SyncConflictError gets a specific one, which for an unsupported copy includes the kind it
    // was built with.
    const std::vector<FailureCase> cases{
        {"any other error", std::make_exception_ptr(std::runtime_error("disk full")),
         QStringLiteral("This change couldn’t be resolved. Please try again.")},
        {"a kind that cannot be copied", std::make_exception_ptr(SyncConflictError::copyUnsupported(QStringLiteral("widget"))),
         QStringLiteral("widget can’t be kept as a copy.")},
        {"an image of the cloud version", std::make_exception_ptr(SyncConflictError::mediaUnavailable()),
         QStringLiteral("An image for the cloud version couldn’t be downloaded. Try again when you’re online.")},
    };
    // Each case has its own fixture, so counts and injected failures do not carry over.
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        ConflictVmFixture f;
        f.twin->addConflict(conflictVmFolder(1, R"({"name":"A"})", R"({"name":"B"})"));
        const auto list = f.makeList();
        const auto detail = list->makeDetailViewModel(conflictVmId(1));
        f.twin->failResolutions(c.error);
        conflictVmResolve(*detail, kConflictCopy);
        // The exception ends up as text on the view model and does not escape from resolve(). The
        // conflict stays in the list and the container's action does not run, so the user can try
        // again.
        EXPECT_EQ(detail->errorMessage(), c.message);
        EXPECT_FALSE(detail->isResolving());
        EXPECT_FALSE(detail->isResolved());
        EXPECT_EQ(list->items().size(), 1);
        EXPECT_EQ(f.resolvedCalls, 0);
        // The next attempt clears the line first, and succeeds.
        f.twin->failResolutions(nullptr);
        // Begins with a value that matches neither a cleared message nor the old one, so the check
        // below also fails if the signal never arrives.
        std::optional<QString> seenWhileResolving = QStringLiteral("unset");
        // The signal fires when a resolution starts and again when it ends, so the message is
        // recorded only while one is running.
        QObject::connect(detail.get(), &SyncConflictDetailViewModel::isResolvingChanged, [&] {
            if (detail->isResolving())
                seenWhileResolving = detail->errorMessage();
        });
        conflictVmResolve(*detail, kConflictCopy);
        EXPECT_EQ(seenWhileResolving, std::nullopt);
        EXPECT_TRUE(detail->isResolved());
    }

    // A store error of its own kind reads the same.
    ConflictVmFixture f;
    f.twin->addConflict(conflictVmFolder(1, R"({"name":"A"})", nullptr));
    SyncConflictDetail waiting = conflictVmFolder(1, R"({"name":"A"})", nullptr);
    // Removes the whole remote snapshot, not just its payload. Taking the cloud version then has
    // nothing to apply, and the error comes from the store itself instead of being injected.
    waiting.remote.reset();
    f.twin->addConflict(waiting);
    const auto list = f.makeList();
    const auto detail = list->makeDetailViewModel(conflictVmId(1));
    conflictVmResolve(*detail, kConflictTake);
    EXPECT_EQ(detail->errorMessage(), QStringLiteral("The cloud version isn’t downloaded yet. Sync again, then choose."));
}

TEST(SyncConflictDetailViewModel, AConflictGoneBeforeItLoadsShowsNothing)
{
    ConflictVmFixture f;
    // Built directly, because the list gives null for an id it cannot find and so could not
    // produce this state.
    SyncConflictDetailViewModel detail(conflictVmId(1), f.twin, [] {});
    EXPECT_EQ(detail.title(), QStringLiteral("Conflict"));
    EXPECT_EQ(detail.subtitle(), QString());
    EXPECT_TRUE(detail.offeredResolutions().isEmpty());
    EXPECT_EQ(detail.localSide(), SyncConflictPresenter::Side{});
    // Without a loaded conflict no deletion is known, so nothing needs confirming and the button
    // titles keep their ordinary wording.
    EXPECT_FALSE(detail.requiresConfirmation(kConflictKeep));
    EXPECT_EQ(detail.actionTitle(kConflictKeep), QStringLiteral("Keep This Device’s"));
}

} // namespace
