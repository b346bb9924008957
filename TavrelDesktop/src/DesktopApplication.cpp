#include "DesktopApplication.h"

#include "App/ApplicationInfo.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QUrl>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace tavrel {

void prepareDesktopProcess()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QtWebEngineQuick::initialize();
}

void configureDesktopApplication()
{
    QCoreApplication::setOrganizationName(ApplicationInfo::organizationName());
    QCoreApplication::setApplicationName(ApplicationInfo::applicationName());
    QCoreApplication::setApplicationVersion(ApplicationInfo::applicationVersion());
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Basic"));
}

QQuickWindow *loadMainWindow(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.load(QUrl(QStringLiteral("qrc:/Tavrel/Desktop/qml/Main.qml")));
    const auto roots = engine.rootObjects();
    if (roots.isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow *>(roots.constFirst());
}

} // namespace tavrel
