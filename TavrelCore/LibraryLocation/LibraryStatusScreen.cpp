/*
 * Builds the texts of the start-up status screens; nothing here opens, locks or changes a library.
 * One overload of libraryStatusScreen words the wait for another running copy, the other words a
 * LibraryOpenFailure. The failure overload picks by failureCase() first, and only the
 * store-unavailable case goes on to storeUnavailableScreen, which picks again by cause(). Each
 * path returns a complete LibraryStatusScreen by value, so the functions share no state and can be
 * called in any order.
 */
#include "LibraryLocation/LibraryStatusScreen.h"

#include <QStringList>

namespace tavrel {

// The strings match the enumerator names one for one. A value outside the enumeration falls past
// the switch to "storeUnavailable", the same kind a default-built screen has, so the result is
// never null.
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

namespace {

// The store-unavailable screens differ by what is known of the cause: each says what happened to the
// file and the one thing that helps. Another copy is the likely cause only when nothing better is
// known; an unknown store, a damaged file or a refused write is not helped by quitting anything.
LibraryStatusScreen storeUnavailableScreen(const LibraryOpenFailure &failure)
{
    // Put in front of the advice for each cause, so a new cause must also leave the cards on disk
    // for this sentence to stay true.
    const QString reassurance = QStringLiteral("Your cards are still on disk; nothing has been deleted or replaced. ");
    // Symbol and title start as the general wording, and a cause overrides only what it needs:
    // unknown and writeDenied keep both, damagedStore changes just the title. The advice has no
    // default, so a cause that sets none would show the reassurance followed directly by the
    // reason.
    QString symbol = QStringLiteral("exclamationmark.triangle");
    QString title = QStringLiteral("Your library could not be opened");
    QString advice;
    switch (failure.cause()) {
    case LibraryOpenFailure::Cause::unknown:
        advice = QStringLiteral("Quit other copies of the app and try again.");
        break;
    case LibraryOpenFailure::Cause::writeDenied:
        advice = QStringLiteral("The library folder cannot be written to: make it writable and try again.");
        break;
    case LibraryOpenFailure::Cause::unrecognisedStore:
        symbol = QStringLiteral("questionmark.folder");
        title = QStringLiteral("This app does not recognise your library's file");
        // The outer parentheses matter: + binds tighter than ?:, so without them the closing
        // sentences would join only the branch that has a version. With version "7" the text reads
        // "is marked as format 7, a format this version of the app does not recognise"; with an
        // empty version it reads "is in a format this version of the app does not recognise".
        advice = (failure.storeVersion().isEmpty()
                      ? QStringLiteral("The library's store file is in a format")
                      : QStringLiteral("The library's store file is marked as format ") + failure.storeVersion()
                            + QStringLiteral(", a format"))
                 + QStringLiteral(" this version of the app does not recognise, so it was left untouched. Open it with "
                                  "the version of the app that made it, or restore the library folder from a backup.");
        break;
    case LibraryOpenFailure::Cause::damagedStore:
        title = QStringLiteral("Your library's file cannot be read");
        advice = QStringLiteral("The library's store file is damaged or is not a library, so it was left untouched. "
                                "Restore it from a backup, or move it out of the library folder to start a new, empty "
                                "library.");
        break;
    case LibraryOpenFailure::Cause::upgradeFailed:
        symbol = QStringLiteral("arrow.triangle.2.circlepath");
        title = QStringLiteral("Your library could not be upgraded");
        advice = QStringLiteral("Bringing it up to date for this version of the app stopped, and the library was kept as "
                                "it was. Make sure the disk has room for a copy of the library, then try again.");
        break;
    }
    // The failure's own reason goes last, after a blank line and unaltered, so the plain advice is
    // read before any detail.
    return {LibraryStatusScreen::Kind::storeUnavailable, symbol, title,
            reassurance + advice + QStringLiteral("\n\n") + failure.reason()};
}

} // namespace

// Uses only the name and version of the other copy; its process identifier does not appear in the
// text.
LibraryStatusScreen libraryStatusScreen(const OtherCopy &otherCopy)
{
    // An empty name or version still counts: only absent ones are dropped.
    QStringList labelParts;
    if (otherCopy.appName)
        labelParts << *otherCopy.appName;
    if (otherCopy.version)
        labelParts << *otherCopy.version;
    // Name "Cards" and version "2.1" give "Cards 2.1", and a single part stands without a space.
    // With both absent the label is empty and the opening is plain "Another copy", with no
    // brackets.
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
    // The first two cases return their own screen. The store-unavailable case leaves the switch,
    // as would a value outside the enumeration, so the function has an answer for either.
    switch (failure.failureCase()) {
    case LibraryOpenFailure::Case::newerLibrary:
        // Names both formats, the library's and the newest this version reads, so the user can see
        // that an update is what is missing.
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
    return storeUnavailableScreen(failure);
}

} // namespace tavrel
