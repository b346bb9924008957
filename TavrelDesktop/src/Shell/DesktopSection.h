#pragma once

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace tavrel {

// The sections of the main window, in sidebar order.
enum class DesktopSection { home, folders, notes, archive, calendar, progress, settings };

[[nodiscard]] QString rawValue(DesktopSection section);
// Only an exact, case-sensitive raw value makes a section.
[[nodiscard]] std::optional<DesktopSection> desktopSectionFromRawValue(const QString &raw);
[[nodiscard]] std::span<const DesktopSection> allDesktopSections();

[[nodiscard]] QString title(DesktopSection section);
// The symbol of the section's sidebar row; `isSelected` gives the symbol drawn while it is selected.
[[nodiscard]] QString systemImage(DesktopSection section, bool isSelected);

// One group of the sidebar. Its identifier is the title, else its sections' raw values joined.
struct SidebarGroup {
    std::optional<QString> title;
    std::vector<DesktopSection> sections;

    [[nodiscard]] QString id() const;
    friend bool operator==(const SidebarGroup &, const SidebarGroup &) = default;
};

// The sidebar's three groups; settings is in none of them, it has the footer button.
[[nodiscard]] const std::vector<SidebarGroup> &allSidebarGroups();

// The view models told whether their section is on screen, in the order they are told.
enum class ProgressRefreshTarget { home, progress, calendar, profile };

struct ProgressRefresh {
    ProgressRefreshTarget target = ProgressRefreshTarget::home;
    bool isOnScreen = false;
    bool force = false;
    friend bool operator==(const ProgressRefresh &, const ProgressRefresh &) = default;
};

// What showing `section` tells each progress-refreshing view model; `force` is set after a change of
// section and clear on first display.
[[nodiscard]] std::array<ProgressRefresh, 4> progressRefreshes(DesktopSection section, bool force);

// Whether choosing `section` reloads the shared folder tree first (its screens show the tree).
[[nodiscard]] bool reloadsFoldersWhenChosen(DesktopSection section);

} // namespace tavrel
