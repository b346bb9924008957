#include "StorePacks/StorePack.h"

namespace tavrel {

QString rawValue(StorePackCategory value)
{
    switch (value) {
    case StorePackCategory::mathematics: return QStringLiteral("Mathematics");
    case StorePackCategory::computerScience: return QStringLiteral("Computer Science");
    case StorePackCategory::physics: return QStringLiteral("Physics");
    case StorePackCategory::languages: return QStringLiteral("Languages");
    }
    return {};
}

} // namespace tavrel
