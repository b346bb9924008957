// The calendar's mark, exam and class sheets driven from QML over the real calendar view model on
// the in-memory twins (`calendarSheets`): each test opens a library of its own.

#include "Calendar/CalendarTimeZones.h"
#include "Foundation/Uuid.h"

#include "CalendarViewModelFixture.h"
#include "QuickTestFolder.h"

#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

// Gives QML tests a calendar view model over in-memory stores and lets them rebuild that world,
// make its writes fail and read back what was stored. A QML test calls open() with a scenario,
// takes the model and the ids from the properties, acts through the sheets, then checks the stored
// rows or the count of plan saves. The signal opened tells bindings that the model and the ids
// were replaced. The C++ test at the end hands this object to the Qt Quick Test runner, which
// finds the engine and cleanup hooks by name.
class CalendarSheetsQuickSetup : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject *calendar READ calendar NOTIFY opened)
    Q_PROPERTY(QString deckScope READ deckScope NOTIFY opened)
    Q_PROPERTY(QString deckID READ deckID NOTIFY opened)
    Q_PROPERTY(QString folderID READ folderID NOTIFY opened)
    Q_PROPERTY(QString classID READ classID NOTIFY opened)
    Q_PROPERTY(bool failsWrites READ failsWrites WRITE setFailsWrites NOTIFY opened)

public:
    [[nodiscard]] QObject *calendar() const { return viewModel.get(); }
    // With no deck, as in "empty", this is the bare prefix "deck:".
    [[nodiscard]] QString deckScope() const { return QStringLiteral("deck:") + deckID(); }
    [[nodiscard]] QString deckID() const { return deck ? tavrel::uuidUpperText(*deck) : QString(); }
    [[nodiscard]] QString folderID() const { return folder ? tavrel::uuidUpperText(*folder) : QString(); }
    [[nodiscard]] QString classID() const { return schedule ? tavrel::uuidUpperText(*schedule) : QString(); }
    // Bindings may read this before the first open() or after cleanup, when there is no fixture;
    // the answer is then false.
    [[nodiscard]] bool failsWrites() const { return fixture && fixture->calendar->failsWrites; }
    void setFailsWrites(bool fails)
    {
        // Marks and classes are kept apart from exam plans, so both stores are switched together;
        // with one left out, some sheets would still save.
        fixture->calendar->failsWrites = fails;
        fixture->plans->failingSaves = fails ? 1000 : 0;
    }

    // A library anew: "empty"; "library" (the folder Science, the deck Biology in it with an exam
    // on 14 March, the deck Chemistry); "class" (the library and a Tuesday class kept in New York).
    Q_INVOKABLE void open(const QString &scenario)
    {
        // The view model was made by the old fixture, so it goes before emplace() destroys that
        // fixture.
        viewModel.reset();
        fixture.emplace();
        // The ids are cleared so that "empty" does not report those of the scenario opened before
        // it.
        deck.reset();
        folder.reset();
        schedule.reset();
        // A name other than "empty" gets the library, so "class" passes through here too and then
        // adds its schedule below.
        if (scenario != QLatin1String("empty")) {
            const tavrel::Folder science = fixture->addFolder(QStringLiteral("Science"));
            folder = science.id;
            deck = fixture->addDeck(QStringLiteral("Biology"), science.id).id;
            fixture->addDeck(QStringLiteral("Chemistry"));
            fixture->addPlan(tavrel::StudyPlanScope::deck(*deck), {2026, 3, 14}, tavrel::LocalTime(9, 0));
        }
        if (scenario == QLatin1String("class")) {
            tavrel::ClassSchedule stored;
            stored.id = QUuid::createUuid();
            stored.title = QStringLiteral("Statistics");
            stored.weekdays = {tavrel::Weekday::tuesday};
            stored.startTime = tavrel::LocalTime(9, 0);
            stored.endTime = tavrel::LocalTime(10, 30);
            // Both ends are Tuesdays, 147 days apart, so the range holds 22 class days with the
            // first and last included.
            stored.startDate = {2026, 2, 3};
            stored.endDate = {2026, 6, 30};
            stored.timeZoneIdentifier = QStringLiteral("America/New_York");
            // Written straight to the store underneath, so the class is there before a view model
            // exists.
            fixture->calendar->stored.saveClassSchedule(stored);
            schedule = stored.id;
        }
        // Made last, over stores that are already filled, and announced only after that, so a
        // binding woken by opened reads the new model and ids together.
        viewModel = fixture->make();
        emit opened();
    }
    // [{title, date, time ("" all day), type, colorToken, deckID, folderID}]
    Q_INVOKABLE QVariantList storedMarks() const
    {
        QVariantList rows;
        // Lists marks through a date query, so a test's marks have to lie between 2000 and 2100 to
        // appear.
        for (const tavrel::PersonalCalendarEvent &event :
             fixture->calendar->stored.personalEvents(tavrel::LocalDate{2000, 1, 1}, tavrel::LocalDate{2100, 1, 1}))
            rows.append(QVariantMap{{"title", event.title},
                                    {"date", event.date.isoString()},
                                    {"time", event.time ? event.time->isoString() : QString()},
                                    {"type", tavrel::rawValue(event.type)},
                                    {"colorToken", tavrel::rawValue(event.colorToken)},
                                    {"deckID", event.deckID ? tavrel::uuidUpperText(*event.deckID) : QString()},
                                    {"folderID", event.folderID ? tavrel::uuidUpperText(*event.folderID) : QString()}});
        return rows;
    }
    // [{title, weekdays, startTime, endTime, startDate, endDate, timeZone}]
    Q_INVOKABLE QVariantList storedClasses() const
    {
        QVariantList rows;
        for (const tavrel::ClassSchedule &stored : fixture->calendar->stored.classSchedules()) {
            QVariantList days;
            // The weekdays become a list of raw values, which QML can compare without knowing the
            // C++ enum.
            for (const tavrel::Weekday day : stored.weekdays)
                days.append(tavrel::rawValue(day));
            rows.append(QVariantMap{{"title", stored.title},
                                    {"weekdays", days},
                                    {"startTime", stored.startTime.isoString()},
                                    {"endTime", stored.endTime.isoString()},
                                    {"startDate", stored.startDate.isoString()},
                                    {"endDate", stored.endDate.isoString()},
                                    {"timeZone", stored.timeZoneIdentifier}});
        }
        return rows;
    }
    // The count belongs to the current fixture, so a figure taken before open() cannot be compared
    // with one taken after it.
    Q_INVOKABLE int planSaves() const { return fixture->plans->saves; }
    Q_INVOKABLE QString deviceZone() const { return tavrel::CalendarTimeZones::deviceZone(); }

