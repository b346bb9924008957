#pragma once

// One declaration per stored record type drives three things: the entity description the object
// store builds its schema from, the typed view over the store's generic row, and the JSON form of
// the row's values under any of the three coders.
//
// Declaring a record: a list macro naming its stored properties and relationship ends in declaration
// order, then TAVREL_DECLARE_RECORD in a header and TAVREL_DEFINE_RECORD in one source file:
//
//     #define TAVREL_FIELDS_PersistedSyncIssue(FIELD, RELATION)
//         FIELD(scopedEntityKey, ScopedEntityKey, text, required, declare::unique)
//         FIELD(issueId, IssueId, uuid, required, declare::plain)
//         ...
//     TAVREL_DECLARE_RECORD(PersistedSyncIssue)
//
//   FIELD(name, Name, kind, required|optional, modifier): kind is one of text, uuid, int64, real,
//     boolean, instant, bytes, int64Array; the modifier adds the unique option or a declared default
//     (see namespace declare).
//   RELATION(name, Name, toOne|toMany, Target, inverse, rule): rule is noRule, cascade or nullify.
//
// The view: getters named after the properties, setters set<Name>; instants are QDateTime in UTC.
// Relationship getters answer typed views of the target. Property indices follow declaration order,
// so getters and setters go to the row's value by position. `Values` is a plain struct of the stored
// properties (relationships left out) for reading or writing a row whole and for its JSON form.

#include "ObjectStore/ModelContext.h"
#include "ObjectStore/Record.h"
#include "ObjectStore/Schema.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tavrel {
enum class JSONInstantForm;
}

namespace tavrel::persistence {

enum class FieldKind { text, uuid, int64, real, boolean, instant, bytes, int64Array };
enum class Optionality { required, optional };

template <FieldKind K>
struct FieldTraits;
template <>
struct FieldTraits<FieldKind::text> { using Type = QString; };
template <>
struct FieldTraits<FieldKind::uuid> { using Type = QUuid; };
template <>
struct FieldTraits<FieldKind::int64> { using Type = std::int64_t; };
template <>
struct FieldTraits<FieldKind::real> { using Type = double; };
template <>
struct FieldTraits<FieldKind::boolean> { using Type = bool; };
template <>
struct FieldTraits<FieldKind::instant> { using Type = QDateTime; };
template <>
struct FieldTraits<FieldKind::bytes> { using Type = QByteArray; };
template <>
struct FieldTraits<FieldKind::int64Array> { using Type = std::vector<std::int64_t>; };

template <FieldKind K, Optionality O>
using FieldValue = std::conditional_t<O == Optionality::optional, std::optional<typename FieldTraits<K>::Type>,
                                      typename FieldTraits<K>::Type>;

// Stored value <-> field value. A required property that holds no value yet (a row still being
// filled) reads as the type's empty value.
template <FieldKind K>
[[nodiscard]] typename FieldTraits<K>::Type readStored(const store::Value &value);
template <FieldKind K>
[[nodiscard]] store::Value toStored(const typename FieldTraits<K>::Type &value);

template <FieldKind K, Optionality O>
[[nodiscard]] FieldValue<K, O> readField(const store::Record &record, int property)
{
    const store::Value &value = record.value(property);
    if constexpr (O == Optionality::optional) {
        if (value.isNull())
            return std::nullopt;
    }
    return readStored<K>(value);
}

template <FieldKind K, Optionality O>
void writeField(store::Record &record, int property, const FieldValue<K, O> &value)
{
    if constexpr (O == Optionality::optional) {
        record.set(property, value ? toStored<K>(*value) : store::Value());
    } else {
        record.set(property, toStored<K>(value));
    }
}

// The store property of a field, before its modifier.
template <FieldKind K, Optionality O>
[[nodiscard]] store::Property makeProperty(QString name);

// Every kind's conversions are defined once, in RecordDeclaration.cpp. They are declared here so
// that no file uses the undefined primary templates before it sees them.
#define TAVREL_DECLARE_FIELD_KIND(kind)                                                                          \
    template <>                                                                                                  \
    typename FieldTraits<FieldKind::kind>::Type readStored<FieldKind::kind>(const store::Value &value);         \
    template <>                                                                                                  \
    store::Value toStored<FieldKind::kind>(const typename FieldTraits<FieldKind::kind>::Type &value);           \
    template <>                                                                                                  \
    store::Property makeProperty<FieldKind::kind, Optionality::required>(QString name);                         \
    template <>                                                                                                  \
    store::Property makeProperty<FieldKind::kind, Optionality::optional>(QString name);
TAVREL_DECLARE_FIELD_KIND(text)
TAVREL_DECLARE_FIELD_KIND(uuid)
TAVREL_DECLARE_FIELD_KIND(int64)
TAVREL_DECLARE_FIELD_KIND(real)
TAVREL_DECLARE_FIELD_KIND(boolean)
TAVREL_DECLARE_FIELD_KIND(instant)
TAVREL_DECLARE_FIELD_KIND(bytes)
TAVREL_DECLARE_FIELD_KIND(int64Array)
#undef TAVREL_DECLARE_FIELD_KIND

// Modifiers of a declared property.
namespace declare {
[[nodiscard]] store::Property plain(store::Property p);
[[nodiscard]] store::Property unique(store::Property p);
// The placeholder scope of rows written before data scopes existed.
[[nodiscard]] store::Property unmigratedScope(store::Property p);
[[nodiscard]] store::Property uniqueUnmigratedScope(store::Property p);
// A unique key that starts as the upper-case text of a fresh random UUID.
[[nodiscard]] store::Property uniqueFreshUuidText(store::Property p);
[[nodiscard]] store::Property freshUuid(store::Property p);
[[nodiscard]] store::Property currentInstant(store::Property p);
} // namespace declare

enum class RelationRule { noRule, cascade, nullify };
[[nodiscard]] store::Property makeRelation(QString name, store::PropertyType type, QString target, QString inverse,
                                           RelationRule rule);

// The common part of every typed view: the row it shows.
class RecordView {
public:
    RecordView() = default;
    explicit RecordView(store::Record record) : m_record(std::move(record)) {}

