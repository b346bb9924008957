/*
 * Turns a failure's code, detail and SQLite result into an exception whose message names the code
 * in plain text. The constructor calls rawValue for that name and keeps the three inputs, so
 * handlers can branch on them without parsing the message.
 */
#include "ObjectStore/ObjectStoreError.h"

namespace tavrel::store {

const char *rawValue(ObjectStoreError::Code code)
{
    using C = ObjectStoreError::Code;
    // No default label, so compilers that check enum switches can warn when a new code lacks a
    // name here.
    switch (code) {
    case C::invalidSchema: return "invalidSchema";
    case C::openFailed: return "openFailed";
    case C::unknownEntity: return "unknownEntity";
    case C::unknownProperty: return "unknownProperty";
    case C::typeMismatch: return "typeMismatch";
    case C::missingValue: return "missingValue";
    case C::uniqueViolation: return "uniqueViolation";
    case C::invalidPredicate: return "invalidPredicate";
    case C::invalidOperation: return "invalidOperation";
    case C::contextClosed: return "contextClosed";
    case C::busy: return "busy";
    case C::fetchFailed: return "fetchFailed";
    case C::saveFailed: return "saveFailed";
    case C::transactionEnded: return "transactionEnded";
    case C::conflict: return "conflict";
    case C::invalidText: return "invalidText";
    case C::invalidNumber: return "invalidNumber";
    case C::unrecognisedStore: return "unrecognisedStore";
    case C::unknownVersion: return "unknownVersion";
    case C::newerVersion: return "newerVersion";
    case C::migrationFailed: return "migrationFailed";
    case C::copyFailed: return "copyFailed";
    }
    return "unknown";
}

// The base is built before the members, so the text uses the parameters: busy with detail "x"
// reads "object store: busy: x". The SQLite result stays out of it.
ObjectStoreError::ObjectStoreError(Code code, const QString &detail, int sqliteResult)
    : tavrel::Error(std::string("object store: ") + rawValue(code) + ": " + detail.toStdString()),
      m_code(code), m_detail(detail), m_sqliteResult(sqliteResult)
{
}

} // namespace tavrel::store
