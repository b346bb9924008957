/*
 * Opens the card library at start-up and keeps the state that the start screens show. The
 * constructor finds the folder and calls open(), which takes the library lock; openHoldingLock()
 * then compares versions, brings in a legacy store if need be, and goes to finishOpening() either
 * directly or after an upgrade on a separate thread. Errors travel as exceptions up to
 * runOpeningStep(), which publishes them as a failed state. Apart from the upgrade, the steps run
 * on the object's own thread, and they touch the store and the manifest only while the lock is
 * held.
 */
#include "App/LibraryBootstrap.h"

#include "App/AppContainer.h"
#include "Foundation/ApplicationInfo.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/LibraryLock.h"
#include "LibraryLocation/OtherCopyChannel.h"
#include "LibraryLocation/PersistenceController.h"
#include "ObjectStore/ObjectStoreError.h"
#include "ObjectStore/StoreFiles.h"
#include "ObjectStore/UpgradeProgress.h"
#include "Persistence/Schema/SchemaVersions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <sqlite3.h>
#include <unistd.h>

namespace tavrel {

Q_LOGGING_CATEGORY(lcLibraryBootstrap, "library.bootstrap")

namespace {

LibraryLockHolder bootstrapCurrentHolder()
{
    ApplicationBundleInfo info;
    info.name = ApplicationInfo::applicationName();
    info.shortVersion = ApplicationInfo::applicationVersion();
    return makeLibraryLockHolder(std::int32_t(::getpid()), info);
}

// Fills each empty hook with its default, so the rest of the class can call the hooks without
// testing them; calling an empty std::function would throw. Hooks that are already set stay as
// given.
LibraryBootstrap::Environment completedEnvironment(LibraryBootstrap::Environment env)
{
    if (!env.currentHolder)
        env.currentHolder = bootstrapCurrentHolder;
    if (!env.now)
        env.now = [] { return QDateTime::currentDateTimeUtc(); };
    if (!env.makeContainer) {
        env.makeContainer = [](const LibraryLocation &location) {
            return std::make_unique<AppContainer>(location.storeFile(), location.mediaFolder(),
                                                  location.legacyImagesFolder(), location.legacySyncStateFile());
        };
    }
    if (!env.quitApplication)
        env.quitApplication = [] { QCoreApplication::quit(); };
    if (!env.revealFolder)
        env.revealFolder = [](const QString &folder) { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    if (!env.upgradeStore) {
        env.upgradeStore = [](const LibraryLocation &location, store::UpgradeProgress &progress) {
            PersistenceController::upgradeEarlierStore(location.storeFile(), location.legacySyncStateFile(), progress);
        };
    }
    return env;
}

// What the error tells of why the library could not be opened: the gate's advice depends on it.
// `storeVersion` is what the store file records, when it has a version that could be read: a store
// refused for its version or shape then is one this build does not know, not a damaged file.
LibraryOpenFailure::Cause bootstrapFailureCause(const std::exception &error, const std::optional<QString> &storeVersion)
{
    using Cause = LibraryOpenFailure::Cause;
    // A file error already carries its cause, so it is taken as it is. Only store errors are
    // worked out from their codes below.
    if (const auto *fileError = dynamic_cast<const LibraryFileError *>(&error))
        return fileError->cause();
    const auto *storeError = dynamic_cast<const store::ObjectStoreError *>(&error);
    if (!storeError)
        return Cause::unknown;
    // SQLite's extended result codes keep the primary code in the low byte. For example 267, a
    // special form of corruption, gives 267 & 0xff = 11, which is SQLITE_CORRUPT. Without the mask
    // such codes would fall through to the default.
    switch (storeError->sqliteResult() & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_PERM: return Cause::writeDenied;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return Cause::damagedStore;
    default: break;
    }
    using Code = store::ObjectStoreError::Code;
    // Reached only when the SQLite result did not settle the cause, so a read-only or corrupt file
    // is reported as such even when it surfaced during a migration.
    switch (storeError->code()) {
    case Code::unknownVersion: return Cause::unrecognisedStore;
    case Code::unrecognisedStore: return storeVersion ? Cause::unrecognisedStore : Cause::damagedStore;
    case Code::migrationFailed:
    case Code::copyFailed: return Cause::upgradeFailed;
    default: return Cause::unknown;
    }
}

// An unknown holder gives an empty OtherCopy. It has no process identifier, so publish() then
// offers no switch to it.
OtherCopy otherCopyFromHolder(const std::optional<LibraryLockHolder> &holder)
{
    if (!holder)
        return {};
    return {holder->appName, holder->version, holder->processIdentifier};
}

// "1 card" and "100,000 cards": the figures of the upgrade screen.
QString bootstrapCountText(std::int64_t count, const char *one, const char *many)
{
    return QStringLiteral("%1 %2").arg(QLocale(QLocale::English).toString(qlonglong(count)),
                                       QString::fromLatin1(count == 1 ? one : many));
}

} // namespace

// open() runs inside the constructor, so a state published there is emitted before an owner can
// connect to stateChanged; the owner has to read the state once after construction. The end of an
// upgrade is queued and arrives later, through the event loop.
LibraryBootstrap::LibraryBootstrap(Environment environment, QObject *parent)
    : QObject(parent), m_env(completedEnvironment(std::move(environment)))
{
    m_upgradeProgressTimer.setInterval(upgradeProgressIntervalMilliseconds);
    connect(&m_upgradeProgressTimer, &QTimer::timeout, this, &LibraryBootstrap::refreshUpgradeProgress);
    try {
        auto location = LibraryLocation::resolve(m_env.libraryRoot);
        location.createDirectory();
        // Set only after the folder exists. If either step throws, m_location stays empty, and
        // each open() publishes the error kept here instead of trying the folder again.
        m_location = location;
    } catch (const LibraryFileError &error) {
        m_locationError = error.localizedDescription();
        m_locationErrorCause = error.cause();
    }
    if (m_location) {
        try {
            // The marker is optional: failing to write it is logged and opening goes on. The lock,
            // not the marker, decides who may open the library.
            m_instanceMarker = std::make_unique<LibraryInstanceMarker>(m_location->instancesFolder(), std::int32_t(::getpid()));
        } catch (const LibraryFileError &error) {
            qCWarning(lcLibraryBootstrap) << "Running without an instance marker:" << error.what();
        }
    }
    open();
}

LibraryBootstrap::~LibraryBootstrap()
{
    // A quit during an upgrade stops it at its next step; the store stays as it was.
    if (m_upgradeThread.joinable()) {
        // The stop request has to come before the join, or the join would wait for the whole
        // upgrade. The join in turn has to come before the members go, because the thread still
        // writes m_upgradeFailure and posts to this object; a call already posted is dropped with
        // the object.
        m_upgradeProgress->requestStop();
        m_upgradeThread.join();
    }
}

QString LibraryBootstrap::currentVersion()
{
    return persistence::versionIdentifier(persistence::currentSchemaVersion).text();
}

std::optional<QString> LibraryBootstrap::libraryFolderURL() const
{
    if (!m_location)
        return std::nullopt;
    return m_location->root;
}

// Null in every state but Ready. The caller shares ownership, so a container it holds stays alive
// after the state changes.
std::shared_ptr<AppContainer> LibraryBootstrap::container() const
{
    if (const auto *ready = std::get_if<Ready>(&m_state))
        return ready->container;
    return nullptr;
}

// Replaces the state, works out whether switching is possible, and only then emits, so that a
// listener reads both values from the same moment. While waiting, each retry that finds the lock
// held publishes again and so refreshes the answer.
void LibraryBootstrap::publish(State state)
{
    m_state = std::move(state);
    m_canSwitch = false;
    if (const auto *waiting = std::get_if<WaitingForOtherCopy>(&m_state)) {
        const auto &pid = waiting->otherCopy.processIdentifier;
        // The cheap tests come first: the other copy is contacted only when its process identifier
        // is known and that process is alive.
        m_canSwitch = pid && m_location && isProcessAlive(*pid) && otherCopyAnswers(m_location->root);
    }
    emit stateChanged();
}

// Serves both the first opening and every retry. It returns at once when the library is ready or
// being upgraded, since a second pass would work on a store already in use.
void LibraryBootstrap::open()
{
    if (std::holds_alternative<Ready>(m_state) || std::holds_alternative<Upgrading>(m_state))
        return;
    // Makes any retry timer still pending stale, so that a retry by hand and a timed one do not
    // both go on.
    ++m_retryGeneration;
    if (!m_location) {
        publish(Failed{LibraryOpenFailure::storeUnavailable(
            m_locationError.isEmpty() ? QStringLiteral("The Application Support folder is unavailable.") : m_locationError,
            m_locationErrorCause)});
        return;
    }
    // The scan of running applications by bundle identifier has no counterpart here: every copy takes
    // part in the library lock, which decides alone.
    if (!m_lock) {
        LibraryLock::Outcome outcome;
        try {
            outcome = LibraryLock::acquire(m_location->lockFile(), m_env.currentHolder());
        } catch (const LibraryFileError &error) {
            publish(Failed{LibraryOpenFailure::storeUnavailable(error.localizedDescription(), error.cause())});
            return;
        }
        if (auto *held = std::get_if<LibraryLock::HeldElsewhere>(&outcome)) {
            waitForOtherCopy(otherCopyFromHolder(held->holder));
            return;
        }
        m_lock = std::move(std::get<std::unique_ptr<LibraryLock>>(outcome));
        // Created only along with the lock, so the copy that answers requests to come forward is
        // the one holding the library.
        m_listener = new OtherCopyListener(m_location->root, this);
        connect(m_listener, &OtherCopyListener::raiseRequested, this, &LibraryBootstrap::raiseRequested);
    }
    // No version is known at this point. An unrecognised store reported while probing therefore
    // counts as damaged, whereas finishOpening() adds the version it was given.
    runOpeningStep([this] { openHoldingLock(); }, std::nullopt);
}

// Runs a step and turns what it throws into a Failed state. A LibraryOpenFailure is published
// unchanged, because it already names its case; any other standard exception is wrapped with a
// cause worked out from the error and the version.
void LibraryBootstrap::runOpeningStep(const std::function<void()> &step, const std::optional<QString> &storeVersion)
{
    try {
        step();
    } catch (const LibraryOpenFailure &failure) {
        publish(Failed{failure});
    } catch (const std::exception &error) {
        publish(Failed{LibraryOpenFailure::storeUnavailable(QString::fromStdString(error.what()),
                                                            bootstrapFailureCause(error, storeVersion),
                                                            storeVersion.value_or(QString()))});
    }
}

// The order protects the files: the manifest's version is checked before anything is written, then
// the store's own version, and the legacy store is looked at only when no store file exists. The
// lock must be held.
void LibraryBootstrap::openHoldingLock()
{
    const QString current = currentVersion();
    LibraryManifest manifest = readManifest();
    // A result of 1 means that the first version is the newer one. A manifest without a version
    // passes, and the store file decides below.
    if (manifest.schemaVersion && LibraryManifest::compareVersions(*manifest.schemaVersion, current) == 1)
        throw LibraryOpenFailure::newerLibrary(*manifest.schemaVersion, current);
    m_location->createDirectory();

    const QString storeFile = m_location->storeFile();
    std::optional<QString> storeVersion;
    if (QFileInfo::exists(storeFile)) {
        // The manifest may be missing or unreadable: the store file's own version decides too, and a
        // newer one is left exactly as it is.
        const auto probe = store::probeStore(storeFile, {});
        if (probe.metadata && probe.metadata->version > persistence::versionIdentifier(persistence::currentSchemaVersion))
            throw LibraryOpenFailure::newerLibrary(probe.metadata->version.text(), current);
        if (probe.metadata)
            storeVersion = probe.metadata->version.text();
    } else {
        const QString legacyStore = m_location->legacyStoreFile();
        // No file and a foreign file both mean there is nothing to import. An unreadable one stops
        // the opening until the user declines it, since going on would silently leave cards
        // behind.
        switch (probeLegacyStore(legacyStore)) {
        case LegacyStoreKind::noFile:
        case LegacyStoreKind::foreign:
            break;
        case LegacyStoreKind::ours:
            importLegacyStore(legacyStore, *m_location);
            // Only the copy in memory is stamped. It travels with the manifest, through an upgrade
            // too, and reaches the disk in finishOpening().
            manifest.importedLegacyStoreAt = m_env.now();
            break;
        case LegacyStoreKind::unreadable:
            if (!manifest.legacyStoreDeclined)
                throw LibraryOpenFailure::legacyStoreUnreadable(legacyStore);
            break;
        }
        // An imported store may still have an earlier version, so it is probed as well and can
        // take the upgrade path below.
        if (manifest.importedLegacyStoreAt && QFileInfo::exists(storeFile)) {
            const auto probe = store::probeStore(storeFile, {});
            if (probe.metadata)
                storeVersion = probe.metadata->version.text();
        }
    }
    // An existing store newer than this build has already been refused above, so a difference
    // there means an older one. A store without a readable version goes to the container directly.
    if (storeVersion && *storeVersion != current) {
        startUpgrade(std::move(manifest), *storeVersion);
        return;
    }
    finishOpening(std::move(manifest), storeVersion);
}

// Leaves the manifest and the found version in members, because openHoldingLock() returns while
// the thread is still working and finishUpgrade() picks them up later. All of it must be in place
// before the thread starts.
void LibraryBootstrap::startUpgrade(LibraryManifest manifest, const QString &foundVersion)
{
    m_manifestAfterUpgrade = std::move(manifest);
    m_upgradeFoundVersion = foundVersion;
    m_upgradeFailure = nullptr;
    // Each step's start goes to the log, so that a slow upgrade in the field shows where it spent.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_upgradeProgress = std::make_shared<store::UpgradeProgress>([clock](store::UpgradeProgress::Step step) {
        qCInfo(lcLibraryBootstrap).nospace() << "Upgrade step " << int(step) + 1 << " of " << store::UpgradeProgress::stepCount
                                             << " at " << clock->elapsed() << " ms: " << store::upgradeStepTitle(step);
    });
    // Filled in before the state is published, so the upgrade screen has its texts before the
    // timer first fires.
    m_upgradeStepTitle = store::upgradeStepTitle(store::UpgradeProgress::Step::counting);
    m_upgradeDetail = QStringLiteral("Counting your cards and reviews");
    m_upgradeFraction = -1;
    publish(Upgrading{});
    emit progressChanged();
    m_upgradeProgressTimer.start();
    qCInfo(lcLibraryBootstrap) << "Upgrading the library from" << foundVersion;
    // The thread touches nothing of this object but the progress and the failure it leaves, read
    // once it has been joined.
    m_upgradeThread = std::thread([this, location = *m_location, progress = m_upgradeProgress, upgrade = m_env.upgradeStore, clock] {
        try {
            upgrade(location, *progress);
            qCInfo(lcLibraryBootstrap) << "Upgraded in" << clock->elapsed() << "ms";
        } catch (...) {
            // An exception leaving a thread's function would end the process, so every kind is
            // caught and carried to the object's own thread.
            m_upgradeFailure = std::current_exception();
        }
        // Queued, so finishUpgrade() runs on the object's thread. It is the last act of this
        // thread, which keeps the join there short.
        QMetaObject::invokeMethod(this, &LibraryBootstrap::finishUpgrade, Qt::QueuedConnection);
    });
}

