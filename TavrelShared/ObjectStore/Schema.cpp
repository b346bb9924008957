/*
 * Turns entity descriptions into a checked Schema that the rest of the store can index without
 * further tests. The property functions and default generators are the pieces a description is
 * made of. Schema::make takes the descriptions in passes: it first registers all names, then
 * resolves relationships and hands out columns, then checks the one-to-one pairs, and last
 * computes a fingerprint of the layout. Each pass relies on the one before, and a failed check
 * throws invalidSchema, so no half-built schema is returned. Entities, properties and columns
 * refer to each other by index, with -1 for none.
 */
#include "ObjectStore/Schema.h"

#include "ObjectStore/ObjectStoreError.h"

#include "Foundation/Uuid.h"
#include "Foundation/UuidGenerator.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrel::store {

namespace generators {
namespace {
// The identifiers of one declared default, made by a generator keyed once from the system's random
// source: every new record runs its defaults, whose value its caller mostly writes over at once, and
// the system source costs a wait each time. Copies of the declaration share the one generator (a copy
// of a generator would repeat its identifiers), and records are made on any thread, hence the lock.
class FreshUuidSource {
public:
    QUuid next()
    {
        // Held over both the creation and the draw, so two threads can neither create the
        // generator twice nor use it at the same time.
        const std::lock_guard lock(m_mutex);
        // Keyed at the first record made: most declarations of the schemas built never make one.
        if (!m_generator)
            m_generator.emplace();
        return m_generator->next();
    }

private:
    std::mutex m_mutex;
    std::optional<UuidGenerator> m_generator;
};
} // namespace

std::function<Value()> freshUuid()
{
    // std::function needs a callable it can copy, and a mutex cannot be copied, so the closure
    // holds the source through a shared pointer. Each call of freshUuid makes a source of its own.
    return [source = std::make_shared<FreshUuidSource>()] { return Value(source->next()); };
}
std::function<Value()> freshUuidText()
{
    return [source = std::make_shared<FreshUuidSource>()] { return Value(uuidUpperText(source->next())); };
}
std::function<Value()> now()
{
    // The clock is read each time the default runs, not when the schema is declared.
    return [] { return Value(instantNow()); };
}
} // namespace generators

namespace properties {
namespace {
Property make(QString name, PropertyType type)
{
    Property p;
    p.name = std::move(name);
    p.type = type;
    return p;
}
} // namespace
Property text(QString name) { return make(std::move(name), PropertyType::text); }
Property uuid(QString name) { return make(std::move(name), PropertyType::uuid); }
Property int64(QString name) { return make(std::move(name), PropertyType::int64); }
Property real(QString name) { return make(std::move(name), PropertyType::real); }
Property boolean(QString name) { return make(std::move(name), PropertyType::boolean); }
Property instant(QString name) { return make(std::move(name), PropertyType::instant); }
Property bytes(QString name) { return make(std::move(name), PropertyType::bytes); }
Property int64Array(QString name) { return make(std::move(name), PropertyType::int64Array); }
// The inverse and any delete rule are left for the caller to set. Schema::make rejects a
// relationship whose inverse it cannot find.
Property toOne(QString name, QString target)
{
    auto p = make(std::move(name), PropertyType::toOne);
    p.target = std::move(target);
    p.isOptional = true;
    return p;
}
Property toMany(QString name, QString target)
{
    auto p = make(std::move(name), PropertyType::toMany);
    p.target = std::move(target);
    p.isOptional = true;
    return p;
}
} // namespace properties

QString SchemaVersion::text() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}

// Takes exactly three non-negative numbers, the form that text() writes: "1.2.3" is read, "1.2"
// and "1.2.x" give nullopt.
std::optional<SchemaVersion> SchemaVersion::fromText(const QString &text)
{
    const auto parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    int numbers[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        // toInt also accepts a sign, so "+1" and even "-0" would pass the first two tests;
        // requiring a digit in front rejects them.
        if (!ok || numbers[i] < 0 || parts[i].isEmpty() || !parts[i].front().isDigit())
            return std::nullopt;
    }
    return SchemaVersion{numbers[0], numbers[1], numbers[2]};
}

// Names match exactly, case included. An unknown name gives -1, which callers must test before
// using it as an index.
int Entity::propertyIndex(QStringView name) const
{
    const auto it = propertyIndexByName.constFind(name.toString());
    return it == propertyIndexByName.cend() ? -1 : it.value();
}

namespace {

[[noreturn]] void invalid(const QString &detail)
{
    throw ObjectStoreError(ObjectStoreError::Code::invalidSchema, detail);
}

// Names become SQL identifiers (always quoted); keeping them plain keeps the layout readable.
bool isPlainName(const QString &name)
{
    // SQLite reserves names that begin with "sqlite_" for itself. The test is wider and refuses
    // the bare prefix in any case.
    if (name.isEmpty() || name.startsWith(QLatin1Char('_')) || name.startsWith(QLatin1String("sqlite"), Qt::CaseInsensitive))
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // Only ASCII letters, digits and underscores pass, with no digit in front: "a1" is plain,
        // "1a" is not.
        if (!(letter || c == QLatin1Char('_') || (digit && i > 0)))
            return false;
    }
    return true;
}

