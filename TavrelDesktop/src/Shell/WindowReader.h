#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

// An invisible item that tells its owner which window hosts it: `resolved` fires once for each
// distinct window the item lands in, on a later turn of the event loop, and never for a window it
// leaves. The last reported window is held weakly, so a window that is gone counts as new.
class WindowReader : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit WindowReader(QQuickItem *parent = nullptr);

    // The check that follows each update: reports the item's window when it differs from the last one.
    Q_INVOKABLE void resolve();
    [[nodiscard]] QQuickWindow *reportedWindow() const { return reported.data(); }

signals:
    void resolved(QQuickWindow *window);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void componentComplete() override;

private:
    void scheduleResolve();

    QPointer<QQuickWindow> reported;
};

} // namespace tavrel
