#pragma once

// The review sheet's full-screen player: whether the sheet is expanded, the size it takes then, and
// whether collapsing must take the main window out of full screen because the player put it there.
// It follows the window entering and leaving full screen by other means, and while the window is in
// full screen the expanded size follows the window's content size. Main thread.

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class WindowFullScreenAdapter;

class ReviewFullScreenPlayer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each review sheet is given its own player.")
    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY isExpandedChanged)
    Q_PROPERTY(QSizeF expandedSize READ expandedSize NOTIFY expandedSizeChanged)
    Q_PROPERTY(QString helpText READ helpText NOTIFY isExpandedChanged)
    Q_PROPERTY(QString symbolName READ symbolName NOTIFY isExpandedChanged)

public:
    // `window` may be null (no window reported yet) and must outlive the player otherwise.
    ReviewFullScreenPlayer(WindowFullScreenAdapter *window, QSizeF expandedSize, QObject *parent = nullptr);
    ~ReviewFullScreenPlayer() override;

    [[nodiscard]] bool isExpanded() const { return m_isExpanded; }
    [[nodiscard]] QSizeF expandedSize() const { return m_expandedSize; }
    [[nodiscard]] bool restoresWindowOnCollapse() const { return m_restoresWindowOnCollapse; }
    [[nodiscard]] QString helpText() const;
    [[nodiscard]] QString symbolName() const;

    Q_INVOKABLE void setExpanded(bool expanded);
    Q_INVOKABLE void toggle() { setExpanded(!m_isExpanded); }
    // Escape: collapses while expanded; false (nothing done) while collapsed, so the sheet closes.
    Q_INVOKABLE bool handleExitCommand();
    // The window's content size while the window is in full screen; an empty size changes nothing.
    void setWindowContentSize(QSizeF size);
    // Takes the window out of full screen when the player put it there; the sheet calls it as it closes.
    Q_INVOKABLE void restoreWindowIfNeeded();

signals:
    void isExpandedChanged();
    void expandedSizeChanged();

private:
    void windowFullScreenChanged();
    void windowContentSizeChanged();
    void setExpandedFlag(bool expanded);

    QPointer<WindowFullScreenAdapter> m_window;
    QSizeF m_expandedSize;
    bool m_isExpanded = false;
    bool m_restoresWindowOnCollapse = false;
};

} // namespace tavrel
