// The file import controller over a fake interchange service: texts, staleness of prepared previews,
// the import's order of changes, and the size limit checked before a file is read.

#include "SignalCounter.h"
#include "TestGate.h"
#include "ViewModels/Library/ImportFileReading.h"
#include "ViewModels/Library/InterchangeImportController.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <stdexcept>

using namespace tavrel;


// Drives InterchangeImportController along two kinds of route. Given just the fake service, it
// reads and applies within the call, so results are checked on the next line. Given HeldPreparers
// or HeldAppliers, each run is a coroutine suspended on a gate and recorded in start order, and a
// test ends it by its index, in whatever order it wants to try. Their finish sets the outcome,
// opens the gate and runs the event loop, so expectations can follow directly. The fake session's
// root name is the file's bytes, or the path under a held preparer, which shows whose preview the
// controller holds.
class UnsupportedImportFormat : public Error, public UserDescribedError {
public:
    UnsupportedImportFormat() : Error("unknown format") {}
    [[nodiscard]] std::optional<QString> userDescription() const override
    {
        return QStringLiteral("This file type isn't supported for import.");
    }
};

// Nothing is parsed here: the extension alone decides whether a read succeeds, and the bytes
// become the root name, so deck.apkg holding "Biology" gives a preview named Biology.
class FakeInterchange final : public InterchangeImporting {
public:
    // Recorded before importFile can throw, so failed reads are listed too and an empty list
    // proves the service was not asked to read. Mutable because the overridden methods are const.
    mutable QList<QString> readExtensions;
    // Counts attempts, not successes: it rises before the failure is thrown, so one failed and one
    // good import leave it at 2.
    mutable int applied = 0;
    bool applyFails = false;

    [[nodiscard]] ImportSession importFile(const QByteArray &bytes, const QString &pathExtension) const override
    {
        readExtensions.append(pathExtension);
        if (pathExtension == QStringLiteral("xyz"))
            throw UnsupportedImportFormat();
        // A plain exception without a user description, unlike the one for "xyz"; the controller
        // has to fall back to its general text for it.
        if (pathExtension == QStringLiteral("bad"))
            throw std::runtime_error("reader failed");
        ImportSession session;
        session.format = interchangeFormat(pathExtension).value_or(InterchangeFormat::native);
        session.preview.rootName = QString::fromUtf8(bytes);
        return session;
    }
    ImportSummary applyImport(const ImportSession &session, const ImportApplyObserver & /*observer*/) const override
    {
        ++applied;
        if (applyFails)
            throw std::runtime_error("save failed");
        // The 2 is the card count. HeldAppliers reports 5 instead, so the two sources of a summary
        // can be told apart.
        return ImportSummary{session.preview.rootName, 1, 2, {}, {}};
    }
};

// Preparers that wait until the test ends them with a session or a failure.
class HeldPreparers {
public:
    struct Pending {
        QString path;
        std::unique_ptr<testing_support::TestGate> gate = std::make_unique<testing_support::TestGate>();
        bool fails = false;
    };

    // The callable keeps a pointer to this object, so a test declares the preparers before the
    // controller and they outlive it. The cancellation token is ignored on purpose: a superseded
    // preparation still runs to its end, which leaves it to the controller to discard the result.
    [[nodiscard]] ImportPreviewPreparer preparer()
    {
        return [this](QString path, CancellationToken) { return prepare(std::move(path)); };
    }

    // The index is the order in which preparations started, counted from 0 and including
    // superseded ones; that preparation must already have started.
    void finish(qsizetype index, bool fails = false)
    {
        Pending &pending = m_pending[static_cast<std::size_t>(index)];
        // Has to be set before the gate opens, because prepare reads it as soon as it resumes.
        pending.fails = fails;
        pending.gate->open();
        QCoreApplication::processEvents();
    }

private:
    QCoro::Task<ImportSession> prepare(QString path)
    {
        m_pending.push_back(Pending{path});
        // This reference is held across the suspension while later selections append further
        // entries. That works because appending to a deque leaves references to its elements
        // valid; a vector could reallocate and leave it dangling.
        Pending &pending = m_pending.back();
        co_await pending.gate->next();
        if (pending.fails)
            throw std::runtime_error("could not parse");
        ImportSession session;
        session.preview.rootName = pending.path;
        co_return session;
    }

    std::deque<Pending> m_pending;
};

