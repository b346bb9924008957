#pragma once

// Where the session settings of the selected data scope are kept.

#include "Study/StudySessionSettings.h"

namespace tavrel {

class StudySettingsStore {
public:
    virtual ~StudySettingsStore() = default;

    // The stored settings normalised, or the defaults when nothing usable is stored; never fails.
    [[nodiscard]] virtual StudySessionSettings loadStudySettings() const = 0;
    // Stores the settings normalised. A store that can fail throws its error and keeps what it had.
    virtual void saveStudySettings(const StudySessionSettings &settings) = 0;
};

// Keeps the settings in memory; never fails.
class InMemoryStudySettingsStore final : public StudySettingsStore {
public:
    explicit InMemoryStudySettingsStore(StudySessionSettings current = StudySessionSettings::defaultValue())
        : current(current.normalized())
    {
    }

    [[nodiscard]] StudySessionSettings loadStudySettings() const override { return current; }
    void saveStudySettings(const StudySessionSettings &settings) override { current = settings.normalized(); }

    StudySessionSettings current;
};

} // namespace tavrel
