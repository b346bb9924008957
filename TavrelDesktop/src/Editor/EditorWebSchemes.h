#pragma once

// The URL schemes of the rich editor's pages: the read-only bundle scheme that serves the pages
// and their files, and "tavrel-media" for attachment bytes. Nothing else may be requested.

#include <QString>
#include <QUrl>

namespace tavrel {

namespace editorweb {
inline constexpr char bundleScheme[] = "tavrel-editor";
inline constexpr char bundleHost[] = "bundle";
inline constexpr char mediaScheme[] = "tavrel-media";
inline constexpr char editorPage[] = "index.html";
inline constexpr char readerPage[] = "reader.html";
} // namespace editorweb

// Registers both schemes with the web engine. Must run before the QGuiApplication exists: the engine
// reads the registrations once, when it starts.
void registerEditorWebSchemes();

// The folder the pages are served from: "share/tavrel/RichContentEditor" beside an installed
// program, else the build output of scripts/build-rich-editor in the source tree.
[[nodiscard]] QString defaultEditorBundleFolder();

// The address of one page of the bundle, e.g. "tavrel-editor://bundle/index.html".
[[nodiscard]] QUrl editorBundlePageUrl(const QString &fileName);

// Whether a page of the bundle may request the address at all: only the bundle and media schemes.
[[nodiscard]] bool editorPageMayRequest(const QUrl &url);

} // namespace tavrel
