/*
 * Checks how study notes, blocks, card origins and activity events already in the store become
 * outbox rows, and which scopes and refused rows are left alone. The tests insert rows through the
 * fixture's helpers, save, run legacy::stageLegacyStudyContent for one scope, and read the outbox
 * back. The save before the call matters: hasChanges() afterwards then speaks for the staging
 * alone. Rows are found again by their scoped entity key, which joins scope, kind and id, so the
 * small numbers given to uuid() tie an expectation to the row it came from.
 */
#include "LegacyImport/LegacyImportSteps.h"

#include "CardContent/CardContentDocument.h"
#include "Foundation/Uuid.h"
#include "Persistence/Models/RecordLookup.h"
#include "Persistence/Models/ScopedKeys.h"

#include "ScopeMoveFixtures.h"

#include <nlohmann/json.hpp>

#include <map>

namespace tavrel::legacy_study_tests {

using namespace persistence;

namespace {

// Just the attachment id is set, as that is what makes a block depend on media; the other members
// keep their defaults.
ImageBlock legacyStudyImage(const QUuid &attachment)
{
    ImageBlock image;
    image.attachmentID = attachment;
    return image;
}

// The "anonymous:" prefix gives this scope a kind that staging accepts, unlike the "unmigrated"
// and "legacyAmbiguous:" scopes used further down.
const QString studyScope = QStringLiteral("anonymous:5d7c1a2e-8b3f-4e6a-9c0d-1f2e3a4b5c6d");

// The helpers fill in rows but do not call save themselves; each test does so once its data is
// complete.
class LegacyStudyContentStagingTest : public scope_fixtures::ScopeStoreTest {
protected:
    // Reads the outbox rows of one scope, keyed for lookup. emplace keeps the first row of a
    // repeated key, so the size counts distinct entities.
    std::map<QString, PersistedContentOutboxEntry> staged(const QString &scope = studyScope)
    {
        std::map<QString, PersistedContentOutboxEntry> rows;
        for (auto &row : fetchAll<PersistedContentOutboxEntry>(
                 context, where<PersistedContentOutboxEntry>(PersistedContentOutboxEntry::Property::scopeId, scope)))
            rows.emplace(row.scopedEntityKey(), row);
        return rows;
    }

    // Fixed to studyScope. A row in another scope needs its key from ScopedKeys directly.
    QString key(QStringView kind, int id) const { return ScopedKeys::scopedEntityKey(studyScope, kind, uuid(id)); }

    static nlohmann::json payloadOf(const PersistedContentOutboxEntry &row)
    {
        // A row without a payload is read as JSON null, on which contains() is false, instead of
        // making the parser throw on empty text.
        return nlohmann::json::parse(row.payloadData().value_or("null").toStdString());
    }

    // With an attachment the block becomes an image, without one a divider that needs no media.
    // The order key is set on the row and not in the content, so a staged payload that has it must
    // have taken it from the row.
    PersistedStudyNoteBlock studyBlock(int id, const PersistedStudyNote &note, const QString &orderKey,
                                       std::optional<QUuid> image = std::nullopt)
    {
        auto row = block(studyScope, id, note);
        row.setOrderKey(orderKey);
        const CardBlock content{uuid(id), image ? BlockKind::image(legacyStudyImage(*image)) : BlockKind::divider()};
        row.setPayloadData(QByteArray::fromStdString(nlohmann::json(content).dump()));
        return row;
    }

    PersistedStudyNoteCardOrigin origin(int card, int note, std::optional<int> blockId)
    {
        auto row = PersistedStudyNoteCardOrigin::create(schema);
        // Keyed by the card, not by the note or block, so the card's id is also the entity id
        // under which the origin is looked up in the outbox.
        row.setScopedKey(ScopedKeys::scopedKey(studyScope, uuid(card)));
        row.setScopeId(studyScope);
        row.setCardId(uuid(card));
        row.setNoteId(uuid(note));
        if (blockId)
            row.setBlockId(uuid(*blockId));
        row.setCreatedAt(now);
        return insert(row);
    }

