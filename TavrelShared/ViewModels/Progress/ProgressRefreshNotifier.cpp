/*
 * Turns change reports into new random identifiers, or only flags them while a hold is counted.
 * One mutex guards the identifier, the count and the flag. Its lock always ends before
 * publishNewIdentifier() runs, because that locks the same non-recursive mutex again.
 */
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

namespace tavrel {

ProgressRefreshNotifier::ProgressRefreshNotifier(QObject *parent)
    : QObject(parent), m_refreshID(QUuid::createUuid())
{
}

QUuid ProgressRefreshNotifier::refreshID() const
{
    QMutexLocker lock(&m_mutex);
    return m_refreshID;
}

int ProgressRefreshNotifier::holdCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_holdCount;
}

void ProgressRefreshNotifier::notifyChange()
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_holdCount > 0) {
            m_hasHeldChange = true;
            return;
        }
    }
    publishNewIdentifier();
}

void ProgressRefreshNotifier::beginHold()
{
    QMutexLocker lock(&m_mutex);
    ++m_holdCount;
}

void ProgressRefreshNotifier::endHold()
{
    {
        QMutexLocker lock(&m_mutex);
        // Two holds with a change between them: the first end takes the count from 2 to 1 and
        // returns, the second reaches 0 and publishes.
        if (m_holdCount == 0)
            return;
        --m_holdCount;
        if (m_holdCount > 0 || !m_hasHeldChange)
            return;
        m_hasHeldChange = false;
    }
    publishNewIdentifier();
}

void ProgressRefreshNotifier::publishNewIdentifier()
{
    // Observers are screens: they hear of the change on the notifier's own (main) thread.
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this] { publishNewIdentifier(); }, Qt::QueuedConnection);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        m_refreshID = QUuid::createUuid();
    }
    // Emitted after unlocking, since a directly connected slot may call refreshID(), which locks
    // again.
    emit refreshIDChanged();
}

} // namespace tavrel
