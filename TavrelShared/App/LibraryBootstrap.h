#pragma once

// Turns the library folder into an opened library and publishes how far it got, for the start-up
// gate: marks this process, waits while another copy holds the library lock (trying again every
// second), checks the manifest and the store file against this build, brings in an earlier store,
// builds the application container and rewrites the manifest. Runs on the main thread, except the
// upgrade of a store of an earlier version: that runs on a thread of its own while the gate shows how
// far it has come, and the opening goes on once it is done. Every outcome is a published state, never
// a throw.

#include "LibraryLocation/LibraryLocation.h"
#include "LibraryLocation/LibraryManifest.h"
#include "LibraryLocation/LibraryOpenFailure.h"
#include "LibraryLocation/LibraryStatusScreen.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <variant>

namespace tavrel {

class AppContainer;
class LibraryInstanceMarker;
class LibraryLock;
class OtherCopyListener;

namespace store {
class UpgradeProgress;
}

class LibraryBootstrap : public QObject {
    Q_OBJECT
    // "opening", "upgrading", "ready", "waitingForOtherCopy" or "failed".
    Q_PROPERTY(QString phase READ phase NOTIFY stateChanged)
    // The status screen while waiting or failed: its kind (LibraryStatusScreen::Kind's raw value, empty
    // otherwise), symbol, title and message.
    Q_PROPERTY(QString screen READ screen NOTIFY stateChanged)
    Q_PROPERTY(QString statusSymbol READ statusSymbol NOTIFY stateChanged)
    Q_PROPERTY(QString statusTitle READ statusTitle NOTIFY stateChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY stateChanged)
    Q_PROPERTY(bool canSwitchToOtherCopy READ canSwitchToOtherCopy NOTIFY stateChanged)
    // While upgrading: what the upgrade is doing, what it works through and its share done (0 to 1;
    // negative while the rows are still being counted).
    Q_PROPERTY(QString upgradeStepTitle READ upgradeStepTitle NOTIFY progressChanged)
    Q_PROPERTY(QString upgradeDetail READ upgradeDetail NOTIFY progressChanged)
    Q_PROPERTY(double upgradeFraction READ upgradeFraction NOTIFY progressChanged)

public:
    struct Opening {
        friend bool operator==(const Opening &, const Opening &) = default;
    };
    // A store of an earlier version is being upgraded off the main thread.
    struct Upgrading {
        friend bool operator==(const Upgrading &, const Upgrading &) = default;
    };
    struct Ready {
        std::shared_ptr<AppContainer> container;
        friend bool operator==(const Ready &, const Ready &) = default;
    };
    struct WaitingForOtherCopy {
        OtherCopy otherCopy;
        friend bool operator==(const WaitingForOtherCopy &, const WaitingForOtherCopy &) = default;
    };
    struct Failed {
        LibraryOpenFailure failure;
        friend bool operator==(const Failed &, const Failed &) = default;
    };
    using State = std::variant<Opening, Upgrading, Ready, WaitingForOtherCopy, Failed>;

    // The seams of the platform and the clock; tests replace them.
    struct Environment {
        // The library folder; by default the shared data folder plus "Tavrel".
        std::optional<QString> libraryRoot;
        std::function<LibraryLockHolder()> currentHolder;
        std::function<QDateTime()> now;
        // Builds the application container of the opened library (the live one by default).
        std::function<std::unique_ptr<AppContainer>(const LibraryLocation &)> makeContainer;
        std::function<void()> quitApplication;
        // Shows the folder in the file manager.
        std::function<void(const QString &folder)> revealFolder;
        // Upgrades the library's store file of an earlier version, on the upgrade's own thread,
        // telling the progress how far it got (PersistenceController::upgradeEarlierStore by default).
        std::function<void(const LibraryLocation &, store::UpgradeProgress &)> upgradeStore;
    };

    // Sets up the location and this process's instance marker, then opens.
    explicit LibraryBootstrap(Environment environment = {}, QObject *parent = nullptr);
    ~LibraryBootstrap() override;