// Appliers that wait until the test ends them: stored (a summary, when the gate lets the save go on,
// as a real apply claims it), refused (a failure) or stopped before their save (OperationCancelled).
class HeldAppliers {
public:
    enum class Ending { stored, refused, stopped };
    struct Pending {
        ImportSession session;
        std::function<void(double)> progress;
        ImportSaveGate gate;
        // The default initialisers here let apply build an entry from its three arguments, with
        // the gate closed and the ending still to be chosen by finish.
        std::unique_ptr<testing_support::TestGate> wait = std::make_unique<testing_support::TestGate>();
        Ending ending = Ending::stored;
    };

    [[nodiscard]] ImportApplier applier()
    {
        return [this](ImportSession session, std::function<void(double)> progress, ImportSaveGate gate) {
            return apply(std::move(session), std::move(progress), std::move(gate));
        };
    }

    void finish(qsizetype index, Ending ending)
    {
        Pending &held = pending[static_cast<std::size_t>(index)];
        held.ending = ending;
        held.wait->open();
        QCoreApplication::processEvents();
    }

    // Public so that a test can report progress or claim the save itself, playing the part of the
    // worker. Entries are not removed when a run ends, so its gate can still be questioned
    // afterwards.
    std::deque<Pending> pending;

private:
    QCoro::Task<ImportSummary> apply(ImportSession session, std::function<void(double)> progress, ImportSaveGate gate)
    {
        pending.push_back(Pending{std::move(session), std::move(progress), std::move(gate)});
        Pending &held = pending.back();
        co_await held.wait->next();
        if (held.ending == Ending::refused)
            throw std::runtime_error("save failed");
        // The order matters: a stopped run throws without touching the gate, while a stored one
        // asks for the save first and ends as cancelled if that is refused. So Ending::stored
        // yields a summary only when the controller still permits it.
        if (held.ending == Ending::stopped || !held.gate.claimSave())
            throw OperationCancelled();
        co_return ImportSummary{held.session.preview.rootName, 1, 5, {}, {}};
    }
};

class InterchangeImportControllerTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Shared with the controller, so the test can read the counters and switch failures on while
    // the controller uses the same object.
    std::shared_ptr<FakeInterchange> service = std::make_shared<FakeInterchange>();

    // The file is closed when the local QFile is destroyed, so its bytes are on disk before the
    // caller uses the URL. Writing a name again replaces the content, as when deck.csv goes from
    // "Cells" to "Atoms". The check is an EXPECT because a fatal ASSERT can't be used in a
    // function that returns a value.
    QUrl fileWith(const QString &name, const QByteArray &bytes)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }
};


TEST_F(InterchangeImportControllerTest, ReadsTheFirstFileAndWordsEveryFailure)
{
    InterchangeImportController controller(service);
    controller.handleFileSelection({fileWith(QStringLiteral("deck.apkg"), "Biology"),
                                    fileWith(QStringLiteral("other.csv"), "Other")});
    ASSERT_TRUE(controller.session());
    EXPECT_EQ(controller.session()->preview.rootName, QStringLiteral("Biology"));
    // Comparing the whole list shows that the second file was not handed to the service at all,
    // not merely that its preview lost.
    EXPECT_EQ(service->readExtensions, QList<QString>{QStringLiteral("apkg")});

    const struct {
        QUrl file;
        const char *text;
    } cases[] = {
        {fileWith(QStringLiteral("deck.xyz"), "x"), "This file type isn't supported for import."},
        {fileWith(QStringLiteral("deck.bad"), "x"), "This file could not be imported."},
        {QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.csv"))), "This file could not be imported."},
    };
    // The same controller goes through all the cases without a reset, so each failure must replace
    // the previous text and still leave the Biology session alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        controller.handleFileSelection({c.file});
        EXPECT_EQ(controller.errorMessage(), QString::fromUtf8(c.text));
        EXPECT_EQ(controller.session()->preview.rootName, QStringLiteral("Biology")); // the earlier preview stays
    }

    controller.handleFileSelectionFailure();
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("No file was selected."));
    EXPECT_TRUE(controller.session());
}

