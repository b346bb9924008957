#include "Sync/Protocol/ContentRecordPayloads.h"
#include "Sync/Protocol/ContentSyncMapper.h"
#include "Sync/Protocol/StudyContentSyncPayloads.h"

#include "CardContent/JSONValueCoding.h"
#include "Library/LibraryRecords.h"
#include "Notes/StudyNoteRecords.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

const QUuid studyPayloadNoteID(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000401"));
const QUuid studyPayloadBlockID(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000402"));
const QUuid studyPayloadCardID(QStringLiteral("0a0b0c0d-0000-4000-8000-000000000403"));
const QDateTime studyPayloadAt = QDateTime::fromMSecsSinceEpoch(1'709'283'907'250, QTimeZone::utc());

JSONValue studyPayloadJSON(const std::string &text)
{
    return JSONValue::fromJSONText(text);
}

TEST(StudyContentSyncPayloads, ANoteTravelsWithoutTitleAndOptionalFolder)
{
    StudyNote note;
    note.id = studyPayloadNoteID;
    note.title = QStringLiteral("Kinetics");
    note.properties.status = StudyNoteStatus::inProgress;
    note.createdAt = studyPayloadAt;
    note.metadataUpdatedAt = studyPayloadAt;
    const JSONValue payload = ContentSyncMapper::studyNotePayload(note);
    EXPECT_EQ(payload, studyPayloadJSON(R"({"schemaVersion": 1, "id": "0A0B0C0D-0000-4000-8000-000000000401",
        "linkedDeckIDs": [], "tags": [], "properties": {"status": "inProgress"},
        "createdAt": "2024-03-01T09:05:07.250Z", "metadataUpdatedAt": "2024-03-01T09:05:07.250Z"})"));

    const auto read = ContentSyncMapper::decodeStudyNote(payload);
    ASSERT_TRUE(read);
    StudyNote expected = note;
    expected.title = QString();
    EXPECT_EQ(read->makeNote(), expected);

    note.folderID = studyPayloadBlockID;
    note.linkedDeckIDs = {studyPayloadCardID};
    note.tags = {StudyNoteTag{QStringLiteral("Rates"), QStringLiteral("Not Normalised")}};
    expected = note;
    expected.title = QString();
    EXPECT_EQ(ContentSyncMapper::decodeStudyNote(ContentSyncMapper::studyNotePayload(note))->makeNote(), expected);
}

TEST(StudyContentSyncPayloads, ANoteRecordThatLacksARequiredPartDoesNotRead)
{
    const std::string base = R"("schemaVersion": 7, "id": "0a0b0c0d-0000-4000-8000-000000000401",
        "createdAt": "2024-03-01T09:05:07Z", "metadataUpdatedAt": "2024-03-01T09:05:07.250Z")";
    // Lower-case ids, a whole-second instant, an unknown key, a null folder and version 7 all read.
    const auto read = ContentSyncMapper::decodeStudyNote(studyPayloadJSON(
        "{" + base + R"(, "folderID": null, "linkedDeckIDs": [], "tags": [], "properties": {"status": "new"},
        "extra": true})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->schemaVersion, 7);
    EXPECT_EQ(read->id, studyPayloadNoteID);
    EXPECT_FALSE(read->folderID);
    EXPECT_EQ(read->createdAt, QDateTime::fromSecsSinceEpoch(1'709'283'907, QTimeZone::utc()));

    for (const char *rest : {
             R"("tags": [], "properties": {"status": "new"})",
             R"("linkedDeckIDs": [], "properties": {"status": "new"})",
             R"("linkedDeckIDs": [], "tags": [], "properties": {})",
             R"("linkedDeckIDs": [], "tags": [], "properties": {"status": "new", "kind": "essay"})",
             R"("linkedDeckIDs": [], "tags": [{"name": "a"}], "properties": {"status": "new"})",
             R"("linkedDeckIDs": ["deck"], "tags": [], "properties": {"status": "new"})",
         }) {
        std::string text = "{" + std::string(rest) + ", " + base + "}";
        EXPECT_FALSE(ContentSyncMapper::decodeStudyNote(studyPayloadJSON(text))) << rest;
    }
    std::string fractionalVersion = "{" + base + R"(, "linkedDeckIDs": [], "tags": [], "properties": {"status": "new"}})";
    fractionalVersion.replace(fractionalVersion.find("7"), 1, "1.5");
    EXPECT_FALSE(ContentSyncMapper::decodeStudyNote(studyPayloadJSON(fractionalVersion)));
    EXPECT_FALSE(ContentSyncMapper::decodeStudyNote(std::nullopt));
}

TEST(StudyContentSyncPayloads, ABlockIsMadeOnlyWithAValidKeyAndItsOwnId)
{
    const CardBlock content{studyPayloadBlockID, BlockKind::divider()};
    const StudyNoteBlock block{studyPayloadNoteID, FractionalOrderKey::validated(u"a0"), content, studyPayloadAt};
    const JSONValue payload = ContentSyncMapper::studyNoteBlockPayload(block);
    const auto read = ContentSyncMapper::decodeStudyNoteBlock(payload);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, studyPayloadBlockID);
    EXPECT_EQ(read->makeBlock(), block);

    for (const char *key : {"", "a", "a10", "A00000000000000000000000000"}) {
        StudyNoteBlockSyncPayload record = *read;
        record.orderKey = QString::fromLatin1(key);
        // The key is not checked when the record reads, only when the block is made.
        EXPECT_EQ(ContentSyncMapper::decodeStudyNoteBlock(JSONValue::encoding(record)), record) << key;
        EXPECT_FALSE(record.makeBlock()) << key;
    }
    StudyNoteBlockSyncPayload otherBlock = *read;
    otherBlock.id = studyPayloadCardID;
    EXPECT_FALSE(otherBlock.makeBlock());
}

TEST(StudyContentSyncPayloads, OriginsAndActivityEntriesLeaveOutWhatTheyLack)
{
    StudyNoteCardOrigin origin{studyPayloadCardID, studyPayloadNoteID, std::nullopt, studyPayloadAt};
    const JSONValue originPayload = ContentSyncMapper::studyNoteCardOriginPayload(origin);
    EXPECT_EQ(originPayload.member(QStringLiteral("blockID")), nullptr);
    EXPECT_EQ(originPayload.member(QStringLiteral("id")), nullptr);
    EXPECT_EQ(ContentSyncMapper::decodeStudyNoteCardOrigin(originPayload)->makeOrigin(), origin);
    origin.blockID = studyPayloadBlockID;
    EXPECT_EQ(ContentSyncMapper::decodeStudyNoteCardOrigin(ContentSyncMapper::studyNoteCardOriginPayload(origin))
                  ->makeOrigin(),
              origin);

    ActivityEvent event;
    event.id = studyPayloadNoteID;
    event.kind = ActivityEvent::Kind::streak;
    event.title = QStringLiteral("7 days");
    event.date = studyPayloadAt;
    event.count = 0;
    const JSONValue eventPayload = ContentSyncMapper::activityEventPayload(event);
    EXPECT_EQ(*eventPayload.member(QStringLiteral("count")), JSONValue::integer(0));
    EXPECT_EQ(ContentSyncMapper::decodeActivityEvent(eventPayload)->makeEvent(), event);
    event.count.reset();
    EXPECT_EQ(ContentSyncMapper::activityEventPayload(event).member(QStringLiteral("count")), nullptr);

    const auto unknownKind = ContentSyncMapper::decodeActivityEvent(studyPayloadJSON(R"({"schemaVersion": 1,
        "id": "0a0b0c0d-0000-4000-8000-000000000401", "kind": "levelUp", "title": "t", "detail": "",
        "date": "2024-03-01T09:05:07.250Z"})"));
    ASSERT_TRUE(unknownKind);
    EXPECT_EQ(unknownKind->kind, QStringLiteral("levelUp"));
    EXPECT_EQ(unknownKind->makeEvent().kind, ActivityEvent::Kind::reviewed);
    EXPECT_FALSE(ContentSyncMapper::decodeActivityEvent(studyPayloadJSON(R"({"schemaVersion": 1,
        "id": "0a0b0c0d-0000-4000-8000-000000000401", "kind": "streak", "title": "t", "detail": "",
        "date": "yesterday"})")));
}

} // namespace
} // namespace tavrel
