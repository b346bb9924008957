#pragma once

// The application's main window as its entry point opens it, over the real bootstrap, container and
// stores, and the ways the end-to-end tests reach into it as a person would: items found by name,
// texts shown, the keyboard walked with Tab, and keys and clicks sent through the X server itself.

#include "App/LibraryBootstrap.h"
#include "DesktopApplication.h"
#include "Shell/RootInstallation.h"
#include "WebEnginePageFixture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointF>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::testing_support {

// Whether the item is a web view or of a type derived from one. Items of the web engine's own are
// built without type information, which the sanitizer's check of a member call's dynamic type cannot
// read: the class names are read through the meta-object, outside that check.
__attribute__((no_sanitize("vptr"))) inline bool isItemOfClass(QQuickItem *item, const char *className)
{
    for (const QMetaObject *meta = item->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), className) == 0)
            return true;
    }
    return false;
}

// The first visible item of that name (a trailing * matches a prefix) under the given item or the
// whole window, popups included, whose content lives in the window's overlay. Hidden copies (a card
// view held for the next card) are passed over, and so are web views' insides: the engine's private
// items, which the tests never name (and whose types the undefined-behaviour checker cannot see).
inline QQuickItem *findShownItem(QQuickWindow *window, const QString &name, QQuickItem *under = nullptr)
{
    const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (isItemOfClass(item, "QQuickWebEngineView") || !item->isVisible())
            return nullptr;
        if (item->objectName() == name
            || (name.endsWith(QLatin1Char('*')) && item->objectName().startsWith(name.chopped(1))))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    if (!window)
        return nullptr;
    return find(under ? under : window->contentItem());
}

// Every visible text (an item's text, title or message) under the given item, in tree order.
inline QStringList shownTexts(QQuickItem *top)
{
    QStringList texts;
    const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (isItemOfClass(item, "QQuickWebEngineView") || !item->isVisible())
            return;
        for (const char *property : {"text", "title", "message"}) {
            const QVariant value = item->property(property);
            if (value.metaType() == QMetaType::fromType<QString>() && !value.toString().isEmpty())
                texts.append(value.toString());
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    if (top)
        walk(top);
    return texts;
}

// Whether the keyboard is in the named item or inside it. The focus can sit in the web engine's own
// item, whose type the sanitizer's dynamic-type check cannot see: the walk is kept out of that check.
__attribute__((no_sanitize("vptr"))) inline bool focusIsIn(QQuickWindow *window, const QString &name)
{
    for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem())
        if (item->objectName() == name)
            return true;
    return false;
}

__attribute__((no_sanitize("vptr"))) inline bool focusIsInWebView(QQuickWindow *window)
{
    for (QQuickItem *item = window ? window->activeFocusItem() : nullptr; item; item = item->parentItem())
        if (isItemOfClass(item, "QQuickWebEngineView"))
            return true;
    return false;
}

