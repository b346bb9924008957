#pragma once

// The earlier library's import at every store open: chooses the one data scope the store opens in,
// moves rows written before scopes existed into it, takes the earlier sync state over as current
// sync records and stages for upload what the server has never seen. After the first complete pass an
// open costs one read of the scope registry (plus the earlier sync-state file while it exists).

#include "LibraryLocation/LegacyLibraryImport.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace tavrel::legacy {

// Migration states of a scope's registry row.
namespace MigrationState {
inline constexpr QLatin1StringView migrating{"migrating"};
inline constexpr QLatin1StringView complete{"complete"};
inline constexpr QLatin1StringView legacyAmbiguous{"legacyAmbiguous"};
inline constexpr QLatin1StringView legacyCorrupt{"legacyCorrupt"};
} // namespace MigrationState

class LegacyScopeMigrator final : public PersistenceS3Migrator {
public:
    using Clock = std::function<QDateTime()>;

    explicit LegacyScopeMigrator(Clock now = {});

    // The pass, in five saves: the registry (target active, "migrating"), the moved rows, the imported
    // accounts, the staged library, and the journal's last batch with the state "complete" (after the
    // journal's own batch saves). On a disposable copy the learning outbox's rows reach the store only
    // with store::TableFillBeside::copyInPending, which the opener calls once it has done what follows.
    // A pass that stops resumes into the same scope at the next open, and so does one whose journal
    // staging left out records that do not read (the scope stays "migrating"). An unreadable or invalid
    // earlier sync-state file is no error: it selects a scope awaiting the owner's decision, derived
    // from the file's path. Throws the first store error; nothing is rolled back.
    [[nodiscard]] LocalDataScope run(store::ModelContext &context, const std::optional<QString> &legacySyncStateFile,
                                     int batchSize, LegacyStateRetirement retirement) override;
    void stageLegacyStudyContent(store::ModelContext &context, const LocalDataScope &scope) override;
    // Stages the scope's journal, library and study content, then marks its registry row "complete"
    // ("migrating" while journal records that do not read were left out; inserted active when missing)
    // and saves. Throws the first error.
    void adoptUnmigratedRows(store::ModelContext &context, const LocalDataScope &scope, int batchSize) override;
    // The target the pass chooses for a store without a registry row to resume: the same rules over
    // the same earlier sync state. A fresh signed-out or ambiguous scope is new each time it is asked.
    [[nodiscard]] std::optional<LocalDataScope>
    chooseScopeBeforeMigration(const std::optional<QString> &legacySyncStateFile) override;
    // The pass, with `chosen` taken as the scope of an interrupted pass when the registry names none.
    [[nodiscard]] LocalDataScope runInChosenScope(store::ModelContext &context,
                                                  const std::optional<QString> &legacySyncStateFile, int batchSize,
                                                  LegacyStateRetirement retirement, const LocalDataScope &chosen) override;

private:
    LocalDataScope runPass(store::ModelContext &context, const std::optional<QString> &legacySyncStateFile, int batchSize,
                           LegacyStateRetirement retirement, const std::optional<LocalDataScope> &chosen);

    Clock m_now;
};

// Retires the earlier sync-state file once every account in it with sync state has a sync-state row
// taken over from it. Never throws: a file that cannot be read, decoded, validated or moved stays in
// place.
void checkLegacyStateMigrated(store::ModelContext &context, const std::optional<QString> &legacySyncStateFile);

} // namespace tavrel::legacy
