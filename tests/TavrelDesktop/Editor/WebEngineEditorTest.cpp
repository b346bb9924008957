#include "Editor/WebEngineEditor.h"

#include "Editor/EditorWebSchemes.h"
#include "Foundation/Uuid.h"

#include "WebEnginePageFixture.h"

#include "MediaDecodableImages.h"
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

#include <signal.h>
#include <nlohmann/json.hpp>

namespace tavrel {
namespace {

using testing_support::evaluateInWebView;
using testing_support::runEventsUntil;


nlohmann::json everyBlockKindSide()
{
    // The page tests' fixture, found from the build folder where the tests run.
    QFile file(QDir::cleanPath(QStringLiteral(TAVREL_TEST_DATA_DIR "/../../../RichContentEditor/test/fixtures/every-block-kind.json")));
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json();
    return nlohmann::json::parse(file.readAll().toStdString());
}

struct EditorFlushOutcome {
    std::optional<FlushedEditorDocument> document;
    std::optional<EditorBridgeError::Kind> error;
    bool done = false;
};

QCoro::Task<void> runEditorFlush(EditorBridge &bridge, EditorFlushOutcome &outcome)
{
    try {
        outcome.document = co_await bridge.flushDocument();
    } catch (const EditorBridgeError &error) {
        outcome.error = error.kind();
    }
    outcome.done = true;
}

// One editor in a small window over images held in memory; links the page opens are recorded.
struct WebEngineEditorTest : ::testing::Test {
    QQmlEngine engine;
    // Shared with the lookups: a page may still ask for an image from a worker after the test ends.
    struct ImageShelf {
        std::map<QUuid, QByteArray> images;
        std::atomic<int> lookups = 0;
    };
    std::shared_ptr<ImageShelf> shelf = std::make_shared<ImageShelf>();
    std::vector<QUrl> openedOutside;
    std::vector<EditorBridgeError> errors;
    std::optional<double> readyMilliseconds;
    std::unique_ptr<WebEngineEditor> editor;
    std::unique_ptr<QQuickWindow> window;

