#pragma once

#include "ObjectStore/Value.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tavrel::store {

// A small typed filter over one entity's attributes, compiled to SQL with bound parameters
// only: property names are checked against the schema and values are never spliced into
// the statement text.
class Predicate {
public:
    enum class Kind { all, equals, isNull, isNotNull, range, in, allOf, anyOf, negation };

    Predicate() = default; // matches every row

    [[nodiscard]] static Predicate equals(QString property, Value value);
    [[nodiscard]] static Predicate isNull(QString property);
    [[nodiscard]] static Predicate isNotNull(QString property);
    // Inclusive bounds; an absent bound leaves that side open.
    [[nodiscard]] static Predicate between(QString property, Value lowest, Value highest);
    [[nodiscard]] static Predicate atLeast(QString property, Value lowest) { return between(std::move(property), std::move(lowest), Value()); }
    [[nodiscard]] static Predicate atMost(QString property, Value highest) { return between(std::move(property), Value(), std::move(highest)); }
    [[nodiscard]] static Predicate in(QString property, std::vector<Value> values);
    [[nodiscard]] static Predicate allOf(std::vector<Predicate> parts);
    [[nodiscard]] static Predicate anyOf(std::vector<Predicate> parts);
    [[nodiscard]] static Predicate negation(Predicate part);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] const QString &property() const { return m_property; }
    [[nodiscard]] const std::vector<Value> &values() const { return m_values; }
    [[nodiscard]] const std::vector<Predicate> &parts() const { return m_parts; }

    friend Predicate operator&&(Predicate a, Predicate b) { return allOf({std::move(a), std::move(b)}); }
    friend Predicate operator||(Predicate a, Predicate b) { return anyOf({std::move(a), std::move(b)}); }
    friend Predicate operator!(Predicate a) { return negation(std::move(a)); }

private:
    Predicate(Kind kind, QString property, std::vector<Value> values, std::vector<Predicate> parts = {})
        : m_kind(kind), m_property(std::move(property)), m_values(std::move(values)), m_parts(std::move(parts))
    {
    }

    Kind m_kind = Kind::all;
    QString m_property;
    std::vector<Value> m_values;
    std::vector<Predicate> m_parts;
};

struct SortKey {
    enum class Comparison {
        binary,            // numeric order, or byte order of text and bytes
        localizedStandard, // the user's locale, case-insensitive, digits compared as numbers
    };
    QString property;
    bool ascending = true;
    Comparison comparison = Comparison::binary;
};

// Without sort keys rows come back in insertion order; sort keys fall back to insertion
// order for ties.
struct FetchRequest {
    QString entity;
    Predicate predicate;
    std::vector<SortKey> sortBy;
    std::optional<int> limit;
};

} // namespace tavrel::store
