#pragma once

// One entry of a record's key table (`codingFields`): the JSON key and the member it codes. An
// optional member is written only when it holds a value and reads absent or null as no value.

namespace tavrel {

template <typename Record, typename Member>
struct EditorField {
    const char *key;
    Member Record::*member;
};

} // namespace tavrel
