// Every card kind in every question type its kind may be asked as, reviewed in the session sheet on
// the real card reader pages, light and dark: the question (blanks masked, the answers of a
// multiple-choice question, the field of a typed one) and the revealed answer (blanks filled, no
// cloze marker anywhere) are read from the pages and the sheet's objects, and each is saved as a
// PNG test artefact (test-artefacts/review-cards/, or under $TAVREL_TEST_ARTEFACTS).

#include "Editor/EditorWebFactories.h"
#include "Editor/RichCardReaderHost.h"
#include "Editor/StudyRendererPool.h"
#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"
#include "ViewModels/Study/StudySessionViewModel.h"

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

#include <set>

// Outside the anonymous namespace: the parameterised tests derive from it.
class ReviewCardDrawing : public ::testing::TestWithParam<const char *>, public tavrel::testing::ReviewSessionFixture {
protected:
    // Searches from the window's content item, so window must be set first. Callers that use the
    // result directly rely on the item existing.
    QQuickItem *item(const char *name) const
    {
        return tavrel::testing_support::findQuickItemNamed(window->contentItem(), QString::fromLatin1(name));
    }
    // An item that does not exist counts as not visible, so false does not tell a hidden item from
    // one never created.
    bool itemVisible(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // The text a reader's page shows, once it shows exactly `side`.
    QString pageText(tavrel::RichCardReaderHost *reader, const QJsonObject &side)
    {
        // The page draws asynchronously, so text read at once could still belong to the previous
        // side. The wait gives up after 30 seconds.
        const bool shown = tavrel::testing_support::runEventsUntil(
            [&] { return reader->isShowingSide(side, theme) && reader->height() > 1; }, 30000);
        // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a function
        // without a result. The caller gets an empty string instead.
        EXPECT_TRUE(shown) << "the reader never drew the side";
        auto *webView = qobject_cast<QQuickItem *>(reader->webView());
        if (!shown || !webView)
            return {};
        // innerText gives the text as rendered, so content hidden by styling is left out.
        return tavrel::testing_support::evaluateInWebView(
                   webView, QStringLiteral("document.querySelector('#reader').innerText"))
            .value_or(QVariant())
            .toString();
    }

    // A failed ASSERT leaves only this function and the test body carries on. The theme in the
    // file name keeps the light and dark runs from overwriting each other's pictures.
    void save(const QString &screen)
    {
        tavrel::testing_support::runEventsFor(450); // the reveal and the readers' fades settle
        const QImage image = window->grabWindow();
        ASSERT_FALSE(image.isNull());
        const QString path = QDir(tavrel::testing_support::screenshotArtefactDirectory(QStringLiteral("review-cards")))
                                 .filePath(QStringLiteral("%1-%2.png").arg(screen, theme));
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }

    QString theme;
    QQuickWindow *window = nullptr; // owned by the test body, which ends it before the presenter
};

TEST_P(ReviewCardDrawing, EveryCardKindInEveryQuestionTypeOnTheReaderPages)
{
    using namespace tavrel;
    theme = QString::fromLatin1(GetParam());
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    AppContainer::Environment readerEnvironment = environment();
    readerEnvironment.makeStudyReaderHost = webEngineReaderHostFactory(engine);
    container = AppContainer::inMemory(persistence, std::move(readerEnvironment));
    AppContainer &app = *container;
    // The readers' web views belong to this engine: the container lets them go before it does.
    struct ContainerFirst {
        // A reference to the fixture's member, which would otherwise outlive the test body and its
        // engine. The guard is declared after the engine and before the presenter and the window,
        // so the container goes after those two but before the engine.
        std::unique_ptr<AppContainer> &container;
        ~ContainerFirst()
        {
            container->studyRenderers().releaseIfIdle();
            container.reset();
        }
    } containerFirst{container};

    ReviewPresenter::Dependencies deps;
    deps.makeSession = [&app](const ReviewLaunch &launch) {
        return app.makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
    };
    deps.rendererPool = &app.studyRenderers();
    // The same size as the ApplicationWindow created below.
    deps.screenSize = [] { return QSizeF(1180, 760); };
    deps.now = [&app] { return app.now(); };
    ReviewPresenter presenter(std::move(deps));
    const QList<tavrel::testing::ReviewCardKind> kinds = tavrel::testing::reviewCardKinds();
    // Runs parallel to kinds: decks[k] is built from kinds[k], and the loop below relies on it.
    std::vector<QUuid> decks;
    for (const tavrel::testing::ReviewCardKind &kind : kinds)
        decks.push_back(tavrel::testing::addReviewCardKindDeck(app, kind));
    // The first deck is presented before the QML exists, which is why the loop presents only from
    // k = 1 on.
    ASSERT_TRUE(presenter.present(ReviewLaunch::forHome(decks.front(), false), false));

    // Has to be set before the component is created, since the sheet's bindings look up
    // reviewPresenter by this name.
    engine.rootContext()->setContextProperty(QStringLiteral("reviewPresenter"), &presenter);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\nimport Tavrel.Desktop\n"
                      "ApplicationWindow { width: 1180; height: 760; visible: true\n"
                      "  Component.onCompleted: Theme.appearance = \"" + QByteArray(GetParam()) + "\"\n"
                      "  background: AppBackground {}\n"
                      "  ReviewSessionSheet { anchors.centerIn: parent; model: reviewPresenter.sheet;\n"
                      "    celebrations: reviewPresenter; reduceMotion: true }\n}",
                      QUrl(QStringLiteral("qrc:/review-card-drawing.qml")));
    // Declared after the presenter and so destroyed before it; the sheet's bindings never outlive
    // the object they read.
    const std::unique_ptr<QQuickWindow> shown(qobject_cast<QQuickWindow *>(component.create()));
    window = shown.get();
    ASSERT_NE(window, nullptr) << component.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));

    for (std::size_t k = 0; k < decks.size(); ++k) {
        const tavrel::testing::ReviewCardKind &kind = kinds[static_cast<qsizetype>(k)];
        SCOPED_TRACE(kind.name);
        if (k > 0) {
            ASSERT_TRUE(presenter.present(ReviewLaunch::forHome(decks[k], false), false));
        }
        // Fetched again for each deck, so no pointer from before the latest present() is used.
        ReviewSheetModel *sheet = presenter.sheet();
        StudySessionViewModel *session = sheet->viewModel();
        RichCardReaderHost *front = sheet->frontReader();
        RichCardReaderHost *back = sheet->backReader();
        ASSERT_TRUE(front && back);
        std::set<StudyQuestionType> drawn;
        // The session moves on only through the rate() call at the end of the body; without it the
        // loop would stay on the same question.
        while (!session->isFinished()) {
            const StudyQuestionType type = session->currentQuestionType();
            const QString typeName = rawValue(type);
            SCOPED_TRACE(typeName.toStdString());
            const bool typed = type == StudyQuestionType::typedAnswer || type == StudyQuestionType::cloze;
            const bool choice = type == StudyQuestionType::multipleChoice;
            // insert().second is true only the first time a type comes up. Texts are checked on
            // each question, but pictures are saved once per type.
            const bool firstOfType = drawn.insert(type).second;
            tavrel::testing_support::runEventsFor(100);

            // The question.
            const QString question = pageText(front, sheet->frontSide());
            for (const QString &text : kind.questionShows)
                EXPECT_TRUE(question.contains(text)) << question.toStdString();
            for (const QString &text : kind.questionHides)
                EXPECT_FALSE(question.contains(text)) << question.toStdString();
            EXPECT_EQ(item("typeBadge")->property("text").toString(), sheet->cardTypeTitle());
            EXPECT_EQ(itemVisible("typedAnswerField"), typed);
            EXPECT_EQ(itemVisible("answerOptions"), choice);
            for (const AnswerOption &option : kind.options)
                EXPECT_EQ(itemVisible(("option_" + option.text).toUtf8().constData()), choice) << option.text.toStdString();
            // The prompt depends on the card's type as well as the question's: a typed question on
            // a card that is not a cloze shows the field without it.
            EXPECT_EQ(itemVisible("typedAnswerPrompt"), typed && kind.type == CardType::cloze)
                << "the cloze cards have two blanks";
            // Polled, because after a rating the previous answer may still be folding up when the
            // next question arrives.
            EXPECT_TRUE(tavrel::testing_support::runEventsUntil([&] { return item("backClip")->height() == 0; }, 5000))
                << "the answer folds away and stays folded";
            // Entered before the picture is taken, so the saved question shows a filled field; the
            // answer is checked only further down.
            if (typed) {
                session->setTypedAnswer(kind.typedAnswer);
                tavrel::testing_support::runEventsFor(50);
            }
            if (firstOfType)
                save(QStringLiteral("%1-%2-question").arg(QLatin1String(kind.name), typeName));

            // The answer.
            if (typed)
                session->checkTypedAnswer();
            else if (choice)
                session->selectOption(kind.options.front());
            else
                session->reveal();
            // Checking a typed answer, choosing an option and a plain reveal must all end in the
            // same revealed state, or the reads below would wait for the wrong sides.
            ASSERT_TRUE(session->isRevealed());
            // The front is read a second time because revealing changes it too: a cloze card fills
            // its blanks there.
            const QString revealedFront = pageText(front, sheet->frontSide());
            EXPECT_TRUE(revealedFront.contains(kind.revealedFront)) << revealedFront.toStdString();
            // An expected text may stand on either side, so both are searched as one. The newline
            // keeps a match from forming across the seam.
            const QString answer = revealedFront + QLatin1Char('\n') + pageText(back, sheet->backSide());
            for (const QString &text : kind.answerShows)
                EXPECT_TRUE(answer.contains(text)) << answer.toStdString();
            EXPECT_FALSE(answer.contains(QStringLiteral("{{"))) << answer.toStdString();
            EXPECT_TRUE(tavrel::testing_support::runEventsUntil([&] { return item("backClip")->height() > 1; }, 5000));
            if (typed) {
                EXPECT_EQ(item("typedAnswerResultText")->property("text").toString(), QStringLiteral("Your answer matches"));
            }
            if (firstOfType)
                save(QStringLiteral("%1-%2-answer").arg(QLatin1String(kind.name), typeName));
            session->rate(ReviewRating::good);
        }
        // Set equality fails both ways: when a listed type never came up and when an unlisted one
        // did.
        EXPECT_EQ(drawn, kind.questionTypes) << "every question type of the kind's row was drawn";
    }
    // Closed while the window, the container and the engine are still alive.
    presenter.close();
}

INSTANTIATE_TEST_SUITE_P(Appearances, ReviewCardDrawing, ::testing::Values("light", "dark"));