    void open(QString bundleFolder = {})
    {
        WebEngineEditor::Options options;
        options.bundleFolder = std::move(bundleFolder);
        options.openOutside = [this](const QUrl &url) { openedOutside.push_back(url); };
        auto lookup = [shelf = shelf](QUuid id) -> std::optional<QByteArray> {
            ++shelf->lookups;
            const auto found = shelf->images.find(id);
            return found == shelf->images.end() ? std::nullopt : std::optional(found->second);
        };
        editor = std::make_unique<WebEngineEditor>(engine, EditorMediaSchemeHandler::offMainThread(lookup), std::move(options));
        editor->bridge().setOnError([this](const EditorBridgeError &error) { errors.push_back(error); });
        editor->bridge().setOnReady([this](double milliseconds) { readyMilliseconds = milliseconds; });
        window = testing_support::windowShowing(editor->webView());
    }
    bool waitForReady() { return runEventsUntil([this] { return readyMilliseconds.has_value(); }); }
    QString pageAddress() { return evaluateInWebView(editor->webView(), QStringLiteral("location.href")).value_or(QVariant()).toString(); }
};

TEST_F(WebEngineEditorTest, TheRealPageAnnouncesItselfAndGivesBackEveryBlockKindUnchanged)
{
    open();
    ASSERT_TRUE(waitForReady()) << "no ready from the editor page";
    EXPECT_GT(*readyMilliseconds, 0.0);
    EXPECT_TRUE(editor->bridge().editorSessionID().has_value());

    const nlohmann::json side = everyBlockKindSide();
    ASSERT_FALSE(side.is_null());
    const auto document = side.get<CardSideDocument>();
    editor->bridge().loadDocument(document, 3);
    EditorFlushOutcome outcome;
    runEditorFlush(editor->bridge(), outcome);
    ASSERT_TRUE(runEventsUntil([&] { return outcome.done; }));
    ASSERT_FALSE(outcome.error.has_value()) << static_cast<int>(*outcome.error);
    // What the host sent comes back byte for byte.
    EXPECT_EQ(nlohmann::json(outcome.document->document).dump(), nlohmann::json(document).dump());
    EXPECT_GE(outcome.document->revision, 4);
    EXPECT_TRUE(errors.empty()) << errors.front().what();

    // KaTeX and the code languages load from the bundle on the first formula and code block: both
    // get drawn, and the document flushed after that is still the one sent.
    const auto drawn = [this] {
        return evaluateInWebView(editor->webView(),
                                 QStringLiteral("!!document.querySelector('#editor .formula-block .katex-html')"
                                                " && !!document.querySelector('#editor pre .hljs-keyword')"))
            .value_or(QVariant(false))
            .toBool();
    };
    ASSERT_TRUE(runEventsUntil(drawn)) << "formulas or code were never drawn";
    EditorFlushOutcome again;
    runEditorFlush(editor->bridge(), again);
    ASSERT_TRUE(runEventsUntil([&] { return again.done; }));
    ASSERT_TRUE(again.document.has_value());
    EXPECT_EQ(nlohmann::json(again.document->document).dump(), nlohmann::json(document).dump());

    // The editor's view takes the web view in and sizes it, page and session unchanged.
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tavrel/Desktop/qml/Editor/RichEditorView.qml")));
    std::unique_ptr<QObject> made(component.createWithInitialProperties({{QStringLiteral("editor"), QVariant::fromValue<QObject *>(editor.get())}}));
    auto *view = qobject_cast<QQuickItem *>(made.get());
    ASSERT_NE(view, nullptr) << component.errorString().toStdString();
    view->setParentItem(window->contentItem());
    view->setSize(QSizeF(300, 200));
    EXPECT_EQ(editor->webView()->parentItem(), view);
    EXPECT_EQ(editor->webView()->size(), QSizeF(300, 200));
    EXPECT_EQ(pageAddress(), QStringLiteral("tavrel-editor://bundle/index.html"));
}

TEST_F(WebEngineEditorTest, AMissingBundleIsReportedWithTheBuildHint)
{
    QTemporaryDir emptyFolder;
    open(emptyFolder.path());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().kind(), EditorBridgeError::Kind::webError);
    EXPECT_FALSE(runEventsUntil([this] { return readyMilliseconds.has_value(); }, 1500));
}

TEST_F(WebEngineEditorTest, ThePageNeverLeavesAndOnlyClickedWebLinksOpenOutside)
{
    open();
    ASSERT_TRUE(waitForReady());
    const QString page = pageAddress();
    EXPECT_EQ(page, QStringLiteral("tavrel-editor://bundle/index.html"));

    // A click on a web link goes to the desktop; the page stays. (Links clicked without a user
    // gesture never reach the desktop's mail handler, so mailto is left to the policy's own test.)
    evaluateInWebView(editor->webView(), QStringLiteral(
        "for (const href of ['https://example.org/a', 'file:///etc/passwd', 'tavrel-editor://bundle/reader.html',"
        " 'javascript:document.title=1']) {"
        " const a = document.createElement('a'); a.href = href; document.body.append(a); a.click(); a.remove(); }"
        " true"));
    // A scripted move to another page of the bundle and a window are refused without a trace.
    evaluateInWebView(editor->webView(), QStringLiteral(
        "location.href = 'tavrel-editor://bundle/reader.html'; window.open('https://example.org/c'); true"));
    // Nor may the page load itself again: only the host begins a load of the page.
    const std::optional<QUuid> session = editor->bridge().editorSessionID();
    readyMilliseconds.reset();
    evaluateInWebView(editor->webView(), QStringLiteral("window.stillHere = true; location.reload(); true"));
    // A reload of the view (as its context menu would do) is not one the host began either.
    QMetaObject::invokeMethod(editor->webView(), "reload");
    testing_support::runEventsFor(500);
    EXPECT_TRUE(evaluateInWebView(editor->webView(), QStringLiteral("window.stillHere === true")).value_or(QVariant(false)).toBool());
    EXPECT_FALSE(readyMilliseconds.has_value());
    EXPECT_EQ(editor->bridge().editorSessionID(), session);
    QStringList opened;
    for (const QUrl &url : openedOutside)
        opened << url.toString();
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://example.org/a")});
    EXPECT_EQ(pageAddress(), page);
    EXPECT_NE(evaluateInWebView(editor->webView(), QStringLiteral("document.title")).value_or(QVariant()).toString(),
              QStringLiteral("1"));

    // The same session still answers.
    EditorFlushOutcome outcome;
    runEditorFlush(editor->bridge(), outcome);
    ASSERT_TRUE(runEventsUntil([&] { return outcome.done; }));
    EXPECT_FALSE(outcome.error.has_value());
}

TEST_F(WebEngineEditorTest, AnEndedPageProcessIsLoadedAgainIntoANewSession)
{
    open();
    ASSERT_TRUE(waitForReady());
    const std::optional<QUuid> firstSession = editor->bridge().editorSessionID();
    const qint64 pageProcess = editor->webView()->property("renderProcessPid").toLongLong();
    ASSERT_GT(pageProcess, 0);

    readyMilliseconds.reset();
    ASSERT_EQ(::kill(static_cast<pid_t>(pageProcess), SIGKILL), 0);
    ASSERT_TRUE(waitForReady()) << "the page was not loaded again";
    EXPECT_TRUE(editor->bridge().editorSessionID().has_value());
    EXPECT_NE(editor->bridge().editorSessionID(), firstSession);
    EXPECT_TRUE(errors.empty());
}

TEST_F(WebEngineEditorTest, MediaAddressesLoadOnlyAStrictAttachmentID)
{
    const QUuid known = QUuid::fromString(QStringLiteral("A0A0A0A0-1111-4222-8333-444455556666"));
    shelf->images[known] = mediatest::decodablePng(1, 1);
    open();
    ASSERT_TRUE(waitForReady());
    evaluateInWebView(editor->webView(), QStringLiteral(
        "window.mediaProbe = {};"
        "for (const [name, src] of Object.entries({"
        "  upper: 'tavrel-media://attachment/A0A0A0A0-1111-4222-8333-444455556666',"
        "  lower: 'tavrel-media://attachment/a0a0a0a0-1111-4222-8333-444455556666',"
        "  unknown: 'tavrel-media://attachment/B0A0A0A0-1111-4222-8333-444455556666',"
        "  braced: 'tavrel-media://attachment/%7BA0A0A0A0-1111-4222-8333-444455556666%7D',"
        "  climbing: 'tavrel-media://attachment/../A0A0A0A0-1111-4222-8333-444455556666/..',"
        "  notAnID: 'tavrel-media://attachment/secret.png' })) {"
        "  const img = new Image(); img.onload = () => { mediaProbe[name] = 'loaded'; };"
        "  img.onerror = () => { mediaProbe[name] = 'failed'; }; img.src = src; }"
        " true"));
    QVariantMap outcome;
    ASSERT_TRUE(runEventsUntil([&] {
        outcome = evaluateInWebView(editor->webView(), QStringLiteral("mediaProbe")).value_or(QVariant()).toMap();
        return outcome.size() == 6;
    })) << outcome.size();
    EXPECT_EQ(outcome.value(QStringLiteral("upper")).toString(), QStringLiteral("loaded"));
    EXPECT_EQ(outcome.value(QStringLiteral("lower")).toString(), QStringLiteral("loaded"));
    for (const char *refused : {"unknown", "braced", "climbing", "notAnID"})
        EXPECT_EQ(outcome.value(QString::fromLatin1(refused)).toString(), QStringLiteral("failed")) << refused;
    // Only well-formed IDs reach the lookup: the two spellings of the known one and the unknown one.
    EXPECT_EQ(shelf->lookups.load(), 3);
}

TEST_F(WebEngineEditorTest, HostileLinksPastedMarkupAndClimbingImageAddressesDoNothing)
{
    open();
    ASSERT_TRUE(waitForReady());
    // The canary: anything the hostile content manages to run calls it, which changes the title the
    // host sees and leaves a trace in the page.
    evaluateInWebView(editor->webView(), QStringLiteral(
        "window.canaryHits = []; window.canary = (what) => { canaryHits.push(what); document.title = 'canary ' + what; }; true"));
    const auto canaryHits = [this] {
        return evaluateInWebView(editor->webView(), QStringLiteral("canaryHits.join(',')")).value_or(QVariant()).toString();
    };
    const QString title = editor->webView()->property("title").toString();

    // A loaded document with a javascript: link: the text stays, the link does not, and clicking
    // whatever anchors the page drew (plainly and with the modifier that opens links) runs nothing.
    const nlohmann::json side = {{"blocks", nlohmann::json::array({
        {{"id", "6F1B1C52-3D4E-4A55-9E2B-1A2B3C4D5E11"}, {"type", "paragraph"},
         {"payload", {{"style", {{"alignment", "leading"}, {"indentationLevel", 0}}},
                      {"text", {{"runs", nlohmann::json::array({
                          {{"type", "span"}, {"text", "bad link"},
                           {"marks", nlohmann::json::array({{{"type", "link"}, {"value", "javascript:canary('link')"}}})}},
                          {{"type", "span"}, {"text", " and "}, {"marks", nlohmann::json::array()}},
                          {{"type", "span"}, {"text", "good link"},
                           {"marks", nlohmann::json::array({{{"type", "link"}, {"value", "https://example.org/good"}}})}},
                      })}}}}}}})}};
    editor->bridge().loadDocument(side.get<CardSideDocument>(), 0);
    ASSERT_TRUE(runEventsUntil([this] {
        return evaluateInWebView(editor->webView(), QStringLiteral("document.querySelector('#editor').textContent.includes('bad link')"))
            .value_or(QVariant(false)).toBool();
    }));
    EXPECT_EQ(evaluateInWebView(editor->webView(), QStringLiteral(
                  "[...document.querySelectorAll('a[href]')].map((a) => a.getAttribute('href')).join(',')"))
                  .value_or(QVariant()).toString(),
              QStringLiteral("https://example.org/good"));
    evaluateInWebView(editor->webView(), QStringLiteral(
        "for (const a of document.querySelectorAll('#editor a')) {"
        " a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));"
        " a.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true })); } true"));

    // A paste through the page's own paste handling: a script, an image whose load error would run
    // code, and images whose addresses climb out of the media scheme.
    const QString pastedHTML = QStringLiteral(
        "<p>pasted words</p><script>canary('script')</script>"
        "<p><img src=\"x\" onerror=\"canary('onerror')\">after</p>"
        "<img src=\"../../secret.png\" onerror=\"canary('climb')\">"
        "<img src=\"tavrel-media://attachment/../A0A0A0A0-1111-4222-8333-444455556666/..\" onerror=\"canary('media climb')\">"
        "<a href=\"javascript:canary('pasted link')\">pasted link</a>");
    evaluateInWebView(editor->webView(), QStringLiteral(
        "(() => { const target = document.querySelector('#editor .ProseMirror'); target.focus();"
        " const data = new DataTransfer(); data.setData('text/html', %1); data.setData('text/plain', 'pasted words');"
        " target.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));"
        " return true; })()").arg(QString::fromStdString(nlohmann::json(pastedHTML.toStdString()).dump())));
    testing_support::runEventsFor(700);

    EditorFlushOutcome outcome;
    runEditorFlush(editor->bridge(), outcome);
    ASSERT_TRUE(runEventsUntil([&] { return outcome.done; }));
    ASSERT_TRUE(outcome.document.has_value());
    const std::string flushed = nlohmann::json(outcome.document->document).dump();
    EXPECT_NE(flushed.find("pasted words"), std::string::npos) << "the paste never reached the editor: " << flushed;
    EXPECT_EQ(flushed.find("javascript"), std::string::npos) << flushed;
    EXPECT_EQ(flushed.find("canary"), std::string::npos) << flushed;
    EXPECT_EQ(flushed.find("attachmentID"), std::string::npos) << "no image came from the paste: " << flushed;

    EXPECT_EQ(canaryHits(), QString());
    EXPECT_EQ(editor->webView()->property("title").toString(), title);
    EXPECT_EQ(shelf->lookups.load(), 0); // no climbing address reached the media lookup
    // Only the web link, clicked with the modifier, went to the desktop.
    ASSERT_EQ(openedOutside.size(), 1U);
    EXPECT_EQ(openedOutside[0], QUrl(QStringLiteral("https://example.org/good")));
    EXPECT_EQ(pageAddress(), QStringLiteral("tavrel-editor://bundle/index.html"));
    EXPECT_TRUE(errors.empty()) << errors.front().what();

    // The canary itself is alive: code that did run would have been seen.
    evaluateInWebView(editor->webView(), QStringLiteral("canary('control'); true"));
    EXPECT_TRUE(runEventsUntil([this] { return editor->webView()->property("title").toString() == QStringLiteral("canary control"); }));
}

} // namespace
} // namespace tavrel
