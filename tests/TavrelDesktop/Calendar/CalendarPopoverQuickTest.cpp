// The calendar's entry popovers driven from QML over the real calendar view model on the in-memory
// twins: a harness builds each test's library and reads back what was stored.

#include "CalendarPopoverFixture.h"
#include "QuickTestFolder.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <optional>

namespace {

using tavrel::LocalDate;
using tavrel::LocalTime;
using tavrel::calendar_testing::CalendarPopoverFixture;

class CalendarPopoverQuickSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(tavrel::CalendarViewModel *calendar READ calendar NOTIFY rebuilt)

public:
    [[nodiscard]] tavrel::CalendarViewModel *calendar() const { return fixture ? fixture->model.get() : nullptr; }

    // A library anew, seen from Europe/Berlin on 10 March 2025:
    // - marks: "Essay" (all day on 14 March, linked to a deck) and "Viva" (a deadline at 12:30 on 20 March);
    // - exams: the folder Biology's exam without a title on 14 March, the deck Latin's "Orals" on 20 March;
    // - sittings (seen from America/New_York on 6 January 2025): "Physics" in Europe/Berlin on Mondays
    //   09:15-10:45 from 6 January, and "Chemistry" on Tuesdays from 4 March, its first sitting moved
    //   to 6 March and its second cancelled.
    Q_INVOKABLE void build(const QString &scenario)
    {
        fixture.reset();
        ids.clear();
        const bool sittings = scenario == QLatin1String("sittings");
        fixture.emplace(sittings ? "2025-01-06T15:00:00Z" : "2025-03-10T09:00:00Z",
                        sittings ? "America/New_York" : "Europe/Berlin");
        if (scenario == QLatin1String("marks")) {
            tavrel::PersonalCalendarEvent essay = fixture->addMark(QStringLiteral("Essay"), {2025, 3, 14});
            essay.deckID = QUuid::createUuid();
            fixture->calendar->stored.savePersonalEvent(essay);
            ids.insert(QStringLiteral("Essay"), CalendarPopoverFixture::markID(essay));
            ids.insert(QStringLiteral("Viva"),
                       CalendarPopoverFixture::markID(fixture->addMark(QStringLiteral("Viva"), {2025, 3, 20}, LocalTime(12, 30),
                                                                      tavrel::PersonalCalendarEventType::deadline,
                                                                      tavrel::CalendarColorToken::green)));
        } else if (scenario == QLatin1String("exams")) {
            biology = tavrel::StudyPlanScope::folder(fixture->addFolder(QStringLiteral("Biology")).id);
            latin = tavrel::StudyPlanScope::deck(fixture->addDeck(QStringLiteral("Latin")).id);
            fixture->addExam(biology, {2025, 3, 14}, std::nullopt);
            fixture->addExam(latin, {2025, 3, 20}, QStringLiteral("Orals"));
            ids.insert(QStringLiteral("Biology"), CalendarPopoverFixture::examID(biology));
            ids.insert(QStringLiteral("Latin"), CalendarPopoverFixture::examID(latin));
        } else if (sittings) {
            physics = fixture->addClass(QStringLiteral("Physics"), {2025, 1, 6}, LocalTime(9, 15), LocalTime(10, 45));
            const tavrel::ClassSchedule chemistry = fixture->addClass(
                QStringLiteral("Chemistry"), {2025, 3, 4}, LocalTime(14, 0), LocalTime(15, 30),
                QStringLiteral("Europe/Berlin"), tavrel::CalendarColorToken::purple);
            fixture->moveSitting(chemistry, {2025, 3, 4}, {2025, 3, 6});
            fixture->cancelSitting(chemistry, {2025, 3, 11});
            ids.insert(QStringLiteral("Physics"), CalendarPopoverFixture::sittingID(*physics, {2025, 1, 6}));
            ids.insert(QStringLiteral("moved"), CalendarPopoverFixture::sittingID(chemistry, {2025, 3, 4}));
            ids.insert(QStringLiteral("cancelled"), CalendarPopoverFixture::sittingID(chemistry, {2025, 3, 11}));
            ids.insert(QStringLiteral("scheduled"), CalendarPopoverFixture::sittingID(chemistry, {2025, 3, 18}));
        }
        fixture->start();
        emit rebuilt();
    }
    // The entry identifier of a name given above.
    Q_INVOKABLE QString entryId(const QString &name) const { return ids.value(name); }
    Q_INVOKABLE QString physicsScheduleId() const { return physics ? tavrel::uuidUpperText(physics->id) : QString(); }
    Q_INVOKABLE void deletePhysics()
    {
        fixture->calendar->stored.deleteClassSchedule(physics->id);
        fixture->model->reload();
    }
    // Every later write of the timetable and the plans fails, or none does.
    Q_INVOKABLE void failWrites(bool fails)
    {
        fixture->calendar->failsWrites = fails;
        fixture->plans->failingSaves = fails ? 1000 : 0;
    }
    Q_INVOKABLE int writes() const { return fixture->calendar->writes + fixture->plans->saves; }
    Q_INVOKABLE int planSaves() const { return fixture->plans->saves; }