TEST_F(InterchangeImportControllerTest, AFileOverTheLimitIsRefusedBeforeReading)
{
    QFile huge(folder.filePath(QStringLiteral("huge.csv")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte past the limit is the smallest size that must be refused.
    ASSERT_TRUE(huge.resize(maximumImportFileBytes + 1)); // sparse: no gigabyte is written
    huge.close();

    InterchangeImportController controller(service);
    controller.handleFileSelection({QUrl::fromLocalFile(huge.fileName())});
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("This file could not be imported."));
    EXPECT_TRUE(service->readExtensions.isEmpty());

    // The controller words this like other failures, so the reader is called directly to check
    // that size was the reason.
    try {
        (void)readImportFile(huge.fileName());
        ADD_FAILURE() << "read a file over the limit";
    } catch (const ImportFileUnreadable &error) {
        EXPECT_EQ(error.reason(), ImportFileUnreadable::Reason::tooLarge);
    }
    // The limit itself still reads.
    EXPECT_EQ(readImportFile(fileWith(QStringLiteral("small.csv"), "12345").toLocalFile(), 5), QByteArray("12345"));
    // With a limit of 5, five bytes are returned and six throw: the limit is inclusive.
    EXPECT_THROW((void)readImportFile(fileWith(QStringLiteral("six.csv"), "123456").toLocalFile(), 5),
                 ImportFileUnreadable);
}

TEST_F(InterchangeImportControllerTest, AReadTakesRoomForTheFileNotForTheLimit)
{
    const QByteArray small = readImportFile(fileWith(QStringLiteral("small.csv"), "front,back\n").toLocalFile());
    EXPECT_EQ(small, QByteArray("front,back\n"));
    // The file holds 11 bytes, so a capacity of 1 MiB or more would mean that room was reserved
    // for something other than its content.
    EXPECT_LT(small.capacity(), 1 << 20) << "the buffer was sized by the limit";

    // A file that holds more than it reports reads whole up to the limit, and past it is refused as
    // a file that grew while it was read.
    const QString unmeasured = QStringLiteral("/proc/self/cmdline");
    // Files under /proc report a size of 0 although they have content, so a check of the size
    // beforehand can't catch them. Where there is no such file the rest is skipped, after the
    // checks above have run.
    if (!QFileInfo::exists(unmeasured) || QFileInfo(unmeasured).size() != 0)
        GTEST_SKIP() << "no file here reports less than it holds";
    QFile direct(unmeasured);
    ASSERT_TRUE(direct.open(QIODevice::ReadOnly));
    const QByteArray whole = direct.readAll();
    ASSERT_GT(whole.size(), 6);
    EXPECT_EQ(readImportFile(unmeasured), whole);
    // The exact size passes and one byte less is refused. If the command line were 40 bytes long,
    // a limit of 40 would return all of it and 39 would throw tooLarge, which can be noticed only
    // while reading.
    EXPECT_EQ(readImportFile(unmeasured, whole.size()), whole);
    try {
        (void)readImportFile(unmeasured, whole.size() - 1);
        ADD_FAILURE() << "read past the limit";
    } catch (const ImportFileUnreadable &error) {
        EXPECT_EQ(error.reason(), ImportFileUnreadable::Reason::tooLarge);
    }
}

TEST_F(InterchangeImportControllerTest, OnlyTheLatestPreparedSelectionPublishes)
{
    HeldPreparers preparers;
    InterchangeImportController controller(service, preparers.preparer());
    // These paths need not exist, since the held preparer makes its session from the path without
    // opening a file.
    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/first.csv"))});
    EXPECT_TRUE(controller.isPreparingPreview());
    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/second.csv"))});
    EXPECT_TRUE(controller.isPreparingPreview());

    // The newer selection ends first, leaving the older one to arrive late, the order in which a
    // stale result could overwrite the current one.
    preparers.finish(1);
    EXPECT_FALSE(controller.isPreparingPreview());
    ASSERT_TRUE(controller.session());
    EXPECT_EQ(controller.session()->preview.rootName, QStringLiteral("/second.csv"));
    preparers.finish(0, true); // stale: neither its failure nor anything else is published
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
    EXPECT_EQ(controller.session()->preview.rootName, QStringLiteral("/second.csv"));

    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/third.csv"))});
    // Cancelling also drops the second.csv session that was on show, so the missing session below
    // covers both that one and the late third result.
    controller.cancel();
    EXPECT_FALSE(controller.isPreparingPreview());
    preparers.finish(2);
    EXPECT_FALSE(controller.session());

    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/fourth.csv"))});
    // An empty selection supersedes the preparation under way just as a new file would, and the
    // fourth result is discarded when it arrives.
    controller.handleFileSelection({});
    EXPECT_FALSE(controller.isPreparingPreview());
    preparers.finish(3);
    EXPECT_FALSE(controller.session());

    controller.handleFileSelection({QUrl::fromLocalFile(QStringLiteral("/fifth.csv"))});
    // The same failure as the stale one above, but of the current selection, so this time its text
    // must appear.
    preparers.finish(4, true);
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("This file could not be imported."));
}

