#pragma once

#include "Foundation/Error.h"

#include <QString>

namespace tavrel {

// Why opening the library stopped. It carries no wording for the user: the start-up gate words
// each case.
class LibraryOpenFailure : public Error {
public:
    enum class Case { newerLibrary, legacyStoreUnreadable, storeUnavailable };
    // What kept the store unavailable, as far as the error behind it tells: the gate's advice
    // depends on it.
    enum class Cause {
        unknown,
        writeDenied,       // the system refused to let this process write the library's files
        unrecognisedStore, // the store file records a version, or a shape of one, that this build does not know
        damagedStore,      // the store file is damaged or no store at all
        upgradeFailed,     // bringing an earlier store up to this build's version stopped; it was left as it was
    };

    // The library records a schema version newer than this build's.
    [[nodiscard]] static LibraryOpenFailure newerLibrary(QString libraryVersion, QString supportedVersion);
    // The earlier store at `path` cannot be read and was not declined.
    [[nodiscard]] static LibraryOpenFailure legacyStoreUnreadable(QString path);
    // `storeVersion`: the version the store file records, where it could be read.
    [[nodiscard]] static LibraryOpenFailure storeUnavailable(QString reason, Cause cause = Cause::unknown,
                                                             QString storeVersion = {});

    [[nodiscard]] Case failureCase() const { return m_case; }
    // newerLibrary: the version the library records, and this build's.
    [[nodiscard]] const QString &libraryVersion() const { return m_first; }
    [[nodiscard]] const QString &supportedVersion() const { return m_second; }
    // legacyStoreUnreadable: the earlier store's full path.
    [[nodiscard]] const QString &path() const { return m_first; }
    // storeUnavailable: why the store could not be opened.
    [[nodiscard]] const QString &reason() const { return m_first; }
    // storeUnavailable: why, when known; unknown for the other cases.
    [[nodiscard]] Cause cause() const { return m_cause; }
    // storeUnavailable: the version the store file records, or empty.
    [[nodiscard]] const QString &storeVersion() const { return m_second; }

    friend bool operator==(const LibraryOpenFailure &a, const LibraryOpenFailure &b)
    {
        return a.m_case == b.m_case && a.m_first == b.m_first && a.m_second == b.m_second && a.m_cause == b.m_cause;
    }

private:
    LibraryOpenFailure(Case failureCase, QString first, QString second, Cause cause = Cause::unknown);
    Case m_case;
    QString m_first;
    QString m_second;
    Cause m_cause;
};

[[nodiscard]] const char *rawValue(LibraryOpenFailure::Case failureCase);

// A failed POSIX call on a library file, with errno as its code.
class LibraryFileError : public Error {
public:
    LibraryFileError(int code, QString operation, QString path);

    [[nodiscard]] int code() const { return m_code; }
    [[nodiscard]] const QString &operation() const { return m_operation; }
    [[nodiscard]] const QString &path() const { return m_path; }
    // The system's sentence for the code ("Permission denied"). what() is the full rendering:
    // domain, code, sentence, operation and path.
    [[nodiscard]] QString localizedDescription() const;
    // writeDenied for a refusal of access (EACCES, EPERM, or a read-only file system), else unknown.
    [[nodiscard]] LibraryOpenFailure::Cause cause() const;

private:
    int m_code;
    QString m_operation;
    QString m_path;
};

} // namespace tavrel
