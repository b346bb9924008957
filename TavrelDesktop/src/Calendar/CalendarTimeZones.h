#pragma once

// The zones a class can be kept in: the system's IANA identifiers, the device's zone first. The list
// has several hundred entries, so it is built and sorted once per run and shared by every class sheet.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tavrel {

// Whether the identifier is one of the system's fixed-offset names ("UTC+01:00"), which no IANA
// database holds and no class is kept in.
[[nodiscard]] bool isOffsetZoneName(const QByteArray &identifier);

// The device's zone as a class can keep it: the system's identifier when the system lists it; one
// the system knows but does not list (Debian's "Etc/UTC") reads as "UTC" when it is plain UTC, and
// stays as it is otherwise.
[[nodiscard]] QByteArray calendarDeviceZone(const QByteArray &systemIdentifier);

// The device's zone first (when it has one), then every other identifier of `available` that is no
// offset name, each once, sorted ascending by plain comparison.
[[nodiscard]] QStringList calendarTimeZoneChoices(const QList<QByteArray> &available, const QByteArray &deviceZone);

// The choices a typed query finds, in their order: every word of the query (whitespace apart) is in
// the identifier, letter case aside and "_" read as a space ("new york" finds America/New_York).
// Those where each word begins a part of the name ("york", "new") come before those that hold a word
// inside a part ("ork"). An empty query finds every choice.
[[nodiscard]] QStringList calendarTimeZonesMatching(const QStringList &choices, const QString &query);

class CalendarTimeZones : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList choices READ choices CONSTANT)

public:
    using QObject::QObject;

    // calendarDeviceZone of the system's zone now.
    [[nodiscard]] static QString deviceZone();
    // Built on first use from the system's list and the device's zone at that moment; kept for the run.
    [[nodiscard]] static const QStringList &sharedChoices();
    // How many times the shared list was built in this process (at most once).
    [[nodiscard]] static int buildCount();

    [[nodiscard]] QStringList choices() const { return sharedChoices(); }
    [[nodiscard]] Q_INVOKABLE QStringList matching(const QStringList &choices, const QString &query) const
    {
        return calendarTimeZonesMatching(choices, query);
    }
};

} // namespace tavrel
