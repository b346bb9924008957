/*
 * Loads the main window without a bootstrap and checks its size, title, colour and root item, and
 * that the QML raised no warnings, before running the event loop once to a clean exit.
 */
#include "DesktopApplication.h"

#include <QColor>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QGuiApplication>
#include <gtest/gtest.h>

TEST(MainWindow, OpensWithDefaultSizeAndQuitsCleanly)
{
    tavrel::configureDesktopApplication();
    QQmlApplicationEngine engine;
    QStringList warnings;
    // Connected before the load, so warnings raised while the QML is being created are collected
    // too.
    QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError> &errors) {
        for (const auto &e : errors)
            warnings << e.toString();
    });
    QQuickWindow *window = tavrel::loadMainWindow(engine);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->width(), 1180);
    EXPECT_EQ(window->height(), 760);
    EXPECT_EQ(window->minimumWidth(), 1040);
    EXPECT_EQ(window->minimumHeight(), 680);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Tavrel"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
    EXPECT_EQ(window->color(), QColor(QStringLiteral("#f6f5f2")));
    EXPECT_NE(window->findChild<QQuickItem *>(QStringLiteral("root")), nullptr);

    // The event loop runs and returns when asked to quit.
    QTimer::singleShot(0, qApp, [] { QGuiApplication::exit(0); });
    EXPECT_EQ(QGuiApplication::exec(), 0);
}
