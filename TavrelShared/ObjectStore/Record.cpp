/*
 * Gives a row handle its behaviour: attribute reads and writes, relationships, grouped writes and
 * identity. A record with row 0 belongs to no context, so its values and pending links are changed
 * directly in the shared RecordData; once it has a row number, writes and link changes go through
 * the ContextImpl instead. Most operations first pass through the small helpers at the top, which
 * turn an empty handle, an unknown property or a closed context into an ObjectStoreError before
 * any data is touched. RecordWriteGroup redirects the writes of a stored record into a held list
 * until it is written or destroyed.
 */
#include "ObjectStore/Record.h"

#include "ObjectStore/StoreInternals.h"

namespace tavrel::store {

using Code = ObjectStoreError::Code;
using detail::ContextImpl;
using detail::RecordData;
using detail::RecordRef;

namespace {

const Value &absent()
{
    // Static because Record::value returns a reference, which must outlive the call.
    static const Value v;
    return v;
}

RecordData &require(const RecordRef &d)
{
    if (!d)
        throw ObjectStoreError(Code::invalidOperation, QStringLiteral("an empty record handle"));
    return *d;
}

// Turns the -1 that Entity::propertyIndex gives for an unknown name into an error, so callers can
// index the entity's tables with the result unchecked.
int propertyOf(const RecordData &d, QStringView name)
{
    const int p = d.entity->propertyIndex(name);
    if (p < 0)
        throw ObjectStoreError(Code::unknownProperty, d.entity->name + QLatin1Char('.') + name.toString());
    return p;
}

void checkIndex(const RecordData &d, int p)
{
    if (p < 0 || p >= int(d.entity->properties.size()))
        throw ObjectStoreError(Code::unknownProperty, d.entity->name + QStringLiteral(".#") + QString::number(p));
}

// The context of an inserted record, or null for a record that no context holds.
ContextImpl *contextOf(const RecordData &d)
{
    // A row number without a context means the context went away after the insertion. Falling
    // through to null would make callers treat the stored row as a new one and change only its
    // memory.
    if (d.row && !d.context)
        throw ObjectStoreError(Code::contextClosed, QStringLiteral("a %1 row whose context is gone").arg(d.entity->name));
    return d.row ? d.context : nullptr;
}

// Before a read: the record shows others' saves that its context has noticed.
void refresh(RecordData &d)
{
    // Unlike contextOf this does not throw: a row whose context is gone can still be read and
    // shows the values it last had.
    if (d.row && d.context)
        d.context->refreshForReading(d);
}

int relationshipOf(const RecordData &d, QStringView name, PropertyType type)
{
    const int p = propertyOf(d, name);
    if (d.entity->properties[std::size_t(p)].type != type)
        throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1.%2 is not a %3 relationship")
                                                      .arg(d.entity->name, name.toString(), typeName(type)));
    return p;
}

// A to-many relationship changes through its member's to-one inverse: the name of that inverse,
// once the member is checked to be of the relationship's target entity.
const QString &toManyInverseName(const RecordData &data, QStringView property, const RecordRef &member)
{
    const int p = relationshipOf(data, property, PropertyType::toMany);
    const RecordData &m = require(member);
    const Entity &e = *data.entity;
    // Entity indexes are compared, which are positions within a schema.
    if (m.entity->index != e.targetEntity[std::size_t(p)])
        throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1.%2 takes %3 rows").arg(e.name, e.properties[std::size_t(p)].name, m.entity->name));
    return m.entity->properties[std::size_t(e.inverseProperty[std::size_t(p)])].name;
}

} // namespace

// Checks a value against its property and returns it in the form to be stored. Record::set runs
// this before it touches the record, so a rejected value leaves the row as it was.
Value detail::checkedAttributeValue(const Entity &e, int property, Value value)
{
    const Property &p = e.properties[std::size_t(property)];
    if (p.isRelationship())
        throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1.%2 is a relationship").arg(e.name, p.name));
    if (!value.fits(p.type))
        throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1.%2 takes %3").arg(e.name, p.name, typeName(p.type)));
    // An integer accepted for a real property becomes a double, 3 turning into 3.0. This comes
    // before the check of reals below, so that converted numbers pass through it too.
    if (p.type == PropertyType::real)
        if (const auto *i = value.getIf<std::int64_t>())
            value = double(*i);
    if (value.isNull() && !p.isOptional)
        throw ObjectStoreError(Code::missingValue, e.name + QLatin1Char('.') + p.name);
    if (const auto *text = value.getIf<QString>(); text && !isValidText(*text))
        throw ObjectStoreError(Code::invalidText, QStringLiteral("%1.%2: an unpaired surrogate").arg(e.name, p.name));
    if (const auto *number = value.getIf<double>(); number && !isStorableReal(*number, p.allowsInfinity))
        throw ObjectStoreError(Code::invalidNumber, QStringLiteral("%1.%2 cannot hold %3").arg(e.name, p.name).arg(*number));
    return value;
}