// Applies to constant defaults the text and number checks that detail::checkedAttributeValue
// applies to written values. Record::create stores defaults without going through that function,
// so an unstorable constant has to be stopped here.
bool storable(const Property &p, const Value &v)
{
    if (const auto *text = v.getIf<QString>())
        return isValidText(*text);
    if (const auto *number = v.getIf<double>())
        return isStorableReal(*number, p.allowsInfinity);
    return true;
}

} // namespace

// Either returns a complete schema or throws at the first rule broken. The order of the
// descriptions decides the entity indexes, and the order of the properties decides the column
// numbers.
std::shared_ptr<const Schema> Schema::make(SchemaVersion version, std::vector<EntityDescription> descriptions)
{
    auto schema = std::shared_ptr<Schema>(new Schema());
    schema->m_version = version;
    for (auto &d : descriptions) {
        if (!isPlainName(d.name))
            invalid(QStringLiteral("entity name \"%1\"").arg(d.name));
        if (schema->m_entityIndexByName.contains(d.name))
            invalid(QStringLiteral("duplicate entity \"%1\"").arg(d.name));
        Entity e;
        e.name = d.name;
        // The index is the entity's position in m_entities. RecordId and the relationship tables
        // carry this number, so entities must not be reordered after this point.
        e.index = int(schema->m_entities.size());
        e.properties = std::move(d.properties);
        for (std::size_t i = 0; i < e.properties.size(); ++i) {
            const auto &p = e.properties[i];
            if (!isPlainName(p.name))
                invalid(QStringLiteral("property name \"%1.%2\"").arg(e.name, p.name));
            if (e.propertyIndexByName.contains(p.name))
                invalid(QStringLiteral("duplicate property \"%1.%2\"").arg(e.name, p.name));
            // Relationships are passed over here because a default on one is refused outright in
            // the next pass.
            if (!p.isRelationship() && p.defaultValue.constant && !p.defaultValue.constant->fits(p.type))
                invalid(QStringLiteral("default of \"%1.%2\" is not of its type").arg(e.name, p.name));
            if (p.defaultValue.constant && !storable(p, *p.defaultValue.constant))
                invalid(QStringLiteral("default of \"%1.%2\" cannot be stored").arg(e.name, p.name));
            if (p.allowsInfinity && p.type != PropertyType::real)
                invalid(QStringLiteral("\"%1.%2\" allows infinity but is not a real property").arg(e.name, p.name));
            e.propertyIndexByName.insert(p.name, int(i));
        }
        schema->m_entityIndexByName.insert(e.name, e.index);
        schema->m_entities.push_back(std::move(e));
    }

    // Resolve relationships and decide which end of each pair holds the reference column:
    // the to-one end facing a to-many end, or, for a one-to-one pair, the end without a rule.
    for (auto &e : schema->m_entities) {
        // This pass starts only when all entities are registered, so a relationship may name an
        // entity described later, or its own.
        const std::size_t n = e.properties.size();
        e.targetEntity.assign(n, -1);
        e.inverseProperty.assign(n, -1);
        e.columnOfProperty.assign(n, -1);
        for (std::size_t i = 0; i < n; ++i) {
            const auto &p = e.properties[i];
            if (!p.isRelationship()) {
                if (p.isUnique && p.type == PropertyType::int64Array)
                    invalid(QStringLiteral("unique array property \"%1.%2\"").arg(e.name, p.name));
                // Columns are numbered in the order of declaration, leaving out relationship ends
                // without a reference. A text property, a to-many and a to-one that holds the
                // reference get columns 0, -1 and 1.
                e.columnOfProperty[i] = int(e.propertyOfColumn.size());
                e.propertyOfColumn.push_back(int(i));
                continue;
            }
            if (p.isUnique || !p.defaultValue.isNone())
                invalid(QStringLiteral("relationship \"%1.%2\" with an attribute option").arg(e.name, p.name));
            const auto targetIt = schema->m_entityIndexByName.constFind(p.target);
            if (targetIt == schema->m_entityIndexByName.cend())
                invalid(QStringLiteral("relationship \"%1.%2\" to unknown entity \"%3\"").arg(e.name, p.name, p.target));
            const Entity &target = schema->m_entities[std::size_t(targetIt.value())];
            // A relationship with no inverse set also ends up here with -1, since the empty name
            // is never registered.
            const int inverse = target.propertyIndex(p.inverse);
            if (inverse < 0)
                invalid(QStringLiteral("relationship \"%1.%2\" without inverse").arg(e.name, p.name));
            const auto &ip = target.properties[std::size_t(inverse)];
            // Both ends must name each other. If A.x gives B.y as its inverse while B.y gives A.z,
            // following the link from one side and then back would reach another property.
            if (!ip.isRelationship() || ip.target != e.name || ip.inverse != p.name)
                invalid(QStringLiteral("relationship \"%1.%2\" and its inverse disagree").arg(e.name, p.name));
            if (p.deleteRule && ip.deleteRule)
                invalid(QStringLiteral("both ends of \"%1.%2\" declare a delete rule").arg(e.name, p.name));
            if (p.type == PropertyType::toMany && ip.type == PropertyType::toMany)
                invalid(QStringLiteral("many-to-many relationship \"%1.%2\"").arg(e.name, p.name));
            e.targetEntity[i] = targetIt.value();
            e.inverseProperty[i] = inverse;
            // A to-one end facing a to-many end holds the reference in any case. Between two
            // to-one ends, the one with a delete rule goes without, so if A.x cascades to B.y, the
            // column is in B.
            const bool holds = p.type == PropertyType::toOne
                               && (ip.type == PropertyType::toMany || !p.deleteRule);
            // Only a to-one end facing a to-many end can fail here, because in a one-to-one pair
            // the end with a rule does not hold the reference. A delete rule therefore sits on the
            // end that has no column.
            if (holds && p.deleteRule)
                invalid(QStringLiteral("the referencing end \"%1.%2\" cannot declare a delete rule").arg(e.name, p.name));
            if (holds) {
                e.columnOfProperty[i] = int(e.propertyOfColumn.size());
                e.propertyOfColumn.push_back(int(i));
            }
        }
    }
    // A one-to-one pair without any rule would otherwise get two reference columns.
    for (const auto &e : schema->m_entities) {
        // Runs as a pass of its own because it compares the columns of both ends, and the other
        // entity may not have had its columns assigned earlier.
        for (std::size_t i = 0; i < e.properties.size(); ++i) {
            if (e.properties[i].type != PropertyType::toOne || e.columnOfProperty[i] < 0)
                continue;
            const Entity &t = schema->m_entities[std::size_t(e.targetEntity[i])];
            const int inv = e.inverseProperty[i];
            if (t.properties[std::size_t(inv)].type == PropertyType::toOne && t.columnOfProperty[std::size_t(inv)] >= 0)
                invalid(QStringLiteral("one-to-one relationship \"%1.%2\" needs a delete rule on one end").arg(e.name, e.properties[i].name));
        }
    }

    // Keeps columnType parallel to propertyOfColumn, so one column number serves for both.
    for (auto &e : schema->m_entities)
        for (int p : e.propertyOfColumn)
            e.columnType.push_back(e.properties[std::size_t(p)].type);

    QStringList parts;
    for (const auto &e : schema->m_entities)
        parts << schema->entityFingerprint(e);
    // Sorted, so that describing the same entities in another order gives the same fingerprint.
    parts.sort();
    // The version number is not hashed: two versions with the same layout have equal fingerprints.
    schema->m_fingerprint = QString::fromLatin1(
        QCryptographicHash::hash(parts.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256).toHex());
    return schema;
}