// Tab (Shift+Tab backwards) until the keyboard is in the named item. A web page answers a Tab in
// its own time, and passes the keyboard on once it has none of its own to take it.
inline bool tabTo(QQuickWindow *window, const QString &name, bool backwards = false, int most = 80)
{
    for (int i = 0; i < most && !focusIsIn(window, name); ++i) {
        QQuickItem *before = window->activeFocusItem();
        const bool inPage = focusIsInWebView(window);
        QTest::keyClick(window, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        if (inPage)
            runEventsUntil([&] { return window->activeFocusItem() != before; }, 300);
    }
    return focusIsIn(window, name);
}

// Keys and pointer buttons sent through the X server's test extension, as a keyboard and a mouse
// send them; unavailable outside an X server. Only there does a shifted bracket reach the
// application's shortcuts as two key sequences at once, or a right click arrive as a person's does.
class XServerInput {
public:
    XServerInput()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return;
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst)
            return;
        openDisplay = reinterpret_cast<void *(*)(const char *)>(dlsym(x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*)(void *)>(dlsym(x11, "XCloseDisplay"));
        stringToKeysym = reinterpret_cast<unsigned long (*)(const char *)>(dlsym(x11, "XStringToKeysym"));
        keysymToKeycode = reinterpret_cast<unsigned char (*)(void *, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
        flush = reinterpret_cast<int (*)(void *)>(dlsym(x11, "XFlush"));
        fakeKey = reinterpret_cast<int (*)(void *, unsigned int, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
        fakeMotion = reinterpret_cast<int (*)(void *, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
        fakeButton = reinterpret_cast<int (*)(void *, unsigned int, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
        if (openDisplay && closeDisplay && stringToKeysym && keysymToKeycode && flush && fakeKey && fakeMotion
            && fakeButton)
            display = openDisplay(nullptr);
    }
    ~XServerInput()
    {
        if (display)
            closeDisplay(display);
        if (xtst)
            dlclose(xtst);
        if (x11)
            dlclose(x11);
    }
    XServerInput(const XServerInput &) = delete;
    XServerInput &operator=(const XServerInput &) = delete;

    [[nodiscard]] bool isAvailable() const { return display != nullptr; }

    // Presses the keys in order and lets them go in reverse ("Control_L", "Shift_L", "bracketleft").
    void press(const QStringList &keysyms)
    {
        QList<unsigned int> codes;
        for (const QString &name : keysyms)
            codes.append(keysymToKeycode(display, stringToKeysym(name.toLatin1().constData())));
        for (unsigned int code : codes) {
            fakeKey(display, code, 1, 0);
            flush(display);
            QTest::qWait(20);
        }
        for (auto code = codes.crbegin(); code != codes.crend(); ++code) {
            fakeKey(display, *code, 0, 0);
            flush(display);
            QTest::qWait(20);
        }
    }

    // Moves the pointer to that point of the window's scene and clicks the button (1 left, 3 right).
    void click(QQuickWindow *window, QPointF scenePoint, unsigned int button)
    {
        const QPoint global = window->mapToGlobal(scenePoint.toPoint());
        fakeMotion(display, -1, global.x(), global.y(), 0);
        flush(display);
        QTest::qWait(100);
        fakeButton(display, button, 1, 0);
        flush(display);
        QTest::qWait(120);
        fakeButton(display, button, 0, 0);
        flush(display);
    }

private:
    void *x11 = nullptr;
    void *xtst = nullptr;
    void *display = nullptr;
    void *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(void *) = nullptr;
    unsigned long (*stringToKeysym)(const char *) = nullptr;
    unsigned char (*keysymToKeycode)(void *, unsigned long) = nullptr;
    int (*flush)(void *) = nullptr;
    int (*fakeKey)(void *, unsigned int, int, unsigned long) = nullptr;
    int (*fakeMotion)(void *, int, int, int, unsigned long) = nullptr;
    int (*fakeButton)(void *, unsigned int, int, unsigned long) = nullptr;
};

// How the main window is opened: with the editor pages the desktop container makes (as the entry
// point does) or without, at a size, with quitting waiting for the note editors.
struct MainWindowOptions {
    bool editorPages = true;
    std::optional<QSize> size;
    std::shared_ptr<StudyNoteEditorQuitFlusher> noteEditors;
    int homeWait = 30000;
};

// The main window over one library, opened and closed again as the application starts and quits.
class DesktopMainWindow {
public:
    DesktopMainWindow() = default;
    DesktopMainWindow(const DesktopMainWindow &) = delete;
    DesktopMainWindow &operator=(const DesktopMainWindow &) = delete;
    ~DesktopMainWindow() { close(); }

    // Opens it and waits for Home; fails the test (fatally) where it cannot.
    void open(LibraryBootstrap::Environment environment, const MainWindowOptions &options = {})
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        if (options.editorPages)
            environment.makeContainer = desktopContainerMaker(*engine);
        bootstrap = std::make_unique<LibraryBootstrap>(std::move(environment));
        window = loadMainWindow(*engine, bootstrap.get());
        ASSERT_NE(window, nullptr);
        installRootController(window, *bootstrap, options.noteEditors);
        if (options.size)
            window->resize(*options.size);
        window->show();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        ASSERT_TRUE(runEventsUntil([this] { return findShownItem(window, QStringLiteral("homeDashboard")) != nullptr; },
                                   options.homeWait))
            << "phase " << bootstrap->phase().toStdString();
    }

    void close()
    {
        if (bootstrap)
            releaseContainerWebViews(*bootstrap);
        window = nullptr;
        engine.reset();
        bootstrap.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<LibraryBootstrap> bootstrap;
    QQuickWindow *window = nullptr;
};

} // namespace tavrel::testing_support