void LibraryBootstrap::finishUpgrade()
{
    if (!m_upgradeThread.joinable())
        return;
    // Joining first makes the thread's write to m_upgradeFailure visible here and lets the thread
    // object be assigned again by a later upgrade.
    m_upgradeThread.join();
    m_upgradeProgressTimer.stop();
    // The timer may have missed the last steps, so the final snapshot is read once more.
    refreshUpgradeProgress();
    const std::exception_ptr failure = std::exchange(m_upgradeFailure, nullptr);
    LibraryManifest manifest = std::exchange(m_manifestAfterUpgrade, std::nullopt).value_or(LibraryManifest{});
    m_state = Opening{}; // so that a failure below publishes, and a retry may open again
    // The failure is rethrown inside the step so that it gets the same treatment as any other
    // opening error. It is reported with the version found before the upgrade, and an error after
    // a successful upgrade with the current one.
    runOpeningStep(
        [&] {
            if (failure)
                std::rethrow_exception(failure);
            finishOpening(std::move(manifest), currentVersion());
        },
        failure ? std::optional<QString>(m_upgradeFoundVersion) : std::optional<QString>(currentVersion()));
}

void LibraryBootstrap::refreshUpgradeProgress()
{
    if (!m_upgradeProgress)
        return;
    const store::UpgradeProgress::Snapshot snapshot = m_upgradeProgress->snapshot();
    const QString title = store::upgradeStepTitle(snapshot.step);
    QString detail = QStringLiteral("Counting your cards and reviews");
    // A negative card count means that counting has not finished, and the counting text stays.
    // Afterwards 100,000 cards and 1 review read "about 100,000 cards and 1 review".
    if (snapshot.cards >= 0) {
        detail = QStringLiteral("Step %1 of %2 · about %3 and %4")
                     .arg(int(snapshot.step) + 1)
                     .arg(store::UpgradeProgress::stepCount)
                     .arg(bootstrapCountText(snapshot.cards, "card", "cards"),
                          bootstrapCountText(snapshot.reviews, "review", "reviews"));
    }
    // The timer fires far more often than the figures need to change; listeners are told only when
    // a text or the fraction differs from the last one shown.
    if (title == m_upgradeStepTitle && detail == m_upgradeDetail && snapshot.fraction == m_upgradeFraction)
        return;
    m_upgradeStepTitle = title;
    m_upgradeDetail = detail;
    m_upgradeFraction = snapshot.fraction;
    emit progressChanged();
}