// Writes an entity as its name and its sorted properties. A to-many "items" whose inverse is
// Item.owner, with a cascade rule, gives "items:", the type name and then "?>Item.owner/cascade";
// a unique attribute is marked with "!". Defaults, allowsInfinity and the order of declaration are
// left out, so changing them does not change the fingerprint. Altering this format changes the
// fingerprint of every schema.
QString Schema::entityFingerprint(const Entity &e) const
{
    QStringList props;
    for (std::size_t i = 0; i < e.properties.size(); ++i) {
        const auto &p = e.properties[i];
        QString s = p.name + QLatin1Char(':') + typeName(p.type) + (p.isOptional ? QStringLiteral("?") : QString())
                    + (p.isUnique ? QStringLiteral("!") : QString());
        if (p.isRelationship()) {
            s += QLatin1Char('>') + p.target + QLatin1Char('.') + p.inverse;
            if (p.deleteRule)
                s += *p.deleteRule == DeleteRule::cascade ? QStringLiteral("/cascade") : QStringLiteral("/nullify");
        }
        props << s;
    }
    props.sort();
    return e.name + QLatin1Char('{') + props.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Gives null for an unknown name. The pointer leads into the schema's own list, so it is valid
// only as long as the schema lives.
const Entity *Schema::entity(QStringView name) const
{
    const auto it = m_entityIndexByName.constFind(name.toString());
    return it == m_entityIndexByName.cend() ? nullptr : &m_entities[std::size_t(it.value())];
}

// For callers that cannot go on without the entity, such as Record::create: an unknown name throws
// instead of giving null.
const Entity &Schema::requireEntity(QStringView name) const
{
    if (const Entity *e = entity(name))
        return *e;
    throw ObjectStoreError(ObjectStoreError::Code::unknownEntity, name.toString());
}

} // namespace tavrel::store