    [[nodiscard]] const store::Record &record() const { return m_record; }
    [[nodiscard]] bool isValid() const { return m_record.isValid(); }
    explicit operator bool() const { return isValid(); }
    [[nodiscard]] store::RecordId recordId() const { return m_record.id(); }

    friend bool operator==(const RecordView &a, const RecordView &b) { return a.m_record == b.m_record; }

protected:
    store::Record m_record;
};

// The JSON form of a row's values under a coder's instant form: keys are the property names, absent
// optionals are left out, identifiers upper-case text, bytes Base64 text. Writing checks texts and
// numbers (EncodingError); reading is strict (DecodingError).
namespace json_form {
struct Writer;
struct Reader;
} // namespace json_form

} // namespace tavrel::persistence

#define TAVREL_RECORD_PROPERTY_ENUM(name, ...) name,
#define TAVREL_RECORD_NOTHING(...)
#define TAVREL_RECORD_VALUE_MEMBER(name, Name, kind, opt, mod)                                                   \
    ::tavrel::persistence::FieldValue<::tavrel::persistence::FieldKind::kind,                                     \
                                      ::tavrel::persistence::Optionality::opt>                                     \
        name{};
#define TAVREL_RECORD_FIELD_ACCESSORS(name, Name, kind, opt, mod)                                                \
    [[nodiscard]] ::tavrel::persistence::FieldValue<::tavrel::persistence::FieldKind::kind,                       \
                                                    ::tavrel::persistence::Optionality::opt>                       \
    name() const                                                                                                   \
    {                                                                                                              \
        return ::tavrel::persistence::readField<::tavrel::persistence::FieldKind::kind,                           \
                                                ::tavrel::persistence::Optionality::opt>(m_record,                 \
                                                                                         int(Property::name));    \
    }                                                                                                              \
    void set##Name(const ::tavrel::persistence::FieldValue<::tavrel::persistence::FieldKind::kind,               \
                                                           ::tavrel::persistence::Optionality::opt> &value)       \
    {                                                                                                              \
        ::tavrel::persistence::writeField<::tavrel::persistence::FieldKind::kind,                                 \
                                          ::tavrel::persistence::Optionality::opt>(m_record, int(Property::name),  \
                                                                                   value);                         \
    }
