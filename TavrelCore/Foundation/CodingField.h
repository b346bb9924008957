#pragma once

// One entry of a record's key table: the JSON key and the member it codes. A record lists its keys
// once (usually as `static constexpr std::tuple codingFields`), and Foundation/FieldCoding.h walks
// that list both ways, so a key can never be written under one name and read under another. Light
// on purpose: record headers include it; only .cpp files include the coder.

#include <tuple> // the tables are tuples of these entries

namespace tavrel {

// How reading treats a key that is missing or null. An optional member reads it as no value whatever
// the rule; a `defaulted` member keeps the value the record starts with (forms written before the key
// existed); a `required` one fails. An `omittedWhenEmpty` text or list reads like a defaulted one and
// is left out when written empty (forms where "no key" and "empty" mean the same).
enum class FieldRule { required, defaulted, omittedWhenEmpty };

template <typename Record, typename Member>
struct CodingField {
    const char *key;
    Member Record::*member;
    FieldRule rule = FieldRule::required;
};

// Spelled out because aggregate deduction is not in every compiler the project builds with.
template <typename Record, typename Member>
CodingField(const char *, Member Record::*) -> CodingField<Record, Member>;
template<typename Record, typename Member>
CodingField(const char *, Member Record::*, FieldRule) -> CodingField<Record, Member>;

} // namespace tavrel
