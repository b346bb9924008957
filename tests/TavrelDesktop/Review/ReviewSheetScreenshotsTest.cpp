// The review session sheet drawn in a real window over the in-memory container, light and dark: the
// sheet while its session is prepared, the question, the revealed answer with the rating bar and its
// hints, and the summary, each saved as a PNG test
// artefact (test-artefacts/review/, or under $TAVREL_TEST_ARTEFACTS) and checked through its objects,
// never by comparing images.

#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "ReviewSessionFixture.h"

#include "QuickItemLookup.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives the folder the pictures go to and creates it on the way, so save() can write into it on a
// fresh checkout as well as on a later run.
QString reviewShotDirectory()
{
    // Without the variable the folder hangs off the working directory, so where the pictures land
    // depends on where the test binary is started.
    const QString root = qEnvironmentVariableIsSet("TAVREL_TEST_ARTEFACTS")
                             ? qEnvironmentVariable("TAVREL_TEST_ARTEFACTS")
                             : QDir::current().filePath(QStringLiteral("test-artefacts"));
    const QString directory = QDir(root).filePath(QStringLiteral("review"));
    // mkpath also makes missing parents and succeeds when the folder is already there. Its result
    // is not looked at here: a folder that could not be made shows up as a failed image.save() in
    // save().
    QDir().mkpath(directory);
    return directory;
}


// A session that comes only once `arrived` is emitted: the sheet stays busy until then.
class ReviewShotHeldSession : public QObject {
    Q_OBJECT
public:
    // The coroutine uses this object after it resumes, so the object has to outlive any task still
    // waiting on it.
    QCoro::Task<std::unique_ptr<tavrel::StudySessionViewModel>> wait()
    {
        co_await qCoro(this, &ReviewShotHeldSession::arrived);
        // The task ends with a null session: it exists to be waited for, and no card is studied
        // through it.
        co_return std::unique_ptr<tavrel::StudySessionViewModel>();
    }
signals:
    // An emission is not remembered: one made before wait() has suspended would leave it waiting
    // for the next.
    void arrived();
};

} // namespace

// Outside the anonymous namespace: the parameterised tests derive from it.
class ReviewSheetScreenshots : public ::testing::TestWithParam<const char *>, public tavrel::testing::ReviewSessionFixture {
protected:
    // Writes one picture per screen and appearance: "question" under "dark" becomes
    // question-dark.png, overwriting that of an earlier run. The ASSERT inside leaves only this
    // function, so the calling test carries on after an empty grab, though it is marked as failed.
    void save(QQuickWindow &window, const char *screen)
    {
        const QImage image = window.grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QDir(reviewShotDirectory())
                                 .filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(screen), QLatin1String(GetParam())));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
};

