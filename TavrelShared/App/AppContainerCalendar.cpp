// The calendar screens' view model over the container's timetable, library, study plans and progress.

#include "App/AppContainer.h"

#include "App/AppContainerForms.h"
#include "CalendarDays/CalendarDaySnapshotProvider.h"
#include "ViewModels/Calendar/CalendarViewModel.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <QTimeZone>

namespace tavrel {

std::unique_ptr<CalendarViewModel> AppContainer::makeCalendarViewModel() const
{
    const AppContainerParts &p = *m_parts;
    // The zone current now stays the calendar's for its life, as `today` does.
    const QTimeZone zone = QTimeZone::systemTimeZone();
    CalendarViewModel::Collaborators parts;
    parts.provider = std::make_shared<CalendarDaySnapshotProvider>(
        CalendarDaySnapshotProvider{p.calendar, p.deckRepository, p.studyPlans, p.progressRepository, zone});
    parts.repository = p.calendar;
    parts.deckRepository = p.deckRepository;
    parts.studyPlanStore = p.studyPlans;
    parts.loadStreakSpan.emplace(p.progressRepository, p.dateProvider, zone);
    parts.dateProvider = p.dateProvider;
    parts.timeZone = zone;
    return std::make_unique<CalendarViewModel>(std::move(parts), p.progressRefreshNotifier.get());
}

} // namespace tavrel
