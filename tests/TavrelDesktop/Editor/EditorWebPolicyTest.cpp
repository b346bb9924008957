/*
 * Tests the rules that confine the editor's web pages: which bundle URLs map to a file, which file
 * kinds have a content type, which addresses a page may request, and which navigations load, open
 * outside or are refused. These decisions are functions called directly with URLs, so no web page
 * is started. The last test covers the way in from the application, where a JSON message is
 * inlined into a script. Most tests run over a list of cases, with the URL or file name added to a
 * failure.
 */
#include "Editor/EditorNavigationPolicy.h"
#include "Editor/EditorWebSchemeHandlers.h"
#include "Editor/EditorWebSchemes.h"
#include "Editor/WebEngineEditor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Creates the parent folders first, so a path such as bundle/fonts/x works in an empty directory.
// The assertion returns from this helper only, not from the test that calls it.
void writeBundleTestFile(const QString &path, const QByteArray &contents = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

TEST(EditorBundleScheme, ServesOnlyPlainPathsToFilesInsideTheFolder)
{
    QTemporaryDir root;
    const QString bundle = root.filePath(QStringLiteral("bundle"));
    writeBundleTestFile(bundle + QStringLiteral("/index.html"));
    writeBundleTestFile(bundle + QStringLiteral("/fonts/KaTeX_Main-Regular.woff2"));
    writeBundleTestFile(root.filePath(QStringLiteral("secret.txt")));
    QDir(bundle).mkpath(QStringLiteral("folder"));
    // A link inside the folder that leads out of it.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("secret.txt")), bundle + QStringLiteral("/escape.html")));

    // A query or fragment doesn't change which file is found. Dot segments, doubled slashes and
    // encoded backslashes are refused even where they would end at a file inside the folder, as
    // fonts/%2E%2E/index.html would. The host must be bundle with no port, and the link, the
    // directory and the missing file give nothing either.
    const struct {
        const char *url;
        const char *file; // relative to the bundle; null when refused
    } cases[] = {
        {"tavrel-editor://bundle/index.html", "index.html"},
        {"tavrel-editor://bundle/index.html?x=1#top", "index.html"},
        {"tavrel-editor://bundle/fonts/KaTeX_Main-Regular.woff2", "fonts/KaTeX_Main-Regular.woff2"},
        {"tavrel-editor://bundle/../secret.txt", nullptr},
        {"tavrel-editor://bundle/%2E%2E/secret.txt", nullptr},
        {"tavrel-editor://bundle/fonts/%2E%2E/index.html", nullptr},
        {"tavrel-editor://bundle/fonts//KaTeX_Main-Regular.woff2", nullptr},
        {"tavrel-editor://bundle/fonts%5C..%5Cindex.html", nullptr},
        {"tavrel-editor://bundle/escape.html", nullptr},
        {"tavrel-editor://bundle/folder", nullptr},
        {"tavrel-editor://bundle/missing.html", nullptr},
        {"tavrel-editor://other/index.html", nullptr},
        {"tavrel-editor://bundle:8080/index.html", nullptr},
        {"tavrel-media://bundle/index.html", nullptr},
        {"file:///etc/passwd", nullptr},
    };
    // The returned path has its links resolved. The temporary directory may itself be reached
    // through a link on some systems, so the expected path is resolved in the same way before the
    // two are compared.
    const QString canonicalBundle = QFileInfo(bundle).canonicalFilePath();
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.url);
        const std::optional<QString> path = EditorBundleSchemeHandler::bundleFilePath(bundle, QUrl(QString::fromUtf8(testCase.url)));
        if (testCase.file)
            EXPECT_EQ(path, canonicalBundle + u'/' + QString::fromUtf8(testCase.file));
        else
            EXPECT_EQ(path, std::nullopt);
    }
    // A bundle folder that doesn't exist also gives no path, even for a URL that is well formed.
    EXPECT_EQ(EditorBundleSchemeHandler::bundleFilePath(root.filePath(QStringLiteral("absent")),
                                                        QUrl(QStringLiteral("tavrel-editor://bundle/index.html"))),
              std::nullopt);
}

TEST(EditorBundleScheme, ServesOnlyTheKindsOfFileThePagesLoad)
{
    EXPECT_EQ(EditorBundleSchemeHandler::contentType(QStringLiteral("index.html")), QByteArray("text/html"));
    EXPECT_EQ(EditorBundleSchemeHandler::contentType(QStringLiteral("editor.js")), QByteArray("text/javascript"));
    EXPECT_EQ(EditorBundleSchemeHandler::contentType(QStringLiteral("page.css")), QByteArray("text/css"));
    // The suffix counts without regard to case, and folders before the file name don't matter.
    EXPECT_EQ(EditorBundleSchemeHandler::contentType(QStringLiteral("fonts/KaTeX_Main-Regular.WOFF2")), QByteArray("font/woff2"));
    // Names without a known suffix have no type at all. In editor.js.LEGAL.txt the last suffix
    // decides, so the .js in the middle doesn't make it a script.
    for (const char *refused : {".source-hash", "editor.js.LEGAL.txt", "notes", "archive.zip"})
        EXPECT_EQ(EditorBundleSchemeHandler::contentType(QString::fromUtf8(refused)), std::nullopt) << refused;
}

