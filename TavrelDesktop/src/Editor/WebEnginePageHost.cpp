#include "Editor/WebEnginePageHost.h"

#include "Editor/EditorNavigationPolicy.h"
#include "Editor/EditorWebSchemeHandlers.h"
#include "Editor/EditorWebSchemes.h"

#include <QDesktopServices>
#include <QFile>
#include <QJSValue>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlWebChannel>
#include <QQuickItem>
#include <QQuickWebEngineProfile>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>

namespace tavrel {

namespace {
Q_LOGGING_CATEGORY(editorWebLog, "editor.web")

// Read once: the channel's page-side script ships inside the QtWebChannel library.
const QString &webChannelPageScript()
{
    static const QString source = [] {
        QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(editorWebLog) << "qwebchannel.js is missing from the QtWebChannel library";
            return QString();
        }
        return QString::fromUtf8(file.readAll());
    }();
    return source;
}

void injectWebChannelScript(QQuickWebEngineProfile &profile)
{
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(webChannelPageScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // The profile's script collection has no public C++ type in this Qt; its methods are invokable.
    auto *scripts = profile.property("userScripts").value<QObject *>();
    if (!scripts || !QMetaObject::invokeMethod(scripts, "insert", Q_ARG(QWebEngineScript, script)))
        qCWarning(editorWebLog) << "the page's channel script could not be installed";
}

// Connects the view's signal by name: its parameter types are the web engine's own.
void connectWebViewSignal(QObject *view, const char *signalName, QObject *receiver, const char *slotSignature)
{
    const QMetaObject *viewType = view->metaObject();
    const int slot = receiver->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(slotSignature).constData());
    for (int index = 0; index < viewType->methodCount(); ++index) {
        const QMetaMethod method = viewType->method(index);
        if (method.methodType() == QMetaMethod::Signal && method.name() == signalName) {
            QMetaObject::connect(view, index, receiver, slot);
            return;
        }
    }
    qCWarning(editorWebLog) << "the web view has no signal" << signalName;
}

EditorNavigationKind editorNavigationKind(QWebEngineNavigationRequest::NavigationType type)
{
    switch (type) {
    case QWebEngineNavigationRequest::LinkClickedNavigation:
        return EditorNavigationKind::linkClick;
    case QWebEngineNavigationRequest::TypedNavigation:
    case QWebEngineNavigationRequest::ReloadNavigation:
    case QWebEngineNavigationRequest::OtherNavigation:
        return EditorNavigationKind::pageLoad;
    default:
        return EditorNavigationKind::other;
    }
}

// The item inside the web view that takes its keys (the engine's own delegate); the view when none.
// The engine's items are built without type information, which the sanitizer's check of a member
// call's dynamic type cannot read: the walk is left out of that check.
__attribute__((no_sanitize("vptr"))) QQuickItem *webViewKeyItem(QQuickItem *view)
{
    std::vector<QQuickItem *> pending{view};
    while (!pending.empty()) {
        QQuickItem *item = pending.back();
        pending.pop_back();
        if (item != view && QByteArray(item->metaObject()->className()).contains("RenderWidgetHostViewQtDelegate"))
            return item;
        const QList<QQuickItem *> children = item->childItems();
        pending.insert(pending.end(), children.cbegin(), children.cend());
    }
    return view;
}

std::optional<QJsonValue> scriptResultJSON(const QVariant &result)
{
    const QVariant plain = result.metaType() == QMetaType::fromType<QJSValue>() ? result.value<QJSValue>().toVariant() : result;
    if (!plain.isValid() || plain.isNull())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue::fromVariant(plain);
}
} // namespace

WebPageChannelObject::WebPageChannelObject(Receiver receiver, QObject *parent)
    : QObject(parent), m_receiver(std::move(receiver))
{
}

void WebPageChannelObject::post(const QJsonValue &body)
{
    if (m_receiver)
        m_receiver(body);
}

WebEnginePageHost::WebEnginePageHost(QQmlEngine &engine, Setup setup, QObject *parent)
    : QObject(parent), m_setup(std::move(setup)), m_pageURL(editorBundlePageUrl(m_setup.pageFileName)),
      m_profile(std::make_unique<QQuickWebEngineProfile>()), m_channel(std::make_unique<QQmlWebChannel>())
{
    // A profile without a storage name keeps nothing on disk.
    m_profile->setOffTheRecord(true);
    m_profile->setPersistentCookiesPolicy(QQuickWebEngineProfile::NoPersistentCookies);
    m_profile->installUrlSchemeHandler(editorweb::bundleScheme,
                                       new EditorBundleSchemeHandler(m_setup.bundleFolder, m_profile.get()));
    m_profile->installUrlSchemeHandler(editorweb::mediaScheme,
                                       new EditorMediaWebSchemeHandler(m_setup.media, m_profile.get()));
    m_profile->setUrlRequestInterceptor(new EditorRequestInterceptor(m_profile.get()));
    injectWebChannelScript(*m_profile);

    // Parented, not owned outright: the channel also offers the page QObject's own slots.
    m_channelObject = new WebPageChannelObject(
        [this](const QJsonValue &body) {
            if (m_onPosted)
                m_onPosted(body);
        },
        this);
    m_channel->registerObject(m_setup.channelObjectName, m_channelObject);

    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tavrel/Desktop/qml/Editor/EditorWebView.qml")));
    QObject *made = component.createWithInitialProperties({
        {QStringLiteral("profile"), QVariant::fromValue(m_profile.get())},
        {QStringLiteral("webChannel"), QVariant::fromValue(m_channel.get())},
        {QStringLiteral("backgroundColor"), m_setup.backgroundColor},
        {QStringLiteral("scrollBarsShown"), m_setup.showsScrollBars},
    });
    m_view = qobject_cast<QQuickItem *>(made);
    if (!m_view) {
        delete made;
        qCWarning(editorWebLog) << "the web view could not be made:" << component.errorString();
        return;
    }
    QQmlEngine::setObjectOwnership(m_view, QQmlEngine::CppOwnership);
    connectView();
}