// Goes by column, so a relationship end without a column is passed over. The reference columns are
// visited but have no default, since Schema::make rejects one on a relationship.
Record Record::create(const std::shared_ptr<const Schema> &schema, QStringView entityName)
{
    const Entity &e = schema->requireEntity(entityName);
    detail::RecordRef d = RecordData::make(schema, e);
    for (int c = 0; c < e.columnCount(); ++c) {
        const Property &p = e.properties[std::size_t(e.propertyOfColumn[std::size_t(c)])];
        if (!p.defaultValue.isNone())
            d->values[std::size_t(c)] = p.defaultValue.make();
    }
    return Record(std::move(d));
}

const Entity &Record::entity() const { return *require(d).entity; }
const std::shared_ptr<const Schema> &Record::schema() const { return require(d).schema; }
// An empty handle gives entity -1 and row 0; a record not yet inserted gives its real entity with
// row 0.
RecordId Record::id() const { return d ? RecordId{d->entity->index, d->row} : RecordId{}; }
bool Record::isInserted() const { return d && d->row != 0; }

bool Record::isDeleted() const
{
    if (!d)
        return false;
    // Refreshed first, so that a deletion the refresh brings in is already counted.
    refresh(*d);
    return d->deleted;
}

const Value &Record::value(QStringView property) const
{
    return value(propertyOf(require(d), property));
}

// The reference points into the record's own values, so a later write or refresh can change what
// it shows. Copy the value to keep it.
const Value &Record::value(int property) const
{
    RecordData &data = require(d);
    checkIndex(data, property);
    const Property &p = data.entity->properties[std::size_t(property)];
    if (p.isRelationship())
        throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1.%2 is a relationship").arg(data.entity->name, p.name));
    refresh(data);
    const int column = data.entity->columnOfProperty[std::size_t(property)];
    return column < 0 ? absent() : data.values[std::size_t(column)];
}

void Record::set(QStringView property, Value value)
{
    set(propertyOf(require(d), property), std::move(value));
}

void Record::set(int property, Value value)
{
    RecordData &data = require(d);
    checkIndex(data, property);
    const Entity &e = *data.entity;
    value = detail::checkedAttributeValue(e, property, std::move(value));
    const int column = e.columnOfProperty[std::size_t(property)];
    // With a group open the write goes to the held list, otherwise straight to the context.
    if (ContextImpl *context = contextOf(data)) {
        // No refresh first: the change is checked against the row as the caller last read it.
        if (data.groupedWrites)
            context->holdUpdate(data, column, std::move(value));
        else
            context->update(data, column, value);
    } else {
        // No context is involved yet, so beyond the checks above nothing is compared with other
        // rows here.
        data.values[std::size_t(column)] = std::move(value);
    }
}

RecordWriteGroup::RecordWriteGroup(const Record &record) : m_record(record)
{
    RecordData &data = require(m_record.d);
    // The record points at this group's own list while the group is open. If another group is
    // already registered, this one stays closed, and its write() and destructor do nothing.
    if (contextOf(data) && !data.groupedWrites) {
        data.groupedWrites = &m_held;
        m_open = true;
    }
}

RecordWriteGroup::~RecordWriteGroup()
{
    if (!m_open)
        return;
    RecordData &data = *m_record.d;
    // Cleared before anything else, because the list it points to dies with this object.
    data.groupedWrites = nullptr;
    // Undone from the newest to the oldest, so the earliest value wins. If a column were held
    // twice, with 5 and then 6 as the values before, going backwards ends at 5, while going
    // forwards would leave 6.
    for (auto held = m_held.rbegin(); held != m_held.rend(); ++held)
        data.values[std::size_t(held->column)] = std::move(held->before);
}

void RecordWriteGroup::write()
{
    if (!m_open)
        return;
    RecordData &data = *m_record.d;
    // The group is closed before the context is called, so the destructor puts nothing back
    // afterwards, even when updateHeld throws.
    data.groupedWrites = nullptr;
    m_open = false;
    if (m_held.empty())
        return;
    if (ContextImpl *context = contextOf(data))
        context->updateHeld(data, m_held);
}