#define TAVREL_RECORD_RELATION_ACCESSORS_toOne(name, Name, Target)                                                \
    template <class View = Target>                                                                                 \
    [[nodiscard]] View name() const                                                                                \
    {                                                                                                              \
        return View(m_record.toOne(u"" #name));                                                                    \
    }                                                                                                              \
    template <class View = Target>                                                                                 \
    void set##Name(const View &target)                                                                             \
    {                                                                                                              \
        m_record.setToOne(u"" #name, target.record());                                                            \
    }
#define TAVREL_RECORD_RELATION_ACCESSORS_toMany(name, Name, Target)                                               \
    template <class View = Target>                                                                                 \
    [[nodiscard]] std::vector<View> name() const                                                                   \
    {                                                                                                              \
        std::vector<View> views;                                                                                   \
        for (auto &member : m_record.toMany(u"" #name))                                                            \
            views.emplace_back(std::move(member));                                                                 \
        return views;                                                                                              \
    }                                                                                                              \
    template <class View = Target>                                                                                 \
    void addTo##Name(const View &member)                                                                           \
    {                                                                                                              \
        m_record.addToMany(u"" #name, member.record());                                                           \
    }                                                                                                              \
    template <class View = Target>                                                                                 \
    void removeFrom##Name(const View &member)                                                                      \
    {                                                                                                              \
        m_record.removeFromMany(u"" #name, member.record());                                                      \
    }
#define TAVREL_RECORD_RELATION_ACCESSORS(name, Name, type, Target, inverse, rule)                                \
    TAVREL_RECORD_RELATION_ACCESSORS_##type(name, Name, Target)

// The typed view of one declared record type. The list macro TAVREL_FIELDS_<Type> must be defined.
#define TAVREL_DECLARE_RECORD(Type)                                                                               \
    class Type : public ::tavrel::persistence::RecordView {                                                        \
    public:                                                                                                        \
        static constexpr QStringView entityName = u"" #Type;                                                       \
        enum class Property : int { TAVREL_FIELDS_##Type(TAVREL_RECORD_PROPERTY_ENUM, TAVREL_RECORD_PROPERTY_ENUM) }; \
        struct Values {                                                                                            \
            TAVREL_FIELDS_##Type(TAVREL_RECORD_VALUE_MEMBER, TAVREL_RECORD_NOTHING)                                \
            friend bool operator==(const Values &, const Values &) = default;                                      \
        };                                                                                                         \
        Type() = default;                                                                                          \
        explicit Type(::tavrel::store::Record record) : RecordView(std::move(record)) {}                          \
        /* The entity as the schema lists it. */                                                                   \
        [[nodiscard]] static ::tavrel::store::EntityDescription description();                                     \
        [[nodiscard]] static QString propertyName(Property property);                                              \
        /* A new row with the declared defaults applied, not yet inserted. */                                     \
        [[nodiscard]] static Type create(const std::shared_ptr<const ::tavrel::store::Schema> &schema)             \
        {                                                                                                          \
            return Type(::tavrel::store::Record::create(schema, entityName));                                      \
        }                                                                                                          \
        TAVREL_FIELDS_##Type(TAVREL_RECORD_FIELD_ACCESSORS, TAVREL_RECORD_RELATION_ACCESSORS)                      \
        [[nodiscard]] Values values() const;                                                                       \
        void assign(const Values &values);                                                                         \
        [[nodiscard]] static std::string encodeJSON(const Values &values, ::tavrel::JSONInstantForm form);          \
        [[nodiscard]] static Values decodeJSON(std::string_view text, ::tavrel::JSONInstantForm form);              \
    };

#define TAVREL_RECORD_DESCRIBE_FIELD(name, Name, kind, opt, mod)                                                 \
    mod(::tavrel::persistence::makeProperty<::tavrel::persistence::FieldKind::kind,                               \
                                            ::tavrel::persistence::Optionality::opt>(QStringLiteral(#name))),     \

#define TAVREL_RECORD_DESCRIBE_RELATION(name, Name, type, Target, inverse, rule)                                 \
    ::tavrel::persistence::makeRelation(QStringLiteral(#name), ::tavrel::store::PropertyType::type,              \
                                        QStringLiteral(#Target), QStringLiteral(#inverse),                        \
                                        ::tavrel::persistence::RelationRule::rule),
#define TAVREL_RECORD_NAME_CASE(name, ...)                                                                        \
    case Property::name:                                                                                           \
        return QStringLiteral(#name);
#define TAVREL_RECORD_READ_VALUE(name, Name, kind, opt, mod) values.name = name();
#define TAVREL_RECORD_WRITE_VALUE(name, Name, kind, opt, mod) set##Name(values.name);
#define TAVREL_RECORD_JSON_WRITE(name, Name, kind, opt, mod) writer.field(#name, values.name);
#define TAVREL_RECORD_JSON_READ(name, Name, kind, opt, mod) reader.field(#name, values.name);

// The definitions of a declared record type; in one source file that includes RecordJSONForm.h.
#define TAVREL_DEFINE_RECORD(Type)                                                                                \
    ::tavrel::store::EntityDescription Type::description()                                                         \
    {                                                                                                              \
        return {entityName.toString(),                                                                             \
                {TAVREL_FIELDS_##Type(TAVREL_RECORD_DESCRIBE_FIELD, TAVREL_RECORD_DESCRIBE_RELATION)}};            \
    }                                                                                                              \
    QString Type::propertyName(Property property)                                                                  \
    {                                                                                                              \
        switch (property) {                                                                                        \
            TAVREL_FIELDS_##Type(TAVREL_RECORD_NAME_CASE, TAVREL_RECORD_NAME_CASE)                                 \
        }                                                                                                          \
        return {};                                                                                                 \
    }                                                                                                              \
    Type::Values Type::values() const                                                                              \
    {                                                                                                              \
        Values values;                                                                                             \
        TAVREL_FIELDS_##Type(TAVREL_RECORD_READ_VALUE, TAVREL_RECORD_NOTHING) return values;                       \
    }                                                                                                              \
    void Type::assign(const Values &values)                                                                        \
    {                                                                                                              \
        TAVREL_FIELDS_##Type(TAVREL_RECORD_WRITE_VALUE, TAVREL_RECORD_NOTHING)                                     \
    }                                                                                                              \
    std::string Type::encodeJSON(const Values &values, ::tavrel::JSONInstantForm form)                             \
    {                                                                                                              \
        ::tavrel::persistence::json_form::Writer writer(form);                                                     \
        TAVREL_FIELDS_##Type(TAVREL_RECORD_JSON_WRITE, TAVREL_RECORD_NOTHING) return writer.text();                \
    }                                                                                                              \
    Type::Values Type::decodeJSON(std::string_view text, ::tavrel::JSONInstantForm form)                           \
    {                                                                                                              \
        ::tavrel::persistence::json_form::Reader reader(text, form);                                              \
        Values values;                                                                                             \
        TAVREL_FIELDS_##Type(TAVREL_RECORD_JSON_READ, TAVREL_RECORD_NOTHING) return values;                        \
    }
