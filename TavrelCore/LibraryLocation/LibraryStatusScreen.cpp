#include "LibraryLocation/LibraryStatusScreen.h"

#include <QStringList>

namespace tavrel {

const char *rawValue(LibraryStatusScreen::Kind kind)
{
    switch (kind) {
    case LibraryStatusScreen::Kind::waitingForOtherCopy: return "waitingForOtherCopy";
    case LibraryStatusScreen::Kind::newerLibrary: return "newerLibrary";
    case LibraryStatusScreen::Kind::legacyStoreUnreadable: return "legacyStoreUnreadable";
    case LibraryStatusScreen::Kind::storeUnavailable: return "storeUnavailable";
    }
    return "storeUnavailable";
}

LibraryStatusScreen libraryStatusScreen(const OtherCopy &otherCopy)
{
    // An empty name or version still counts: only absent ones are dropped.
    QStringList labelParts;
    if (otherCopy.appName)
        labelParts << *otherCopy.appName;
    if (otherCopy.version)
        labelParts << *otherCopy.version;
    const QString label = labelParts.join(QLatin1Char(' '));
    const QString opening = label.isEmpty() ? QStringLiteral("Another copy") : QStringLiteral("Another copy (") + label + u')';
    return {LibraryStatusScreen::Kind::waitingForOtherCopy, QStringLiteral("lock.fill"),
            QStringLiteral("Your library is open in another copy of the app"),
            opening
                + QStringLiteral(" is using your cards and notes. Only one copy can open the library at a time, "
                                 "so that neither overwrites the other. This window opens your library by itself as soon "
                                 "as the other copy quits.")};
}

LibraryStatusScreen libraryStatusScreen(const LibraryOpenFailure &failure)
{
    switch (failure.failureCase()) {
    case LibraryOpenFailure::Case::newerLibrary:
        return {LibraryStatusScreen::Kind::newerLibrary, QStringLiteral("arrow.up.circle"),
                QStringLiteral("Update the app to open your library"),
                QStringLiteral("Your library was upgraded by a newer version of the app (format ") + failure.libraryVersion()
                    + QStringLiteral("). This version understands format ") + failure.supportedVersion()
                    + QStringLiteral(" and will not open it, so nothing in it can be damaged.")};
    case LibraryOpenFailure::Case::legacyStoreUnreadable:
        return {LibraryStatusScreen::Kind::legacyStoreUnreadable, QStringLiteral("exclamationmark.triangle"),
                QStringLiteral("An earlier library could not be read"),
                QStringLiteral("The file ") + failure.path()
                    + QStringLiteral(" may hold your cards from an earlier version, but it cannot be read right now "
                                     "\u2014 often because another app is using it. Quit other copies of the app and try "
                                     "again. Continuing without it leaves the file untouched.")};
    case LibraryOpenFailure::Case::storeUnavailable:
        break;
    }
    // Another copy is the likely cause only when nothing better is known: a refused write is not
    // helped by quitting anything.
    const QString advice = failure.cause() == LibraryOpenFailure::Cause::writeDenied
                               ? QStringLiteral("The library folder cannot be written to: make it writable and try again.")
                               : QStringLiteral("Quit other copies of the app and try again.");
    return {LibraryStatusScreen::Kind::storeUnavailable, QStringLiteral("exclamationmark.triangle"),
            QStringLiteral("Your library could not be opened"),
            QStringLiteral("Your cards are still on disk; nothing has been deleted or replaced. ") + advice
                + QStringLiteral("\n\n") + failure.reason()};
}

} // namespace tavrel
