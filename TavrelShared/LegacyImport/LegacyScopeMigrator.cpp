#include "LegacyImport/LegacyScopeMigrator.h"

#include "Foundation/DeterministicUuid.h"
#include "LegacyImport/LegacyAccountImport.h"
#include "LegacyImport/LegacyImportLog.h"
#include "LegacyImport/LegacyImportSteps.h"
#include "LegacyImport/LegacySyncStateDecoder.h"
#include "ObjectStore/TableFillBeside.h"
#include "Persistence/Models/RecordInit.h"
#include "Persistence/Models/RecordLookup.h"

#include <QFileInfo>

#include <algorithm>

namespace tavrel::legacy {

Q_LOGGING_CATEGORY(legacyImportLog, "legacy.import")

using namespace persistence;
using LegacySyncStateDecoder::Document;

namespace {

bool isSettledMigrationState(const QString &state)
{
    return state == MigrationState::complete || state == MigrationState::legacyAmbiguous
        || state == MigrationState::legacyCorrupt;
}

// The earlier sync state as the pass sees it: a valid document, a corrupt file, or nothing.
struct LegacySyncStateRead {
    std::optional<Document> document;
    bool corrupt = false;
};

bool legacyStateFileExists(const std::optional<QString> &file)
{
    return file && QFileInfo::exists(*file);
}

LegacySyncStateRead readLegacySyncState(const std::optional<QString> &file)
{
    if (!legacyStateFileExists(file))
        return {};
    try {
        Document document = LegacySyncStateDecoder::readFile(*file);
        validateLegacyAccounts(document.accounts);
        return {std::move(document), false};
    } catch (const std::exception &error) {
        qCWarning(legacyImportLog) << "The earlier sync state cannot be taken over; its data awaits the owner's decision:"
                                   << error.what();
        return {std::nullopt, true};
    }
}

struct LegacyTarget {
    LocalDataScope scope;
    QString state; // for a scope awaiting the owner's decision; "migrating" otherwise
};

// The first rule that applies: the resumed scope, the corrupt file's scope, the one account with sync
// state, a fresh signed-out scope, or a fresh scope awaiting the owner's decision.
LegacyTarget chooseLegacyTarget(const std::optional<LocalDataScope> &resumed, const LegacySyncStateRead &read,
                                const std::optional<QString> &file)
{
    const auto withState = [&read](LocalDataScope scope) {
        if (!scope.awaitsOwnershipDecision())
            return LegacyTarget{std::move(scope), MigrationState::migrating};
        return LegacyTarget{std::move(scope), read.corrupt ? MigrationState::legacyCorrupt : MigrationState::legacyAmbiguous};
    };
    if (resumed)
        return withState(*resumed);
    if (read.corrupt)
        return withState(LocalDataScope::legacyAmbiguous(deterministicUUID(QStringLiteral("corrupt-legacy|") + *file)));
    std::vector<QString> withSyncState;
    if (read.document) {
        for (const auto &[key, account] : read.document->accounts)
            if (account.hasSyncState())
                withSyncState.push_back(key);
    }
    if (withSyncState.size() == 1)
        return withState(LocalDataScope::account(withSyncState.front()));
    if (withSyncState.empty())
        return withState(LocalDataScope::anonymous(QUuid::createUuid()));
    return withState(LocalDataScope::legacyAmbiguous(QUuid::createUuid()));
}

// Every registry row inactive but the target's, which is created when missing and set to its state.
PersistedLocalDataScope activateTarget(store::ModelContext &context, std::vector<PersistedLocalDataScope> &registry,
                                       const LegacyTarget &target, const QDateTime &now)
{
    for (auto &row : registry)
        if (row.isActive())
            row.setIsActive(false);
    auto found = std::find_if(registry.begin(), registry.end(),
                              [&target](const PersistedLocalDataScope &row) { return row.scopeId() == target.scope.rawValue(); });
    PersistedLocalDataScope row;
    if (found != registry.end()) {
        row = *found;
    } else {
        row = initLocalDataScope(context.schema(), target.scope.rawValue(), now, MigrationState::migrating, false);
        context.insert(row.record());
    }
    row.setIsActive(true);
    row.setMigrationStateRaw(target.state);
    return row;
}

} // namespace

LegacyScopeMigrator::LegacyScopeMigrator(Clock now)
    : m_now(now ? std::move(now) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

LocalDataScope LegacyScopeMigrator::run(store::ModelContext &context, const std::optional<QString> &legacySyncStateFile,
                                        int batchSize, LegacyStateRetirement retirement)
{
    return runPass(context, legacySyncStateFile, batchSize, retirement, std::nullopt);
}

std::optional<LocalDataScope> LegacyScopeMigrator::chooseScopeBeforeMigration(const std::optional<QString> &legacySyncStateFile)
{
    return chooseLegacyTarget(std::nullopt, readLegacySyncState(legacySyncStateFile), legacySyncStateFile).scope;
}

LocalDataScope LegacyScopeMigrator::runInChosenScope(store::ModelContext &context,
                                                     const std::optional<QString> &legacySyncStateFile, int batchSize,
                                                     LegacyStateRetirement retirement, const LocalDataScope &chosen)
{
    return runPass(context, legacySyncStateFile, batchSize, retirement, chosen);
}

LocalDataScope LegacyScopeMigrator::runPass(store::ModelContext &context, const std::optional<QString> &legacySyncStateFile,
                                            int batchSize, LegacyStateRetirement retirement,
                                            const std::optional<LocalDataScope> &chosen)
{
    const auto retireWhenTakenOver = [&] {
        if (retirement == LegacyStateRetirement::retire)
            checkLegacyStateMigrated(context, legacySyncStateFile);
    };
    // 1.-2. A settled store opens in its active scope and does nothing else.
    auto registry = fetchAll<PersistedLocalDataScope>(context);
    const auto firstActive = std::find_if(registry.begin(), registry.end(),
                                          [](const PersistedLocalDataScope &row) { return row.isActive(); });
    if (firstActive != registry.end() && isSettledMigrationState(firstActive->migrationStateRaw())) {
        if (const auto settled = LocalDataScope::fromRawValue(firstActive->scopeId())) {
            retireWhenTakenOver();
            return *settled;
        }
    }

    // 3.-5. The target: the scope of an interrupted pass, else the one the earlier sync state names.
    const LegacySyncStateRead read = readLegacySyncState(legacySyncStateFile);
    // A scope chosen before the migration resumes as an interrupted pass's would: rows may already be in it.
    std::optional<LocalDataScope> resumed = chosen;
    const auto migratingRow = std::find_if(registry.begin(), registry.end(), [](const PersistedLocalDataScope &row) {
        return row.isActive() && row.migrationStateRaw() == MigrationState::migrating;
    });
    if (migratingRow != registry.end())
        resumed = LocalDataScope::fromRawValue(migratingRow->scopeId());
    const LegacyTarget target = chooseLegacyTarget(resumed, read, legacySyncStateFile);
    const QString &scope = target.scope.rawValue();

    // 6.-7. First save: the registry; second: the rows moved into the target.
    PersistedLocalDataScope targetRow = activateTarget(context, registry, target, m_now());
    context.save();
    moveUnmigratedRows(context, scope);
    context.save();
    const auto advanced = [this](double share) {
        if (passAdvanced)
            passAdvanced(share);
    };
    advanced(0.1);

    // 8. Rows awaiting the owner's decision wait in their scope: nothing is staged or imported.
    if (target.scope.awaitsOwnershipDecision()) {
        retireWhenTakenOver();
        return target.scope;
    }

    // 9. Third save: the imported accounts; fourth: the staged library; then the journal, saved per
    // batch, and the state "complete". The accounts and the library neither read nor write the review
    // history, the journal's rows or the learning outbox, so on an upgraded copy they run while its
    // review history is still being migrated beside it. Journal records left out because they do not
    // read keep the scope "migrating", so the next open runs the pass again and retries them.
    // The learning outbox gains a row per record: its push indexes are built once after the journal
    // rather than row by row at random places, and saved with it.
    // On a disposable copy whose outbox is empty, the outbox rows are written beside it while the
    // journal goes on, and copied in whole once the opener has done what follows the pass (see
    // TableFillBeside::copyIntoLater): an interrupted upgrade starts over, so "complete" may be saved
    // before them.
    importLegacyAccount(read.document ? std::optional(read.document->accounts) : std::nullopt,
                        read.document ? std::optional(read.document->activeKey) : std::nullopt, context);
    context.save();
    stageLibraryForUpload(context, scope);
    context.save();
    advanced(0.2);
    // The review history of an upgraded copy, which its migration left to a thread until the journal
    // reads it: the later it is asked for, the less the pass waits. The thread also filled the derived
    // tables over it, which come in with it; the library's are made here too, its rows being final.
    context.copyInRowsMigratedBeside();
    int journalLeftOut = 0;
    const QString outbox = PersistedLearningOutboxEntry::entityName.toString();
    std::unique_ptr<store::TableFillBeside> outboxFill = store::TableFillBeside::start(context, outbox);
    context.withDeclaredIndexesSetAside(outbox, [&] {
        // The journal is most of the pass.
        journalLeftOut = stageLearningJournal(context, scope, std::max(1, batchSize), outboxFill.get(),
                                              [&advanced](double share) { advanced(0.2 + 0.75 * share); });
    });
    store::TableFillBeside::copyIntoLater(std::move(outboxFill), context);
    if (journalLeftOut == 0)
        targetRow.setMigrationStateRaw(MigrationState::complete);
    context.save();
    retireWhenTakenOver();
    return target.scope;
}

void LegacyScopeMigrator::stageLegacyStudyContent(store::ModelContext &context, const LocalDataScope &scope)
{
    legacy::stageLegacyStudyContent(context, scope.rawValue());
}

void LegacyScopeMigrator::adoptUnmigratedRows(store::ModelContext &context, const LocalDataScope &scope, int batchSize)
{
    const QString &scopeId = scope.rawValue();
    const int journalLeftOut = stageLearningJournal(context, scopeId, std::max(1, batchSize));
    stageLibraryForUpload(context, scopeId);
    legacy::stageLegacyStudyContent(context, scopeId);
    // As in the pass: journal records that do not read leave the scope to be staged again at the next open.
    const QLatin1StringView state = journalLeftOut == 0 ? MigrationState::complete : MigrationState::migrating;
    if (auto row = fetchFirst<PersistedLocalDataScope>(
            context, where<PersistedLocalDataScope>(PersistedLocalDataScope::Property::scopeId, scopeId))) {
        row.setMigrationStateRaw(state);
    } else {
        context.insert(initLocalDataScope(context.schema(), scopeId, m_now(), state, true).record());
    }
    context.save();
}

void checkLegacyStateMigrated(store::ModelContext &context, const std::optional<QString> &legacySyncStateFile)
{
    if (!legacyStateFileExists(legacySyncStateFile))
        return;
    try {
        const Document document = LegacySyncStateDecoder::readFile(*legacySyncStateFile);
        // A file the pass found corrupt stays, even when every account it could read was taken over.
        validateLegacyAccounts(document.accounts);
        for (const auto &[key, account] : document.accounts) {
            if (key.isEmpty() || !account.hasSyncState())
                continue;
            const auto row = scopeRow<PersistedSyncState>(context, LocalDataScope::account(key).rawValue());
            if (!row || !row.jsonMigrationComplete())
                return;
        }
        LegacySyncStateDecoder::retireFile(*legacySyncStateFile);
    } catch (const std::exception &error) {
        // Tried again at the next open.
        qCWarning(legacyImportLog) << "The earlier sync state stays in place:" << error.what();
    }
}

} // namespace tavrel::legacy

namespace tavrel {

std::unique_ptr<PersistenceS3Migrator> makeLegacyScopeMigrator()
{
    return std::make_unique<legacy::LegacyScopeMigrator>();
}

} // namespace tavrel
