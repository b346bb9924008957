/*
 * Pins down what each persisted schema version contains, so that an accidental change to a
 * released version fails a test. One test compares the ordered record names, identifier and built
 * schema of the versions in allSchemaVersions. The other two turn entity descriptions into one
 * line of text with shapeText and compare it with literal strings, for older versions and for the
 * current one. Property types, relationship targets and delete rules are not part of that text, so
 * a few of the latter two are asserted separately. Several checks index a model list by position
 * and so depend on its order.
 */
#include "Persistence/Schema/SchemaVersions.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace tavrel;
using namespace tavrel::persistence;

namespace {

// Keeps list order and duplicates, so comparing the result with an expected list also catches a
// reordered or repeated entity.
QStringList namesOf(const std::vector<store::EntityDescription> &models)
{
    QStringList names;
    for (const auto &entity : models)
        names << entity.name;
    return names;
}

// "name" plus "!" when unique, "?" when optional, "=<default>" for a constant default.
QString shapeText(const store::EntityDescription &entity)
{
    // One word per property, in declaration order, so a moved property changes the text just as a
    // renamed one does. The markers follow the name in a fixed order: a unique property with a
    // generated default reads "scopedKey!=*".
    QStringList parts;
    for (const auto &p : entity.properties) {
        QString part = p.name;
        if (p.isUnique)
            part += u'!';
        // An optional relationship gets no "?", so "folder" in a deck's shape says nothing about
        // whether the link may be absent.
        if (p.isOptional && !p.isRelationship())
            part += u'?';
        // A string constant is printed as it is, as in "scopeId=anonymous:unmigrated". A constant
        // of another type becomes "=<value>", so a change from one such value to another goes
        // unnoticed here. A generated default has no fixed text to compare and is printed as "=*".
        if (p.defaultValue.constant) {
            const QString *text = p.defaultValue.constant->getIf<QString>();
            part += u'=' + (text ? *text : QStringLiteral("<value>"));
        }
        else if (p.defaultValue.generator)
            part += QStringLiteral("=*");
        parts << part;
    }
    return parts.join(u' ');
}

// Expected names for 1.0.0, 2.0.0 and 2.1.0, which differ in shapes but not in record types.
// Position counts: index 7, PersistedActivityEvent, is used by a later check.
const QStringList twelve = {
    "PersistedFolder",        "PersistedDeck",          "PersistedFlashcard",
    "PersistedReviewState",   "PersistedReviewEventRecord", "PersistedPracticeAttemptRecord",
    "PersistedDailyGoal",     "PersistedActivityEvent", "PersistedDeckStudyPlan",
    "PersistedPersonalCalendarEvent", "PersistedClassSchedule", "PersistedClassScheduleException"};

// The 29 names of 4.0.0, from which the lists for 3.0.0 and for 5.0.0 onwards are derived. An edit
// here therefore shifts the expectation of all those versions, and index 18 must remain
// PersistedSyncState for the check that ends the first test.
const QStringList baseV4 = {
    "PersistedFolder", "PersistedDeck", "PersistedFlashcard", "PersistedReviewState", "PersistedReviewEventRecord",
    "PersistedPracticeAttemptRecord", "PersistedSchedulerPolicyEventRecord", "PersistedDailyGoal",
    "PersistedActivityEvent", "PersistedDeckStudyPlan", "PersistedPersonalCalendarEvent", "PersistedClassSchedule",
    "PersistedClassScheduleException", "PersistedLocalDataScope", "PersistedNote", "PersistedContentOutboxEntry",
    "PersistedLearningOutboxEntry", "PersistedIncomingSyncEnvelope", "PersistedSyncState", "PersistedKnownRevision",
    "PersistedSyncConflict", "PersistedSyncIssue", "PersistedSyncRecoveryCopy", "PersistedInstallationClock",
    "PersistedMediaSyncMetadata", "PersistedRetiredMemoryUnit", "PersistedUserSettings", "PersistedStateCheckpoint",
    "PersistedDeckInstallation"};

TEST(SchemaVersionsTest, EveryVersionListsItsRecordTypesInOrder)
{
    // 3.0.0 has no issue or recovery copy records, and it lists the conflict record last instead
    // of in the middle. That is why the conflict name is removed and then appended again.
    QStringList v3 = baseV4;
    v3.removeAll("PersistedSyncConflict");
    v3.removeAll("PersistedSyncIssue");
    v3.removeAll("PersistedSyncRecoveryCopy");
    v3 << "PersistedSyncConflict";
    const QStringList notes = {"PersistedStudyNote", "PersistedStudyNoteBlock"};
    // From here the lists only grow at the end: 7.0.0 adds the card origin after the two note
    // types, 8.0.0 the media record, and 11.0.0 the account deletion.
    const QStringList v7 = baseV4 + notes + QStringList{"PersistedStudyNoteCardOrigin"};
    const QStringList v8 = v7 + QStringList{"PersistedMediaRecord"};
    const struct {
        SchemaVersionName version;
        const char *text;
        QStringList names;
    } cases[] = {
        {SchemaVersionName::v1, "1.0.0", twelve},     {SchemaVersionName::v2, "2.0.0", twelve},
        {SchemaVersionName::v2_1, "2.1.0", twelve},   {SchemaVersionName::v3, "3.0.0", v3},
        {SchemaVersionName::v4, "4.0.0", baseV4},     {SchemaVersionName::v5, "5.0.0", baseV4 + notes},
        {SchemaVersionName::v6, "6.0.0", baseV4 + notes}, {SchemaVersionName::v7, "7.0.0", v7},
        {SchemaVersionName::v8, "8.0.0", v8},         {SchemaVersionName::v9, "9.0.0", v8},
        {SchemaVersionName::v10, "10.0.0", v8},
        {SchemaVersionName::v11, "11.0.0", v8 + QStringList{"PersistedAccountDeletion"}},
        {SchemaVersionName::v12, "12.0.0", v8 + QStringList{"PersistedAccountDeletion"}},
        {SchemaVersionName::v13, "13.0.0", v8 + QStringList{"PersistedAccountDeletion"}},
    };
    // Must stop the test on a mismatch, because the loop uses the index of this table to read
    // allSchemaVersions.
    ASSERT_EQ(std::size(cases), allSchemaVersions.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.text);
        // The table order is also the expected order of allSchemaVersions, with 2.1.0 between
        // 2.0.0 and 3.0.0.
        EXPECT_EQ(allSchemaVersions[i], c.version);
        EXPECT_EQ(versionIdentifier(c.version).text(), QString::fromLatin1(c.text));
        EXPECT_EQ(namesOf(models(c.version)), c.names);
        // Built once and valid: every relationship resolves inside its version.
        ASSERT_TRUE(schemaOf(c.version));
        // Two calls have to yield the same address; a schema rebuilt on each call would give two
        // different ones.
        EXPECT_EQ(schemaOf(c.version).get(), schemaOf(c.version).get());
        EXPECT_EQ(schemaOf(c.version)->version(), versionIdentifier(c.version));
    }
    // 29 names less three removed plus one appended. removeAll leaves the list unchanged when a
    // name does not match, so a misspelt name above would show up as a larger count.
    EXPECT_EQ(v3.size(), 27);
    EXPECT_EQ(currentSchemaVersion, SchemaVersionName::v13);
    // Index 18 of the 4.0.0 list is PersistedSyncState, whose shape is still the one
    // TavrelSchemaV9 describes.
    EXPECT_EQ(shapeText(models(SchemaVersionName::v4)[18]), shapeText(TavrelSchemaV9::PersistedSyncState()));
}

