#include "ObjectStore/Predicate.h"

namespace tavrel::store {

Predicate Predicate::equals(QString property, Value value)
{
    Predicate p;
    p.m_kind = Kind::equals;
    p.m_property = std::move(property);
    p.m_values.push_back(std::move(value));
    return p;
}

Predicate Predicate::isNull(QString property)
{
    Predicate p;
    p.m_kind = Kind::isNull;
    p.m_property = std::move(property);
    return p;
}

Predicate Predicate::isNotNull(QString property)
{
    Predicate p;
    p.m_kind = Kind::isNotNull;
    p.m_property = std::move(property);
    return p;
}

Predicate Predicate::between(QString property, Value lowest, Value highest)
{
    Predicate p;
    p.m_kind = Kind::range;
    p.m_property = std::move(property);
    p.m_values.push_back(std::move(lowest));
    p.m_values.push_back(std::move(highest));
    return p;
}

Predicate Predicate::in(QString property, std::vector<Value> values)
{
    Predicate p;
    p.m_kind = Kind::in;
    p.m_property = std::move(property);
    p.m_values = std::move(values);
    return p;
}

Predicate Predicate::allOf(std::vector<Predicate> parts)
{
    Predicate p;
    p.m_kind = Kind::allOf;
    p.m_parts = std::move(parts);
    return p;
}

Predicate Predicate::anyOf(std::vector<Predicate> parts)
{
    Predicate p;
    p.m_kind = Kind::anyOf;
    p.m_parts = std::move(parts);
    return p;
}

Predicate Predicate::negation(Predicate part)
{
    Predicate p;
    p.m_kind = Kind::negation;
    p.m_parts.push_back(std::move(part));
    return p;
}

} // namespace tavrel::store
