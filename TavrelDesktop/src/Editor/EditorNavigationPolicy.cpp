/*
 * Decides from the address, the kind of navigation and the host's load state what a web view does,
 * without touching the view itself. Link clicks and new windows share one test for addresses that
 * may go to the system.
 */
#include "Editor/EditorNavigationPolicy.h"

namespace tavrel {

bool opensOutsideEditor(const QUrl &url)
{
    if (!url.isValid())
        return false;
    // QUrl stores the scheme in lower case, so "HTTPS" matches as well.
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

EditorNavigationDecision decideEditorNavigation(const QUrl &requested, EditorNavigationKind kind, bool isMainFrame,
                                                const QUrl &pageURL, bool hostBeganLoad)
{
    // Only the request loses its fragment, so pageURL must carry none: for the page index.html, a
    // request for index.html#top still loads.
    if (kind == EditorNavigationKind::pageLoad && hostBeganLoad && isMainFrame && !pageURL.isEmpty() &&
        requested.adjusted(QUrl::RemoveFragment) == pageURL)
        return EditorNavigationDecision::load;
    if (kind == EditorNavigationKind::linkClick && isMainFrame && opensOutsideEditor(requested))
        return EditorNavigationDecision::openOutside;
    return EditorNavigationDecision::refuse;
}

EditorNavigationDecision decideEditorNewWindow(const QUrl &requested, bool userInitiated)
{
    return userInitiated && opensOutsideEditor(requested) ? EditorNavigationDecision::openOutside
                                                          : EditorNavigationDecision::refuse;
}

} // namespace tavrel