// Walks a deck of two new cards from first question to summary. The session is driven through its
// view model rather than by clicks, and the drawn items are then looked up by name to see that the
// sheet followed.
TEST_P(ReviewSheetScreenshots, QuestionRevealedAnswerAndSummary)
{
    using namespace tavrel;
    AppContainer &app = start();
    QList<Flashcard> cards{
        reviewCard({}, QStringLiteral("Which organelle makes most of a cell's ATP?"),
                   QStringLiteral("The mitochondrion, through oxidative phosphorylation.")),
        reviewCard({}, QStringLiteral("What does DNA polymerase do?"), QStringLiteral("It copies DNA."))};
    const QUuid deck = addReviewDeck(app, QStringLiteral("Cell biology"), cards);
    ReviewPresenter::Dependencies deps;
    deps.makeSession = [&app](const ReviewLaunch &launch) {
        return app.makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
    };
    deps.screenSize = [] { return QSizeF(1180, 760); };
    deps.now = [&app] { return app.now(); };
    ReviewPresenter presenter(std::move(deps));
    // Presented before the QML is created, so that reviewPresenter.sheet already holds a model
    // when the sheet first binds to it.
    ASSERT_TRUE(presenter.present(ReviewLaunch::forHome(deck, false), false));

    // Declared after the presenter on purpose: locals are destroyed in reverse, so window,
    // component and engine go before the presenter their bindings read.
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("reviewPresenter"), &presenter);
    QQmlComponent component(&engine);
    // The appearance is spliced in as a QML string, for example Theme.appearance = "dark". The URL
    // names this inline source in error messages and is the base for relative names.
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                      "ApplicationWindow { width: 1180; height: 860; visible: true\n"
                      "  Component.onCompleted: Theme.appearance = \"" + QByteArray(GetParam()) + "\"\n"
                      "  background: AppBackground {}\n"
                      "  ReviewSessionSheet { model: reviewPresenter.sheet; celebrations: reviewPresenter; reduceMotion: true }\n}",
                      QUrl(QStringLiteral("qrc:/review-screenshot.qml")));
    // create() gives null when the QML has errors, and the cast gives null when the root is not a
    // window. Either way the assertion below stops the test before the pointer is used.
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(400);
    QQuickItem *root = window->contentItem();
    EXPECT_EQ(tavrel::testing_support::findQuickItemNamed(root, QStringLiteral("positionText"))->property("text").toString(), QStringLiteral("1 / 2"));
    // This is the very session the sheet shows, so each call on it below changes what the window
    // draws.
    StudySessionViewModel *session = presenter.sheet()->viewModel();
    // The session asks a basic card either way: shown and rated, or typed.
    const bool typed = session->isTypedAnswerQuestion();
    EXPECT_EQ(tavrel::testing_support::findQuickItemNamed(root, typed ? QStringLiteral("checkAnswerButton") : QStringLiteral("showAnswerButton"))->isVisible(), true);
    // Typed but not checked yet, so the question picture shows a filled field with the answer
    // still hidden.
    if (typed)
        session->setTypedAnswer(QStringLiteral("The mitochondrion"));
    QTest::qWait(100);
    save(*window, "question");

    if (typed)
        session->checkTypedAnswer();
    else
        session->reveal();
    QTest::qWait(500);
    EXPECT_TRUE(tavrel::testing_support::findQuickItemNamed(root, QStringLiteral("ratingBar"))->isVisible());
    // An item can be visible and still have no height, so visibility alone would not prove that
    // the answer has room on screen.
    EXPECT_GT(tavrel::testing_support::findQuickItemNamed(root, QStringLiteral("backClip"))->height(), 0);
    save(*window, "revealed");

    // Good finishes the first card, then the second is revealed and rated without a picture. These
    // two ratings are what the summary's "2" counts.
    session->rate(ReviewRating::good);
    session->reveal();
    session->rate(ReviewRating::easy);
    // The summary is looked up until it exists, for at most 3000 ms. The lookup gives null until
    // then, and the lines below dereference what they find.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tavrel::testing_support::findQuickItemNamed(root, QStringLiteral("reviewSummary")) != nullptr; }, 3000));
    QTest::qWait(600);
    EXPECT_EQ(tavrel::testing_support::findQuickItemNamed(root, QStringLiteral("summaryTitle"))->property("text").toString(),
              QStringLiteral("Session complete!"));
    EXPECT_EQ(tavrel::testing_support::findQuickItemNamed(root, QStringLiteral("reviewedTile"))->property("value").toString(), QStringLiteral("2"));
    save(*window, "summary");
}

TEST_P(ReviewSheetScreenshots, SheetWhileItsSessionIsPrepared)
{
    using namespace tavrel;
    start();
    // Declared before the presenter, so it is destroyed after it and the lambda's reference stays
    // valid for the presenter's whole life.
    ReviewShotHeldSession held;
    ReviewPresenter::Dependencies deps;
    deps.prepareSession = [&held](const ReviewLaunch &) { return held.wait(); };
    deps.screenSize = [] { return QSizeF(1180, 760); };
    ReviewPresenter presenter(std::move(deps));
    // A random deck id will do, because prepareSession ignores the launch. present() has to
    // succeed here while the session is still outstanding.
    ASSERT_TRUE(presenter.present(ReviewLaunch::forHome(QUuid::createUuid(), false), false));

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.rootContext()->setContextProperty(QStringLiteral("reviewPresenter"), &presenter);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                      "ApplicationWindow { width: 1180; height: 860; visible: true\n"
                      "  Component.onCompleted: Theme.appearance = \"" + QByteArray(GetParam()) + "\"\n"
                      "  background: AppBackground {}\n"
                      "  ReviewSessionSheet { model: reviewPresenter.sheet; reduceMotion: true }\n}",
                      QUrl(QStringLiteral("qrc:/review-preparing-screenshot.qml")));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(400);
    QQuickItem *root = window->contentItem();
    EXPECT_TRUE(tavrel::testing_support::findQuickItemNamed(root, QStringLiteral("preparingSpinner"))->isVisible());
    EXPECT_FALSE(tavrel::testing_support::findQuickItemNamed(root, QStringLiteral("sessionColumn"))->isVisible());
    save(*window, "preparing");
    // Emitted only after the checks and the picture, which need the session still held back.
    emit held.arrived();
    presenter.close();
}

// Each value runs both tests and serves as theme name and file suffix alike: three pictures from
// the first test and one from the second, eight files in all.
INSTANTIATE_TEST_SUITE_P(Appearances, ReviewSheetScreenshots, ::testing::Values("light", "dark"));

#include "ReviewSheetScreenshotsTest.moc"
