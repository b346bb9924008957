/*
 * Turns a caught exception into one fixed sentence by rethrowing it, so that the catch clauses
 * sort it by type and a switch then sorts validation errors by case.
 */
#include "ViewModels/Library/LibraryEditTexts.h"

#include "Foundation/DomainValidationError.h"

namespace tavrel {

// `error` must hold an exception, because std::rethrow_exception has undefined behaviour on a null
// pointer.
QString libraryEditMessage(const std::exception_ptr &error)
{
    using Case = DomainValidationError::Case;
    try {
        std::rethrow_exception(error);
    } catch (const DomainValidationError &validation) {
        switch (validation.errorCase()) {
        case Case::nameTooLong:
            // The limit comes from the error itself, not from a constant here: a maxLength of 80
            // gives "Names must be 80 characters or fewer."
            return QStringLiteral("Names must be %1 characters or fewer.").arg(validation.maxLength());
        case Case::emptyFolderName: return QStringLiteral("Folder names cannot be empty.");
        case Case::emptyDeckTitle: return QStringLiteral("Deck names cannot be empty.");
        case Case::duplicateFolderName: return QStringLiteral("A folder with that name already exists here.");
        case Case::duplicateDeckTitle:
            return QStringLiteral("A deck with that name already exists in this location.");
        case Case::folderNotFound: return QStringLiteral("That folder no longer exists.");
        case Case::deckNotFound: return QStringLiteral("That deck no longer exists.");
        case Case::folderNotEmpty:
            return QStringLiteral("Delete or move the decks and subfolders inside this folder first.");
        case Case::invalidFolderMove:
            return QStringLiteral("A folder can't be moved into itself or one of its subfolders.");
        // A validation case without its own label lands here, so a newly added one shows this text
        // until it gets a sentence.
        default: return QStringLiteral("Please check the highlighted fields and try again.");
        }
    } catch (...) {
        return QStringLiteral("Something went wrong. Please try again.");
    }
}

} // namespace tavrel
