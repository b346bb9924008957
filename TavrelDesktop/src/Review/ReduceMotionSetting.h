#pragma once

// Whether the celebration and reveals use their reduced animations. An application setting kept in the
// user defaults under "settings.reduceMotion.v1"; until the user has one, it is seeded once from the
// desktop's "enable-animations" key (reduce motion exactly when animations are off).

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace tavrel {

[[nodiscard]] QString reduceMotionStorageKey();

// The portal's answer for enable-animations (a boolean, possibly wrapped in D-Bus variants) as a
// reduce-motion value; anything else gives none.
[[nodiscard]] std::optional<bool> reduceMotionFromEnableAnimations(const QVariant &value);

// Asks the desktop portal for org.gnome.desktop.interface enable-animations (one short blocking call);
// none when no portal answers.
[[nodiscard]] std::optional<bool> readDesktopReduceMotion();

// The stored value; when nothing (or no boolean) is stored, the seed's answer (false without one)
// is stored and returned, so the desktop is asked at most once.
[[nodiscard]] bool storedReduceMotion(QSettings &defaults, const std::function<std::optional<bool>()> &seed);
void storeReduceMotion(QSettings &defaults, bool reduceMotion);

class ReduceMotionSetting : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application's reduce-motion setting is given to the screens.")
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
    using Seed = std::function<std::optional<bool>()>;

    // Without a seed, the desktop portal is asked.
    explicit ReduceMotionSetting(std::shared_ptr<QSettings> defaults, Seed seed = {}, QObject *parent = nullptr);
    ~ReduceMotionSetting() override;

    [[nodiscard]] bool reduceMotion() const { return value; }
    void setReduceMotion(bool reduceMotion);

signals:
    void reduceMotionChanged();

private:
    std::shared_ptr<QSettings> defaults;
    bool value = false;
};

} // namespace tavrel
