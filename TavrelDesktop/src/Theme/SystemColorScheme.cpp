/*
 * Decides whether the desktop is dark from two sources, the portal's setting and the application
 * palette, with the portal first. The constructor takes the palette's answer at once, then listens
 * to the portal and asks it for the current value. Palette events and portal answers both end in
 * update(), which emits prefersDarkChanged only when the result differs.
 */
#include "SystemColorScheme.h"
#include "DesktopColorScheme.h"
#include "DesktopPortal.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEvent>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>

namespace tavrel {

namespace {

Q_LOGGING_CATEGORY(appearanceLog, "desktop.appearance")

const QString &appearanceNamespace()
{
    static const QString name = QStringLiteral("org.freedesktop.appearance");
    return name;
}
const QString &colorSchemeKey()
{
    static const QString name = QStringLiteral("color-scheme");
    return name;
}

} // namespace

SystemColorScheme::~SystemColorScheme() = default;

std::optional<bool> darkFromPortalColorScheme(const QVariant &value)
{
    const QVariant current = desktopportal::unwrapped(value);
    bool ok = false;
    const uint scheme = current.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (scheme == 1)
        return true;
    if (scheme == 2)
        return false;
    return std::nullopt;
}

bool resolveSystemDark(std::optional<bool> portalDark, const QPalette &palette)
{
    if (portalDark)
        return *portalDark;
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

DesktopColorScheme::DesktopColorScheme(QObject *parent) : SystemColorScheme(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
    // Runs before the bus is tried, so prefersDark() has the palette's answer even without a
    // session bus.
    update();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read below, so a change made between the two is not missed.
    bus.connect(desktopportal::service(), desktopportal::path(), desktopportal::settingsInterface(),
                QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
    const QDBusMessage read = desktopportal::readSetting(appearanceNamespace(), colorSchemeKey());
    // Asynchronous with a limit of 3000 ms, so construction does not wait for the portal. The
    // watcher is a child of this object and goes with it.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 3000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<QVariant> reply = *finished;
        if (reply.isError())
            qCDebug(appearanceLog) << "no colour scheme from the desktop portal:" << reply.error().message();
        else
            setPortalDark(darkFromPortalColorScheme(reply.value()));
        // Deleted later because the watcher is still emitting this signal.
        finished->deleteLater();
    });
}

DesktopColorScheme::~DesktopColorScheme() = default;

bool DesktopColorScheme::prefersDark() const
{
    return dark;
}

bool DesktopColorScheme::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees events of other objects as well, hence the check of
    // the target.
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    // False lets the event travel on to its receiver.
    return false;
}

void DesktopColorScheme::portalSettingChanged(const QString &settingNamespace, const QString &key,
                                              const QDBusVariant &value)
{
    if (settingNamespace == appearanceNamespace() && key == colorSchemeKey())
        setPortalDark(darkFromPortalColorScheme(value.variant()));
}

void DesktopColorScheme::setPortalDark(std::optional<bool> value)
{
    // An empty value replaces an earlier answer too, which hands the choice back to the palette.
    portalDark = value;
    update();
}

void DesktopColorScheme::update()
{
    const bool next = resolveSystemDark(portalDark, QGuiApplication::palette());
    if (next == dark)
        return;
    dark = next;
    emit prefersDarkChanged();
}

} // namespace tavrel