void LibraryBootstrap::finishOpening(LibraryManifest manifest, const std::optional<QString> &storeVersion)
{
    const QString current = currentVersion();
    std::shared_ptr<AppContainer> container;
    try {
        container = m_env.makeContainer(*m_location);
    } catch (const LibraryOpenFailure &) {
        throw;
    } catch (const std::exception &error) {
        // Wrapped here rather than left to runOpeningStep(), because open() passes that method no
        // version while this one knows it.
        throw LibraryOpenFailure::storeUnavailable(QString::fromStdString(error.what()),
                                                   bootstrapFailureCause(error, storeVersion), storeVersion.value_or(QString()));
    }
    // The container shares the lock, so the library stays locked for as long as someone holds the
    // container, even after this object is gone.
    container->libraryLock = m_lock;

    // Once the index is marked as imported, no path is passed. An import that does not count as
    // done leaves the mark unset, so the next opening tries again.
    const auto mediaIndex = container->importLegacyMediaIndex(
        manifest.mediaIndexImportedAt ? std::nullopt : std::optional<QString>(m_location->legacyMediaIndexFile()));
    if (mediaIndex && mediaIndex->countsAsImported())
        manifest.mediaIndexImportedAt = m_env.now();

    manifest.lastOpenedBy = m_env.currentHolder();
    // A recorded version newer than this build's is never lowered.
    if (!manifest.schemaVersion || LibraryManifest::compareVersions(*manifest.schemaVersion, current) != 1)
        manifest.schemaVersion = current;
    writeManifest(manifest);
    publish(Ready{std::move(container)});
}

