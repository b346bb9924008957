#pragma once

#include "SystemColorScheme.h"

#include <QDBusVariant>

#include <optional>

namespace tavrel {

// The desktop's colour scheme: the freedesktop portal's org.freedesktop.appearance color-scheme,
// read over the session bus without blocking and followed live through its SettingChanged signal;
// while the portal gives no answer (no bus, no portal, "no preference"), the application palette's
// lightness, which the platform theme keeps current; light when neither says dark.
class DesktopColorScheme final : public SystemColorScheme
{
    Q_OBJECT
public:
    explicit DesktopColorScheme(QObject *parent = nullptr);
    ~DesktopColorScheme() override;

    [[nodiscard]] bool prefersDark() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void portalSettingChanged(const QString &settingNamespace, const QString &key, const QDBusVariant &value);

private:
    void setPortalDark(std::optional<bool> dark);
    void update();

    std::optional<bool> portalDark;
    bool dark = false;
};

} // namespace tavrel
