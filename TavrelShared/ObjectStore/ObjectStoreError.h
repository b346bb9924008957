#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace tavrel::store {

// Every failure of the object store. A failed operation leaves the store file as it was at
// the last successful save.
class ObjectStoreError : public tavrel::Error {
public:
    enum class Code {
        invalidSchema,     // a schema description that cannot be stored
        openFailed,        // the store file could not be opened or created
        unknownEntity,
        unknownProperty,
        typeMismatch,      // a value of another type than the property's
        missingValue,      // a non-optional property without a value
        uniqueViolation,   // a second row with the same unique value
        invalidPredicate,
        invalidOperation,  // e.g. a record of another context or an uninserted record where a row is needed
        contextClosed,     // the record's context no longer exists
        busy,              // another context holds the write lock (it was left dirty)
        fetchFailed,
        saveFailed,
        transactionEnded,  // SQLite ended the unit of work itself (I/O error, full disk): its changes are gone
        conflict,          // another context saved a change to the row since this context read it
        invalidText,       // text that UTF-8 cannot hold (an unpaired surrogate)
        invalidNumber,     // NaN, or an infinity in a property that does not allow it
        // Opening older files, probing and copying.
        unrecognisedStore, // not SQLite, no metadata, or a shape that matches no known version
        unknownVersion,    // a version that the migration plan does not list
        newerVersion,      // written by a newer build
        migrationFailed,
        copyFailed,
    };

    ObjectStoreError(Code code, const QString &detail, int sqliteResult = 0);

    [[nodiscard]] Code code() const { return m_code; }
    [[nodiscard]] const QString &detail() const { return m_detail; }
    // The SQLite result code behind the failure, or 0.
    [[nodiscard]] int sqliteResult() const { return m_sqliteResult; }

private:
    Code m_code;
    QString m_detail;
    int m_sqliteResult;
};

[[nodiscard]] const char *rawValue(ObjectStoreError::Code code);

} // namespace tavrel::store
