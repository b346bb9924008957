#pragma once

// A window built from QML text for screen tests: made in the given engine and shown once exposed.
// A QML error is a test failure and gives no window.

#include <QByteArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace tavrel::testing_support {

inline std::unique_ptr<QQuickWindow> makeQmlTestWindow(QQmlEngine &engine, const QByteArray &qml, const QUrl &url)
{
    QQmlComponent component(&engine);
    component.setData(qml, url);
    QObject *object = component.create();
    if (!object) {
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(object));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

} // namespace tavrel::testing_support
