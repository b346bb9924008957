#pragma once

// The freedesktop settings portal, which the appearance and the reduce-motion seed both read.

#include <QDBusMessage>
#include <QDBusVariant>
#include <QString>
#include <QVariant>

namespace tavrel::desktopportal {

inline QString service() { return QStringLiteral("org.freedesktop.portal.Desktop"); }
inline QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
inline QString settingsInterface() { return QStringLiteral("org.freedesktop.portal.Settings"); }

// The Settings.Read call for one key of a namespace.
inline QDBusMessage readSetting(const QString &settingNamespace, const QString &key)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service(), path(), settingsInterface(), QStringLiteral("Read"));
    message << settingNamespace << key;
    return message;
}

// Read answers a variant inside a variant; unwraps every layer (at most four).
inline QVariant unwrapped(const QVariant &value)
{
    QVariant current = value;
    for (int depth = 0; depth < 4 && current.typeId() == qMetaTypeId<QDBusVariant>(); ++depth)
        current = current.value<QDBusVariant>().variant();
    return current;
}

} // namespace tavrel::desktopportal
