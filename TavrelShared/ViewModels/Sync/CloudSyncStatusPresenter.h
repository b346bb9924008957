#pragma once

// The words of the settings panel's cloud sync block for a sync status: the pill's title, the
// sentence under it (with the running stage's sentence and the queued counts inside it), and a
// library restore's progress as a fraction and a percentage. Pure functions: the current time is the
// caller's, and every text is fixed English.

#include "Sync/Protocol/CloudSyncStatus.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tavrel {

class CloudSyncStatusPresenter {
public:
    CloudSyncStatusPresenter() = delete;

    [[nodiscard]] static QString title(const CloudSyncStatus &status);
    [[nodiscard]] static QString detail(const CloudSyncStatus &status, const QDateTime &now);
    [[nodiscard]] static QString syncingDetail(const SyncStage &stage, const CloudSyncStatus &status);
    // "3 sending · 1 applying"; none when nothing is queued.
    [[nodiscard]] static std::optional<QString> pendingSummary(const CloudSyncStatus &status);
    // While a restore with a positive total runs: completed over total, kept within 0 and 1.
    [[nodiscard]] static std::optional<double> bootstrapFraction(const CloudSyncStatus &status);
    // The same as a whole percentage, halves away from zero: "24%".
    [[nodiscard]] static std::optional<QString> bootstrapPercentText(const CloudSyncStatus &status);
    // While a restore runs, with or without a total.
    [[nodiscard]] static bool isBootstrapping(const CloudSyncStatus &status);
};

} // namespace tavrel
