/*
 * Rebuilds the entity list of each store schema version by undoing later changes, starting from
 * the current record declarations. The twelve early types go back through 2.1.0 to 2.0.0 and
 * 1.0.0; the lists from 3.0.0 on start from the full current list, with older shapes swapped in
 * and, where needed, the tail cut off. models() picks the recipe and schemaOf() builds the schemas
 * from it. A property added to a current record also appears in the older shapes derived from it
 * unless they drop it.
 */
#include "Persistence/Schema/SchemaVersions.h"

#include "Persistence/Models/PersistedRecords.h"

#include <algorithm>
#include <initializer_list>

namespace tavrel::persistence {

namespace {

using store::EntityDescription;
using store::Property;

// Shape edits, each on a copy.

EntityDescription shapeWithout(EntityDescription entity, std::initializer_list<QStringView> names)
{
    // A name the entity lacks is ignored, which lets shapeV2_1 pass the same two names for all
    // twelve types.
    std::erase_if(entity.properties, [&](const Property &p) {
        return std::find(names.begin(), names.end(), QStringView(p.name)) != names.end();
    });
    return entity;
}

// No defaults, and `uniqueName` (if any) as the only unique property.
EntityDescription shapeFrozen(EntityDescription entity, QStringView uniqueName)
{
    for (Property &p : entity.properties) {
        p.defaultValue = {};
        // Assigned rather than only cleared, so the named property becomes unique even if the
        // current declaration does not mark it.
        p.isUnique = !uniqueName.isEmpty() && p.name == uniqueName;
    }
    return entity;
}

// Puts a property right behind the named one: if that sits at index 1, the new one lands at index
// 2. When the name is not found the property goes to the end, since end() + 1 would be invalid.
EntityDescription shapeInsertingAfter(EntityDescription entity, QStringView after, Property property)
{
    const auto at = std::find_if(entity.properties.begin(), entity.properties.end(),
                                 [&](const Property &p) { return p.name == after; });
    entity.properties.insert(at == entity.properties.end() ? at : at + 1, std::move(property));
    return entity;
}

bool shapeHas(const EntityDescription &entity, QStringView name)
{
    return std::any_of(entity.properties.begin(), entity.properties.end(),
                       [&](const Property &p) { return p.name == name; });
}

// The twelve types of 1.0.0 to 2.1.0, in their list order, as the current declarations give them.
std::vector<EntityDescription> firstTwelveCurrentShapes()
{
    // models() spells out the same order by hand for 1.0.0, so a reordering here has to be
    // repeated there.
    return {PersistedFolder::description(),
            PersistedDeck::description(),
            PersistedFlashcard::description(),
            PersistedReviewState::description(),
            PersistedReviewEventRecord::description(),
            PersistedPracticeAttemptRecord::description(),
            PersistedDailyGoal::description(),
            PersistedActivityEvent::description(),
            PersistedDeckStudyPlan::description(),
            PersistedPersonalCalendarEvent::description(),
            PersistedClassSchedule::description(),
            PersistedClassScheduleException::description()};
}

// 2.1.0 from the current shape: the card has no note yet, the journal no transport envelope, and no
// property is unique; the two scope properties start empty and "anonymous:unmigrated".
EntityDescription shapeV2_1(const EntityDescription &current)
{
    // Freezing comes first because it wipes every default; the two scope defaults would be lost if
    // set before it.
    EntityDescription entity = shapeFrozen(shapeWithout(current, {u"note", u"transportEnvelopeData"}), {});
    for (Property &p : entity.properties) {
        if (p.name == u"scopedKey")
            p = p.defaultsTo(QString());
        else if (p.name == u"scopeId")
            p = p.defaultsTo(QStringLiteral("anonymous:unmigrated"));
    }
    return entity;
}

// 2.0.0 from 2.1.0: no scope properties; the identifier (the plan: its deck) is unique.
EntityDescription shapeV2(const EntityDescription &v2_1)
{
    EntityDescription entity = shapeWithout(v2_1, {u"scopedKey", u"scopeId"});
    // The plan is keyed by deckId only when it has no id; any other type without an id gets an
    // empty key and so no unique property. The view points at a string literal, so moving the
    // entity below does not invalidate it.
    const QStringView key = shapeHas(entity, u"id") ? QStringView(u"id")
                            : entity.name == u"PersistedDeckStudyPlan" ? QStringView(u"deckId")
                                                                       : QStringView();
    return shapeFrozen(std::move(entity), key);
}

// Takes the current shape back through both steps, giving the same shape as the matching entry of
// the 2.0.0 list. A name outside the twelve yields an empty description, not an error.
EntityDescription v2ShapeNamed(QStringView name)
{
    for (const EntityDescription &current : firstTwelveCurrentShapes()) {
        if (current.name == name)
            return shapeV2(shapeV2_1(current));
    }
    return {};
}

// Replaces the entity of the same name in place, keeping the order.
std::vector<EntityDescription> replacingShape(std::vector<EntityDescription> models, const EntityDescription &shape)
{
    // Without a match the list comes back unchanged; nothing is appended, so count and positions
    // stay fixed, which the prefix cuts rely on.
    for (EntityDescription &entity : models) {
        if (entity.name == shape.name)
            entity = shape;
    }
    return models;
}

// Start of a chain in which 13.0.0 feeds 12.0.0 and that feeds 11.0.0. Each link is a
// function-local static, so it is complete before the next one copies it.
const std::vector<EntityDescription> &baseModelsV13()
{
    static const std::vector<EntityDescription> models = currentRecordTypes();
    return models;
}

const std::vector<EntityDescription> &baseModelsV12()
{
    static const std::vector<EntityDescription> models =
        replacingShape(baseModelsV13(), TavrelSchemaV12::PersistedIncomingSyncEnvelope());
    return models;
}

// The base lists: prefixes of the 11.0.0 list, built once.
const std::vector<EntityDescription> &baseModelsV11()
{
    static const std::vector<EntityDescription> models =
        replacingShape(baseModelsV12(), TavrelSchemaV11::PersistedIncomingSyncEnvelope());
    return models;
}

// The counts 29, 32 and 33 below hold only while currentRecordTypes() keeps its order: a type
// inserted at index 10 would push the 29th out of the 4.0.0 list, so new types belong at the end.
// `count` must not exceed the size of the list.
std::vector<EntityDescription> baseModelsPrefix(std::size_t count)
{
    const auto &all = baseModelsV11();
    return {all.begin(), all.begin() + std::ptrdiff_t(count)};
}

const std::vector<EntityDescription> &baseModelsV4()
{
    static const std::vector<EntityDescription> models = baseModelsPrefix(29);
    return models;
}
const std::vector<EntityDescription> &baseModelsV7()
{
    static const std::vector<EntityDescription> models = baseModelsPrefix(32);
    return models;
}
// Serves 8.0.0, 9.0.0 and 10.0.0, which list the same types and differ only in their sync shapes.
const std::vector<EntityDescription> &baseModelsV8()
{
    static const std::vector<EntityDescription> models = baseModelsPrefix(33);
    return models;
}

std::vector<EntityDescription> replacingWithV9SyncState(std::vector<EntityDescription> models)
{
    return replacingShape(std::move(models), TavrelSchemaV9::PersistedSyncState());
}

// Applies to 3.0.0 through 8.0.0. The sync state is the 9.0.0 one, as its shape stayed the same up
// to that version.
std::vector<EntityDescription> replacingWithV8SyncShapes(std::vector<EntityDescription> models)
{
    models = replacingShape(std::move(models), TavrelSchemaV8::PersistedContentOutboxEntry());
    models = replacingShape(std::move(models), TavrelSchemaV8::PersistedKnownRevision());
    return replacingWithV9SyncState(std::move(models));
}

std::vector<EntityDescription> appendingShapes(std::vector<EntityDescription> models,
                                         std::initializer_list<EntityDescription> more)
{
    models.insert(models.end(), more.begin(), more.end());
    return models;
}

} // namespace

namespace TavrelSchemaV1 {
EntityDescription PersistedFolder() { return shapeWithout(TavrelSchemaV2::PersistedFolder(), {u"archivedAt"}); }
EntityDescription PersistedDeck() { return shapeWithout(TavrelSchemaV2::PersistedDeck(), {u"archivedAt"}); }
EntityDescription PersistedFlashcard() { return TavrelSchemaV2::PersistedFlashcard(); }
EntityDescription PersistedReviewState() { return TavrelSchemaV2::PersistedReviewState(); }
} // namespace TavrelSchemaV1

namespace TavrelSchemaV2 {
// The string must match the entity name in the record's description. Each call returns its own
// copy, which the 1.0.0 functions edit further.
EntityDescription PersistedFolder() { return v2ShapeNamed(u"PersistedFolder"); }
EntityDescription PersistedDeck() { return v2ShapeNamed(u"PersistedDeck"); }
EntityDescription PersistedFlashcard() { return v2ShapeNamed(u"PersistedFlashcard"); }
EntityDescription PersistedReviewState() { return v2ShapeNamed(u"PersistedReviewState"); }
EntityDescription PersistedReviewEventRecord() { return v2ShapeNamed(u"PersistedReviewEventRecord"); }
EntityDescription PersistedPracticeAttemptRecord() { return v2ShapeNamed(u"PersistedPracticeAttemptRecord"); }
EntityDescription PersistedDailyGoal() { return v2ShapeNamed(u"PersistedDailyGoal"); }
EntityDescription PersistedActivityEvent() { return v2ShapeNamed(u"PersistedActivityEvent"); }
EntityDescription PersistedDeckStudyPlan() { return v2ShapeNamed(u"PersistedDeckStudyPlan"); }
EntityDescription PersistedPersonalCalendarEvent() { return v2ShapeNamed(u"PersistedPersonalCalendarEvent"); }
EntityDescription PersistedClassSchedule() { return v2ShapeNamed(u"PersistedClassSchedule"); }
EntityDescription PersistedClassScheduleException() { return v2ShapeNamed(u"PersistedClassScheduleException"); }
} // namespace TavrelSchemaV2

namespace TavrelSchemaV2_1 {
std::vector<EntityDescription> models()
{
    std::vector<EntityDescription> list = firstTwelveCurrentShapes();
    for (EntityDescription &entity : list)
        entity = shapeV2_1(entity);
    return list;
}
} // namespace TavrelSchemaV2_1

namespace TavrelSchemaV3 {
// Used by 3.0.0 alone; later versions take their conflict shape from the base list.
EntityDescription PersistedSyncConflict()
{
    return shapeFrozen(shapeWithout(::tavrel::persistence::PersistedSyncConflict::description(),
                                    {u"conflictId", u"updatedAt", u"originRaw", u"resolutionStateRaw",
                                     u"localMutationData", u"serverSnapshotData"}),
                       u"scopedEntityKey");
}
} // namespace TavrelSchemaV3

namespace TavrelSchemaV6 {
// The 5.0.0 note builds on this shape, so a property dropped here disappears from both versions.
EntityDescription PersistedStudyNote()
{
    return shapeFrozen(shapeWithout(::tavrel::persistence::PersistedStudyNote::description(), {u"tagsData", u"propertiesData"}), u"scopedKey");
}
// No property is removed, yet freezing still matters: it strips the current defaults and makes
// scopedKey the one unique property.
EntityDescription PersistedStudyNoteBlock() { return shapeFrozen(::tavrel::persistence::PersistedStudyNoteBlock::description(), u"scopedKey"); }
} // namespace TavrelSchemaV6

namespace TavrelSchemaV5 {
EntityDescription PersistedStudyNote()
{
    // The title is inserted after freezing, so whatever text() sets on it is kept.
    return shapeInsertingAfter(TavrelSchemaV6::PersistedStudyNote(), u"id", store::properties::text(QStringLiteral("title")));
}
EntityDescription PersistedStudyNoteBlock() { return TavrelSchemaV6::PersistedStudyNoteBlock(); }
} // namespace TavrelSchemaV5

namespace TavrelSchemaV8 {
EntityDescription PersistedContentOutboxEntry()
{
    return shapeFrozen(shapeWithout(::tavrel::persistence::PersistedContentOutboxEntry::description(),
                                    {u"baseRevision", u"pushedMutationId", u"pushedMutationData"}),
                       u"scopedEntityKey");
}
EntityDescription PersistedKnownRevision()
{
    return shapeFrozen(shapeWithout(::tavrel::persistence::PersistedKnownRevision::description(), {u"ownLineageFloor"}), u"scopedEntityKey");
}
} // namespace TavrelSchemaV8

namespace TavrelSchemaV9 {
// The unique property is the scope itself, so the shape describes one row per scope. 3.0.0 through
// 9.0.0 all use it.
EntityDescription PersistedSyncState()
{
    return shapeFrozen(shapeWithout(::tavrel::persistence::PersistedSyncState::description(),
                                    {u"lastRestoreEpoch", u"pendingRestoreEpoch", u"rewoundBootstrapData",
                                     u"restagedEntityKeysData"}),
                       u"scopeId");
}
} // namespace TavrelSchemaV9

namespace TavrelSchemaV12 {
EntityDescription PersistedIncomingSyncEnvelope()
{
    return shapeFrozen(shapeWithout(::tavrel::persistence::PersistedIncomingSyncEnvelope::description(),
                                    {u"rawEnvelopeLength"}),
                       u"scopedDeliveryKey");
}
} // namespace TavrelSchemaV12

namespace TavrelSchemaV11 {
// Built on the 12.0.0 shape, so it lacks rawEnvelopeLength as well as entityId and keeps
// scopedDeliveryKey unique.
EntityDescription PersistedIncomingSyncEnvelope()
{
    return shapeWithout(TavrelSchemaV12::PersistedIncomingSyncEnvelope(), {u"entityId"});
}
} // namespace TavrelSchemaV11

store::SchemaVersion versionIdentifier(SchemaVersionName version)
{
    // There is no default label, so a compiler can warn when a new enumerator has no case; the
    // last return covers values that match no enumerator.
    switch (version) {
    case SchemaVersionName::v1: return {1, 0, 0};
    case SchemaVersionName::v2: return {2, 0, 0};
    case SchemaVersionName::v2_1: return {2, 1, 0};
    case SchemaVersionName::v3: return {3, 0, 0};
    case SchemaVersionName::v4: return {4, 0, 0};
    case SchemaVersionName::v5: return {5, 0, 0};
    case SchemaVersionName::v6: return {6, 0, 0};
    case SchemaVersionName::v7: return {7, 0, 0};
    case SchemaVersionName::v8: return {8, 0, 0};
    case SchemaVersionName::v9: return {9, 0, 0};
    case SchemaVersionName::v10: return {10, 0, 0};
    case SchemaVersionName::v11: return {11, 0, 0};
    case SchemaVersionName::v12: return {12, 0, 0};
    case SchemaVersionName::v13: return {13, 0, 0};
    }
    return {};
}

std::vector<EntityDescription> models(SchemaVersionName version)
{
    switch (version) {
    case SchemaVersionName::v1:
        return {TavrelSchemaV1::PersistedFolder(),
                TavrelSchemaV1::PersistedDeck(),
                TavrelSchemaV1::PersistedFlashcard(),
                TavrelSchemaV1::PersistedReviewState(),
                TavrelSchemaV2::PersistedReviewEventRecord(),
                TavrelSchemaV2::PersistedPracticeAttemptRecord(),
                TavrelSchemaV2::PersistedDailyGoal(),
                TavrelSchemaV2::PersistedActivityEvent(),
                TavrelSchemaV2::PersistedDeckStudyPlan(),
                TavrelSchemaV2::PersistedPersonalCalendarEvent(),
                TavrelSchemaV2::PersistedClassSchedule(),
                TavrelSchemaV2::PersistedClassScheduleException()};
    case SchemaVersionName::v2: {
        // Goes through 2.1.0 because shapeV2 removes only the scope properties: given a current
        // shape, it would leave the card's note in.
        std::vector<EntityDescription> list = TavrelSchemaV2_1::models();
        for (EntityDescription &entity : list)
            entity = shapeV2(entity);
        return list;
    }
    case SchemaVersionName::v2_1:
        return TavrelSchemaV2_1::models();
    case SchemaVersionName::v3: {
        // Built from the 29-type base: a 3.0.0 list with the study-note and media types would let the
        // lightweight step to 4.0.0 (which lists none of them) drop their tables.
        std::vector<EntityDescription> list = replacingWithV8SyncShapes(baseModelsV4());
        // Removes by name, then appends the older conflict shape, so conflicts come last in this
        // version. With each of the three present once in the base, 29 - 3 + 1 = 27 types remain.
        std::erase_if(list, [](const EntityDescription &e) {
            return e.name == u"PersistedSyncConflict" || e.name == u"PersistedSyncIssue"
                   || e.name == u"PersistedSyncRecoveryCopy";
        });
        list.push_back(TavrelSchemaV3::PersistedSyncConflict());
        return list;
    }
    case SchemaVersionName::v4:
        return replacingWithV8SyncShapes(baseModelsV4());
    case SchemaVersionName::v5:
        // The note types are not in the 29-type base, so replacingShape would find nothing to
        // replace; appending them gives 31 types.
        return appendingShapes(models(SchemaVersionName::v4),
                         {TavrelSchemaV5::PersistedStudyNote(), TavrelSchemaV5::PersistedStudyNoteBlock()});
    case SchemaVersionName::v6:
        return appendingShapes(models(SchemaVersionName::v4),
                         {TavrelSchemaV6::PersistedStudyNote(), TavrelSchemaV6::PersistedStudyNoteBlock()});
    case SchemaVersionName::v7:
        return replacingWithV8SyncShapes(baseModelsV7());
    case SchemaVersionName::v8:
        return replacingWithV8SyncShapes(baseModelsV8());
    case SchemaVersionName::v9:
        return replacingWithV9SyncState(baseModelsV8());
    case SchemaVersionName::v10:
        // The sync shapes are current here, but the incoming envelope is still the 11.0.0 one, as
        // this base is cut from that list.
        return baseModelsV8();
    case SchemaVersionName::v11:
        return baseModelsV11();
    case SchemaVersionName::v12:
        return baseModelsV12();
    case SchemaVersionName::v13:
        return baseModelsV13();
    }
    return {};
}

const std::shared_ptr<const store::Schema> &schemaOf(SchemaVersionName version)
{
    // The first call builds all fourteen schemas, whichever version is asked for, while other
    // threads wait. If building throws, the static stays uninitialised and the next call tries
    // again.
    static const auto schemas = [] {
        std::array<std::shared_ptr<const store::Schema>, allSchemaVersions.size()> built;
        for (std::size_t i = 0; i < allSchemaVersions.size(); ++i)
            built[i] = store::Schema::make(versionIdentifier(allSchemaVersions[i]), models(allSchemaVersions[i]));
        return built;
    }();
    // Indexes by enumerator value, so allSchemaVersions must follow the enum's order: v2_1 has
    // value 2 and sits at index 2. A new version needs the same position in both.
    return schemas[std::size_t(version)];
}

} // namespace tavrel::persistence
