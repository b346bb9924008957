/*
 * Builds the two errors that tell why the library could not be opened and renders them as text.
 * LibraryOpenFailure has two text slots whose meaning depends on its case: the named factories
 * fill them, and the header's accessors read the same slots under case-specific names.
 * LibraryFileError keeps an errno code, from which its system sentence and its cause are derived.
 */
#include "LibraryLocation/LibraryOpenFailure.h"

#include <cerrno>
#include <cstring>

namespace tavrel {

namespace {

// Only newerLibrary shows its second text, as in "LibraryOpenFailure.newerLibrary(3.0, 2.1)". For
// storeUnavailable the store version is left out and must be read from storeVersion().
std::string libraryOpenFailureLogText(LibraryOpenFailure::Case failureCase, const QString &first, const QString &second)
{
    std::string text = std::string("LibraryOpenFailure.") + rawValue(failureCase) + "(" + first.toStdString();
    if (failureCase == LibraryOpenFailure::Case::newerLibrary)
        text += ", " + second.toStdString();
    return text + ")";
}

} // namespace

// The base class is initialised before the members, so the log text is built while both strings
// still hold their content; the moves come after.
LibraryOpenFailure::LibraryOpenFailure(Case failureCase, QString first, QString second, Cause cause)
    : Error(libraryOpenFailureLogText(failureCase, first, second)), m_case(failureCase), m_first(std::move(first)),
      m_second(std::move(second)), m_cause(cause)
{
}

LibraryOpenFailure LibraryOpenFailure::newerLibrary(QString libraryVersion, QString supportedVersion)
{
    return {Case::newerLibrary, std::move(libraryVersion), std::move(supportedVersion)};
}

LibraryOpenFailure LibraryOpenFailure::legacyStoreUnreadable(QString path)
{
    return {Case::legacyStoreUnreadable, std::move(path), {}};
}

LibraryOpenFailure LibraryOpenFailure::storeUnavailable(QString reason, Cause cause, QString storeVersion)
{
    // The slots take the reason first and the version second, unlike the order of this function's
    // parameters.
    return {Case::storeUnavailable, std::move(reason), std::move(storeVersion), cause};
}

const char *rawValue(LibraryOpenFailure::Case failureCase)
{
    switch (failureCase) {
    case LibraryOpenFailure::Case::newerLibrary: return "newerLibrary";
    case LibraryOpenFailure::Case::legacyStoreUnreadable: return "legacyStoreUnreadable";
    case LibraryOpenFailure::Case::storeUnavailable: return "storeUnavailable";
    }
    // Reached only by a value outside the enumerators, for which the function must still return a
    // text.
    return "storeUnavailable";
}

namespace {

QString posixErrorSentence(int code)
{
    // strerror gives its text in the locale's encoding, hence the local 8-bit conversion.
    return QString::fromLocal8Bit(std::strerror(code));
}

} // namespace

// The three texts go into one arg call, which fills their places in a single pass, so a path
// containing "%1" is not itself expanded. The strings are moved into the members only after the
// message is built.
LibraryFileError::LibraryFileError(int code, QString operation, QString path)
    : Error(QStringLiteral("POSIX error (domain: POSIX, code: %1, \"%2\") during %3 of %4")
                .arg(code)
                .arg(posixErrorSentence(code), operation, path)
                .toStdString()),
      m_code(code), m_operation(std::move(operation)), m_path(std::move(path))
{
}

QString LibraryFileError::localizedDescription() const
{
    return QStringLiteral("The file “%1” couldn’t be opened: %2.").arg(m_path, posixErrorSentence(m_code));
}

LibraryOpenFailure::Cause LibraryFileError::cause() const
{
    // Any other code, such as ENOSPC for a full disk, gives unknown.
    return m_code == EACCES || m_code == EPERM || m_code == EROFS ? LibraryOpenFailure::Cause::writeDenied
                                                                    : LibraryOpenFailure::Cause::unknown;
}

} // namespace tavrel