// Returns a reference into the given vector. When the vector is a temporary, the reference lasts
// only until the end of the full expression, so callers use it at once or copy the entity.
const store::EntityDescription &entityNamed(const std::vector<store::EntityDescription> &models, QStringView name)
{
    // Static so that a failed lookup still has something valid to refer to. ADD_FAILURE does not
    // stop the test, so the caller goes on with this empty description.
    static const store::EntityDescription none;
    for (const auto &entity : models) {
        if (entity.name == name)
            return entity;
    }
    ADD_FAILURE() << name.toString().toStdString();
    return none;
}

TEST(SchemaVersionsTest, FrozenShapesAreThoseEachVersionWrote)
{
    // Some rows call a version's entity function directly, others look the entity up in the
    // version's model list. The entity is held by value, so it outlives the temporary list it may
    // come from.
    const struct {
        const char *name;
        store::EntityDescription entity;
        const char *shape;
    } cases[] = {
        {"1.0.0 folder", TavrelSchemaV1::PersistedFolder(), "id! parentId? order name symbolName accentRaw decks"},
        {"2.0.0 deck", TavrelSchemaV2::PersistedDeck(),
         "id! folderId? order title subtitle symbolName accentRaw domainContractVersion? schedulerAlgorithmRaw? "
         "schedulerAlgorithmVersion? archivedAt? folder cards"},
        {"2.0.0 card", TavrelSchemaV2::PersistedFlashcard(),
         "id! deckId order typeRaw frontData backData documentData? optionsData domainContractVersion? noteId? "
         "templateOrdinal? directionRaw? tagsData? memoryUnitId? schedulerStateData? deck reviewState"},
        {"2.0.0 review state", TavrelSchemaV2::PersistedReviewState(),
         "repetitions intervalDays easeFactor lapses lastReviewedAt? dueDate? card"},
        {"2.0.0 review event", TavrelSchemaV2::PersistedReviewEventRecord(), "id! memoryUnitId occurredAt payloadData"},
        {"2.0.0 goal", TavrelSchemaV2::PersistedDailyGoal(), "target completed"},
        {"2.0.0 plan", TavrelSchemaV2::PersistedDeckStudyPlan(), "deckId! scopeKindRaw? payloadData"},
        {"2.0.0 exception", TavrelSchemaV2::PersistedClassScheduleException(),
         "id! scheduleId originalDateISO kindRaw newDateISO? newStartTimeISO? newEndTimeISO? baseRevision? "
         "serverRevision? clientUpdatedAt serverModifiedAt? deletedAt?"},
        {"2.1.0 folder", entityNamed(TavrelSchemaV2_1::models(), u"PersistedFolder"),
         "scopedKey= scopeId=anonymous:unmigrated id parentId? order name symbolName accentRaw archivedAt? decks"},
        {"2.1.0 goal", entityNamed(TavrelSchemaV2_1::models(), u"PersistedDailyGoal"),
         "scopeId=anonymous:unmigrated target completed"},
        {"2.1.0 practice attempt", entityNamed(TavrelSchemaV2_1::models(), u"PersistedPracticeAttemptRecord"),
         "scopedKey= scopeId=anonymous:unmigrated id memoryUnitId occurredAt payloadData"},
        {"3.0.0 conflict", TavrelSchemaV3::PersistedSyncConflict(),
         "scopedEntityKey! scopeId kind entityId serverRevision message createdAt"},
        {"5.0.0 note", TavrelSchemaV5::PersistedStudyNote(),
         "scopedKey! scopeId id title folderId? linkedDeckIdsData? createdAt metadataUpdatedAt blocks"},
        {"6.0.0 note", TavrelSchemaV6::PersistedStudyNote(),
         "scopedKey! scopeId id folderId? linkedDeckIdsData? createdAt metadataUpdatedAt blocks"},
        {"6.0.0 block", TavrelSchemaV6::PersistedStudyNoteBlock(),
         "scopedKey! scopeId id noteId orderKey blockType payloadData updatedAt note"},
        {"8.0.0 outbox", TavrelSchemaV8::PersistedContentOutboxEntry(),
         "scopedEntityKey! scopeId clientMutationId kind entityId op parentId? position updatedAt payloadData? "
         "deferredForMedia dirtyGeneration terminalCode?"},
        {"8.0.0 known revision", TavrelSchemaV8::PersistedKnownRevision(),
         "scopedEntityKey! scopeId kind entityId revision seenInBootstrap"},
        {"9.0.0 sync state", TavrelSchemaV9::PersistedSyncState(),
         "scopeId! cursor? snapshotId? nextSnapshotPageToken? bootstrapCoveredKindsData? bootstrapComplete "
         "dirtyGeneration lastSyncedAt? nextAllowedAt? needsUpgrade jsonMigrationComplete"},
        {"11.0.0 journal", TavrelSchemaV11::PersistedIncomingSyncEnvelope(),
         "scopedDeliveryKey! scopeId deliveryKey orderIndex rawEnvelopeData kind compatibilityRaw statusRaw receivedAt "
         "appliedAt?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shapeText(c.entity), QString::fromLatin1(c.shape));
    }
    // Every version that lists the journal before 12.0.0 lists it without its entity, 12.0.0 without
    // its envelope's length.
    for (const SchemaVersionName version : allSchemaVersions) {
        // The journal gained a property in each of these two versions, so they are compared on
        // their own below.
        if (version == SchemaVersionName::v12 || version == SchemaVersionName::v13)
            continue;
        for (const auto &entity : models(version)) {
            // Filters by name instead of calling entityNamed, which would report a failure for
            // 1.0.0, 2.0.0 and 2.1.0, where the journal is not listed.
            if (entity.name == u"PersistedIncomingSyncEnvelope") {
                EXPECT_EQ(shapeText(entity), shapeText(TavrelSchemaV11::PersistedIncomingSyncEnvelope()))
                    << versionIdentifier(version).text().toStdString();
            }
        }
    }
    // The new property is optional and comes last, so the expected text is the older shape plus
    // one word. The leading space matches the separator that shapeText puts between properties.
    EXPECT_EQ(shapeText(entityNamed(models(SchemaVersionName::v12), u"PersistedIncomingSyncEnvelope")),
              shapeText(TavrelSchemaV11::PersistedIncomingSyncEnvelope()) + QStringLiteral(" entityId?"));
    EXPECT_EQ(shapeText(TavrelSchemaV12::PersistedIncomingSyncEnvelope()),
              shapeText(TavrelSchemaV11::PersistedIncomingSyncEnvelope()) + QStringLiteral(" entityId?"));
    // Builds on the 12.0.0 shape, so the current journal ends in "entityId? rawEnvelopeLength?".
    EXPECT_EQ(shapeText(entityNamed(models(SchemaVersionName::v13), u"PersistedIncomingSyncEnvelope")),
              shapeText(TavrelSchemaV12::PersistedIncomingSyncEnvelope()) + QStringLiteral(" rawEnvelopeLength?"));
    // Relationships keep their targets, inverses and delete rules.
    const auto folder = TavrelSchemaV1::PersistedFolder();
    // The last property of the folder is "decks", as its shape above shows; appending a property
    // after it would make these three checks look at the wrong one.
    EXPECT_EQ(folder.properties.back().target, "PersistedDeck");
    EXPECT_EQ(folder.properties.back().inverse, "folder");
    EXPECT_EQ(folder.properties.back().deleteRule, store::DeleteRule::cascade);
    // 1.0.0 lists the 2.0.0 shapes of the eight non-library types.
    const auto v1 = models(SchemaVersionName::v1);
    // Index 7 is PersistedActivityEvent, taken as a sample of those eight types.
    EXPECT_EQ(shapeText(v1[7]), shapeText(TavrelSchemaV2::PersistedActivityEvent()));
}

// Reads the shapes through currentSchemaVersion, so a new current version that alters one of these
// four rows fails until the strings are changed deliberately. Unlike in 2.1.0, scopedKey is now
// unique and has a generated default; the review state has no scopedKey at all.
TEST(SchemaVersionsTest, TheCurrentLibraryRowsAreTheStoredFormat)
{
    const auto current = models(currentSchemaVersion);
    const struct {
        const char16_t *entity;
        const char *shape;
    } cases[] = {
        {u"PersistedFolder",
         "scopedKey!=* scopeId=anonymous:unmigrated id parentId? order name symbolName accentRaw archivedAt? decks"},
        {u"PersistedDeck",
         "scopedKey!=* scopeId=anonymous:unmigrated id folderId? order title subtitle symbolName accentRaw "
         "domainContractVersion? schedulerAlgorithmRaw? schedulerAlgorithmVersion? archivedAt? folder cards"},
        {u"PersistedFlashcard",
         "scopedKey!=* scopeId=anonymous:unmigrated id deckId order typeRaw frontData backData documentData? "
         "optionsData domainContractVersion? noteId? templateOrdinal? directionRaw? tagsData? memoryUnitId? "
         "schedulerStateData? deck note reviewState"},
        {u"PersistedReviewState",
         "scopeId=anonymous:unmigrated repetitions intervalDays easeFactor lapses lastReviewedAt? dueDate? card"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.entity).toStdString());
        EXPECT_EQ(shapeText(entityNamed(current, QStringView(c.entity))), QString::fromLatin1(c.shape));
    }
    // The last property is "reviewState". Its inverse "card" is the relationship that ends the
    // PersistedReviewState shape, and the cascade makes the review state go when its card is
    // deleted.
    const auto card = entityNamed(current, u"PersistedFlashcard");
    EXPECT_EQ(card.properties.back().deleteRule, store::DeleteRule::cascade);
    EXPECT_EQ(card.properties.back().inverse, "card");
}

} // namespace
