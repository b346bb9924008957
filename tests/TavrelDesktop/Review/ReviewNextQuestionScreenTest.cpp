// The move to the next card on the real card reader pages while the pages' process is held still, as
// on a loaded machine: in the frames right after a rating, the sheet shows the next card's question
// (drawn ahead while the card before showed), and never the question or the answer just rated; when
// the next question could not be drawn ahead, the neutral placeholder shows in its place. Light and
// dark; the first frames are saved as PNG test artefacts (test-artefacts/review-next-question/).

#include "Editor/EditorWebFactories.h"
#include "Editor/RichCardReaderHost.h"
#include "Editor/StudyRendererPool.h"
#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include "PausedWebPage.h"
#include "QuickItemLookup.h"
#include "ReviewCardKinds.h"
#include "ReviewSessionFixture.h"
#include "ScreenshotArtefacts.h"
#include "WebEnginePageFixture.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

// What one frame after a rating shows of the card.
struct NextQuestionFrame {
    bool showsQuestion = false;   // the seen question reader shows the sheet's question, laid out
    bool showsPlaceholder = false; // the seen question reader shows its loading placeholder instead
    bool hidesOtherReader = false; // the other question reader is transparent
    bool answerFolded = false;     // the back has no height
    bool showsRated = false;       // a seen reader shows the rated card's question or answer
};

} // namespace