    // An outbox row that has already been refused with the given code. Its mutation id is derived
    // from the id (1 gives uuid(901)) and its generation is always 3, so a test can tell which of
    // the two a revival replaces.
    PersistedContentOutboxEntry refusedRow(int id, const QString &code)
    {
        auto row = PersistedContentOutboxEntry::create(schema);
        row.setScopedEntityKey(key(u"deck", id));
        row.setScopeId(studyScope);
        row.setClientMutationId(uuid(900 + id));
        row.setKind(QStringLiteral("deck"));
        row.setEntityId(uuid(id));
        row.setOp(QStringLiteral("upsert"));
        row.setPosition(QString());
        row.setUpdatedAt(now);
        row.setDeferredForMedia(false);
        row.setDirtyGeneration(3);
        row.setTerminalCode(code);
        return insert(row);
    }
};

TEST_F(LegacyStudyContentStagingTest, StudyContentWithoutOutboxRowOrRevisionIsStagedOnce)
{
    auto filed = studyNote(studyScope, 1);
    filed.setFolderId(uuid(50));
    filed.setTagsData(R"([{"name":"Bio","normalizedName":"bio"}])");
    filed.setPropertiesData(R"({"status":"inProgress","course":"Cells"})");
    auto loose = studyNote(studyScope, 2);
    studyBlock(10, filed, QStringLiteral("a0"), uuid(77));
    studyBlock(11, filed, QStringLiteral("a1"));
    studyBlock(12, filed, QStringLiteral("a10")); // not a valid key: never staged
    origin(20, 1, 10);
    origin(21, 1, std::nullopt);
    // The recorded revision stands for a copy the server already holds, so origin 21 needs no
    // outbox row.
    insert(initKnownRevision(schema, studyScope, QStringLiteral("studyNoteCardOrigin"), uuid(21), 2, false));
    ActivityEvent activity{uuid(30), ActivityEvent::Kind::streak, QStringLiteral("7 days"), QString(), now, 7};
    insert(initActivityEvent(schema, activity, studyScope));
    studyNote(QStringLiteral("account:other"), 3);
    context.save();

    legacy::stageLegacyStudyContent(context, studyScope);
    EXPECT_FALSE(context.hasChanges()); // saved
    const auto rows = staged();
    // Notes 1 and 2, blocks 10 and 11, origin 20 and activity 30 make six. Block 12, origin 21 and
    // the other account's note 3 are left out.
    ASSERT_EQ(rows.size(), 6u);

    const auto &note = rows.at(key(u"studyNote", 1));
    EXPECT_EQ(note.parentId(), uuid(50));
    EXPECT_EQ(note.position(), QString());
    const auto notePayload = payloadOf(note);
    EXPECT_FALSE(notePayload.contains("title"));
    // The note stores tags and properties as JSON bytes; the payload must hold them as JSON
    // values, not as quoted text. Comparing parsed values also leaves the order of object members
    // open.
    EXPECT_EQ(notePayload["tags"], nlohmann::json::parse(R"([{"name":"Bio","normalizedName":"bio"}])"));
    EXPECT_EQ(notePayload["properties"], nlohmann::json::parse(R"({"status":"inProgress","course":"Cells"})"));
    EXPECT_EQ(notePayload["folderID"], uuidUpperText(uuid(50)).toStdString());
    EXPECT_FALSE(rows.at(key(u"studyNote", 2)).parentId());
    // A note without a folder omits the member. A null value would not do, since contains() is
    // true for it.
    EXPECT_FALSE(payloadOf(rows.at(key(u"studyNote", 2))).contains("folderID"));

    const auto &image = rows.at(key(u"studyNoteBlock", 10));
    // The image's attachment makes the row wait for its media; the divider in block 11 has nothing
    // to wait for.
    EXPECT_TRUE(image.deferredForMedia());
    EXPECT_EQ(image.position(), QStringLiteral("a0"));
    EXPECT_EQ(image.parentId(), uuid(1));
    EXPECT_EQ(payloadOf(image)["orderKey"], "a0");
    EXPECT_FALSE(rows.at(key(u"studyNoteBlock", 11)).deferredForMedia());
    EXPECT_FALSE(rows.contains(key(u"studyNoteBlock", 12)));

    const auto &fromBlock = rows.at(key(u"studyNoteCardOrigin", 20));
    // An origin has no parent in the outbox, although it belongs to a note; its links travel in
    // the payload.
    EXPECT_FALSE(fromBlock.parentId());
    EXPECT_EQ(payloadOf(fromBlock)["blockID"], uuidUpperText(uuid(10)).toStdString());
    EXPECT_FALSE(rows.contains(key(u"studyNoteCardOrigin", 21))); // the server has it

    EXPECT_EQ(payloadOf(rows.at(key(u"activityEvent", 30)))["kind"], "streak");

    // Notes, then blocks, then origins, then activity.
    EXPECT_LT(rows.at(key(u"studyNote", 2)).dirtyGeneration(), image.dirtyGeneration());
    // Each comparison pairs a row of one kind with a row of the next. The order among rows of the
    // same kind is not checked.
    EXPECT_LT(rows.at(key(u"studyNoteBlock", 11)).dirtyGeneration(), fromBlock.dirtyGeneration());
    EXPECT_LT(fromBlock.dirtyGeneration(), rows.at(key(u"activityEvent", 30)).dirtyGeneration());
    EXPECT_TRUE(staged(QStringLiteral("account:other")).empty());

    // Nothing to stage or revive: no change, no save.
    legacy::stageLegacyStudyContent(context, studyScope);
    EXPECT_FALSE(context.hasChanges());
    // The outbox rows of the first run now hold their entities back, so a repeated run adds none.
    EXPECT_EQ(staged().size(), rows.size());
}

TEST_F(LegacyStudyContentStagingTest, RowsRefusedForAnUnknownKindAreSentAgain)
{
    auto unknown = refusedRow(1, QStringLiteral("unknown_entity_kind"));
    auto conflicted = refusedRow(2, QStringLiteral("conflict"));
    // Both issues carry the same code, while the outbox rows differ. Issue 2 must survive, which
    // shows that the row's own terminal code decides and not the code of the issue.
    for (int id : {1, 2})
        insert(initSyncIssue(schema, studyScope, uuid(800 + id), QStringLiteral("deck"), uuid(id),
                             QStringLiteral("unknown_entity_kind"), QStringLiteral("m"), now));
    context.save();
    const auto conflictedBefore = conflicted.values();
    const auto issues = [&](int id) {
        return context.count(PersistedSyncIssue::entityName.toString(),
                              store::Predicate::equals(QStringLiteral("scopedEntityKey"), key(u"deck", id)));
    };

    legacy::stageLegacyStudyContent(context, studyScope);
    EXPECT_FALSE(context.hasChanges()); // saved although nothing was staged
    EXPECT_FALSE(unknown.terminalCode());
    // A revived row gets a new mutation id in place of uuid(901), loses its refusal and its issue,
    // and keeps its generation of 3.
    EXPECT_NE(unknown.clientMutationId(), uuid(901));
    EXPECT_EQ(unknown.dirtyGeneration(), 3);
    EXPECT_EQ(issues(1), 0);
    // All values are compared with the snapshot, so any change to the conflicted row would show.
    EXPECT_EQ(conflicted.values(), conflictedBefore);
    EXPECT_EQ(issues(2), 1);
}

TEST_F(LegacyStudyContentStagingTest, AScopeOfNoKnownKindIsNotTouched)
{
    const QString placeholder = QStringLiteral("unmigrated");
    auto note = studyNote(placeholder, 1);
    context.save();
    legacy::stageLegacyStudyContent(context, placeholder);
    EXPECT_FALSE(context.hasChanges());
    // Counted without a predicate, so a row staged under a different scope would be noticed too.
    EXPECT_EQ(context.count(PersistedContentOutboxEntry::entityName.toString()), 0);
}

// Rows awaiting their owner's decision wait in their scope, study content and activity too; the adoption
// that decides it stages them.
TEST_F(LegacyStudyContentStagingTest, AScopeAwaitingItsOwnersDecisionStagesNothing)
{
    const QString ambiguous = QStringLiteral("legacyAmbiguous:00000000-0000-4000-8000-0000000000a1");
    studyNote(ambiguous, 1);
    ActivityEvent activity{uuid(30), ActivityEvent::Kind::streak, QStringLiteral("7 days"), QString(), now, 7};
    insert(initActivityEvent(schema, activity, ambiguous));
    auto refused = refusedRow(2, QStringLiteral("unknown_kind"));
    // refusedRow() builds for studyScope. The scope and the key that contains it have to be
    // changed together, or the row would contradict itself.
    refused.setScopeId(ambiguous);
    refused.setScopedEntityKey(ScopedKeys::scopedEntityKey(ambiguous, u"deck", uuid(2)));
    context.save();
    const auto refusedBefore = refused.values();

    legacy::stageLegacyStudyContent(context, ambiguous);
    EXPECT_FALSE(context.hasChanges());
    EXPECT_EQ(context.count(PersistedContentOutboxEntry::entityName.toString()), 1); // the refused row only
    EXPECT_EQ(refused.values(), refusedBefore);
}

} // namespace

} // namespace tavrel::legacy_study_tests
