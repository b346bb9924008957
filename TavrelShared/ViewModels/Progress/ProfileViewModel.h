#pragma once

// The settings panel's profile: the profile figures (name, day streak, cards studied) and the daily
// goal, the display name chosen on this device, and the two edits the panel makes to them.

#include "Library/LibraryRecords.h"
#include "Progress/ProfileStats.h"
#include "Progress/StudyActivity.h"
#include "ViewModels/Progress/ProgressRecords.h"
#include "ViewModels/Progress/ProgressRefreshing.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrel {

class LocalProfileCoordinator;
class ProgressRefreshNotifier;

class ProfileViewModel : public QObject, public ProgressRefreshing {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the application container.")
    Q_PROPERTY(tavrel::UserProfileRecord profile READ profileRecord NOTIFY profileChanged)
    Q_PROPERTY(tavrel::DailyGoalRecord dailyGoal READ dailyGoalRecord NOTIFY dailyGoalChanged)
    // The local profile's name as stored (may be empty, not trimmed for display).
    Q_PROPERTY(QString displayName READ displayName NOTIFY displayNameChanged)
    // Empty while there is nothing to report.
    Q_PROPERTY(QString persistenceErrorMessage READ persistenceErrorMessageText NOTIFY persistenceErrorMessageChanged)

public:
    // The profile figures take the local profile's display name in place of the stored profile's
    // when something is left of it trimmed. Loads nothing: the panel calls reload() when it shows.
    ProfileViewModel(LoadProfileStatsUseCase loadStats, UpdateDailyGoalUseCase updateDailyGoal,
                     LocalProfileCoordinator *localProfile, ProgressRefreshNotifier *notifier = nullptr,
                     QObject *parent = nullptr);

    [[nodiscard]] const UserProfile &profile() const { return m_profile; }
    [[nodiscard]] const DailyGoal &dailyGoal() const { return m_dailyGoal; }
    [[nodiscard]] QString displayName() const;
    [[nodiscard]] const std::optional<QString> &persistenceErrorMessage() const { return m_persistenceErrorMessage; }
    [[nodiscard]] const ProgressRefreshGate &gate() const { return m_gate; }

    // Reads the profile figures and the daily goal afresh and publishes what changed.
    Q_INVOKABLE void reload();
    // Stores the name trimmed at both ends (an empty one too) beside the unchanged onboarding flag,
    // publishes it on the local profile, then reloads. Never fails.
    Q_INVOKABLE void updateDisplayName(const QString &name);
    // Stores the target clamped to 1...500 and reloads; a failed save only sets the message.
    Q_INVOKABLE void updateDailyGoal(qint64 target);
    Q_INVOKABLE void refreshProgress(bool isOnScreen, bool force) override;

signals:
    void profileChanged();
    void dailyGoalChanged();
    void displayNameChanged();
    void persistenceErrorMessageChanged();

private:
    [[nodiscard]] UserProfileRecord profileRecord() const { return {m_profile}; }
    [[nodiscard]] DailyGoalRecord dailyGoalRecord() const { return {m_dailyGoal}; }
    [[nodiscard]] QString persistenceErrorMessageText() const { return m_persistenceErrorMessage.value_or(QString()); }

    LoadProfileStatsUseCase m_loadStats;
    UpdateDailyGoalUseCase m_updateDailyGoal;
    QPointer<LocalProfileCoordinator> m_localProfile;
    ProgressRefreshGate m_gate;
    bool m_isSavingOwnChange = false;

    UserProfile m_profile;
    DailyGoal m_dailyGoal;
    std::optional<QString> m_persistenceErrorMessage;
};

} // namespace tavrel