// Publishes the waiting state and plans one further open(), which comes back here if the lock is
// still held.
void LibraryBootstrap::waitForOtherCopy(OtherCopy otherCopy)
{
    publish(WaitingForOtherCopy{std::move(otherCopy)});
    const quint64 generation = m_retryGeneration;
    // The timer has no context object, so the guarded pointer tells whether this one still exists.
    // If the timer holds generation 1 and a retry by hand has raised it to 2, the timer does
    // nothing, and the newer attempt has its own.
    QTimer::singleShot(retryIntervalMilliseconds, [self = QPointer<LibraryBootstrap>(this), generation] {
        if (!self || self->m_retryGeneration != generation || !std::holds_alternative<WaitingForOtherCopy>(self->m_state))
            return;
        self->open();
    });
}

// A missing, unreadable or undecodable manifest gives an empty one instead of an error, so opening
// goes on with its marks unset.
LibraryManifest LibraryBootstrap::readManifest() const
{
    QFile file(m_location->manifestFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    try {
        return decodeLibraryManifest(std::string_view(content.constData(), std::size_t(content.size())));
    } catch (const Error &) {
        return {};
    }
}

void LibraryBootstrap::writeManifest(const LibraryManifest &manifest) const
{
    try {
        QSaveFile file(m_location->manifestFile());
        // QSaveFile writes to a temporary file and replaces the manifest only on commit, so an
        // interrupted write leaves the earlier one intact. A failure is logged and does not stop
        // the opening.
        if (!file.open(QIODevice::WriteOnly) || file.write(encodeLibraryManifest(manifest)) < 0 || !file.commit())
            qCWarning(lcLibraryBootstrap) << "The manifest could not be written:" << file.errorString();
    } catch (const Error &error) {
        qCWarning(lcLibraryBootstrap) << "The manifest could not be encoded:" << error.what();
    }
}

void LibraryBootstrap::continueWithoutLegacyStore()
{
    if (!m_location || !m_lock)
        return;
    LibraryManifest manifest = readManifest();
    // Goes through the file because open() reads the manifest afresh; with the mark there, an
    // unreadable legacy store no longer stops it. The lock is required since the manifest is
    // rewritten.
    manifest.legacyStoreDeclined = true;
    writeManifest(manifest);
    open();
}

void LibraryBootstrap::switchToOtherCopy()
{
    // The process is checked again, because canSwitchToOtherCopy() only tells how things stood at
    // the last publish.
    const auto *waiting = std::get_if<WaitingForOtherCopy>(&m_state);
    if (!waiting || !waiting->otherCopy.processIdentifier || !m_location
        || !isProcessAlive(*waiting->otherCopy.processIdentifier))
        return;
    // This copy quits only if the other one took the request; otherwise it stays and keeps
    // waiting.
    if (askOtherCopyToRaise(m_location->root))
        m_env.quitApplication();
}

void LibraryBootstrap::showLibraryFolder()
{
    if (m_location)
        m_env.revealFolder(m_location->root);
}

void LibraryBootstrap::quit()
{
    m_env.quitApplication();
}

// Built afresh from the state on each call. Only waiting and failed have a screen, and the string
// getters below return an empty string for the other states.
std::optional<LibraryStatusScreen> LibraryBootstrap::statusScreen() const
{
    if (const auto *waiting = std::get_if<WaitingForOtherCopy>(&m_state))
        return libraryStatusScreen(waiting->otherCopy);
    if (const auto *failed = std::get_if<Failed>(&m_state))
        return libraryStatusScreen(failed->failure);
    return std::nullopt;
}

QString LibraryBootstrap::phase() const
{
    return std::visit(
        [](const auto &state) -> QString {
            using S = std::decay_t<decltype(state)>;
            // The last branch stands for Failed. A state type added later would also read as
            // "failed" until it gets a branch of its own.
            if constexpr (std::is_same_v<S, Opening>)
                return QStringLiteral("opening");
            else if constexpr (std::is_same_v<S, Upgrading>)
                return QStringLiteral("upgrading");
            else if constexpr (std::is_same_v<S, Ready>)
                return QStringLiteral("ready");
            else if constexpr (std::is_same_v<S, WaitingForOtherCopy>)
                return QStringLiteral("waitingForOtherCopy");
            else
                return QStringLiteral("failed");
        },
        m_state);
}

QString LibraryBootstrap::screen() const
{
    const auto status = statusScreen();
    return status ? QString::fromLatin1(rawValue(status->kind)) : QString();
}

QString LibraryBootstrap::statusSymbol() const
{
    const auto status = statusScreen();
    return status ? status->symbol : QString();
}

QString LibraryBootstrap::statusTitle() const
{
    const auto status = statusScreen();
    return status ? status->title : QString();
}

QString LibraryBootstrap::statusMessage() const
{
    const auto status = statusScreen();
    return status ? status->message : QString();
}

bool LibraryBootstrap::canSwitchToOtherCopy() const
{
    return m_canSwitch;
}

} // namespace tavrel
