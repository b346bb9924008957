/*
 * Refuses a name by throwing and otherwise returns nothing: the blank test comes first, and the
 * trimmed copy is dropped, so callers that store the name trim it themselves.
 */
#include "Foundation/NameRule.h"

#include "Foundation/LibraryText.h"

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