// Outside the anonymous namespace: the parameterised tests derive from it.
class ReviewNextQuestionScreen : public ::testing::TestWithParam<const char *>,
                                 public tavrel::testing::ReviewSessionFixture {
protected:
    void SetUp() override
    {
        using namespace tavrel;
        theme = QString::fromLatin1(GetParam());
        engine.addImportPath(QStringLiteral("qrc:/"));
        AppContainer::Environment readerEnvironment = environment();
        readerEnvironment.makeStudyReaderHost = webEngineReaderHostFactory(engine);
        container = AppContainer::inMemory(persistence, std::move(readerEnvironment));
        AppContainer &app = *container;
        ReviewPresenter::Dependencies deps;
        deps.makeSession = [&app](const ReviewLaunch &launch) {
            return app.makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
        };
        deps.rendererPool = &app.studyRenderers();
        deps.drawsNextQuestionAhead = true;
        deps.screenSize = [] { return QSizeF(1180, 760); };
        deps.now = [&app] { return app.now(); };
        presenter = std::make_unique<ReviewPresenter>(std::move(deps));

        QList<Flashcard> cards;
        for (const tavrel::testing::ReviewCardKind &kind : tavrel::testing::reviewCardKinds())
            cards.append(kind.card());
        deck = addReviewDeck(app, QStringLiteral("Every kind"), cards);
        ASSERT_TRUE(presenter->present(ReviewLaunch::forHome(deck, false), false));

        engine.rootContext()->setContextProperty(QStringLiteral("reviewPresenter"), presenter.get());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                          "ApplicationWindow { width: 1180; height: 760; visible: true\n"
                          "  Component.onCompleted: Theme.appearance = \"" + QByteArray(GetParam()) + "\"\n"
                          "  background: AppBackground {}\n"
                          "  ReviewSessionSheet { anchors.centerIn: parent; model: reviewPresenter.sheet;\n"
                          "    celebrations: reviewPresenter; reduceMotion: true }\n}",
                          QUrl(QStringLiteral("qrc:/review-next-question.qml")));
        window.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_NE(window, nullptr) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [this] { ++frames; });
    }

    void TearDown() override
    {
        paused.clear();
        if (presenter)
            presenter->close();
        window.reset();
        presenter.reset();
        // The readers' web views belong to this engine: the container lets them go before it does.
        if (container)
            container->studyRenderers().releaseIfIdle();
        container.reset();
    }

    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }

    // The card settled: its question on screen, the next one drawn ahead, the answer drawn once shown.
    bool settled(bool revealed)
    {
        using namespace tavrel;
        ReviewSheetModel *sheet = presenter->sheet();
        const auto drawn = [&] {
            const std::optional<QJsonObject> upcoming = sheet->upcomingFrontSide();
            RichCardReaderHost *ahead =
                sheet->questionOnSpare() ? sheet->primaryFrontReader() : sheet->spareFrontReader();
            return sheet->frontReader()->isShowingSide(sheet->frontSide(), theme) &&
                   (!upcoming || !ahead || ahead->isShowingSide(*upcoming, theme)) &&
                   (!revealed || (sheet->backReader()->isShowingSide(sheet->backSide(), theme) &&
                                  item("backClip")->height() > 1));
        };
        const bool done = tavrel::testing_support::runEventsUntil(drawn, 30000);
        tavrel::testing_support::runEventsFor(200); // the readers' fades settle
        return done;
    }

    // Shows the answer the way the card's question takes it.
    void answer()
    {
        using namespace tavrel;
        StudySessionViewModel *session = presenter->sheet()->viewModel();
        const StudyQuestionType type = session->currentQuestionType();
        if (type == StudyQuestionType::typedAnswer || type == StudyQuestionType::cloze) {
            session->setTypedAnswer(QStringLiteral("an answer"));
            session->checkTypedAnswer();
        } else if (type == StudyQuestionType::multipleChoice) {
            session->selectOption(session->presentedOptions().front());
        } else {
            session->reveal();
        }
    }

    // Holds every reader page's process still for the given time.
    void pausePages(int milliseconds)
    {
        tavrel::ReviewSheetModel *sheet = presenter->sheet();
        std::set<qint64> processes;
        for (tavrel::RichCardReaderHost *host : {sheet->primaryFrontReader(), sheet->spareFrontReader(), sheet->backReader()}) {
            auto *view = qobject_cast<QQuickItem *>(host->webView());
            auto page = std::make_unique<tavrel::testing_support::PausedWebPage>(view);
            if (!page->hasProcess() || !processes.insert(page->process()).second)
                continue;
            page->pauseFor(milliseconds);
            paused.push_back(std::move(page));
        }
    }

    // Rates Good from the keyboard and reads the card in each of the frames drawn after it.
    std::vector<NextQuestionFrame> rateAndWatch(int frameCount, const QString &artefact)
    {
        using namespace tavrel;
        ReviewSheetModel *sheet = presenter->sheet();
        const Flashcard rated = *sheet->viewModel()->currentCard();
        const QJsonObject ratedFront = sheet->frontSide();
        const QJsonObject ratedBack = sheet->backSide();
        QTest::keyClick(window.get(), Qt::Key_3);
        std::vector<NextQuestionFrame> seen;
        for (int frame = 0; frame < frameCount; ++frame) {
            const int before = frames;
            window->requestUpdate();
            if (!tavrel::testing_support::runEventsUntil([&] { return frames > before; }, 2000))
                break;
            QQuickItem *view = item("frontReaderView");
            QQuickItem *aheadSlot = nullptr;
            for (const char *slot : {"primaryFrontReaderSlot", "spareFrontReaderSlot"}) {
                QQuickItem *found = item(slot);
                if (found && found->opacity() == 0.0)
                    aheadSlot = found;
            }
            RichCardReaderHost *host = view ? view->property("host").value<RichCardReaderHost *>() : nullptr;
            const bool showing = view && view->property("showing").toBool();
            NextQuestionFrame read;
            read.showsQuestion = showing && host == sheet->frontReader() && host->isShowingSide(sheet->frontSide(), theme)
                                 && sheet->cardIDText() != rated.id.toString(QUuid::WithoutBraces);
            read.showsPlaceholder = view && !showing && view->isVisible();
            read.hidesOtherReader = aheadSlot != nullptr;
            read.answerFolded = item("backClip")->height() == 0;
            read.showsRated = (showing && host->isShowingSide(ratedFront, theme) && ratedFront != sheet->frontSide())
                              || (!read.answerFolded && sheet->backReader()->isShowingSide(ratedBack, theme));
            seen.push_back(read);
            if (frame == 0 && !artefact.isEmpty()) {
                const QImage image = window->grabWindow();
                const QString path =
                    QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("review-next-question")))
                        .filePath(QStringLiteral("%1-%2.png").arg(artefact, theme));
                EXPECT_TRUE(image.save(path)) << path.toStdString();
            }
        }
        return seen;
    }

    QString theme;
    QQmlEngine engine;
    std::unique_ptr<tavrel::ReviewPresenter> presenter;
    std::unique_ptr<QQuickWindow> window;
    std::vector<std::unique_ptr<tavrel::testing_support::PausedWebPage>> paused;
    QUuid deck;
    int frames = 0;
};