WebEnginePageHost::~WebEnginePageHost()
{
    m_pendingScripts.clear();
    delete m_view.data();
}

QQuickItem *WebEnginePageHost::view() const { return m_view.data(); }

void WebEnginePageHost::connectView()
{
    connectWebViewSignal(m_view, "navigationRequested", this, "navigationRequested(QObject*)");
    connectWebViewSignal(m_view, "newWindowRequested", this, "newWindowRequested(QObject*)");
    connectWebViewSignal(m_view, "renderProcessTerminated", this, "renderProcessTerminated()");
    connectWebViewSignal(m_view, "scriptFinished", this, "scriptFinished(int,QVariant)");
    connectWebViewSignal(m_view, "loadingChanged", this, "loadingChanged()");
}

bool WebEnginePageHost::loadPage()
{
    if (!m_view || !EditorBundleSchemeHandler::bundleFilePath(m_setup.bundleFolder, m_pageURL))
        return false;
    // Loads also when the view already shows that address (a page whose process ended).
    m_loadBegun = true;
    m_view->setProperty("url", m_pageURL);
    return true;
}

void WebEnginePageHost::loadingChanged()
{
    // A page loaded into a new process after the last one ended misses the profile's scripts; the
    // page waits for the channel library, so it is run here when it is missing.
    if (!m_view || m_view->property("loading").toBool())
        return;
    runScript(QStringLiteral("if (typeof QWebChannel !== 'function') {\n%1\n}").arg(webChannelPageScript()), {});
}

void WebEnginePageHost::runScript(const QString &script, ScriptResult onResult)
{
    if (!m_view) {
        if (onResult)
            onResult(std::nullopt);
        return;
    }
    const int token = m_nextScriptToken++;
    m_pendingScripts.emplace(token, std::move(onResult));
    QMetaObject::invokeMethod(m_view, "runScript", Q_ARG(QVariant, script), Q_ARG(QVariant, token));
}

bool WebEnginePageHost::sendKeyToPage(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (!m_view)
        return false;
    // Straight to the engine's item, as the window hands it the user's keys: no shortcut sees it.
    QQuickItem *target = webViewKeyItem(m_view);
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
    return true;
}

void WebEnginePageHost::scriptFinished(int token, const QVariant &result)
{
    const auto pending = m_pendingScripts.find(token);
    if (pending == m_pendingScripts.end())
        return;
    ScriptResult onResult = std::move(pending->second);
    m_pendingScripts.erase(pending);
    if (onResult)
        onResult(scriptResultJSON(result));
}

void WebEnginePageHost::failPendingScripts()
{
    for (auto &[token, onResult] : std::exchange(m_pendingScripts, {})) {
        if (onResult)
            onResult(std::nullopt);
    }
}

void WebEnginePageHost::navigationRequested(QObject *object)
{
    auto *request = qobject_cast<QWebEngineNavigationRequest *>(object);
    if (!request)
        return;
    const EditorNavigationDecision decision = decideEditorNavigation(
        request->url(), editorNavigationKind(request->navigationType()), request->isMainFrame(), m_pageURL, m_loadBegun);
    if (decision == EditorNavigationDecision::load) {
        m_loadBegun = false;
        request->accept();
        return;
    }
    request->reject();
    if (decision == EditorNavigationDecision::openOutside)
        openOutside(request->url());
}

void WebEnginePageHost::newWindowRequested(QObject *object)
{
    // Not opening the request in a view refuses the window.
    auto *request = qobject_cast<QWebEngineNewWindowRequest *>(object);
    if (request && decideEditorNewWindow(request->requestedUrl(), request->isUserInitiated()) ==
                       EditorNavigationDecision::openOutside)
        openOutside(request->requestedUrl());
}

void WebEnginePageHost::openOutside(const QUrl &url)
{
    if (m_setup.openOutside)
        m_setup.openOutside(url);
    else
        QDesktopServices::openUrl(url);
}

void WebEnginePageHost::renderProcessTerminated()
{
    // Answers of the lost page never come.
    failPendingScripts();
    // Told from the event loop: the owner reloads the page, which the view does not take from
    // inside its own termination signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_onProcessTerminated)
                m_onProcessTerminated();
        },
        Qt::QueuedConnection);
}

} // namespace tavrel
