#pragma once

// The web engine's side of the pages' requests: the read-only bundle scheme, the "tavrel-media"
// scheme answered through EditorMediaSchemeHandler, and the interceptor that blocks every other
// scheme. Each web view's profile gets its own instances.

#include "Editor/EditorMediaScheme.h"

#include <QString>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <optional>

namespace tavrel {

// Serves the files of the bundle folder, and nothing above it, for GET requests only.
class EditorBundleSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit EditorBundleSchemeHandler(QString bundleFolder, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

    // The file a bundle address names: host "bundle", a path of plain names (no ".", "..", empty
    // or backslashed piece) to a regular file inside the folder, also after following links.
    [[nodiscard]] static std::optional<QString> bundleFilePath(const QString &bundleFolder, const QUrl &url);
    // The content type of a bundle file by its suffix; nothing for a kind the pages do not load.
    [[nodiscard]] static std::optional<QByteArray> contentType(const QString &fileName);

private:
    QString m_bundleFolder;
};

// Answers "tavrel-media" requests off the UI thread; an address that names no attachment, or an
// attachment the lookup does not find, fails as not found.
class EditorMediaWebSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    explicit EditorMediaWebSchemeHandler(EditorMediaSchemeHandler handler, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    EditorMediaSchemeHandler m_handler;
};

// Blocks every request whose scheme is neither the bundle's nor "tavrel-media".
class EditorRequestInterceptor final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;
};

} // namespace tavrel
