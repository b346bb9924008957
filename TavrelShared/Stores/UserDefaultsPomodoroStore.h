#pragma once

// The Pomodoro timer's device-local values in the user defaults: its settings under
// "pomodoro.settings" and the running timer under the run key, both as release-contract JSON bytes;
// the chime switch under "pomodoro.chimeEnabled" and the marker "pomodoro.autoContinueDefaultApplied"
// as Booleans. None of the operations fails: absent or undecodable data reads as the defaults and
// stays in place, and a value that cannot be encoded is not written. Main thread only.

#include "Study/PomodoroStore.h"

#include <QSettings>
#include <QString>

#include <memory>

namespace tavrel {

class UserDefaultsPomodoroStore final : public PomodoroStore {
public:
    static inline const QString settingsKey = QStringLiteral("pomodoro.settings");
    static inline const QString defaultRunKey = QStringLiteral("pomodoro.run");
    static inline const QString chimeKey = QStringLiteral("pomodoro.chimeEnabled");
    static inline const QString autoContinueDefaultKey = QStringLiteral("pomodoro.autoContinueDefaultApplied");

    explicit UserDefaultsPomodoroStore(std::shared_ptr<QSettings> defaults, QString runKey = defaultRunKey)
        : m_defaults(std::move(defaults))
        , m_runKey(std::move(runKey))
    {
    }

    // Auto-continue became the default after settings were first stored: the first read of stored
    // settings without the marker sets the marker and turns auto-continue on (writing the settings
    // back when it was off); later reads give the settings as stored, so turning it off again holds.
    // Without stored settings the defaults are returned and the marker is not touched.
    [[nodiscard]] PomodoroSettings loadSettings() override;
    // Writing settings also sets the marker, so settings saved before any were read (as on a new
    // installation) keep auto-continue as saved.
    void saveSettings(const PomodoroSettings &settings) override;
    [[nodiscard]] std::optional<PomodoroRun> loadRun() const override;
    // A run that cannot be encoded removes the stored one, so no outdated run survives.
    void saveRun(const std::optional<PomodoroRun> &run) override;
    // A stored Boolean as it is; absent or of another type: on.
    [[nodiscard]] bool isChimeEnabled() const override;
    void setChimeEnabled(bool enabled) override;

    [[nodiscard]] const QString &runKey() const { return m_runKey; }

private:
    std::shared_ptr<QSettings> m_defaults;
    QString m_runKey;
};

} // namespace tavrel
