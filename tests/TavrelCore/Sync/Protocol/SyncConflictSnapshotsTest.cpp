#include "Foundation/DecodingError.h"
#include "Foundation/Error.h"
#include "Sync/Protocol/SyncConflictSnapshots.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace tavrel;

namespace {

const QUuid entity = QUuid::fromString(QStringLiteral("5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88"));
const QUuid mutation = QUuid::fromString(QStringLiteral("0F0E0D0C-0B0A-4908-8706-050403020100"));
const QDateTime kConflictAt = QDateTime::fromMSecsSinceEpoch(1'772'352'930'250, QTimeZone::utc());

TEST(SyncConflictSnapshots, AbsentOptionalsAreLeftOutAndBothSidesReadBack)
{
    const SyncLocalMutationSnapshot bare{QStringLiteral("delete"), QStringLiteral("card"), entity, std::nullopt,
                                         std::nullopt, QStringLiteral("3"), std::nullopt, mutation, kConflictAt};
    EXPECT_EQ(encodeSyncSnapshot(bare),
              QByteArray(R"({"clientMutationID":"0F0E0D0C-0B0A-4908-8706-050403020100","entityID":)"
                         R"("5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88","kind":"card","op":"delete","position":"3",)"
                         R"("updatedAt":"2026-03-01T08:15:30.250Z"})"));
    SyncLocalMutationSnapshot full = bare;
    full.payload = JSONValue::object({{"x", JSONValue::integer(1)}});
    full.parentID = mutation;
    full.baseRevision = std::int64_t(1) << 40;
    for (const auto &snapshot : {bare, full}) {
        EXPECT_EQ(decodeLocalMutationSnapshot(encodeSyncSnapshot(snapshot)), snapshot);
    }

    const SyncRemoteSnapshot remote{QStringLiteral("deck"), entity, 7, JSONValue::array({}), std::nullopt,
                                    QStringLiteral("a0"), kConflictAt, std::nullopt};
    EXPECT_EQ(decodeRemoteSnapshot(encodeSyncSnapshot(remote)), remote);
    const SyncRemoteSnapshot minimal{QStringLiteral("deck"), entity, 7, {}, {}, {}, {}, {}};
    EXPECT_EQ(encodeSyncSnapshot(minimal),
              QByteArray(R"({"entityID":"5E1B6C2A-0B7F-4E57-9D6A-3C2F1B0A9E88","kind":"deck","serverRevision":7})"));
}

TEST(SyncConflictSnapshots, ReadingAcceptsLowerCaseIdsAndWholeSecondsAndRefusesBrokenSides)
{
    const auto lenient = decodeLocalMutationSnapshot(
        R"({"op":"upsert","kind":"deck","entityID":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","payload":null,)"
        R"("position":"","clientMutationID":"0f0e0d0c-0b0a-4908-8706-050403020100","updatedAt":"2026-03-01T08:15:30Z"})");
    EXPECT_EQ(lenient.entityID, entity);
    EXPECT_EQ(lenient.payload, std::nullopt);
    EXPECT_EQ(lenient.updatedAt, kConflictAt.addMSecs(-250));

    const char *broken[] = {
        "not json",
        "[]",
        R"({"op":"upsert","kind":"deck","entityID":"x","position":"","clientMutationID":"0f0e0d0c-0b0a-4908-8706-050403020100","updatedAt":"2026-03-01T08:15:30Z"})",
        R"({"op":"upsert","kind":"deck","entityID":"5e1b6c2a-0b7f-4e57-9d6a-3c2f1b0a9e88","position":"","clientMutationID":"0f0e0d0c-0b0a-4908-8706-050403020100"})",
    };
    for (const char *text : broken) {
        SCOPED_TRACE(text);
        EXPECT_THROW((void)decodeLocalMutationSnapshot(text), DecodingError);
    }

    SyncLocalMutationSnapshot unwritable{QStringLiteral("upsert"), QString(QChar(0xD800)), entity, std::nullopt,
                                         std::nullopt, QString(), std::nullopt, mutation, kConflictAt};
    EXPECT_THROW((void)encodeSyncSnapshot(unwritable), EncodingError);
}

} // namespace
