// The study loop end to end, as a person does it from the keyboard: a library folder seeded with the
// deck "Bio" of three new basic cards, opened by the real bootstrap, container, engine and stores in
// the main window; Home starts the review, the session sheet runs it to its summary, and the figures,
// due dates and stored review events are still there when the library is opened again. A second case
// makes the review history fail to store a rating, then heals it.

#include "App/LibraryBootstrap.h"
#include "DesktopApplication.h"
#include "Shell/RootInstallation.h"

#include "App/AppContainer.h"
#include "LearningHistory/LearningHistoryStore.h"
#include "Library/DeckRepository.h"
#include "MainWindowDriving.h"
#include "QuickItemLookup.h"
#include "ReviewSessionFixture.h"
#include "Study/RatingIntervalHint.h"
#include "WebEnginePageFixture.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>

namespace tavrel {
namespace {

using tavrel::testing_support::runEventsUntil;

const QString studyLoopRatingFailure = QStringLiteral(
    "This rating couldn't be saved. The card stays here so your review history stays complete.");

class StudyLoopEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath(QStringLiteral("Tavrel"));
        ASSERT_TRUE(QDir().mkpath(root));
        configureDesktopApplication();
    }
    void TearDown() override { closeApp(); }

    LibraryBootstrap::Environment environment()
    {
        LibraryBootstrap::Environment environment;
        environment.libraryRoot = root;
        environment.quitApplication = [] {};
        return environment;
    }

    // The library as the first run leaves it, plus the deck "Bio" of three new basic cards.
    void seedLibrary()
    {
        LibraryBootstrap seeding(environment());
        ASSERT_EQ(seeding.phase(), QStringLiteral("ready"));
        testing::ReviewSessionFixture::addBasicDeck(*seeding.container(), QStringLiteral("Bio"));
    }

    void openApp()
    {
        testing_support::MainWindowOptions options;
        options.editorPages = false;
        app.open(environment(), options);
    }
    void closeApp() { app.close(); }

    [[nodiscard]] QQuickWindow *window() const { return app.window; }
    // Hidden items too: a test asks the rating bar and the answer buttons whether they show.
    [[nodiscard]] QQuickItem *findItem(const QString &name) const
    {
        return window() ? testing_support::findQuickItemNamed(window()->contentItem(), name) : nullptr;
    }

    // Every visible text in the window, from items that show one.
    [[nodiscard]] QStringList visibleTexts() const
    {
        return testing_support::shownTexts(window() ? window()->contentItem() : nullptr);
    }
    [[nodiscard]] bool showsText(const QString &text) const { return visibleTexts().contains(text); }
    [[nodiscard]] bool showsTextContaining(const QString &part) const
    {
        const QStringList texts = visibleTexts();
        return std::any_of(texts.begin(), texts.end(), [&](const QString &text) { return text.contains(part); });
    }
    [[nodiscard]] QString itemText(const QString &name) const
    {
        QQuickItem *item = findItem(name);
        return item ? item->property("text").toString() : QString();
    }
    [[nodiscard]] QStringList textsUnder(const QString &name) const { return testing_support::shownTexts(findItem(name)); }

    void press(Qt::Key key) { QTest::keyClick(window(), key); }

    // Tab until the study button has the keyboard focus, then Space.
    void startStudyingFromTheKeyboard()
    {
        QQuickItem *button = findItem(QStringLiteral("studyButton"));
        ASSERT_NE(button, nullptr);
        ASSERT_EQ(container()->deckRepository()->fetchDecks().size(), 1);
        ASSERT_TRUE(runEventsUntil([button] { return button->isVisible(); }))
            << visibleTexts().join(QStringLiteral(" | ")).toStdString();
        QStringList visited;
        for (int tabs = 0; tabs < 30 && !button->hasActiveFocus(); ++tabs) {
            press(Qt::Key_Tab);
            QQuickItem *focused = window()->activeFocusItem();
            visited.append(focused ? focused->objectName() + QLatin1Char(':') + QString::fromLatin1(focused->metaObject()->className()) : QStringLiteral("none"));
        }
        ASSERT_TRUE(button->hasActiveFocus()) << "Tab reaches the study button: " << visited.join(QStringLiteral(", ")).toStdString()
                                              << " visible " << button->isVisible() << " texts: "
                                              << visibleTexts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_TRUE(button->property("text").toString().contains(QStringLiteral("Start studying"))
                    || textsUnder(QStringLiteral("studyButton")).contains(QStringLiteral("Start studying")));
        press(Qt::Key_Space);
        ASSERT_TRUE(runEventsUntil([this] { return itemText(QStringLiteral("positionText")) == QStringLiteral("1 / 3"); }));
    }

