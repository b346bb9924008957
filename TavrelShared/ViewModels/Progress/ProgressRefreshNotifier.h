#pragma once

// The one coalesced signal that progress data changed. Anyone may report a change (stores after a
// save, the sync controller after applying incoming changes); while a hold is active (a review sheet is
// on screen) changes are only remembered, and the last hold to end publishes one new identifier, so the
// screens behind reload once.

#include <QMutex>
#include <QObject>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

class ProgressRefreshNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application container owns the progress-refresh notifier.")
    Q_PROPERTY(QUuid refreshID READ refreshID NOTIFY refreshIDChanged)

public:
    explicit ProgressRefreshNotifier(QObject *parent = nullptr);

    // A new value after every published change; the first value stands for "nothing changed yet".
    [[nodiscard]] QUuid refreshID() const;
    [[nodiscard]] int holdCount() const;

    // May be called from any thread; the identifier is published on the notifier's thread.
    Q_INVOKABLE void notifyChange();
    Q_INVOKABLE void beginHold();
    // Never below zero: an unmatched end changes nothing.
    Q_INVOKABLE void endHold();

signals:
    void refreshIDChanged();

private:
    void publishNewIdentifier();

    mutable QMutex m_mutex;
    QUuid m_refreshID;
    int m_holdCount = 0;
    bool m_hasHeldChange = false;
};

} // namespace tavrel
