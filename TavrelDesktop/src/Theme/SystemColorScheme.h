#pragma once

#include <QObject>
#include <QVariant>

#include <optional>

class QPalette;

namespace tavrel {

// Whether the desktop asks applications for a dark appearance; the Theme follows it while the
// appearance preference is "system". Tests give a fixed one.
class SystemColorScheme : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SystemColorScheme() override;

    [[nodiscard]] virtual bool prefersDark() const = 0;

signals:
    void prefersDarkChanged();
};

// The portal's color-scheme value (a number, possibly wrapped in D-Bus variants): 1 asks for dark,
// 2 for light; 0 ("no preference"), anything else or nothing readable gives none.
[[nodiscard]] std::optional<bool> darkFromPortalColorScheme(const QVariant &value);

// The portal's answer when it has one, else whether the palette's window colour is dark.
[[nodiscard]] bool resolveSystemDark(std::optional<bool> portalDark, const QPalette &palette);

} // namespace tavrel