    // {title, date, time ("" all day), type, colorToken, isLinked}, or nothing when no mark has the id.
    Q_INVOKABLE QVariantMap storedMark(const QString &name) const
    {
        for (const tavrel::PersonalCalendarEvent &event :
             fixture->calendar->stored.personalEvents(LocalDate::distantPast(), LocalDate::distantFuture())) {
            if (CalendarPopoverFixture::markID(event) != ids.value(name))
                continue;
            return {{QStringLiteral("title"), event.title},
                    {QStringLiteral("date"), event.date.isoString()},
                    {QStringLiteral("time"), event.time ? event.time->isoString() : QString()},
                    {QStringLiteral("type"), tavrel::rawValue(event.type)},
                    {QStringLiteral("colorToken"), tavrel::rawValue(event.colorToken)},
                    {QStringLiteral("isLinked"), event.deckID.has_value()}};
        }
        return {};
    }
    // {title ("" without one), isEnabled, newCardsPerDay, reviewsPerDay, examDay}, or nothing.
    Q_INVOKABLE QVariantMap storedPlan(const QString &name) const
    {
        const std::optional<tavrel::DeckStudyPlan> plan =
            fixture->plans->stored.plan(name == QLatin1String("Biology") ? biology : latin);
        if (!plan)
            return {};
        return {{QStringLiteral("title"), plan->title.value_or(QString())},
                {QStringLiteral("isEnabled"), plan->isEnabled},
                {QStringLiteral("newCardsPerDay"), qint64(plan->maximumNewCardsPerDay)},
                {QStringLiteral("reviewsPerDay"), qint64(plan->maximumReviewsPerDay)},
                {QStringLiteral("examDay"), LocalDate::of(plan->examDate, QTimeZone("Europe/Berlin")).isoString()}};
    }
    // "cancelled" or "rescheduled" for each stored exception, in no particular order.
    Q_INVOKABLE QStringList storedExceptionKinds() const
    {
        QStringList kinds;
        for (const tavrel::ClassScheduleException &exception : fixture->storedExceptions())
            kinds.append(std::holds_alternative<tavrel::ClassScheduleException::Cancelled>(exception.kind)
                             ? QStringLiteral("cancelled")
                             : QStringLiteral("rescheduled"));
        return kinds;
    }

signals:
    void rebuilt();

public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("popoverHarness"), this);
    }
    void cleanupTestCase() { fixture.reset(); }

private:
    std::optional<CalendarPopoverFixture> fixture;
    QHash<QString, QString> ids;
    tavrel::StudyPlanScope biology;
    tavrel::StudyPlanScope latin;
    std::optional<tavrel::ClassSchedule> physics;
};

} // namespace

TEST(CalendarPopoverQuick, MarkExamAndSittingPopoversOverTheCalendar)
{
    CalendarPopoverQuickSetup setup;
    EXPECT_EQ(tavrel::testing::runQuickTestFolder(
                  "CalendarPopovers", tavrel::testing::quickFolderBeside(__FILE__, QStringLiteral("calendarPopovers")), &setup),
              0);
}

#include "CalendarPopoverQuickTest.moc"
