// The calendar header's layouts by width, the screen's weekday titles and sheet identities, and the
// root's one calendar view model that the calendar section's refresh reaches.

#include "Calendar/CalendarHeaderLayout.h"
#include "Calendar/CalendarScreenActions.h"

#include "App/AppContainer.h"
#include "InMemoryAppContainer.h"
#include "Shell/RootController.h"
#include "ViewModels/Calendar/CalendarViewModel.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// Each bound is tested from both sides: 960, 815 and 740 already belong to the wider layout, while
// 959.9, 814.9 and 739.9 fall into the next narrower one. Changing a bound means changing its pair
// of rows.
TEST(CalendarScreen, HeaderLayoutsStartAtTheirLowerBound)
{
    struct HeaderCase {
        double width;
        bool keepsTitle;
        // Empty means that the title has no minimum width. That holds below 815, both where the
        // title is still kept and where it is dropped.
        std::optional<double> titleMinimum;
        double modeSwitch;
        bool showsPill;
    };
    for (const HeaderCase &row : {HeaderCase{1000, true, 210, 240, true}, HeaderCase{960, true, 210, 240, true},
                                  HeaderCase{959.9, true, 210, 240, false}, HeaderCase{900, true, 210, 240, false},
                                  HeaderCase{815, true, 210, 240, false}, HeaderCase{814.9, true, std::nullopt, 190, false},
                                  HeaderCase{780, true, std::nullopt, 190, false}, HeaderCase{740, true, std::nullopt, 190, false},
                                  HeaderCase{739.9, false, std::nullopt, 150, false}, HeaderCase{700, false, std::nullopt, 150, false}}) {
        SCOPED_TRACE(row.width);
        EXPECT_EQ(calendarHeaderLayout(row.width),
                  (CalendarHeaderLayout{row.keepsTitle, row.titleMinimum, row.modeSwitch, row.showsPill}));
    }
}

TEST(CalendarScreen, WeekdayTitlesStartOnMondayAndSheetsAreNamedByKindAndDay)
{
    // Weeks start on Sunday in the United States; the calendar's still start on Monday.
    const QLocale american(QLocale::English, QLocale::UnitedStates);
    // Guards the premise: if the locale data had weeks start on Monday here, the next check would
    // prove nothing.
    ASSERT_EQ(american.firstDayOfWeek(), Qt::Sunday);
    EXPECT_EQ(CalendarScreenActions::weekdaySymbolsFor(american),
              (QStringList{QStringLiteral("MON"), QStringLiteral("TUE"), QStringLiteral("WED"), QStringLiteral("THU"),
                           QStringLiteral("FRI"), QStringLiteral("SAT"), QStringLiteral("SUN")}));
    // The names come from the locale, in capitals, and Monday is first here as well.
    EXPECT_EQ(CalendarScreenActions::weekdaySymbolsFor(QLocale(QLocale::German, QLocale::Germany)).first(),
              QStringLiteral("MO"));
    // This overload takes no locale, so its texts may depend on the machine; the number of days
    // does not.
    EXPECT_EQ(CalendarScreenActions::weekdaySymbols().size(), 7);
    EXPECT_EQ(CalendarScreenActions::newSheetID(QStringLiteral("mark"), QStringLiteral("2025-03-14")),
              QStringLiteral("new-mark:2025-03-14"));

    // Actions without a calendar must answer quietly: an empty menu and a refused drop, even for a
    // well-formed entry id.
    CalendarScreenActions actions;
    EXPECT_TRUE(actions.menuItems(QStringLiteral("event:whatever")).isEmpty()) << "no calendar yet";
    EXPECT_FALSE(actions.drop(QStringLiteral("event:whatever"), QStringLiteral("2025-03-14")));
}

TEST(CalendarScreen, TheRootKeepsOneCalendarThatLoadsWhenItsSectionIsChosen)
{
    // Declared before the controller, which uses its container, so it is destroyed after it.
    testing::InMemoryAppContainerFixture fixture;
    AppContainer &container = fixture.start();
    const auto controller = RootController::make(container, nullptr, std::make_shared<SignedOutShellStartup>());
    auto *calendar = qobject_cast<CalendarViewModel *>(controller->calendarObject());
    ASSERT_NE(calendar, nullptr);
    controller->rootShown();
    EXPECT_TRUE(calendar->snapshots().isEmpty()) << "nothing loads before the section is chosen";

    controller->select(DesktopSection::calendar);
    EXPECT_FALSE(calendar->snapshots().isEmpty());
    EXPECT_TRUE(calendar->isInVisiblePeriod(calendar->today()));
    // Moves to the following period, so that today is out of view. Leaving for home and coming
    // back refreshes the calendar, and must neither replace the object nor jump back to today.
    calendar->showNext();
    controller->select(DesktopSection::home);
    controller->select(DesktopSection::calendar);
    EXPECT_EQ(controller->calendarObject(), calendar);
    EXPECT_FALSE(calendar->isTodayInVisiblePeriod()) << "the period outlives the screen";
}

} // namespace
} // namespace tavrel
