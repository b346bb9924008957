#pragma once

// Helpers for tests and benchmarks that drive a real web engine page (the rich editor or the card
// reader) in a small window: waiting on the event loop, and a window to show a web view in.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QThread>
#include <QVariant>

#include <QJSValue>

#include <functional>
#include <optional>
#include <memory>

namespace tavrel::testing_support {

// Runs the event loop until the condition holds or the time is up; answers the condition.
inline bool runEventsUntil(const std::function<bool()> &condition, int timeoutMilliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMilliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for a while, whatever happens.
inline void runEventsFor(int milliseconds)
{
    runEventsUntil([] { return false; }, milliseconds);
}

// Runs a script in the main world of a page shown by an EditorWebView and answers its value (a
// QJSValue turned into a plain variant), or nothing when no answer came in time.
inline std::optional<QVariant> evaluateInWebView(QQuickItem *view, const QString &script, int timeoutMilliseconds = 10000)
{
    constexpr int probeToken = -1;
    QSignalSpy answers(view, SIGNAL(scriptFinished(int,QVariant)));
    QMetaObject::invokeMethod(view, "runScript", Q_ARG(QVariant, script), Q_ARG(QVariant, probeToken));
    std::optional<QVariant> answer;
    runEventsUntil(
        [&] {
            for (const QList<QVariant> &arguments : answers) {
                if (arguments.at(0).toInt() == probeToken)
                    answer = arguments.at(1);
            }
            return answer.has_value();
        },
        timeoutMilliseconds);
    if (answer && answer->metaType() == QMetaType::fromType<QJSValue>())
        answer = answer->value<QJSValue>().toVariant();
    return answer;
}

// A shown window of the given size holding one item filling it.
inline std::unique_ptr<QQuickWindow> windowShowing(QQuickItem *item, int width = 480, int height = 360)
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(width, height);
    if (item) {
        item->setParentItem(window->contentItem());
        item->setSize(QSizeF(width, height));
    }
    window->show();
    return window;
}

} // namespace tavrel::testing_support
