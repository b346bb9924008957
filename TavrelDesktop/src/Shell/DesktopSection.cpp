/*
 * Answers questions about the main window's sections from constant tables: names, symbols, sidebar
 * groups, and what showing a section refreshes. The enumerator's value indexes the row table
 * directly, while the way back from text scans the same rows. Sidebar groups without a title build
 * their identifiers from the raw values, and the refresh rules compare sections without a table.
 * The functions keep no changing state.
 */
#include "Shell/DesktopSection.h"

namespace tavrel {

namespace {

struct DesktopSectionRow {
    DesktopSection section;
    const char16_t *raw;
    const char16_t *title;
    const char16_t *symbol;
    const char16_t *selectedSymbol;
};

// One row per section, in declaration order.
constexpr std::array<DesktopSectionRow, 7> kDesktopSectionRows{{
    {DesktopSection::home, u"home", u"Home", u"house", u"house.fill"},
    {DesktopSection::folders, u"folders", u"Folders", u"folder", u"folder.fill"},
    {DesktopSection::notes, u"notes", u"Notes", u"note", u"note.text"},
    {DesktopSection::archive, u"archive", u"Archive", u"archivebox", u"archivebox.fill"},
    {DesktopSection::calendar, u"calendar", u"Calendar", u"calendar", u"calendar"},
    {DesktopSection::progress, u"progress", u"Progress", u"chart.bar", u"chart.bar.fill"},
    {DesktopSection::settings, u"settings", u"Settings", u"gearshape", u"gearshape.fill"},
}};

constexpr std::array<DesktopSection, 7> kAllDesktopSections{
    DesktopSection::home,     DesktopSection::folders,  DesktopSection::notes,   DesktopSection::archive,
    DesktopSection::calendar, DesktopSection::progress, DesktopSection::settings};

// The enumerator's number is the row index, unchecked: calendar is 4 and picks the fifth row. A
// section added or moved in the enum needs its row at the same position, or texts come from the
// wrong section.
const DesktopSectionRow &desktopSectionRow(DesktopSection section)
{
    return kDesktopSectionRows[static_cast<std::size_t>(section)];
}

} // namespace

QString rawValue(DesktopSection section)
{
    return QString::fromUtf16(desktopSectionRow(section).raw);
}

std::optional<DesktopSection> desktopSectionFromRawValue(const QString &raw)
{
    for (const auto &row : kDesktopSectionRows) {
        if (raw == QStringView(row.raw))
            return row.section;
    }
    return std::nullopt;
}

std::span<const DesktopSection> allDesktopSections()
{
    return kAllDesktopSections;
}

QString title(DesktopSection section)
{
    return QString::fromUtf16(desktopSectionRow(section).title);
}

QString systemImage(DesktopSection section, bool isSelected)
{
    const auto &row = desktopSectionRow(section);
    return QString::fromUtf16(isSelected ? row.selectedSymbol : row.symbol);
}

// The untitled group that holds home gives "home"; an untitled one with folders and notes would
// give "foldersnotes".
QString SidebarGroup::id() const
{
    if (title)
        return *title;
    QString joined;
    for (DesktopSection section : sections)
        joined += rawValue(section);
    return joined;
}

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<SidebarGroup> &allSidebarGroups()
{
    static const std::vector<SidebarGroup> groups{
        {std::nullopt, {DesktopSection::home}},
        {QStringLiteral("Library"), {DesktopSection::folders, DesktopSection::notes, DesktopSection::archive}},
        {QStringLiteral("Insights"), {DesktopSection::calendar, DesktopSection::progress}},
    };
    return groups;
}

// For example, home with force set gives home {true, true} and progress {true, false}; calendar
// and profile get {false, true}, so force is also passed to targets that are off screen.
std::array<ProgressRefresh, 4> progressRefreshes(DesktopSection section, bool force)
{
    const bool isHome = section == DesktopSection::home;
    const bool showsProgress = isHome || section == DesktopSection::calendar || section == DesktopSection::progress;
    return {{
        {ProgressRefreshTarget::home, isHome, force},
        // Home already reloads the progress it shows beside its own.
        {ProgressRefreshTarget::progress, showsProgress, force && !isHome},
        {ProgressRefreshTarget::calendar, section == DesktopSection::calendar, force},
        {ProgressRefreshTarget::profile, section == DesktopSection::settings, force},
    }};
}

bool reloadsFoldersWhenChosen(DesktopSection section)
{
    return section == DesktopSection::home || section == DesktopSection::folders || section == DesktopSection::archive;
}

} // namespace tavrel
