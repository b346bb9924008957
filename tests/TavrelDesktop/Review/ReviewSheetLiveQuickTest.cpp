// The review sheet over the in-memory container's real session view models, engine and stores,
// through a review presenter as the window's: the rating bar's interval hints for a new card, a card
// in its learning steps and a mature card (each brought to its state by earlier ratings on the real
// path) against what each rating then stores; and the sheet that shows at once, busy, while its
// session is prepared, here held back until the test lets it come, with the keyboard in the answers
// of its first question whatever the preset.

#include "Review/FakeWindowFullScreenAdapter.h"
#include "Review/ReviewLaunch.h"
#include "Review/ReviewPresenter.h"
#include "Review/ReviewSheetModel.h"

#include "Library/DeckRepository.h"
#include "Foundation/TextEnum.h"
#include "QuickTestFolder.h"
#include "ReviewCardKinds.h"
#include "ReviewSessionFixture.h"
#include "Study/StudySettingsStore.h"
#include "Study/RatingIntervalHint.h"
#include "ViewModels/Study/StudySessionViewModel.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QQmlContext>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace tavrel::testing {

namespace {

// What the tests reach from QML: a card of each kind in a deck of its own, the presenters that open
// its sheet (at once, or with a session held back), and what the card holds once rated.
class ReviewSheetLiveHarness : public QObject {
    Q_OBJECT
public:
    ReviewSheetLiveHarness()
    {
        app = &fixture.start();
        ReviewPresenter::Dependencies deps;
        deps.makeSession = [this](const ReviewLaunch &launch) {
            return app->makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
        };
        deps.fullScreen = std::make_unique<FakeWindowFullScreenAdapter>();
        deps.screenSize = [] { return QSizeF(1180, 760); };
        presenter = std::make_unique<ReviewPresenter>(std::move(deps));

        ReviewPresenter::Dependencies held;
        held.prepareSession = [this](const ReviewLaunch &launch) { return heldBackSession(launch); };
        held.fullScreen = std::make_unique<FakeWindowFullScreenAdapter>();
        held.screenSize = [] { return QSizeF(1180, 760); };
        preparingPresenter = std::make_unique<ReviewPresenter>(std::move(held));
    }

    // A deck holding one card in the state of `kind`, the clock set to when it is studied next:
    // "new" never reviewed; "learning" rated Good once, ten minutes earlier; "mature" rated Good at
    // each due date until its interval passed three weeks, studied at its due date. Answers the deck's id.
    Q_INVOKABLE QString prepareCard(const QString &kind)
    {
        fixture.clock->setNow(kReferenceNow);
        const QUuid deck = ReviewSessionFixture::addBasicDeck(*app, kind, 1);
        const QUuid card = onlyCard(deck).id;
        if (kind == QLatin1String("learning")) {
            rateGood(deck, card);
            fixture.clock->advance(10 * 60);
        } else if (kind == QLatin1String("mature")) {
            for (int round = 0; round < 12 && onlyCard(deck).reviewState.intervalDays < 21; ++round) {
                rateGood(deck, card);
                if (const std::optional<QDateTime> due = onlyCard(deck).reviewState.dueDate)
                    fixture.clock->setNow(*due);
            }
            if (onlyCard(deck).reviewState.intervalDays < 21)
                return {};
        }
        return deck.toString(QUuid::WithoutBraces);
    }

    // A deck holding only the card of that kind (ReviewCardKinds), studied under the given preset,
    // which is stored as the user's; answers the deck's id.
    Q_INVOKABLE QString prepareKindUnderPreset(const QString &kind, const QString &preset)
    {
        const std::optional<StudyPreset> chosen = fromRawValue<StudyPreset>(preset);
        if (!chosen)
            return {};
        StudySessionSettings settings = app->studySettingsStore()->loadStudySettings();
        settings.preset = *chosen;
        app->studySettingsStore()->saveStudySettings(settings);
        for (const ReviewCardKind &known : reviewCardKinds()) {
            if (kind == QLatin1String(known.name))
                return ReviewSessionFixture::addReviewDeck(*app, kind, {known.card()}).toString(QUuid::WithoutBraces);
        }
        return {};
    }
    // What the kind's typed question takes as a right answer.
    Q_INVOKABLE QString typedAnswerOf(const QString &kind) const
    {
        for (const ReviewCardKind &known : reviewCardKinds()) {
            if (kind == QLatin1String(known.name))
                return known.typedAnswer;
        }
        return {};
    }

    // The deck page's launch of the deck, as the window presents it; its sheet model.
    Q_INVOKABLE QObject *open(const QString &deckID)
    {
        presenter->present(ReviewLaunch::forDeckPage(QUuid(deckID), {}), false);
        return presenter->sheet();
    }
    Q_INVOKABLE void close()
    {
        presenter->close();
        preparingPresenter->close();
    }

    // The same launch through a presenter whose sessions come only once letSessionCome() is called.
    Q_INVOKABLE QObject *openPreparing(const QString &deckID)
    {
        preparingPresenter->present(ReviewLaunch::forDeckPage(QUuid(deckID), {}), false);
        return preparingPresenter->sheet();
    }
    Q_INVOKABLE void letSessionCome() { emit sessionMayCome(); }

    // The stored card's interval from its last review to its due date, in the bar's style.
    Q_INVOKABLE QString storedInterval(const QString &deckID) const
    {
        const ReviewState state = onlyCard(QUuid(deckID)).reviewState;
        return state.lastReviewedAt ? ratingIntervalHint(*state.lastReviewedAt, state.dueDate) : QString();
    }

signals:
    void sessionMayCome();

private:
    QCoro::Task<std::unique_ptr<StudySessionViewModel>> heldBackSession(ReviewLaunch launch)
    {
        co_await qCoro(this, &ReviewSheetLiveHarness::sessionMayCome);
        co_return app->makeStudySessionViewModel(launch.deckId, launch.filters, launch.resume, false, launch.cardIDs);
    }

    [[nodiscard]] Flashcard onlyCard(const QUuid &deck) const
    {
        const std::optional<Deck> stored = app->deckRepository()->fetchDeck(deck);
        return stored && !stored->cards.isEmpty() ? stored->cards.front() : Flashcard{};
    }
    // A Good rating on the application's own path: a session of the card, shown and rated.
    void rateGood(const QUuid &deck, const QUuid &card)
    {
        const auto session = app->makeStudySessionViewModel(deck, std::nullopt, false, false, QList<QUuid>{card});
        session->reveal();
        session->rate(ReviewRating::good);
    }

    ReviewSessionFixture fixture;
    AppContainer *app = nullptr;
    std::unique_ptr<ReviewPresenter> presenter;
    std::unique_ptr<ReviewPresenter> preparingPresenter;
};

class ReviewSheetLiveSetup : public QObject {
    Q_OBJECT
public slots:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("liveReviews"), &harness);
    }

public:
    ReviewSheetLiveHarness harness;
};

} // namespace

TEST(ReviewSheetLiveQuick, RatingHintsAndTheSheetThatShowsWhileItsSessionIsPrepared)
{
    ReviewSheetLiveSetup setup;
    const QByteArray folder =
        QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("ReviewSheetLiveQuick")).toUtf8();
    EXPECT_EQ(runQuickTestFolder("ReviewSheetLive", folder, &setup), 0);
}

} // namespace tavrel::testing

#include "ReviewSheetLiveQuickTest.moc"