TEST_F(InterchangeImportControllerTest, ImportingClearsTheSessionThenSetsTheSummaryThenReports)
{
    InterchangeImportController controller(service);
    // With no session there is nothing to apply, so confirming does nothing.
    controller.confirmImport();
    EXPECT_EQ(service->applied, 0);

    controller.handleFileSelection({fileWith(QStringLiteral("deck.csv"), "Cells")});
    service->applyFails = true;
    controller.confirmImport();
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("This file could not be imported."));
    EXPECT_TRUE(controller.session());

    service->applyFails = false;
    QList<QString> order;
    // Connected after the failed attempt, so the list holds just the changes of the successful
    // one.
    QObject::connect(&controller, &InterchangeImportController::sessionChanged, [&] { order.append("session"); });
    QObject::connect(&controller, &InterchangeImportController::summaryChanged, [&] { order.append("summary"); });
    controller.onImported = [&] { order.append("imported"); };
    controller.confirmImport();
    EXPECT_EQ(service->applied, 2);
    EXPECT_EQ(order, (QList<QString>{"session", "summary", "imported"}));
    EXPECT_EQ(controller.summary()->importedName, QStringLiteral("Cells"));
}

TEST_F(InterchangeImportControllerTest, AnApplierStoresOffTheSpotWithRisingProgressAndOneRunAtATime)
{
    HeldAppliers appliers;
    // With an empty preparer the controller reads through the service within the call, so the
    // session is there at once and only the storing is held.
    InterchangeImportController controller(service, {}, appliers.applier());
    controller.handleFileSelection({fileWith(QStringLiteral("deck.csv"), "Cells")});
    QList<QString> order;
    // Records the state as it is when the signal fires, so the flag must already have changed by
    // then.
    QObject::connect(&controller, &InterchangeImportController::isImportingChanged,
                     [&] { order.append(controller.isImporting() ? "importing" : "idle"); });
    QObject::connect(&controller, &InterchangeImportController::sessionChanged, [&] { order.append("session"); });
    QObject::connect(&controller, &InterchangeImportController::summaryChanged, [&] { order.append("summary"); });
    controller.onImported = [&] { order.append("imported"); };

    controller.confirmImport();
    EXPECT_TRUE(controller.isImporting());
    EXPECT_TRUE(controller.session()) << "the sheet stays up while it stores";
    controller.confirmImport();
    ASSERT_EQ(appliers.pending.size(), 1u) << "a second confirm while storing is ignored";
    EXPECT_EQ(service->applied, 0) << "the service is not called on the spot";
    EXPECT_EQ(appliers.pending[0].session.preview.rootName, QStringLiteral("Cells"));

    QList<double> shown;
    QObject::connect(&controller, &InterchangeImportController::importProgressChanged,
                     [&] { shown.append(controller.importProgress()); });
    // 0.25 is shown, 0.1 and the repeated 0.25 are dropped as not rising, 0.6 is shown, the NaN is
    // dropped, and 1.5 is capped and shown as 1.0.
    for (const double fraction : {0.25, 0.1, 0.25, 0.6, std::nan(""), 1.5})
        appliers.pending[0].progress(fraction);
    EXPECT_EQ(shown, (QList<double>{0.25, 0.6, 1.0}));

    appliers.finish(0, HeldAppliers::Ending::stored);
    EXPECT_EQ(order, (QList<QString>{"importing", "idle", "session", "summary", "imported"}));
    EXPECT_FALSE(controller.isImporting());
    EXPECT_EQ(controller.summary()->importedName, QStringLiteral("Cells"));

    // The next import starts its bar from nothing.
    controller.handleFileSelection({fileWith(QStringLiteral("deck.csv"), "Atoms")});
    controller.confirmImport();
    // The last run left the bar at 1.0. As only rising fractions are taken, without this reset the
    // new run could not move it.
    EXPECT_EQ(controller.importProgress(), 0.0);
    appliers.finish(1, HeldAppliers::Ending::stored);
}

