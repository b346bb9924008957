/*
 * Fixes the exact text and symbols that libraryStatusScreen produces for its two kinds of input:
 * another copy that holds the library, and a LibraryOpenFailure. Failures are made through the
 * factory functions of LibraryOpenFailure, and a LibraryFileError supplies the description and
 * cause for a refused write. The cause then selects title, symbol and advice, while the detail
 * text is carried to the end of the message. Messages are mostly compared whole, so a change of
 * wording in the screen has to be made here too.
 */
#include "LibraryLocation/LibraryStatusScreen.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tavrel {
namespace {

TEST(LibraryStatusScreenText, NamesTheOtherCopyByWhatItsRecordHolds)
{
    // Starts with a space because it is appended directly to the opening of each case.
    const QString rest = QStringLiteral(
        " is using your cards and notes. Only one copy can open the library at a time, so that neither overwrites the "
        "other. This window opens your library by itself as soon as the other copy quits.");
    struct Case {
        OtherCopy copy;
        QString opening;
    };
    // Name and version are joined by a space inside the parentheses, and the parentheses are left
    // out when the joined label is empty. That is why an empty name with version 2.3 gives "(
    // 2.3)", while an absent name gives "(2.3)". The third field, 4 in two of the rows, leaves no
    // trace in the text.
    const Case cases[] = {
        {{}, QStringLiteral("Another copy")},
        {{QStringLiteral("Tavrel"), std::nullopt, 4}, QStringLiteral("Another copy (Tavrel)")},
        {{std::nullopt, QStringLiteral("2.3"), std::nullopt}, QStringLiteral("Another copy (2.3)")},
        {{QStringLiteral("Tavrel"), QStringLiteral("2.3 (118)"), 4}, QStringLiteral("Another copy (Tavrel 2.3 (118))")},
        // An empty name is present: it takes part in the label, which alone may still be empty.
        {{QString(), std::nullopt, std::nullopt}, QStringLiteral("Another copy")},
        {{QString(), QStringLiteral("2.3"), std::nullopt}, QStringLiteral("Another copy ( 2.3)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.opening.toStdString());
        const auto screen = libraryStatusScreen(c.copy);
        EXPECT_EQ(screen.kind, LibraryStatusScreen::Kind::waitingForOtherCopy);
        EXPECT_EQ(screen.symbol, QStringLiteral("lock.fill"));
        EXPECT_EQ(screen.title, QStringLiteral("Your library is open in another copy of the app"));
        EXPECT_EQ(screen.message, c.opening + rest);
    }
}

TEST(LibraryStatusScreenText, WordsEachFailure)
{
    // The order of the arguments matters: the version of the library comes first, the one this app
    // understands second. Both are strings, so swapping them would compile and turn the message
    // round.
    const auto newer = libraryStatusScreen(LibraryOpenFailure::newerLibrary(QStringLiteral("12.0.0"), QStringLiteral("11.0.0")));
    EXPECT_EQ(newer.symbol, QStringLiteral("arrow.up.circle"));
    EXPECT_EQ(newer.title, QStringLiteral("Update the app to open your library"));
    EXPECT_EQ(newer.message, QStringLiteral("Your library was upgraded by a newer version of the app (format 12.0.0). This "
                                            "version understands format 11.0.0 and will not open it, so nothing in it can "
                                            "be damaged."));

    // The path is placed in the message as given, so the user can find the file that was left
    // alone.
    const auto legacy = libraryStatusScreen(LibraryOpenFailure::legacyStoreUnreadable(QStringLiteral("/data/default.store")));
    EXPECT_EQ(legacy.symbol, QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(legacy.title, QStringLiteral("An earlier library could not be read"));
    // The dash is spelled as its three UTF-8 bytes, so the text has to go through fromUtf8; a
    // QStringLiteral would turn each escape into a character of its own.
    EXPECT_EQ(legacy.message, QString::fromUtf8("The file /data/default.store may hold your cards from an earlier version, "
                                                "but it cannot be read right now \xE2\x80\x94 often because another app is "
                                                "using it. Quit other copies of the app and try again. Continuing without "
                                                "it leaves the file untouched."));

    // With no detail the message still ends in the blank line that separates advice from detail,
    // so the expected text below ends in two line breaks.
    const auto unavailable = libraryStatusScreen(LibraryOpenFailure::storeUnavailable(QString()));
    EXPECT_EQ(unavailable.title, QStringLiteral("Your library could not be opened"));
    EXPECT_EQ(unavailable.message, QStringLiteral("Your cards are still on disk; nothing has been deleted or replaced. Quit "
                                                  "other copies of the app and try again.\n\n"));
    // A given detail follows that blank line unchanged, as the last paragraph.
    EXPECT_TRUE(libraryStatusScreen(LibraryOpenFailure::storeUnavailable(QStringLiteral("disk full")))
                    .message.endsWith(QStringLiteral("again.\n\ndisk full")));
}

// Quitting other copies does not help a library that the system will not let this copy write.
TEST(LibraryStatusScreenText, ARefusedWriteAsksForAWritableFolderAndKeepsTheSystemsWords)
{
    struct Case {
        int code;
        LibraryOpenFailure::Cause cause;
    };
    // Only refusals of access count as writeDenied: no permission, operation not permitted,
    // read-only file system. A full disk also makes a write fail, but a writable folder would not
    // cure it, so ENOSPC stays unknown.
    const Case cases[] = {
        {EACCES, LibraryOpenFailure::Cause::writeDenied},
        {EPERM, LibraryOpenFailure::Cause::writeDenied},
        {EROFS, LibraryOpenFailure::Cause::writeDenied},
        {ENOSPC, LibraryOpenFailure::Cause::unknown},
        {ENOTDIR, LibraryOpenFailure::Cause::unknown},
        {EIO, LibraryOpenFailure::Cause::unknown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        // Operation and path are the same in each round, so the error code alone decides the
        // cause.
        EXPECT_EQ(LibraryFileError(c.code, QStringLiteral("open"), QStringLiteral("/lib/.library.lock")).cause(), c.cause);
    }

    const LibraryFileError denied(EACCES, QStringLiteral("open"), QStringLiteral("/lib/.library.lock"));
    // Both values must be handed over: the description becomes the last paragraph and the cause
    // picks the advice. Without the second argument the failure counts as unknown, as the last
    // check of this test shows.
    const auto screen = libraryStatusScreen(LibraryOpenFailure::storeUnavailable(denied.localizedDescription(), denied.cause()));
    EXPECT_EQ(screen.kind, LibraryStatusScreen::Kind::storeUnavailable);
    EXPECT_EQ(screen.symbol, QStringLiteral("exclamationmark.triangle"));
    EXPECT_EQ(screen.title, QStringLiteral("Your library could not be opened"));
    // The end is compared with the error's own description instead of a literal, so the test does
    // not depend on how the system words EACCES.
    EXPECT_EQ(screen.message, QStringLiteral("Your cards are still on disk; nothing has been deleted or replaced. The "
                                             "library folder cannot be written to: make it writable and try again.\n\n")
                                  + denied.localizedDescription());
    // Unknown causes keep the advice about other copies.
    EXPECT_EQ(libraryStatusScreen(LibraryOpenFailure::storeUnavailable(QStringLiteral("disk full"))).message,
              QStringLiteral("Your cards are still on disk; nothing has been deleted or replaced. Quit other copies of "
                             "the app and try again.\n\ndisk full"));
}

// Each known cause of an unavailable store has its own title and advice; only an unknown cause still
// points at other copies. The system's or the store's own words stay below as their own paragraph.
TEST(LibraryStatusScreenText, EachCauseOfAnUnavailableStoreHasItsOwnAdvice)
{
    using Cause = LibraryOpenFailure::Cause;
    // Shared by all the causes, and ends in a space because the advice is appended directly.
    const QString opening = QStringLiteral("Your cards are still on disk; nothing has been deleted or replaced. ");
    struct Case {
        const char *name;
        Cause cause;
        // Left empty where no version could be read from the store.
        QString storeVersion;
        QString symbol;
        QString title;
        QString advice;
    };
    const QString triangle = QStringLiteral("exclamationmark.triangle");
    const QString couldNotOpen = QStringLiteral("Your library could not be opened");
    // Continues two different beginnings, "is marked as format 11.0.0, a format" and "is in a
    // format", so it starts with a space and has to read well after both.
    const QString unrecognisedTail = QStringLiteral(
        " this version of the app does not recognise, so it was left untouched. Open it with the version of the app "
        "that made it, or restore the library folder from a backup.");
    // The store version shows up only in the advice for an unrecognised store. The write-denied
    // and upgrade-failed rows carry 13.0.0 and 12.0.0 to prove that their texts do not mention it.
    const Case cases[] = {
        {"unknown", Cause::unknown, {}, triangle, couldNotOpen, QStringLiteral("Quit other copies of the app and try again.")},
        {"write denied", Cause::writeDenied, QStringLiteral("13.0.0"), triangle, couldNotOpen,
         QStringLiteral("The library folder cannot be written to: make it writable and try again.")},
        {"unrecognised, its version read", Cause::unrecognisedStore, QStringLiteral("11.0.0"),
         QStringLiteral("questionmark.folder"), QStringLiteral("This app does not recognise your library's file"),
         QStringLiteral("The library's store file is marked as format 11.0.0, a format") + unrecognisedTail},
        {"unrecognised, no version", Cause::unrecognisedStore, {}, QStringLiteral("questionmark.folder"),
         QStringLiteral("This app does not recognise your library's file"),
         QStringLiteral("The library's store file is in a format") + unrecognisedTail},
        {"damaged", Cause::damagedStore, {}, triangle, QStringLiteral("Your library's file cannot be read"),
         QStringLiteral("The library's store file is damaged or is not a library, so it was left untouched. Restore it "
                        "from a backup, or move it out of the library folder to start a new, empty library.")},
        {"upgrade failed", Cause::upgradeFailed, QStringLiteral("12.0.0"), QStringLiteral("arrow.triangle.2.circlepath"),
         QStringLiteral("Your library could not be upgraded"),
         QStringLiteral("Bringing it up to date for this version of the app stopped, and the library was kept as it was. "
                        "Make sure the disk has room for a copy of the library, then try again.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto failure = LibraryOpenFailure::storeUnavailable(QStringLiteral("object store: detail"), c.cause, c.storeVersion);
        // The failure hands the version back even for causes whose text leaves it out.
        EXPECT_EQ(failure.storeVersion(), c.storeVersion);
        const auto screen = libraryStatusScreen(failure);
        EXPECT_EQ(screen.kind, LibraryStatusScreen::Kind::storeUnavailable);
        EXPECT_EQ(screen.symbol, c.symbol);
        EXPECT_EQ(screen.title, c.title);
        // The same detail is used for each cause, so the differences between the messages come
        // from the advice alone.
        EXPECT_EQ(screen.message, opening + c.advice + QStringLiteral("\n\nobject store: detail"));
        // Compares two truth values, so it checks both directions: the unknown cause must mention
        // other copies, and the remaining causes must not.
        EXPECT_EQ(screen.message.contains(QStringLiteral("Quit other copies")), c.cause == Cause::unknown);
    }
}

} // namespace
} // namespace tavrel
