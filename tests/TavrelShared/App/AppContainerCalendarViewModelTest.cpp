// The container's calendar view model: over the container's own stores in every form, today from its
// clock in the current zone, reloading on the container's progress-refresh signal.

#include "App/AppContainer.h"
#include "Foundation/DateProvider.h"
#include "InMemoryAppContainer.h"
#include "Library/CalendarRepository.h"
#include "Study/DeckStudyPlanStore.h"
#include "ViewModels/Calendar/CalendarViewModel.h"
#include "ViewModels/Progress/ProgressRefreshNotifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace tavrel {
namespace {

// One check runs against two forms of the container, a preview and a stored one, so both are held
// to the same expectations. It loads an empty model, saves one event through the model and a
// second directly in the repository, then adds an exam for a new deck. The steps build on each
// other: the entry counts of 1 and then 2 hold only when nothing else falls on today's date, so
// each caller passes a container it has just made.
void expectCalendarOverTheContainer(AppContainer &app)
{
    const std::unique_ptr<CalendarViewModel> model = app.makeCalendarViewModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->timeZone(), QTimeZone::systemTimeZone());
    EXPECT_EQ(model->today(), LocalDate::of(app.now(), QTimeZone::systemTimeZone()));
    EXPECT_TRUE(model->snapshots().isEmpty()) << "nothing loaded before it is shown";
    model->refreshProgress(true, true);
    EXPECT_TRUE(model->isTodayInVisiblePeriod());
    // Snapshots come in whole weeks: 35 or 42 of them leave remainder 0, while the 31 days of a
    // bare month would leave 3.
    EXPECT_EQ(model->snapshots().size() % 7, 0);

    PersonalCalendarEvent event;
    event.id = QUuid::createUuid();
    event.title = QStringLiteral("Field trip");
    event.date = model->today();
    ASSERT_TRUE(model->savePersonalEvent(event));
    EXPECT_EQ(app.calendarRepository()->personalEvents(event.date, event.date), QList{event});
    EXPECT_EQ(model->entries(event.date).size(), 1);

    // A change made elsewhere shows after the next progress change.
    PersonalCalendarEvent other = event;
    // The copy keeps the first event's date; the fresh id makes it a second event on that day
    // instead of an edit of the first.
    other.id = QUuid::createUuid();
    other.title = QStringLiteral("Concert");
    app.calendarRepository()->savePersonalEvent(other);
    app.progressRefreshNotifier().notifyChange();
    // Gives queued work a turn before the entries are counted. No second refreshProgress() is
    // called, so the step from 1 to 2 entries comes from the notification.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->entries(event.date).size(), 2);

    // Exams go to the container's plan store.
    Deck deck = Deck::full(QUuid::createUuid(), std::nullopt, QStringLiteral("Geography"), {}, QStringLiteral("globe"),
                           DeckAccent::green, SchedulerDescriptor::fsrs6(), std::nullopt, {});
    app.deckRepository()->createDeck(deck);
    model->saveExam(model->today().adding(3), deck.id);
    EXPECT_TRUE(app.studyPlanStore()->plan(StudyPlanScope::deck(deck.id)));
    EXPECT_EQ(model->examDate(deck.id), model->today().adding(3));
}

TEST(AppContainerCalendarViewModel, ThePreviewCalendarWorksOverItsTwins)
{
    AppContainer::Environment environment;
    environment.dateProvider = std::make_shared<FixedDateProvider>(testing::kReferenceNow);
    const auto app = AppContainer::preview(AppContainer::PreviewLibrary{}, environment);
    expectCalendarOverTheContainer(*app);
}

TEST(AppContainerCalendarViewModel, TheStoredCalendarWorksOverTheStoredGraph)
{
    testing::InMemoryAppContainerFixture fixture;
    expectCalendarOverTheContainer(fixture.start());
}

} // namespace
} // namespace tavrel