// A failure reads as ever and keeps the preview; a stop the applier reports on its own (the data
// scope moved) says nothing and lets the same preview be imported again.
TEST_F(InterchangeImportControllerTest, AFailedOrStoppedRunKeepsThePreview)
{
    HeldAppliers appliers;
    InterchangeImportController controller(service, {}, appliers.applier());
    controller.handleFileSelection({fileWith(QStringLiteral("deck.csv"), "Cells")});
    controller.confirmImport();
    appliers.finish(0, HeldAppliers::Ending::refused);
    EXPECT_FALSE(controller.isImporting());
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("This file could not be imported."));
    EXPECT_TRUE(controller.session());

    // Cleared by hand, so that the empty message after the stopped run shows that the stop itself
    // set none.
    controller.setErrorMessage(std::nullopt);
    controller.confirmImport();
    appliers.finish(1, HeldAppliers::Ending::stopped);
    EXPECT_FALSE(controller.isImporting());
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
    EXPECT_TRUE(controller.session());
    EXPECT_FALSE(controller.summary());
    controller.confirmImport();
    // A third entry proves that the stopped run no longer blocks a confirm.
    EXPECT_EQ(appliers.pending.size(), 3u);
    appliers.finish(2, HeldAppliers::Ending::stored);
    EXPECT_TRUE(controller.summary());
}

// Cancelling while storing drops the session at once and stops the run for good; the run then reports
// nothing, and a run that reaches its save afterwards finds it refused.
TEST_F(InterchangeImportControllerTest, CancellingWhileStoringStopsTheRun)
{
    const struct {
        const char *name;
        HeldAppliers::Ending ending;
    } cases[] = {
        {"stopped before its save", HeldAppliers::Ending::stopped},
        {"failed", HeldAppliers::Ending::refused},
        {"reaching its save after the cancel", HeldAppliers::Ending::stored},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HeldAppliers appliers;
        InterchangeImportController controller(service, {}, appliers.applier());
        int imported = 0;
        controller.onImported = [&] { ++imported; };
        controller.handleFileSelection({fileWith(QStringLiteral("deck.csv"), "Cells")});
        controller.confirmImport();
        appliers.pending[0].progress(0.4);
        controller.cancel();
        // Checked before the event loop runs: the gate must be closed by the time cancel returns,
        // or a worker could still begin its save in between.
        EXPECT_TRUE(appliers.pending[0].gate.isCancelled());
        EXPECT_FALSE(controller.isImporting());
        EXPECT_FALSE(controller.isFinishing());
        EXPECT_FALSE(controller.session());
        // A higher fraction than 0.4, which a live run would have shown, so its absence is due to
        // the cancel and not to the rising rule.
        appliers.pending[0].progress(0.9);
        EXPECT_EQ(controller.importProgress(), 0.4) << "a cancelled run moves the bar no further";

        appliers.finish(0, c.ending);
        // Asked again after the run has ended, since nothing that happens at its end may open the
        // gate anew.
        EXPECT_FALSE(appliers.pending[0].gate.claimSave()) << "its save stays refused";
        EXPECT_FALSE(controller.isImporting());
        EXPECT_EQ(controller.errorMessage(), std::nullopt);
        EXPECT_FALSE(controller.hasSummary());
        EXPECT_EQ(imported, 0);
    }
}

// A cancel once the run's save has begun cannot stop it: the sheet stays with its session, the
// controller says it is finishing, and the run's end reports the stored import as any other.
TEST_F(InterchangeImportControllerTest, ACancelAfterTheSaveBeganLetsTheImportCompleteAndReportsIt)
{
    HeldAppliers appliers;
    InterchangeImportController controller(service, {}, appliers.applier());
    int imported = 0;
    controller.onImported = [&] { ++imported; };
    controller.handleFileSelection({fileWith(QStringLiteral("deck.csv"), "Cells")});
    controller.confirmImport();
    signal_testing::SignalCounter finishing(&controller, &InterchangeImportController::isFinishingChanged);
    // The test claims the save in the worker's place. The held apply claims once more when it is
    // finished as stored, so a repeated claim must be granted too.
    ASSERT_TRUE(appliers.pending[0].gate.claimSave());
    controller.cancel();
    controller.cancel(); // the sheet's Escape and its closing both ask
    EXPECT_FALSE(appliers.pending[0].gate.isCancelled());
    EXPECT_TRUE(controller.isImporting());
    EXPECT_TRUE(controller.isFinishing());
    EXPECT_TRUE(controller.session()) << "the sheet stays up until the import ends";

    appliers.finish(0, HeldAppliers::Ending::stored);
    EXPECT_FALSE(controller.isImporting());
    EXPECT_FALSE(controller.isFinishing());
    // One change to finishing and one back; the second cancel must not add a signal.
    EXPECT_EQ(finishing.count(), 2);
    EXPECT_FALSE(controller.session());
    ASSERT_TRUE(controller.summary());
    EXPECT_EQ(controller.summary()->cardCount, 5);
    EXPECT_EQ(imported, 1);
}
