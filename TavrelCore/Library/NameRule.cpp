/*
 * Checks a library name after trimming: blank raises the caller's own case, and length is counted
 * in graphemes, not UTF-16 units.
 */
#include "Library/NameRule.h"

#include "Library/LibraryText.h"

namespace tavrel {

void validateName(const QString &name, DomainValidationError::Case blankCase)
{
    const QString trimmed = trimmedLibraryText(name);
    if (trimmed.isEmpty())
        throw DomainValidationError(blankCase);
    if (graphemeCount(trimmed) > maximumLibraryNameLength)
        throw DomainValidationError::nameTooLong(maximumLibraryNameLength);
}

} // namespace tavrel