    // Space shows the answer of a card asked to be shown; a card asked to be typed gets its answer
    // typed into the field (reached with Tab) and checked with Space on "Check Answer".
    void revealFromTheKeyboard(int card)
    {
        QQuickItem *show = findItem(QStringLiteral("showAnswerButton"));
        ASSERT_NE(show, nullptr);
        if (show->isVisible()) {
            press(Qt::Key_Space);
            return;
        }
        QQuickItem *field = findItem(QStringLiteral("typedAnswerField"));
        ASSERT_TRUE(field && field->isVisible()) << "either shown or typed";
        for (int tabs = 0; tabs < 30 && !field->hasActiveFocus(); ++tabs)
            press(Qt::Key_Tab);
        ASSERT_TRUE(field->hasActiveFocus());
        for (const QChar character : QStringLiteral("A%1").arg(card))
            QTest::keyClick(window(), character.toLatin1());
        QQuickItem *check = findItem(QStringLiteral("checkAnswerButton"));
        for (int tabs = 0; tabs < 30 && !check->hasActiveFocus(); ++tabs)
            press(Qt::Key_Tab);
        ASSERT_TRUE(check->hasActiveFocus());
        press(Qt::Key_Space);
        ASSERT_TRUE(runEventsUntil([this] { return showsText(QStringLiteral("Your answer matches")); }));
    }

    // A property of one of Home's own objects (its figures, its search shortcut); invalid without Home.
    [[nodiscard]] QVariant homeObjectProperty(const char *objectName, const char *property) const
    {
        QQuickItem *home = findItem(QStringLiteral("homeDashboard"));
        QObject *object = home ? home->findChild<QObject *>(QString::fromLatin1(objectName)) : nullptr;
        return object ? object->property(property) : QVariant();
    }

    [[nodiscard]] std::shared_ptr<AppContainer> container() const { return app.bootstrap->container(); }

    QTemporaryDir folder;
    QString root;
    testing_support::DesktopMainWindow app;
};

TEST_F(StudyLoopEndToEnd, ThreeCardsReviewedFromTheKeyboardStayReviewed)
{
    seedLibrary();
    openApp();
    ASSERT_FALSE(HasFatalFailure());
    const QStringList goalBefore = textsUnder(QStringLiteral("goalCard"));
    const QVariant completedBefore = homeObjectProperty("homeFigures", "goalCompleted");
    ASSERT_TRUE(completedBefore.isValid());
    EXPECT_TRUE(homeObjectProperty("searchShortcut", "enabled").toBool());
    startStudyingFromTheKeyboard();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(homeObjectProperty("searchShortcut", "enabled").toBool()) << "Ctrl+F waits under the review sheet";

    // The session may ask the first card as a typed answer too.
    revealFromTheKeyboard(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("ratingBar"))->isVisible(); }));
    const QStringList bar = textsUnder(QStringLiteral("ratingBar"));
    for (const char *text : {"Again", "Hard", "Good", "Easy"})
        EXPECT_TRUE(bar.contains(QString::fromUtf8(text))) << text;
    // Each title is followed by the interval its rating gives the card: Good's is what Good then stores.
    const qsizetype good = bar.indexOf(QStringLiteral("Good"));
    ASSERT_TRUE(good >= 0 && good + 1 < bar.size()) << bar.join(QStringLiteral(" ")).toStdString();
    const QString goodHint = bar.at(good + 1);

    // The pause counts from the last rating: a key click runs the events after it, so a slow machine
    // could spend the whole pause inside it.
    QElapsedTimer pause;
    for (int card = 1; card <= 3; ++card) {
        SCOPED_TRACE(card);
        if (card > 1) {
            ASSERT_TRUE(runEventsUntil([&] {
                return itemText(QStringLiteral("positionText")) == QStringLiteral("%1 / 3").arg(card);
            }));
            if (card == 2) {
                // The next question shows first; the rating is stored about a frame later.
                ASSERT_TRUE(runEventsUntil([this] {
                    return container()->learningHistoryStore()->reviewEvents(std::nullopt).size() == 1u;
                }));
                QStringList stored;
                for (const ReviewEvent &event : container()->learningHistoryStore()->reviewEvents(std::nullopt))
                    stored.append(ratingIntervalHint(event.occurredAt, event.resultingState.dueAt));
                EXPECT_EQ(stored, QStringList{goodHint});
            }
            revealFromTheKeyboard(card);
            ASSERT_FALSE(HasFatalFailure());
        }
        ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("ratingBar"))->isVisible(); }));
        if (card == 3)
            pause.start();
        press(Qt::Key_3);
    }
    ASSERT_TRUE(runEventsUntil([this] { return showsText(QStringLiteral("Session complete!")); }));
    EXPECT_GE(pause.elapsed(), 250) << "the summary follows the end-of-session pause";
    QQuickItem *reviewed = findItem(QStringLiteral("reviewedTile"));
    ASSERT_NE(reviewed, nullptr);
    EXPECT_EQ(reviewed->property("value").toString(), QStringLiteral("3"));

    press(Qt::Key_Escape);
    ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("reviewSessionSheet")) == nullptr; }));
    const auto homeFigures = [this] {
        return showsText(QStringLiteral("You're all caught up")) && showsTextContaining(QStringLiteral("1-day streak"))
               && showsTextContaining(QStringLiteral("Mastered 0% · 0 cards due"));
    };
    EXPECT_TRUE(runEventsUntil(homeFigures)) << visibleTexts().join(QStringLiteral(" | ")).toStdString();
    const QStringList goalAfter = textsUnder(QStringLiteral("goalCard"));
    EXPECT_NE(goalAfter, goalBefore);
    EXPECT_EQ(homeObjectProperty("homeFigures", "goalCompleted").toLongLong(), completedBefore.toLongLong() + 3)
        << "the goal counts exactly the three reviews";
    EXPECT_TRUE(homeObjectProperty("searchShortcut", "enabled").toBool()) << "and Ctrl+F is back";

    // Opened again on the same folder: the same figures, the new due dates and three review events.
    closeApp();
    openApp();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(runEventsUntil(homeFigures)) << visibleTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(textsUnder(QStringLiteral("goalCard")), goalAfter);
    const QList<Deck> decks = container()->deckRepository()->fetchDecks();
    ASSERT_EQ(decks.size(), 1);
    ASSERT_EQ(decks.front().cards.size(), 3);
    for (const Flashcard &card : decks.front().cards) {
        ASSERT_TRUE(card.reviewState.dueDate.has_value());
        EXPECT_GT(*card.reviewState.dueDate, QDateTime::currentDateTimeUtc());
    }
    EXPECT_EQ(container()->learningHistoryStore()->reviewEvents(std::nullopt).size(), 3u);
}

