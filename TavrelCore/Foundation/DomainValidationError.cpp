/*
 * Builds validation errors that pair a case with up to two numbers and an identifier. The named
 * factories and the public constructor all end in one private constructor, which takes the log
 * text from caseName.
 */
#include "Foundation/DomainValidationError.h"

namespace tavrel {

const char *caseName(DomainValidationError::Case errorCase)
{
    using C = DomainValidationError::Case;
    // Without a default label, compilers can warn when a case is added to the enumeration but not
    // here.
    switch (errorCase) {
    case C::notEnoughOptions: return "notEnoughOptions";
    case C::wrongCorrectOptionCount: return "wrongCorrectOptionCount";
    case C::nameTooLong: return "nameTooLong";
    case C::unknownTimeZone: return "unknownTimeZone";
    case C::emptyFront: return "emptyFront";
    case C::emptyBack: return "emptyBack";
    case C::missingClozeDeletion: return "missingClozeDeletion";
    case C::emptyFolderName: return "emptyFolderName";
    case C::emptyDeckTitle: return "emptyDeckTitle";
    case C::duplicateFolderName: return "duplicateFolderName";
    case C::duplicateDeckTitle: return "duplicateDeckTitle";
    case C::folderNotFound: return "folderNotFound";
    case C::deckNotFound: return "deckNotFound";
    case C::folderNotEmpty: return "folderNotEmpty";
    case C::invalidFolderMove: return "invalidFolderMove";
    case C::emptyCalendarEventTitle: return "emptyCalendarEventTitle";
    case C::noWeekdaysSelected: return "noWeekdaysSelected";
    case C::invalidTimeRange: return "invalidTimeRange";
    case C::invalidDateRange: return "invalidDateRange";
    case C::emptyScheduleException: return "emptyScheduleException";
    }
    return "unknown";
}

// For cases without values. A nameTooLong made this way has maxLength() 0, so it does not equal
// nameTooLong(50).
DomainValidationError::DomainValidationError(Case errorCase)
    : DomainValidationError(errorCase, 0, 0, {})
{
}

// Only the case name enters the log text; the values are reached through the accessors. Not
// explicit, because the factories return braced lists that convert through it.
DomainValidationError::DomainValidationError(Case errorCase, std::int64_t first, std::int64_t second,
                                             QString identifier)
    : Error(std::string("domain validation failed: ") + caseName(errorCase))
    , m_case(errorCase)
    , m_first(first)
    , m_second(second)
    , m_identifier(std::move(identifier))
{
}

DomainValidationError DomainValidationError::notEnoughOptions(std::int64_t minimum)
{
    return {Case::notEnoughOptions, minimum, 0, {}};
}

// The order matters: expected() reads the first number and found() the second, so (1, 3) means one
// expected, three found.
DomainValidationError DomainValidationError::wrongCorrectOptionCount(std::int64_t expected, std::int64_t found)
{
    return {Case::wrongCorrectOptionCount, expected, found, {}};
}

// The limit goes into the same slot that minimum() and expected() read, so check errorCase()
// before choosing an accessor.
DomainValidationError DomainValidationError::nameTooLong(std::int64_t maxLength)
{
    return {Case::nameTooLong, maxLength, 0, {}};
}

DomainValidationError DomainValidationError::unknownTimeZone(const QString &identifier)
{
    return {Case::unknownTimeZone, 0, 0, identifier};
}

} // namespace tavrel
