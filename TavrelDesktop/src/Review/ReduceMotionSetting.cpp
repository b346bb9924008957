/*
 * Resolves the setting once, at construction, from the stored value or else from a seed, by
 * default the desktop portal's answer. Later changes go through setReduceMotion(), which updates
 * the value, stores it and then signals.
 */
#include "ReduceMotionSetting.h"
#include "DesktopPortal.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSettings>

namespace tavrel {

namespace {
// Startup waits for this at most when a portal is registered but slow to answer.
constexpr int reduceMotionPortalTimeoutMs = 300;
} // namespace

QString reduceMotionStorageKey()
{
    return QStringLiteral("settings.reduceMotion.v1");
}

std::optional<bool> reduceMotionFromEnableAnimations(const QVariant &value)
{
    const QVariant current = desktopportal::unwrapped(value);
    if (current.typeId() != QMetaType::Bool)
        return std::nullopt;
    // The two settings are opposites: animations enabled (true) means reduce motion false.
    return !current.toBool();
}

std::optional<bool> readDesktopReduceMotion()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus or a registered portal no call is made, so startup does not wait for
    // the timeout.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(desktopportal::service()).value())
        return std::nullopt;
    const QDBusMessage message =
        desktopportal::readSetting(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"));
    const QDBusMessage reply = bus.call(message, QDBus::Block, reduceMotionPortalTimeoutMs);
    // A timeout or a D-Bus error arrives as another message type and also counts as no answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reduceMotionFromEnableAnimations(reply.arguments().constFirst());
}

bool storedReduceMotion(QSettings &defaults, const std::function<std::optional<bool>()> &seed)
{
    const QVariant stored = defaults.value(reduceMotionStorageKey());
    // QSettings' INI files give booleans back as text.
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // Text other than these two exact words falls through to the seed and is overwritten.
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == QLatin1String("true") || text == QLatin1String("false"))
            return text == QLatin1String("true");
    }
    // A seed without an answer becomes false and is stored as well, so a failed portal query is
    // not repeated at the next start.
    const bool seeded = (seed ? seed() : std::nullopt).value_or(false);
    storeReduceMotion(defaults, seeded);
    return seeded;
}

void storeReduceMotion(QSettings &defaults, bool reduceMotion)
{
    defaults.setValue(reduceMotionStorageKey(), reduceMotion);
}

ReduceMotionSetting::ReduceMotionSetting(std::shared_ptr<QSettings> settings, Seed seed, QObject *parent)
    : QObject(parent)
    , defaults(std::move(settings))
{
    if (!seed)
        seed = &readDesktopReduceMotion;
    // Without a settings object the seed's answer is used but not kept; the fallback above ensures
    // that seed is callable.
    value = defaults ? storedReduceMotion(*defaults, seed) : seed().value_or(false);
}

ReduceMotionSetting::~ReduceMotionSetting() = default;

void ReduceMotionSetting::setReduceMotion(bool reduceMotion)
{
    if (value == reduceMotion)
        return;
    // The value is updated and stored before the signal, so listeners read the new state.
    value = reduceMotion;
    if (defaults)
        storeReduceMotion(*defaults, value);
    emit reduceMotionChanged();
}

} // namespace tavrel
