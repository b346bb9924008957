#pragma once

#include "ObjectStore/Value.h"

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::store {

enum class DeleteRule { nullify, cascade };

// A property's declared default: none, a constant, or a generator evaluated once per row
// (a fresh UUID, the current instant). Defaults apply when a row is created and when a
// migration adds the property to existing rows.
struct PropertyDefault {
    std::optional<Value> constant;
    std::function<Value()> generator;

    [[nodiscard]] bool isNone() const { return !constant && !generator; }
    [[nodiscard]] Value make() const { return generator ? generator() : constant.value_or(Value()); }
};

namespace generators {
[[nodiscard]] std::function<Value()> freshUuid();      // a random UUID
[[nodiscard]] std::function<Value()> freshUuidText();  // canonical upper-case text of a random UUID
[[nodiscard]] std::function<Value()> now();            // the current instant
} // namespace generators

// One stored property or relationship end, in declaration order within its entity.
struct Property {
    QString name;
    PropertyType type = PropertyType::text;
    bool isOptional = false;
    bool isUnique = false;
    // Real properties only: whether an infinity may be stored (NaN never may).
    bool allowsInfinity = false;
    PropertyDefault defaultValue;
    // Relationship ends only: the target entity, the inverse end's name and, on the
    // declaring end, the rule applied to the related rows when this row is deleted.
    QString target;
    QString inverse;
    std::optional<DeleteRule> deleteRule;

    [[nodiscard]] bool isRelationship() const { return type == PropertyType::toOne || type == PropertyType::toMany; }

    [[nodiscard]] Property optional() const { auto p = *this; p.isOptional = true; return p; }
    [[nodiscard]] Property unique() const { auto p = *this; p.isUnique = true; return p; }
    [[nodiscard]] Property allowingInfinity() const { auto p = *this; p.allowsInfinity = true; return p; }
    [[nodiscard]] Property defaultsTo(Value v) const { auto p = *this; p.defaultValue = {std::move(v), {}}; return p; }
    [[nodiscard]] Property generatedBy(std::function<Value()> g) const { auto p = *this; p.defaultValue = {{}, std::move(g)}; return p; }
    [[nodiscard]] Property inverseOf(QString name) const { auto p = *this; p.inverse = std::move(name); return p; }
    [[nodiscard]] Property onDelete(DeleteRule rule) const { auto p = *this; p.deleteRule = rule; return p; }
};

namespace properties {
[[nodiscard]] Property text(QString name);
[[nodiscard]] Property uuid(QString name);
[[nodiscard]] Property int64(QString name);
[[nodiscard]] Property real(QString name);
[[nodiscard]] Property boolean(QString name);
[[nodiscard]] Property instant(QString name);
[[nodiscard]] Property bytes(QString name);
[[nodiscard]] Property int64Array(QString name);
// To-one ends are always optional; a to-many end has no value of its own.
[[nodiscard]] Property toOne(QString name, QString target);
[[nodiscard]] Property toMany(QString name, QString target);
} // namespace properties

struct EntityDescription {
    QString name;
    std::vector<Property> properties;
};

struct SchemaVersion {
    int major = 0;
    int minor = 0;
    int patch = 0;

    [[nodiscard]] QString text() const; // "11.0.0"
    [[nodiscard]] static std::optional<SchemaVersion> fromText(const QString &text);
    friend auto operator<=>(const SchemaVersion &, const SchemaVersion &) = default;
    friend bool operator==(const SchemaVersion &, const SchemaVersion &) = default;
};

// An entity as the store lays it out: its properties plus the stored columns. Attribute
// properties and the to-one ends that hold a relationship's reference are columns; to-many
// ends and the other to-one ends are answered by querying the related table.
struct Entity {
    QString name;
    int index = 0;
    std::vector<Property> properties;
    std::vector<int> columnOfProperty;  // -1 when the property is not a column
    std::vector<int> propertyOfColumn;
    std::vector<PropertyType> columnType; // the type of each column's property, for reading rows
    // For each property of a relationship: the target entity index and the inverse property index.
    std::vector<int> targetEntity;
    std::vector<int> inverseProperty;
    QHash<QString, int> propertyIndexByName;

    [[nodiscard]] int propertyIndex(QStringView name) const; // -1 when unknown
    [[nodiscard]] int columnCount() const { return int(propertyOfColumn.size()); }
    // Whether a to-one end holds the reference column (otherwise its inverse does).
    [[nodiscard]] bool holdsReference(int property) const { return columnOfProperty[std::size_t(property)] >= 0 && properties[std::size_t(property)].type == PropertyType::toOne; }
};

// A validated schema: a version and its entities in order. Built once, shared by containers,
// contexts and records.
class Schema {
public:
    // Throws ObjectStoreError(invalidSchema) for bad names, duplicate names, dangling or
    // mismatched relationships, or defaults of the wrong type.
    [[nodiscard]] static std::shared_ptr<const Schema> make(SchemaVersion version, std::vector<EntityDescription> entities);

    [[nodiscard]] const SchemaVersion &version() const { return m_version; }
    [[nodiscard]] const std::vector<Entity> &entities() const { return m_entities; }
    [[nodiscard]] const Entity *entity(QStringView name) const;
    [[nodiscard]] const Entity &entity(int index) const { return m_entities[std::size_t(index)]; }
    // Throws ObjectStoreError(unknownEntity).
    [[nodiscard]] const Entity &requireEntity(QStringView name) const;
    // A digest of the stored shape (entity and property names, types, optionality, uniqueness,
    // relationships); defaults and declaration order of entities do not take part.
    [[nodiscard]] const QString &fingerprint() const { return m_fingerprint; }
    // The digest of one entity's stored shape.
    [[nodiscard]] QString entityFingerprint(const Entity &entity) const;

private:
    Schema() = default;
    SchemaVersion m_version;
    std::vector<Entity> m_entities;
    QHash<QString, int> m_entityIndexByName;
    QString m_fingerprint;
};

} // namespace tavrel::store
