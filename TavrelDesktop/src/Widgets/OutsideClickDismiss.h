#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

// An invisible item that, while active, watches the application's left and right mouse presses and
// emits outsideClicked for each one that lands outside its own area: elsewhere in its window or in
// another window of the application (a sheet, a popup window). It watches through an application
// event filter that never consumes the event, so the click still does what it does. Clicks in
// other applications are never seen. Place it over (or behind) the content whose area counts as
// inside, for example a search field that should lose focus when the user clicks elsewhere.
class OutsideClickDismiss : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool isActive READ isActive WRITE setActive NOTIFY isActiveChanged)

public:
    explicit OutsideClickDismiss(QQuickItem *parent = nullptr);
    ~OutsideClickDismiss() override;

    [[nodiscard]] bool isActive() const { return active; }
    void setActive(bool value);

    // Whether the filter is installed: exactly while active and in a window.
    [[nodiscard]] bool isWatching() const { return watching; }

signals:
    void isActiveChanged();
    void outsideClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void updateWatching();

    bool active = false;
    bool watching = false;
};

} // namespace tavrel
