/*
 * Builds a block's id from its kind and value, so the same value under two kinds gives two ids.
 */
#include "ViewModels/Study/StudyBlock.h"

namespace tavrel {

QString StudyBlock::id() const
{
    switch (kind) {
    case Kind::text: return QStringLiteral("text:") + value;
    case Kind::formula: return QStringLiteral("formula:") + value;
    case Kind::image: return QStringLiteral("image:") + value;
    }
    return value;
}

} // namespace tavrel