TEST(EditorWebRequests, OnlyTheBundleAndMediaSchemesMayBeRequested)
{
    EXPECT_TRUE(editorPageMayRequest(QUrl(QStringLiteral("tavrel-editor://bundle/editor.js"))));
    EXPECT_TRUE(editorPageMayRequest(QUrl(QStringLiteral("tavrel-media://attachment/A0A0A0A0-1111-4222-8333-444455556666"))));
    // The scheme must match as a whole. In the blob address the bundle's scheme is only part of
    // what follows blob:, and TAVREL-MEDIAX, which QUrl lower-cases, begins with the media scheme
    // but is longer, so a test for a prefix would wrongly let it through.
    for (const char *refused : {"https://example.org/", "http://127.0.0.1:8080/", "file:///etc/passwd", "data:text/html,x",
                                "blob:tavrel-editor://bundle/1", "qrc:/x", "ws://localhost/", "TAVREL-MEDIAX://a/b"})
        EXPECT_FALSE(editorPageMayRequest(QUrl(QString::fromUtf8(refused)))) << refused;
}

TEST(EditorNavigation, OnlyThePageLoadGoesAheadAndLinkClicksOpenOutside)
{
    const QUrl page = editorBundlePageUrl(QStringLiteral("index.html"));
    using Kind = EditorNavigationKind;
    using Decision = EditorNavigationDecision;
    const struct {
        const char *url;
        Kind kind;
        bool mainFrame;
        Decision expected;
    } cases[] = {
        {"tavrel-editor://bundle/index.html", Kind::pageLoad, true, Decision::load},
        {"tavrel-editor://bundle/index.html#top", Kind::pageLoad, true, Decision::load},
        {"tavrel-editor://bundle/index.html", Kind::pageLoad, false, Decision::refuse},
        {"tavrel-editor://bundle/index.html", Kind::linkClick, true, Decision::refuse},
        {"tavrel-editor://bundle/reader.html", Kind::pageLoad, true, Decision::refuse},
        {"tavrel-editor://bundle/index.html?x", Kind::pageLoad, true, Decision::refuse},
        {"https://example.org/page", Kind::linkClick, true, Decision::openOutside},
        {"http://example.org", Kind::linkClick, true, Decision::openOutside},
        {"mailto:someone@example.org", Kind::linkClick, true, Decision::openOutside},
        {"https://example.org/page", Kind::pageLoad, true, Decision::refuse},
        {"https://example.org/page", Kind::other, true, Decision::refuse},
        {"https://example.org/page", Kind::linkClick, false, Decision::refuse},
        {"javascript:alert(1)", Kind::linkClick, true, Decision::refuse},
        {"file:///etc/passwd", Kind::linkClick, true, Decision::refuse},
        {"mailto:", Kind::linkClick, true, Decision::refuse},
        {"https:///nohost", Kind::linkClick, true, Decision::refuse},
        {"tavrel-media://attachment/A0A0A0A0-1111-4222-8333-444455556666", Kind::linkClick, true, Decision::refuse},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.url);
        // The final true says that the host asked for this load; the check after the loop repeats
        // the first case with false and expects a refusal.
        EXPECT_EQ(decideEditorNavigation(QUrl(QString::fromUtf8(testCase.url)), testCase.kind, testCase.mainFrame, page, true),
                  testCase.expected);
    }
    // A load of the page that the host did not ask for (the page reloading itself) is refused.
    EXPECT_EQ(decideEditorNavigation(page, Kind::pageLoad, true, page, false), Decision::refuse);
    // For a new window the flag decides about a web address: the same URL opens outside with true
    // and is refused with false. The bundle's own page is refused even with true, so it can't open
    // a second time in another window.
    EXPECT_EQ(decideEditorNewWindow(QUrl(QStringLiteral("https://example.org/")), true), Decision::openOutside);
    EXPECT_EQ(decideEditorNewWindow(QUrl(QStringLiteral("https://example.org/")), false), Decision::refuse);
    EXPECT_EQ(decideEditorNewWindow(QUrl(QStringLiteral("tavrel-editor://bundle/index.html")), true), Decision::refuse);
}

TEST(EditorWebMessages, AMessageIsInlinedAsJSONWithLineSeparatorsEscaped)
{
    // JSON allows U+2028 and U+2029 unescaped inside strings, but older JavaScript treats them as
    // line ends, which would break the script. The text also holds %2, which would be altered if
    // the message were passed through QString's numbered placeholders.
    const QString script = WebEngineEditor::receiveNativeScript(
        QStringLiteral("{\"payload\":{\"text\":\"a\u2028b\u2029c %2\"}}").toUtf8());
    EXPECT_TRUE(script.contains(QStringLiteral("receiveNative({\"payload\":{\"text\":\"a\\u2028b\\u2029c %2\"}})")))
        << script.toStdString();
    EXPECT_FALSE(script.contains(QChar(0x2028)));
}

} // namespace
} // namespace tavrel