signals:
    void opened();

public slots:
    // Qt Quick Test calls this slot by its name and signature before it loads the test's QML;
    // under another name the context property would be missing.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("calendarSheets"), this);
    }
    // Called by name when the QML tests are over; the view model again goes before the stores it
    // was built on.
    void cleanupTestCase()
    {
        viewModel.reset();
        fixture.reset();
    }

private:
    // Declared before the view model: members are destroyed in reverse order, so the model goes
    // first even if cleanup did not run.
    std::optional<tavrel::calendar_testing::CalendarViewModelFixture> fixture;
    std::unique_ptr<tavrel::CalendarViewModel> viewModel;
    std::optional<QUuid> deck;
    std::optional<QUuid> folder;
    std::optional<QUuid> schedule;
};

} // namespace

TEST(CalendarSheetsQuick, MarkExamAndClassSheetsOverTheCalendarViewModel)
{
    CalendarSheetsQuickSetup setup;
    // The runner's result must be 0 for the C++ test to pass. The setup object lives on this stack
    // frame, which outlasts the run, and the QML engine does not own it.
    EXPECT_EQ(tavrel::testing::runQuickTestFolder("CalendarSheets",
                                                  tavrel::testing::quickFolderBeside(__FILE__, QStringLiteral("calendarSheets")),
                                                  &setup),
              0);
}

#include "CalendarSheetsQuickTest.moc"
