#pragma once

// The earlier library's import under test: the scope-move store (ScopeMoveFixtures.h) with a
// temporary folder for the earlier sync-state file, writers of that file's JSON, and placeholder rows
// of the classes written before data scopes existed.

#include "LegacyImport/LegacyScopeMigrator.h"
#include "LegacyImport/LegacySyncStateDecoder.h"
#include "ScopeMoveFixtures.h"
#include "ScopeStampingFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

namespace tavrel::legacy_fixtures {

using namespace tavrel::persistence;

inline const QString placeholderScope = QStringLiteral("anonymous:unmigrated");

// An account of the earlier sync state that holds sync state (it was bootstrapped), with one pending
// change, one known revision and one media link.
inline nlohmann::json accountWithSyncState(int seed)
{
    const auto id = [seed](int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(seed * 100 + n, 12, 10, QLatin1Char('0')).toStdString(); };
    return {{"bootstrapped", true},
            {"cursor", "cursor-" + std::to_string(seed)},
            {"outbox",
             nlohmann::json::array({{{"clientMutationID", id(1)},
                                     {"entityKind", "deck"},
                                     {"entityID", id(2)},
                                     {"op", "upsert"},
                                     {"position", "3"},
                                     {"updatedAt", 700000000.5},
                                     {"content", {{"title", "Deck"}, {"parentId", id(3)}}},
                                     {"deferredForMedia", false}}})},
            {"revisions", {{"folder:" + id(4), 7}}},
            {"mediaAssetIDs", {{id(5), id(6)}}},
            {"lastSyncedAt", 0}};
}

// A row of any of the twelve placeholder classes, inserted with every required attribute filled from
// `seed`, the given id and its key in `scope`.
inline store::Record insertPlaceholderRow(store::ModelContext &context, QStringView entity, int seed, const QUuid &id,
                                          const QString &scope = placeholderScope)
{
    store::Record row = store::Record::create(context.schema(), entity);
    persistence::testing::fillRequiredAttributes(row, seed);
    row.set(u"scopeId", scope);
    if (row.entity().propertyIndex(u"id") >= 0)
        row.set(u"id", id);
    if (entity == u"PersistedDeckStudyPlan") {
        row.set(u"deckId", id);
        row.set(u"scopedKey", ScopedKeys::studyPlanKey(scope, id, std::nullopt));
    } else if (row.entity().propertyIndex(u"scopedKey") >= 0) {
        row.set(u"scopedKey", ScopedKeys::scopedKey(scope, id));
    }
    context.insert(row);
    return row;
}

// Members are public so that tables of cases can arrange a fixture from outside it.
class LegacyImportTest : public scope_fixtures::ScopeStoreTest {
public:
    using ScopeStoreTest::registryRow;

    QTemporaryDir legacyFolder;
    QString legacyFile = legacyFolder.filePath(QStringLiteral("TavrelSync/content-sync-state.v2.json"));

    void writeLegacyFile(const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(legacyFile).path()));
        QFile file(legacyFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void writeLegacyDocument(const nlohmann::json &accounts, const std::string &activeKey = {})
    {
        writeLegacyFile(QByteArray::fromStdString(nlohmann::json{{"accounts", accounts}, {"activeKey", activeKey}}.dump()));
    }
    [[nodiscard]] bool legacyFileRetired() const
    {
        return !QFile::exists(legacyFile) && QFile::exists(legacy::LegacySyncStateDecoder::retiredLocation(legacyFile));
    }

    store::Record placeholderRow(QStringView entity, int seed, const QString &scope = placeholderScope)
    {
        return insertPlaceholderRow(context, entity, seed, uuid(seed), scope);
    }
};

} // namespace tavrel::legacy_fixtures