    [[nodiscard]] const State &state() const { return m_state; }
    [[nodiscard]] std::optional<QString> libraryFolderURL() const;
    [[nodiscard]] std::shared_ptr<AppContainer> container() const;

    [[nodiscard]] QString phase() const;
    [[nodiscard]] QString screen() const;
    [[nodiscard]] QString statusSymbol() const;
    [[nodiscard]] QString statusTitle() const;
    [[nodiscard]] QString statusMessage() const;
    // While waiting: the other copy's process is alive and its socket answers.
    [[nodiscard]] bool canSwitchToOtherCopy() const;
    [[nodiscard]] QString upgradeStepTitle() const { return m_upgradeStepTitle; }
    [[nodiscard]] QString upgradeDetail() const { return m_upgradeDetail; }
    [[nodiscard]] double upgradeFraction() const { return m_upgradeFraction; }

    // Runs the opening; nothing once ready.
    Q_INVOKABLE void open();
    Q_INVOKABLE void retry() { open(); }
    // Records that the unreadable earlier store is declined and opens again; nothing unless the
    // library lock is held.
    Q_INVOKABLE void continueWithoutLegacyStore();
    // Asks the other copy to come forward and quits; nothing when it cannot be reached.
    Q_INVOKABLE void switchToOtherCopy();
    Q_INVOKABLE void showLibraryFolder();
    Q_INVOKABLE void quit();

    // How often the gate's upgrade figures are brought up to date.
    static constexpr int upgradeProgressIntervalMilliseconds = 50;
    // How long a waiting copy waits before it tries again.
    static constexpr int retryIntervalMilliseconds = 1000;
    // This build's schema version, major.minor.patch ("13.0.0").
    [[nodiscard]] static QString currentVersion();

signals:
    // Every publication, also of a state equal to the last.
    void stateChanged();
    // Another copy asked this one (the library's holder) to bring its window forward.
    void raiseRequested();
    void progressChanged();

private:
    void publish(State state);
    void waitForOtherCopy(OtherCopy otherCopy);
    void openHoldingLock();
    // Builds the container over the store of this version and publishes it ready.
    void finishOpening(LibraryManifest manifest, const std::optional<QString> &storeVersion);
    // Runs a step of the opening, publishing what it throws as the failed state.
    void runOpeningStep(const std::function<void()> &step, const std::optional<QString> &storeVersion);
    void startUpgrade(LibraryManifest manifest, const QString &foundVersion);
    void finishUpgrade();
    void refreshUpgradeProgress();
    [[nodiscard]] LibraryManifest readManifest() const;
    void writeManifest(const LibraryManifest &manifest) const;
    [[nodiscard]] std::optional<LibraryStatusScreen> statusScreen() const;

    Environment m_env;
    State m_state;
    std::optional<LibraryLocation> m_location;
    QString m_locationError;
    LibraryOpenFailure::Cause m_locationErrorCause = LibraryOpenFailure::Cause::unknown;
    std::unique_ptr<LibraryInstanceMarker> m_instanceMarker;
    std::shared_ptr<LibraryLock> m_lock;
    OtherCopyListener *m_listener = nullptr;
    bool m_canSwitch = false;
    // Bumped by every opening, so that a retry scheduled before it does nothing.
    quint64 m_retryGeneration = 0;
    // The upgrade under way: its thread, progress, what it threw, and the opening it holds up.
    std::thread m_upgradeThread;
    std::shared_ptr<store::UpgradeProgress> m_upgradeProgress;
    std::exception_ptr m_upgradeFailure;
    std::optional<LibraryManifest> m_manifestAfterUpgrade;
    QString m_upgradeFoundVersion;
    QTimer m_upgradeProgressTimer;
    QString m_upgradeStepTitle;
    QString m_upgradeDetail;
    double m_upgradeFraction = -1;
};

} // namespace tavrel
