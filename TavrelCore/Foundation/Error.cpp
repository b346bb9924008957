/*
 * Converts describeError's UTF-8 text here, so Error.h need only forward-declare QString.
 */
#include "Foundation/Error.h"

#include <QString>

namespace tavrel {

QString describeErrorText(const std::exception_ptr &error)
{
    return QString::fromStdString(describeError(error));
}

} // namespace tavrel
