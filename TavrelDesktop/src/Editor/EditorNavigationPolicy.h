#pragma once

// What a web view of the bundle does with a navigation: only the page load the host began goes
// ahead; a click on an http, https or mailto link opens it outside; everything else is refused.

#include <QUrl>

namespace tavrel {

enum class EditorNavigationKind {
    pageLoad, // typed, reloaded or otherwise begun without a click
    linkClick,
    other, // form submissions, history moves, redirects
};

enum class EditorNavigationDecision { load, openOutside, refuse };

// `pageURL` is the page the host loads into the view; `hostBeganLoad` says whether the host asked
// for a load that has not gone ahead yet, so a page reloading itself is refused; `userInitiated`
// matters for new windows.
[[nodiscard]] EditorNavigationDecision decideEditorNavigation(const QUrl &requested, EditorNavigationKind kind,
                                                              bool isMainFrame, const QUrl &pageURL, bool hostBeganLoad);
// A new window is never opened; a link the user opened in one goes outside like a click.
[[nodiscard]] EditorNavigationDecision decideEditorNewWindow(const QUrl &requested, bool userInitiated);

// Whether the system may be handed the address: http or https with a host, or mailto with a recipient.
[[nodiscard]] bool opensOutsideEditor(const QUrl &url);

} // namespace tavrel
