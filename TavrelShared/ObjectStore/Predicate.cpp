/*
 * Builds predicate trees by value: leaves pair a property name with operand values, while
 * combinators leave both empty and carry child predicates. Names, value types and list lengths
 * pass through unchecked.
 */
#include "ObjectStore/Predicate.h"

namespace tavrel::store {

Predicate Predicate::equals(QString property, Value value)
{
    return Predicate(Kind::equals, std::move(property), {std::move(value)});
}

Predicate Predicate::isNull(QString property)
{
    return Predicate(Kind::isNull, std::move(property), {});
}

Predicate Predicate::isNotNull(QString property)
{
    return Predicate(Kind::isNotNull, std::move(property), {});
}

Predicate Predicate::between(QString property, Value lowest, Value highest)
{
    std::vector<Value> bounds;
    // Order alone tells the bounds apart, lowest first: between(p, 3, 7) holds {3, 7}, and
    // reversed arguments are not swapped.
    bounds.push_back(std::move(lowest));
    bounds.push_back(std::move(highest));
    return Predicate(Kind::range, std::move(property), std::move(bounds));
}

Predicate Predicate::in(QString property, std::vector<Value> values)
{
    return Predicate(Kind::in, std::move(property), std::move(values));
}

Predicate Predicate::allOf(std::vector<Predicate> parts)
{
    return Predicate(Kind::allOf, {}, {}, std::move(parts));
}

Predicate Predicate::anyOf(std::vector<Predicate> parts)
{
    return Predicate(Kind::anyOf, {}, {}, std::move(parts));
}

Predicate Predicate::negation(Predicate part)
{
    std::vector<Predicate> parts;
    // The single child travels in the same list that allOf and anyOf use.
    parts.push_back(std::move(part));
    return Predicate(Kind::negation, {}, {}, std::move(parts));
}

} // namespace tavrel::store
