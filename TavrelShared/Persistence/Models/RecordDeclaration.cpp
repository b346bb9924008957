/*
 * Converts record fields between their C++ types and store::Value, and builds the store properties
 * and relations that describe those fields. For each FieldKind, readStored and toStored are the
 * two directions of one conversion and makeProperty declares the matching property, so a change to
 * one kind's type or stored form has to be made in all three. The functions in declare each take a
 * property and hand it back, with a rule added where there is one. Nothing here keeps state
 * between calls.
 */
#include "Persistence/Models/RecordDeclaration.h"

namespace tavrel::persistence {

namespace {

// Falls back to an empty T when the value holds no T, so a caller can't tell a missing number from
// a stored 0, or a missing flag from a stored false.
template <typename T>
T storedAs(const store::Value &value)
{
    if (const T *held = value.getIf<T>())
        return *held;
    // The braces value-initialize, which makes numbers 0 and bool false instead of indeterminate.
    return T{};
}

} // namespace

template <>
QString readStored<FieldKind::text>(const store::Value &value) { return storedAs<QString>(value); }
template <>
QUuid readStored<FieldKind::uuid>(const store::Value &value) { return storedAs<QUuid>(value); }
template <>
std::int64_t readStored<FieldKind::int64>(const store::Value &value) { return storedAs<std::int64_t>(value); }
template <>
double readStored<FieldKind::real>(const store::Value &value) { return storedAs<double>(value); }
template <>
bool readStored<FieldKind::boolean>(const store::Value &value) { return storedAs<bool>(value); }
// Instants are held as store::Instant, not as QDateTime, so this kind converts and can't go
// through storedAs.
template <>
QDateTime readStored<FieldKind::instant>(const store::Value &value)
{
    if (const auto *held = value.getIf<store::Instant>())
        return store::dateTimeFromInstant(*held);
    // An invalid QDateTime, which toStored turns back into an empty value, so an absent instant
    // stays absent through a read and a write.
    return {};
}
template <>
QByteArray readStored<FieldKind::bytes>(const store::Value &value) { return storedAs<QByteArray>(value); }
template <>
std::vector<std::int64_t> readStored<FieldKind::int64Array>(const store::Value &value)
{
    return storedAs<std::vector<std::int64_t>>(value);
}

template <>
store::Value toStored<FieldKind::text>(const QString &value) { return value; }
template <>
store::Value toStored<FieldKind::uuid>(const QUuid &value) { return value; }
// std::int64_t is long on some platforms and long long on others; the cast gives store::Value the
// same type on each and leaves the number unchanged.
template <>
store::Value toStored<FieldKind::int64>(const std::int64_t &value) { return static_cast<long long>(value); }
template <>
store::Value toStored<FieldKind::real>(const double &value) { return value; }
template <>
store::Value toStored<FieldKind::boolean>(const bool &value) { return value; }
template <>
store::Value toStored<FieldKind::instant>(const QDateTime &value)
{
    // An invalid instant has no stored form; the store refuses the absent value of a required property.
    return value.isValid() ? store::Value(store::instantFromDateTime(value)) : store::Value();
}
template <>
store::Value toStored<FieldKind::bytes>(const QByteArray &value) { return value; }
template <>
store::Value toStored<FieldKind::int64Array>(const std::vector<std::int64_t> &value) { return value; }

namespace {

// Builds the property without optionality; makeProperty adds that. The using directive lets the
// bare names below reach the store's factories.
store::Property propertyOfKind(FieldKind kind, QString name)
{
    using namespace store::properties;
    switch (kind) {
    case FieldKind::text: return text(std::move(name));
    case FieldKind::uuid: return uuid(std::move(name));
    case FieldKind::int64: return int64(std::move(name));
    case FieldKind::real: return real(std::move(name));
    case FieldKind::boolean: return boolean(std::move(name));
    case FieldKind::instant: return instant(std::move(name));
    case FieldKind::bytes: return bytes(std::move(name));
    case FieldKind::int64Array: return int64Array(std::move(name));
    }
    // Reached only by a kind with no case above, which would become a text property. Without a
    // default label, compilers that check enum switches can warn about the missing case.
    return text(std::move(name));
}

} // namespace

// Function templates can't be partially specialized, so each kind needs a full specialization per
// optionality. TAVREL_MAKE_PROPERTY(uuid), for example, defines the required and the optional uuid
// property. A new kind needs its own line in the list below.
#define TAVREL_MAKE_PROPERTY(kind)                                                                                \
    template <>                                                                                                    \
    store::Property makeProperty<FieldKind::kind, Optionality::required>(QString name)                           \
    {                                                                                                              \
        return propertyOfKind(FieldKind::kind, std::move(name));                                                   \
    }                                                                                                              \
    template <>                                                                                                    \
    store::Property makeProperty<FieldKind::kind, Optionality::optional>(QString name)                           \
    {                                                                                                              \
        return propertyOfKind(FieldKind::kind, std::move(name)).optional();                                        \
    }
TAVREL_MAKE_PROPERTY(text)
TAVREL_MAKE_PROPERTY(uuid)
TAVREL_MAKE_PROPERTY(int64)
TAVREL_MAKE_PROPERTY(real)
TAVREL_MAKE_PROPERTY(boolean)
TAVREL_MAKE_PROPERTY(instant)
TAVREL_MAKE_PROPERTY(bytes)
TAVREL_MAKE_PROPERTY(int64Array)
#undef TAVREL_MAKE_PROPERTY

namespace declare {

store::Property plain(store::Property p) { return p; }
store::Property unique(store::Property p) { return p.unique(); }
store::Property unmigratedScope(store::Property p) { return p.defaultsTo(QStringLiteral("anonymous:unmigrated")); }
// Records left at the default all carry the same string, and the uniqueness covers that value too.
store::Property uniqueUnmigratedScope(store::Property p) { return unmigratedScope(std::move(p)).unique(); }
// Generates the UUID as text, so it belongs on a text property; freshUuid is the counterpart for a
// uuid one.
store::Property uniqueFreshUuidText(store::Property p) { return p.unique().generatedBy(store::generators::freshUuidText()); }
store::Property freshUuid(store::Property p) { return p.generatedBy(store::generators::freshUuid()); }
store::Property currentInstant(store::Property p) { return p.generatedBy(store::generators::now()); }

} // namespace declare

store::Property makeRelation(QString name, store::PropertyType type, QString target, QString inverse, RelationRule rule)
{
    // Any type other than toOne gives a to-many relation. Only the chosen branch runs, so name and
    // target are moved from once.
    store::Property p = type == store::PropertyType::toOne ? store::properties::toOne(std::move(name), std::move(target))
                                                           : store::properties::toMany(std::move(name), std::move(target));
    p = p.inverseOf(std::move(inverse));
    switch (rule) {
    // Leaves the delete rule as the store's factory set it.
    case RelationRule::noRule: break;
    case RelationRule::cascade: p = p.onDelete(store::DeleteRule::cascade); break;
    case RelationRule::nullify: p = p.onDelete(store::DeleteRule::nullify); break;
    }
    return p;
}

} // namespace tavrel::persistence
