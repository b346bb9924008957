/*
 * Covers the editor's addresses at each stage: registering the schemes, finding the folder behind
 * them, building page addresses and testing what a page requests.
 */
#include "Editor/EditorWebSchemes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineUrlScheme>

namespace tavrel {

namespace {
void registerEditorWebScheme(const char *name)
{
    QWebEngineUrlScheme scheme(name);
    // Host syntax gives an address a host but no port or user info, which is the form
    // editorBundlePageUrl builds.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure, so the pages are a secure context; neither scheme reads local files nor reaches a network.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}
} // namespace

void registerEditorWebSchemes()
{
    registerEditorWebScheme(editorweb::bundleScheme);
    registerEditorWebScheme(editorweb::mediaScheme);
}

QString defaultEditorBundleFolder()
{
    // A program in /usr/bin looks in /usr/share/tavrel/RichContentEditor. The application object
    // must exist by now, as applicationDirPath() depends on it.
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/tavrel/RichContentEditor"));
    if (QFileInfo(installed).isDir())
        return QDir::cleanPath(installed);
    // Returned without checking that the folder exists.
    return QStringLiteral(TAVREL_RICH_EDITOR_BUILD_DIR);
}

QUrl editorBundlePageUrl(const QString &fileName)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(editorweb::bundleScheme));
    url.setHost(QString::fromLatin1(editorweb::bundleHost));
    // With a host set, QUrl needs the path to start with a slash to be valid.
    url.setPath(u'/' + fileName);
    return url;
}

bool editorPageMayRequest(const QUrl &url)
{
    const QString scheme = url.scheme();
    return scheme == QLatin1String(editorweb::bundleScheme) || scheme == QLatin1String(editorweb::mediaScheme);
}

} // namespace tavrel
