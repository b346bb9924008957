/*
 * Answers or blocks the requests that a web view's pages make. The bundle handler turns an address
 * into a file path, then into a content type, and replies with the file's bytes; a failure at
 * either step ends as not found. The media handler passes the address on and replies from a
 * callback. The interceptor judges by scheme alone and leaves host and path to the handlers.
 */
#include "Editor/EditorWebSchemeHandlers.h"

#include "Editor/EditorWebSchemes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestJob>

#include <array>
#include <utility>

namespace tavrel {

namespace {
// The kinds of file the pages load; anything else in the folder (stamps, notices) is not served.
constexpr std::array<std::pair<const char *, const char *>, 8> bundleContentTypes{{
    {"html", "text/html"},
    {"js", "text/javascript"},
    {"css", "text/css"},
    {"woff2", "font/woff2"},
    {"woff", "font/woff"},
    {"ttf", "font/ttf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
}};

bool isPlainBundlePathPiece(const QString &piece)
{
    return !piece.isEmpty() && piece != QLatin1String(".") && piece != QLatin1String("..") &&
           !piece.contains(u'\\') && !piece.contains(QChar(0));
}
} // namespace

EditorBundleSchemeHandler::EditorBundleSchemeHandler(QString bundleFolder, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_bundleFolder(std::move(bundleFolder))
{
}

std::optional<QString> EditorBundleSchemeHandler::bundleFilePath(const QString &bundleFolder, const QUrl &url)
{
    // A port of -1 means that the address names none.
    if (!url.isValid() || url.scheme() != QLatin1String(editorweb::bundleScheme) ||
        url.host() != QLatin1String(editorweb::bundleHost) || url.port() != -1 || !url.userInfo().isEmpty())
        return std::nullopt;
    // Decoding comes before the split, so "%2e%2e" is seen as ".." and "%2F" as a separator.
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/'))
        return std::nullopt;
    // mid(1) drops the leading slash: "/fonts/a.woff2" gives "fonts" and "a.woff2", while "/" and
    // "/a//b" give an empty piece and are refused.
    const QStringList pieces = path.mid(1).split(u'/');
    for (const QString &piece : pieces) {
        if (!isPlainBundlePathPiece(piece))
            return std::nullopt;
    }
    // Empty when the folder does not exist. The folder is resolved like the file below, or the
    // prefix test would compare a linked path with a real one.
    const QString folder = QFileInfo(bundleFolder).canonicalFilePath();
    if (folder.isEmpty())
        return std::nullopt;
    const QFileInfo file(QDir(folder).filePath(pieces.join(u'/')));
    // The slash added to the prefix keeps siblings out: "/opt/bundle-old/x" starts with
    // "/opt/bundle" but not with "/opt/bundle/".
    const QString canonical = file.canonicalFilePath();
    // A link inside the folder must not lead out of it.
    if (canonical.isEmpty() || !file.isFile() || !canonical.startsWith(folder + u'/'))
        return std::nullopt;
    return canonical;
}

std::optional<QByteArray> EditorBundleSchemeHandler::contentType(const QString &fileName)
{
    // Only the last suffix counts, in either case: "app.min.JS" gives "js".
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    for (const auto &[knownSuffix, type] : bundleContentTypes) {
        if (suffix == QLatin1String(knownSuffix))
            return QByteArray(type);
    }
    return std::nullopt;
}

void EditorBundleSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const std::optional<QString> path = bundleFilePath(m_bundleFolder, job->requestUrl());
    // The path already has its links resolved, so the type follows the target's suffix, not that
    // of the requested name.
    const std::optional<QByteArray> type = path ? contentType(*path) : std::nullopt;
    if (!type) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job owns the buffer, which must outlive this call because the engine may still read it
    // after reply() returns.
    auto *body = new QBuffer(job);
    body->setData(file.readAll());
    job->reply(*type, body);
}

EditorMediaWebSchemeHandler::EditorMediaWebSchemeHandler(EditorMediaSchemeHandler handler, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent), m_handler(std::move(handler))
{
}

void EditorMediaWebSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestMethod() != QByteArrayLiteral("GET")) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The job is the context: a request the page gave up is never answered.
    m_handler.start(job->requestUrl(), job, [job](std::optional<EditorMediaReply> reply) {
        if (!reply) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *body = new QBuffer(job);
        body->setData(reply->data);
        job->reply(reply->mimeType, body);
    });
}

void EditorRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // An allowed request is left untouched and goes on to its scheme's handler.
    if (!editorPageMayRequest(info.requestUrl()))
        info.block(true);
}

} // namespace tavrel
