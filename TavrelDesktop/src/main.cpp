#include "DesktopApplication.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char *argv[])
{
    tavrel::prepareDesktopProcess();
    QGuiApplication app(argc, argv);
    tavrel::configureDesktopApplication();

    QQmlApplicationEngine engine;
    if (!tavrel::loadMainWindow(engine))
        return 1;
    return QGuiApplication::exec();
}
