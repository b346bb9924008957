#pragma once

// The review player's seam to the main window's full-screen state. The QWindow implementation puts
// the window into full screen and, on leaving, gives it back the visibility it had before (windowed or
// maximized); tests use an in-memory adapter instead of a real window.

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class WindowFullScreenAdapter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window's full-screen adapter is given to the review screen.")
    Q_PROPERTY(bool hasWindow READ hasWindow NOTIFY hasWindowChanged)
    Q_PROPERTY(bool isFullScreen READ isFullScreen NOTIFY isFullScreenChanged)
    Q_PROPERTY(QSizeF contentSize READ contentSize NOTIFY contentSizeChanged)

public:
    using QObject::QObject;
    ~WindowFullScreenAdapter() override;

    [[nodiscard]] virtual bool hasWindow() const = 0;
    [[nodiscard]] virtual bool isFullScreen() const = 0;
    // The size of the window's content, where the review sheet lies; empty without a window.
    [[nodiscard]] virtual QSizeF contentSize() const = 0;
    // Both do nothing without a window or when the window already is in the asked state.
    Q_INVOKABLE virtual void enterFullScreen() = 0;
    Q_INVOKABLE virtual void exitFullScreen() = 0;

    // The help text of the player's full-screen button (an instance method: QML calls no statics).
    [[nodiscard]] Q_INVOKABLE QString helpText(bool isExpanded) const;

signals:
    void hasWindowChanged();
    // Whatever changed it: this adapter, the window manager or the user.
    void isFullScreenChanged();
    void contentSizeChanged();
};

[[nodiscard]] QString fullScreenHelpText(bool isExpanded);

class QWindowFullScreenAdapter final : public WindowFullScreenAdapter
{
    Q_OBJECT

public:
    explicit QWindowFullScreenAdapter(QWindow *window = nullptr, QObject *parent = nullptr);
    ~QWindowFullScreenAdapter() override;

    void setWindow(QWindow *window);

    [[nodiscard]] bool hasWindow() const override { return !window.isNull(); }
    [[nodiscard]] bool isFullScreen() const override;
    [[nodiscard]] QSizeF contentSize() const override;
    void enterFullScreen() override;
    void exitFullScreen() override;

private:
    void windowVisibilityChanged(QWindow::Visibility visibility);

    QPointer<QWindow> window;
    QMetaObject::Connection visibilityConnection;
    QMetaObject::Connection widthConnection;
    QMetaObject::Connection heightConnection;
    // The visibility to go back to; recorded when this adapter enters full screen.
    QWindow::Visibility visibilityBeforeFullScreen = QWindow::Windowed;
    bool wasFullScreen = false;
};

} // namespace tavrel