// Every card of the deck in turn, each kind's question coming next once: the rating is taken with
// the pages held still, and each of the frames after it shows the next question, drawn ahead.
TEST_P(ReviewNextQuestionScreen, EachRatingShowsTheNextQuestionInTheNextFramesWhileThePagesAreHeldStill)
{
    using namespace tavrel;
    StudySessionViewModel *session = presenter->sheet()->viewModel();
    ASSERT_GT(session->cardCount(), 2);
    for (int card = 1; card < session->cardCount(); ++card) {
        SCOPED_TRACE(card);
        ASSERT_TRUE(settled(false)) << "the question and the next one were never drawn";
        answer();
        ASSERT_TRUE(session->isRevealed());
        ASSERT_TRUE(settled(true)) << "the answer was never drawn";
        const qsizetype index = session->index();
        pausePages(1500);
        ASSERT_FALSE(paused.empty()) << "the pages' process was held still";
        const std::vector<NextQuestionFrame> seen =
            rateAndWatch(4, card == 1 ? QStringLiteral("after-rating") : QString());
        ASSERT_EQ(session->index(), index + 1) << "the key rated the card";
        ASSERT_EQ(seen.size(), 4u) << "the window drew the frames";
        for (std::size_t frame = 0; frame < seen.size(); ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_TRUE(seen[frame].showsQuestion) << "the next question shows at once";
            EXPECT_TRUE(seen[frame].hidesOtherReader);
            EXPECT_TRUE(seen[frame].answerFolded);
            EXPECT_FALSE(seen[frame].showsRated) << "nothing of the rated card shows";
        }
        paused.clear();
    }
}

// Two ratings in a row faster than the held pages can draw the question after the second: the
// placeholder shows in the frames after it, never the card rated first or second.
TEST_P(ReviewNextQuestionScreen, ARatingFasterThanTheNextQuestionCanBeDrawnShowsThePlaceholder)
{
    using namespace tavrel;
    StudySessionViewModel *session = presenter->sheet()->viewModel();
    ASSERT_GT(session->cardCount(), 3);
    ASSERT_TRUE(settled(false));
    answer();
    ASSERT_TRUE(settled(true));
    pausePages(1500);
    ASSERT_FALSE(paused.empty()) << "the pages' process was held still";
    QTest::keyClick(window.get(), Qt::Key_3);
    ASSERT_EQ(session->index(), 1);
    answer();
    tavrel::testing_support::runEventsFor(5);
    const std::vector<NextQuestionFrame> seen = rateAndWatch(4, QStringLiteral("placeholder"));
    ASSERT_EQ(session->index(), 2);
    ASSERT_EQ(seen.size(), 4u);
    for (std::size_t frame = 0; frame < seen.size(); ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_TRUE(seen[frame].showsPlaceholder) << "the question not drawn yet shows as the placeholder";
        EXPECT_TRUE(seen[frame].hidesOtherReader);
        EXPECT_TRUE(seen[frame].answerFolded);
        EXPECT_FALSE(seen[frame].showsRated);
    }
    paused.clear();
    // Once the pages answer, the question shows.
    EXPECT_TRUE(settled(false));
    EXPECT_TRUE(item("frontReaderView")->property("showing").toBool());
}

INSTANTIATE_TEST_SUITE_P(Appearances, ReviewNextQuestionScreen, ::testing::Values("light", "dark"));