Record Record::toOne(QStringView property) const
{
    RecordData &data = require(d);
    const int p = relationshipOf(data, property, PropertyType::toOne);
    const Entity &e = *data.entity;
    ContextImpl *context = contextOf(data);
    if (!context) {
        // Before insertion a link is kept as a pair of property and other record. The end that
        // holds the reference column looks among its targets, the opposite end among its members.
        const auto &links = e.holdsReference(p) ? data.pendingTargets : data.pendingMembers;
        for (const auto &link : links)
            if (link.property == p)
                return Record(link.other);
        return {};
    }
    refresh(data);
    if (e.holdsReference(p)) {
        const Value &v = data.values[std::size_t(e.columnOfProperty[std::size_t(p)])];
        // A null reference column holds no integer, which gives the empty Record.
        const auto *row = v.getIf<std::int64_t>();
        return row ? Record(context->recordAt(e.targetEntity[std::size_t(p)], *row)) : Record();
    }
    // The other end of this one-to-one pair holds the column, so the target's rows are searched
    // for one that refers to this row.
    const Entity &t = data.schema->entity(e.targetEntity[std::size_t(p)]);
    auto rows = context->related(t, t.columnOfProperty[std::size_t(e.inverseProperty[std::size_t(p)])], data.row, true);
    return rows.empty() ? Record() : Record(rows.front());
}

std::vector<Record> Record::toMany(QStringView property) const
{
    RecordData &data = require(d);
    const int p = relationshipOf(data, property, PropertyType::toMany);
    const Entity &e = *data.entity;
    std::vector<Record> out;
    ContextImpl *context = contextOf(data);
    if (!context) {
        for (const auto &link : data.pendingMembers)
            if (link.property == p)
                out.push_back(Record(link.other));
        return out;
    }
    // The members are found by their own reference column, not by anything stored in this row,
    // hence no refresh of this record.
    const Entity &t = data.schema->entity(e.targetEntity[std::size_t(p)]);
    for (auto &r : context->related(t, t.columnOfProperty[std::size_t(e.inverseProperty[std::size_t(p)])], data.row, false))
        out.push_back(Record(std::move(r)));
    return out;
}

void Record::setToOne(QStringView property, const Record &target)
{
    RecordData &data = require(d);
    const int p = relationshipOf(data, property, PropertyType::toOne);
    ContextImpl *context = contextOf(data);
    // One inserted end is enough: the link is then made in that end's context. Only when neither
    // end has one does the link stay pending.
    if (!context && target.d)
        context = contextOf(*target.d);
    if (context)
        context->setLink(d, p, target.d);
    else
        ContextImpl::linkPending(d, p, target.d);
}

void Record::addToMany(QStringView property, const Record &member)
{
    // The copy of the handle is needed because member is const; both share the same row, so the
    // change shows in the caller's record.
    Record(member.d).setToOne(toManyInverseName(require(d), property, member.d), *this);
}

void Record::removeFromMany(QStringView property, const Record &member)
{
    const QString &inverse = toManyInverseName(require(d), property, member.d);
    // The link is cleared only if the member refers to this record now. Otherwise removing a
    // member that belongs to another row would detach it from there.
    if (member.toOne(inverse) == *this)
        Record(member.d).setToOne(inverse, Record());
}

bool operator==(const Record &a, const Record &b)
{
    if (a.d == b.d)
        return true;
    // Records without a row number have no stored identity, so two of them are equal only when
    // they share their data, which was settled above.
    if (!a.d || !b.d || !a.d->row || !b.d->row)
        return false;
    return a.d->schema == b.d->schema && a.d->entity->index == b.d->entity->index && a.d->row == b.d->row;
}

std::size_t Record::hash() const
{
    if (!d)
        return 0;
    // Hashed by address until insertion and by row number afterwards, so the hash changes when the
    // record is inserted. A record used as a key in a hash container must not be inserted into a
    // context meanwhile.
    if (!d->row)
        return std::hash<const void *>()(d.get());

    // The entity is mixed in so that row 7 of one entity and row 7 of another do not share a hash.
    // The schema is left out, which equality allows: equal records still hash alike.
    return std::hash<std::int64_t>()(d->row) ^ (std::size_t(d->entity->index) * 0x9e3779b97f4a7c15ull);
}

void Record::throwTypeMismatch(QStringView property) const
{
    throw ObjectStoreError(Code::typeMismatch, QStringLiteral("%1.%2 holds another type").arg(entity().name, property.toString()));
}

} // namespace tavrel::store
