#include "ViewModels/Library/ImportFileReading.h"

#include "LibraryLocation/Scopes/LocalDataScopeProvider.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>

namespace tavrel {

ImportFileUnreadable::ImportFileUnreadable(Reason reason)
    : Error(reason == Reason::tooLarge ? "the file is too large to import" : "the file could not be read")
    , m_reason(reason)
{
}

QByteArray readImportFile(const QString &path, std::int64_t limit)
{
    const QFileInfo info(path);
    if (info.exists() && info.size() > limit)
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::unreadable);
    // Room for the measured size and one byte more, which tells a file that grew since it was measured;
    // asking for the limit itself would allocate a gigabyte for every file. A file that reports less
    // than it holds grows the buffer step by step, never past the limit and that one byte.
    constexpr std::int64_t growthStep = std::int64_t{1} << 16;
    const std::int64_t ceiling = limit + 1;
    QByteArray bytes(std::min(std::max<std::int64_t>(file.size(), 0), limit) + 1, Qt::Uninitialized);
    std::int64_t filled = 0;
    while (filled < ceiling) {
        if (filled == bytes.size())
            bytes.resize(std::min(ceiling, filled + std::max(filled, growthStep)));
        const std::int64_t got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got < 0 || file.error() != QFileDevice::NoError)
            throw ImportFileUnreadable(ImportFileUnreadable::Reason::unreadable);
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > limit)
        throw ImportFileUnreadable(ImportFileUnreadable::Reason::tooLarge);
    bytes.truncate(filled);
    if (bytes.capacity() - filled > growthStep)
        bytes.squeeze();
    return bytes;
}

ImportPreviewPreparer pinnedImportPreviewPreparer(PinnedScopeRunner &runner, PinnedImportParser parse)
{
    return [&runner, parse = std::move(parse)](QString path, CancellationToken cancellation) {
        std::function<ImportSession(PinnedScope &)> operation = [parse, path](PinnedScope &scope) {
            return parse(scope, path);
        };
        return runner.performInPinnedScope<ImportSession>(std::move(cancellation), std::move(operation));
    };
}

namespace {

// The latest fraction a pool thread reported, handed to the awaiting thread by one queued call at a
// time: a reporter faster than the event loop raises the value instead of queueing more calls.
struct ImportApplyProgressRelay {
    std::atomic<double> latest{0.0};
    std::atomic_bool queued{false};
    std::function<void(double)> progress; // on the awaiting thread only
};

void relayImportApplyProgress(const std::shared_ptr<ImportApplyProgressRelay> &relay, QObject *receiver,
                              double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0); // a NaN compares false below and is dropped
    double previous = relay->latest.load();
    while (fraction > previous && !relay->latest.compare_exchange_weak(previous, fraction)) {
    }
    if (!(fraction > previous) || relay->queued.exchange(true))
        return;
    QMetaObject::invokeMethod(
        receiver,
        [relay] {
            relay->queued.store(false);
            if (relay->progress)
                relay->progress(relay->latest.load());
        },
        Qt::QueuedConnection);
}

// `receiver` lives in this frame, on the awaiting thread, until the run has ended: no report of the
// run can reach it after it is gone, and reports still queued are dropped with it.
QCoro::Task<ImportSummary> pinnedImportApplyRun(PinnedScopeRunner &runner, std::unique_ptr<QObject> receiver,
                                                std::function<ImportSummary(PinnedScope &)> operation)
{
    // The runner gets no token: a save that happened is reported, since the caller's cancel was then
    // told it came too late. A moved selection drops the result.
    std::optional<ImportSummary> saved = co_await runner.performOnceInPinnedScope<ImportSummary>({}, std::move(operation));
    receiver.reset();
    if (!saved)
        throw OperationCancelled();
    co_return std::move(*saved);
}

} // namespace

ImportApplier pinnedImportApplier(PinnedScopeRunner &runner, PinnedImportApply apply)
{
    return [&runner, apply = std::move(apply)](ImportSession session, std::function<void(double)> progress,
                                               ImportSaveGate gate) {
        auto receiver = std::make_unique<QObject>();
        auto relay = std::make_shared<ImportApplyProgressRelay>();
        relay->progress = std::move(progress);
        const LocalDataScopeProvider *selection = &runner.selection();
        const SyncScopeSnapshot started = selection->syncSnapshot(); // as the runner's, on this thread
        ImportApplyObserver observer{
            [relay, target = receiver.get()](double fraction) { relayImportApplyProgress(relay, target, fraction); },
            [gate, selection, started] { return gate.isCancelled() || selection->syncSnapshot() != started; },
            // A moved selection stops the save too: its result would be dropped unreported.
            [gate, selection, started] { return selection->syncSnapshot() == started && gate.claimSave(); },
        };
        std::function<ImportSummary(PinnedScope &)> operation =
            [apply, session = std::move(session), observer = std::move(observer)](PinnedScope &scope) {
                return apply(scope, session, observer);
            };
        return pinnedImportApplyRun(runner, std::move(receiver), std::move(operation));
    };
}

} // namespace tavrel