// Runs SQL on the library's store file beside the application's own connection.
bool studyLoopExec(const QString &storeFile, const QString &sql)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(storeFile.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    sqlite3_busy_timeout(db, 5000);
    const bool done = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return done;
}

TEST_F(StudyLoopEndToEnd, ARatingTheHistoryCannotStoreKeepsTheCardUntilItCan)
{
    seedLibrary();
    openApp();
    ASSERT_FALSE(HasFatalFailure());
    const QString storeFile = QDir(root).filePath(QStringLiteral("Tavrel.store"));
    ASSERT_TRUE(QFileInfo::exists(storeFile)) << QDir(root).entryList().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(studyLoopExec(storeFile, QStringLiteral(
        "CREATE TRIGGER studyLoopRefusesReviews BEFORE INSERT ON \"PersistedReviewEventRecord\" "
        "BEGIN SELECT RAISE(ABORT, 'the history refuses reviews'); END")));

    startStudyingFromTheKeyboard();
    ASSERT_FALSE(HasFatalFailure());
    revealFromTheKeyboard(1);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runEventsUntil([this] { return findItem(QStringLiteral("ratingBar"))->isVisible(); }));
    press(Qt::Key_3);
    ASSERT_TRUE(runEventsUntil([this] { return showsText(studyLoopRatingFailure); }));
    EXPECT_EQ(itemText(QStringLiteral("positionText")), QStringLiteral("1 / 3"));
    EXPECT_TRUE(findItem(QStringLiteral("ratingBar"))->isVisible()) << "the bar stays for another try";
    EXPECT_EQ(container()->learningHistoryStore()->reviewEvents(std::nullopt).size(), 0u);

    ASSERT_TRUE(studyLoopExec(storeFile, QStringLiteral("DROP TRIGGER studyLoopRefusesReviews")));
    press(Qt::Key_3);
    ASSERT_TRUE(runEventsUntil([this] { return itemText(QStringLiteral("positionText")) == QStringLiteral("2 / 3"); }));
    EXPECT_TRUE(runEventsUntil(
        [this] { return container()->learningHistoryStore()->reviewEvents(std::nullopt).size() == 1u; }));
    EXPECT_EQ(itemText(QStringLiteral("positionText")), QStringLiteral("2 / 3"));
    EXPECT_FALSE(showsText(studyLoopRatingFailure));
}

} // namespace
} // namespace tavrel
