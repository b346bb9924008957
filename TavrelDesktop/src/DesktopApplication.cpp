/*
 * Takes the desktop process from start to quit through free functions that keep no state of their
 * own. The web engine is set up before the application object exists, then names and style are
 * applied and the window is loaded into a QML engine the caller owns. The container maker uses
 * that kind of engine too, so study readers draw in web views made there. At quit, sync is stopped
 * and idle web views are released through the bootstrap's container.
 */
#include "DesktopApplication.h"

#include "App/AppContainer.h"
#include "App/LibraryBootstrap.h"
#include "Editor/EditorWebFactories.h"
#include "Editor/EditorWebSchemes.h"
#include "Editor/StudyRendererPool.h"
#include "Foundation/ApplicationInfo.h"
#include "LibraryLocation/LegacyLibraryImport.h"
#include "LibraryLocation/LibraryLocation.h"
#include "ViewModels/ViewModelsQmlModule.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace tavrel {

void prepareDesktopProcess()
{
    // An empty value counts as unset; any other value already in the environment is kept. It has
    // to be in place before the web engine starts, since Chromium reads it then.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The rich editor's page and media schemes are read once, when the engine starts.
    registerEditorWebSchemes();
    QtWebEngineQuick::initialize();
}

void configureDesktopApplication()
{
    QCoreApplication::setOrganizationName(ApplicationInfo::organizationName());
    QCoreApplication::setApplicationName(ApplicationInfo::applicationName());
    QCoreApplication::setApplicationVersion(ApplicationInfo::applicationVersion());
    // A style already chosen, for instance through QT_QUICK_CONTROLS_STYLE, wins over Basic.
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Basic"));
}

std::function<std::unique_ptr<AppContainer>(const LibraryLocation &)> desktopContainerMaker(QQmlEngine &engine)
{
    return [engine = &engine](const LibraryLocation &location) {
        AppContainer::Environment environment;
        environment.makeStudyReaderHost = webEngineReaderHostFactory(*engine);
        return std::make_unique<AppContainer>(location.storeFile(), location.mediaFolder(), location.legacyImagesFolder(),
                                              location.legacySyncStateFile(), nullptr, std::move(environment));
    };
}

void stopSyncForQuit(const LibraryBootstrap &bootstrap)
{
    // The local shared pointer keeps the container alive during the wait. With no container there
    // is nothing to stop, and quitting goes on whatever stopSync returns.
    if (const std::shared_ptr<AppContainer> container = bootstrap.container())
        (void)container->stopSync(std::chrono::milliseconds(500));
}

void releaseContainerWebViews(const LibraryBootstrap &bootstrap)
{
    // No review session counts itself at quit: the readers go with their pages.
    if (const std::shared_ptr<AppContainer> container = bootstrap.container())
        container->studyRenderers().releaseIfIdle();
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine, QObject *bootstrap)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    useViewModelsQmlModule();
    // The appearance comes from the Theme singleton, which reads and writes its setting itself.
    engine.setInitialProperties({{QStringLiteral("bootstrap"), QVariant::fromValue(bootstrap)}});
    engine.load(QUrl(QStringLiteral("qrc:/Tavrel/Desktop/qml/Main.qml")));
    // load() returns no status, so an empty root list is the sign of failure; a root that is no
    // QQuickWindow also ends as nullptr.
    const auto roots = engine.rootObjects();
    if (roots.isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(roots.constFirst());
}

void revealInFileManager(const QString &folder)
{
    const QUrl url = QUrl::fromLocalFile(folder);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString()} << QString();
    // Blocks the calling thread for up to two seconds. A missing service, an error or a timeout
    // gives something other than a ReplyMessage, and the folder is then opened instead.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(url);
}

void raiseMainWindow(QQuickWindow *window)
{
    if (!window)
        return;
    // Only a minimised window is reset to normal, so a maximised one keeps its size.
    if (window->windowState() & Qt::WindowMinimized)
        window->showNormal();
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace tavrel
