#pragma once

// Finds an item of a window's scene by its objectName, searching the visual tree depth first: popup
// contents, which live in the window's overlay, are found too when the search starts at the
// window's content item.

#include <QQuickItem>
#include <QString>

namespace tavrel::testing_support {

inline QQuickItem *findQuickItemNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findQuickItemNamed(child, name))
            return found;
    return nullptr;
}

} // namespace tavrel::testing_support
