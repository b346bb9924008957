#pragma once

#include "Foundation/DomainValidationError.h"

#include <QString>

namespace tavrel {

// The one length limit of names and titles, in user-perceived characters.
inline constexpr int maximumLibraryNameLength = 80;

// The name rule: blank after trimming raises blankCase; more than 80
// user-perceived characters after trimming raises nameTooLong(80).
void validateName(const QString &name, DomainValidationError::Case blankCase);

} // namespace tavrel
